#!/usr/bin/env bash
# The window's device latency against a sound server's own figures: the window under Xvfb plays
# through SDL's pulseaudio driver into a private pulseaudio server with a sink that plays to
# nowhere, and what the window takes for the latency beyond SDL's queue (its --stats) is within
# one retrace (14 ms) of what the server says its stream and sink hold (pactl's "Buffer Latency"
# and "Sink Latency"), the pictures within one retrace of their sound by its model.
# Usage: latency_under_pulse.sh TITLESHOW RESOURCES
set -u
titleshow=$1
resources=$2

for tool in Xvfb pulseaudio pactl; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (packages xvfb, pulseaudio, pulseaudio-utils)"
        exit 77
    fi
done

# D-Bus, libpulse and Mesa's software renderer, which SDL loads, keep a few allocations to the
# end; the leak check of our own code is the headless tests'.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
xvfb=
pulse=
run=
cleanup() {
    for pid in $run $pulse $xvfb; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# An X server of our own.
source "$(dirname "$0")/start_xvfb.sh"
start_xvfb "$work"

# The sound server, private to this test: its own home and runtime folder, a socket in them,
# no other module loaded.
mkdir -p "$work/pulse"
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio --daemonize=no -n \
    --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    --load="module-null-sink sink_name=nowhere rate=48000" \
    --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    >"$work/pulse.log" 2>&1 &
pulse=$!
for _ in $(seq 100); do
    [ -S "$work/pulse/native" ] && break
    sleep 0.05
done
if ! [ -S "$work/pulse/native" ]; then
    # A chroot may lack what the server needs to start (a writable runtime folder, its
    # modules): say why and skip.
    echo "SKIPPED: the private pulseaudio server did not start: $(tail -1 "$work/pulse.log")"
    exit 77
fi
export PULSE_SERVER="unix:$work/pulse/native"

DISPLAY=:$(cat "$work/display") XAUTHORITY=/dev/null SDL_AUDIODRIVER=pulseaudio \
    "$titleshow" --dir "$resources" --clock 12:00:00.00 --scale 1 --seconds 9 --stats \
    2>"$work/window.err" &
run=$!
# The idle sink holds up to two seconds of its own before it takes the stream's first sound
# (the window's clock waits for that): the server's figures from 4 s on, every 0.2 s.
sleep 4
for _ in $(seq 15); do
    pactl list sink-inputs >>"$work/pactl.txt" 2>&1
    sleep 0.2
done
wait "$run"
code=$?
run=
[ "$code" = 0 ] || { echo "FAILED: the window's run ended with $code"; cat "$work/window.err"; exit 1; }

python3 - "$work/window.err" "$work/pactl.txt" <<'PY'
import re, sys
err, listing = open(sys.argv[1]).read(), open(sys.argv[2]).read()
model = re.search(r"A/V offset at the speaker: median (-?[\d.]+) ms, largest (-?[\d.]+) ms, over "
                  r"(\d+) pictures.*?a device latency of ([\d.]+) ms: ([\d.]+) ms in SDL's audio "
                  r"thread, ([\d.]+) ms estimated in the (\w+) driver's", err, re.S)
assert model, "no offset at the speaker in --stats: " + err
median, largest, pictures = float(model[1]), float(model[2]), int(model[3])
beyond, driver = float(model[6]), model[7]
assert driver == "pulseaudio", f"SDL played through {driver}, not the pulseaudio server"
buffers = [int(v) / 1000 for v in re.findall(r"Buffer Latency: (\d+) usec", listing)]
sinks = [int(v) / 1000 for v in re.findall(r"Sink Latency: (\d+) usec", listing)]
assert len(buffers) >= 10 and len(buffers) == len(sinks), "pactl listed no stream: " + listing
server = sorted(b + s for b, s in zip(buffers, sinks))[len(buffers) // 2]
print(f"the window takes {beyond:.2f} ms beyond SDL's queue; the server holds {server:.2f} ms "
      f"(median of {len(buffers)}: stream buffer and sink); pictures at the speaker: median "
      f"{median:.2f} ms, largest {largest:.2f} ms over {pictures}")
assert abs(server - beyond) < 14, f"the model is {beyond - server:.2f} ms off the server's figure"
assert pictures > 50, f"only {pictures} pictures waited for their sound"
assert abs(largest) < 14, f"a picture shown {largest:.2f} ms from its sound by the model"
PY
status=$?
[ $status = 0 ] && echo "latency under pulseaudio: passed"
exit $status
