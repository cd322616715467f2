# Sourced by the window's scripts: start_xvfb WORK starts an X server of the test's own and sets
# `xvfb` to its process; its display number is in WORK/display. It picks the number itself and
# tells it on a descriptor once it takes connections: runs beside this one (of other builds, of
# other checkouts) each get their own, where two picking "the first free number" at the same
# moment could share one and see each other's windows come and go. It stays up between clients
# (no reset as the last one leaves, when a connection meanwhile would be refused). A server that
# does not start fails the test, with what it said.
start_xvfb() {
    local work=$1
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.err" &
    xvfb=$!
    for _ in $(seq 300); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    if ! [ -s "$work/display" ]; then
        echo "FAILED: Xvfb did not start"
        cat "$work/xvfb.err"
        exit 1
    fi
}
