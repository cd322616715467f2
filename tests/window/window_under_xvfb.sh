#!/usr/bin/env bash
# The real window under Xvfb with SDL's dummy audio driver: a screenshot of the window at a
# virtual time equals the headless picture at that time pixel for pixel, Esc sent as an X key
# event ends the show with exit code 0, a capture made in the window equals the headless one,
# and the close and signal cases of test_window.
# Usage: window_under_xvfb.sh TITLESHOW TEST_WINDOW RESOURCES
set -u
titleshow=$1
test_window=$2
resources=$3

for tool in Xvfb xdotool xprop import compare identify openbox sox; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (packages xvfb xauth xdotool x11-utils imagemagick sox" \
            "openbox)"
        exit 77
    fi
done

if [ "${4:-}" != --inner ]; then
    work=$(mktemp -d)
    xvfb=
    trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
fi
export SDL_AUDIODRIVER=dummy
# D-Bus and Mesa's software renderer, which SDL loads for a window, keep a few allocations to
# the end; the leak check of our own code is the headless tests'.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
common=(--dir "$resources" --clock 12:00:00.00)

inner() {
    set -u
    failed=0
    fail() { echo "FAILED: $*"; failed=1; }
    # The window of the process $1, waited for up to 10 s; empty when none came.
    window_of() {
        local wid=
        for _ in $(seq 100); do
            wid=$(xdotool search --pid "$1" 2>/dev/null | head -1)
            [ -n "$wid" ] && break
            sleep 0.1
        done
        echo "$wid"
    }
    # Waits up to 30 s for the run whose stderr goes to the file $1 to say it is paused.
    wait_paused() {
        for _ in $(seq 300); do
            grep -q "paused at" "$1" && break
            sleep 0.1
        done
    }

    # A screenshot of the window held at 1.799 s against the headless picture then: the
    # animation flips before the next retrace, at 1.8 s, so the hold must fall at the very time.
    "$titleshow" --headless "${common[@]}" --keys esc@4 --png-at "1.799:$work/headless.png" ||
        fail "the headless run did not end with 0"
    "$titleshow" "${common[@]}" --scale 1 --aspect square --filter nearest --pause-at 1.799 \
        2>"$work/window.err" &
    pid=$!
    wait_paused "$work/window.err"
    sleep 0.3  # the held picture is drawn again every 50 ms: let one reach the server
    wid=$(xdotool search --pid "$pid" | head -1)
    if [ -z "$wid" ]; then
        fail "no window appeared"; cat "$work/window.err"; kill "$pid"; return 1
    fi
    # The window carries the program's own icon, 256 x 256, for the title bar and task switcher.
    icon=$(xprop -id "$wid" -len 16 -f _NET_WM_ICON 32c _NET_WM_ICON 2>&1)
    [ "$icon" = "_NET_WM_ICON(CARDINAL) = 256, 256" ] || fail "the window's icon: $icon"
    # Its class is the application id, as the menu entry's StartupWMClass says.
    class=$(xprop -id "$wid" WM_CLASS 2>&1)
    [ "$class" = 'WM_CLASS(STRING) = "net.titleshow.titleshow", "net.titleshow.titleshow"' ] ||
        fail "the window's class: $class"
    grep -q "paused at 1.799 s" "$work/window.err" || fail "the window says $(cat "$work/window.err")"
    # The bank file in --dir is said in the title bar for five seconds, as on stderr.
    title=$(xdotool getwindowname "$wid")
    case $title in
        "titleshow: the instrument bank is $resources/standard.bnk (8,096 bytes)"*) ;;
        *) fail "the title does not tell of the bank file: '$title'" ;;
    esac
    grep -q "the instrument bank is $resources/standard.bnk" "$work/window.err" ||
        fail "stderr does not tell of the bank file: $(cat "$work/window.err")"
    # The hold says itself in the title bar too, where a launch from the menu shows it, once the
    # notice of the bank in --dir has had its five seconds.
    for _ in $(seq 70); do
        title=$(xdotool getwindowname "$wid")
        [ "$title" = "titleshow: paused at 1.799 s; press a key to go on" ] && break
        sleep 0.1
    done
    [ "$title" = "titleshow: paused at 1.799 s; press a key to go on" ] ||
        fail "the title while paused is '$title'"
    import -window "$wid" "$work/window.png"
    xdotool windowfocus --sync "$wid"
    xdotool key --window "$wid" Escape
    wait "$pid"
    rc=$?
    [ "$rc" = 0 ] || { fail "Esc in the window ended with $rc"; cat "$work/window.err"; }
    diff=$(compare -metric AE "$work/window.png" "$work/headless.png" null: 2>&1)
    if [ "$diff" != 0 ]; then
        fail "the window's picture differs from the headless one in $diff pixels"
        cp "$work/window.png" "${TMPDIR:-/tmp}/titleshow-window-actual.png"
    fi

    # The same held picture drawn by a renderer (SDL's own software one, asked for by name) in
    # place of the software scaler, as on a machine with a graphics card.
    SDL_RENDER_DRIVER=software "$titleshow" "${common[@]}" --scale 1 --aspect square \
        --filter nearest --pause-at 1.799 2>"$work/renderer.err" &
    pid=$!
    wait_paused "$work/renderer.err"
    sleep 0.3
    wid=$(window_of "$pid")
    import -window "$wid" "$work/renderer.png"
    xdotool windowfocus --sync "$wid"
    xdotool key --window "$wid" Escape
    wait "$pid" || { fail "the renderer's run did not end with 0"; cat "$work/renderer.err"; }
    diff=$(compare -metric AE "$work/renderer.png" "$work/headless.png" null: 2>&1)
    [ "$diff" = 0 ] || fail "the renderer's picture differs from the headless one in $diff pixels"

    # Print Screen writes into the screenshot folder and shows the path in the title for two
    # seconds.
    mkdir -p "$work/shots"
    "$titleshow" "${common[@]}" --scale 1 --pause-at 1 --screenshot-dir "$work/shots" \
        2>"$work/shot.err" &
    pid=$!
    wait_paused "$work/shot.err"
    wid=$(xdotool search --pid "$pid" | head -1)
    xdotool windowfocus --sync "$wid"
    xdotool key --window "$wid" Print
    sleep 0.5
    title=$(xdotool getwindowname "$wid")
    [ "$title" = "titleshow: wrote $work/shots/titleshow-0001.png" ] ||
        fail "the title after Print Screen is '$title'"
    [ -s "$work/shots/titleshow-0001.png" ] || fail "no screenshot in the screenshot folder"
    sleep 2
    title=$(xdotool getwindowname "$wid")
    [ "$title" = "titleshow: paused at 1.000 s; press a key to go on" ] ||
        fail "the title is '$title' two seconds after the screenshot"
    xdotool key --window "$wid" Escape
    wait "$pid" || fail "the screenshot run did not end with 0"

    # Under a window manager that keeps Print Screen for itself, as desktops do (a key grab of
    # our own here), Ctrl+F5 still reaches the window. Keys now go through the server (XTEST),
    # as a keyboard's would, where the grab takes them first. With no --screenshot-dir the
    # picture goes to titleshow/ in the pictures folder that the desktop's user-dirs.dirs names,
    # made on first use; a folder that cannot be made is said in the title bar.
    cat >"$work/rc.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="Print"><action name="Execute"><command>touch $work/grabbed</command></action></keybind>
  </keyboard>
</openbox_config>
XML
    openbox --config-file "$work/rc.xml" 2>"$work/openbox.err" &
    wm=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    home="$work/home"
    mkdir -p "$home/.config"
    # Asks the window for a screenshot at the paused second 1 with Print Screen and then Ctrl+F5,
    # and leaves the title it showed in $title.
    shoot() {
        HOME="$home" XDG_CONFIG_HOME= "$titleshow" "${common[@]}" --scale 1 --pause-at 1 \
            2>"$work/wm.err" &
        pid=$!
        wait_paused "$work/wm.err"
        wid=$(xdotool search --pid "$pid" | head -1)
        xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
        xdotool key Print
        sleep 0.5
        [ -e "$work/grabbed" ] || fail "the window manager's grab did not take Print Screen"
        title=$(xdotool getwindowname "$wid")
        case $title in
            "titleshow: wrote"*) fail "Print Screen reached the window past the grab: '$title'" ;;
        esac
        xdotool key ctrl+F5
        sleep 0.5
        title=$(xdotool getwindowname "$wid")
        xdotool key Escape
        wait "$pid" || { fail "the run under the window manager did not end with 0"; cat "$work/wm.err"; }
        rm -f "$work/grabbed"
    }
    echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$home/.config/user-dirs.dirs"
    shoot
    shot="$home/Bilder/titleshow/titleshow-0001.png"
    [ "$title" = "titleshow: wrote $shot" ] || fail "the title after Ctrl+F5 is '$title'"
    if [ -s "$shot" ]; then
        # The paused second's picture as a 4:3 monitor shows it, in square pixels, as headless
        # makes it there.
        size=$(identify -format '%w x %h' "$shot" 2>&1)
        [ "$size" = "1600 x 1200" ] || fail "the Ctrl+F5 picture is $size, not 1600 x 1200"
        "$titleshow" --headless "${common[@]}" --keys esc@2 --png-at-format 4:3 \
            --png-at "1:$work/at1.png" || fail "the headless run for the screenshot"
        diff=$(compare -metric AE "$shot" "$work/at1.png" null: 2>&1)
        [ "$diff" = 0 ] || fail "the Ctrl+F5 picture differs from the headless one in $diff pixels"
    else
        fail "Ctrl+F5 wrote nothing to the pictures folder"
    fi
    echo 'XDG_PICTURES_DIR="$HOME/taken"' >"$home/.config/user-dirs.dirs"
    echo "a file" >"$home/taken"
    shoot
    [ "$title" = "titleshow: cannot make the screenshot folder $home/taken/titleshow (Not a directory)" ] ||
        fail "the title after a failed Ctrl+F5 is '$title'"
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null

    # The same scripted keys give the same captures in the window and headless, whatever the
    # speakers' volume.
    "$titleshow" --headless "${common[@]}" --keys esc@2.5 --vgm "$work/h.vgm" \
        --dro "$work/h.dro" --wav "$work/h.wav" --png-at "2:$work/h2.png" ||
        fail "headless capture run"
    "$titleshow" "${common[@]}" --scale 1 --volume 30 --keys esc@2.5 --vgm "$work/w.vgm" \
        --dro "$work/w.dro" --wav "$work/w.wav" --png-at "2:$work/w2.png" \
        2>"$work/capture.err" ||
        { fail "window capture run"; cat "$work/capture.err"; }
    for f in vgm dro wav; do
        cmp -s "$work/h.$f" "$work/w.$f" || fail "the $f captures differ"
    done
    cmp -s "$work/h2.png" "$work/w2.png" || fail "the --png-at pictures differ"

    # Captures started and stopped while watching: Ctrl+F6 twice three seconds apart gives a WAV
    # of about three seconds in the capture folder, the very samples of that stretch of the run's
    # --wav; Ctrl+Shift+F7 the same for the chip's writes as a DRO, against the run's --dro (and
    # Ctrl+F7 as a VGM); a
    # video started with Ctrl+Shift+F5 and left running is finished when the show ends.
    mkdir -p "$work/live"
    "$titleshow" "${common[@]}" --scale 1 --screenshot-dir "$work/live" --keys esc@7 \
        --wav "$work/live-full.wav" --dro "$work/live-full.dro" 2>"$work/live.err" &
    pid=$!
    wid=$(window_of "$pid")
    xdotool windowfocus --sync "$wid"
    sleep 1
    # Ctrl+Alt+F5 and Ctrl+Alt+F7 never reach a window on X, whose server switches consoles
    # with them: Ctrl+Shift+F5 and Ctrl+Shift+F7 stand in for them.
    xdotool key ctrl+F6 ctrl+shift+F7 ctrl+F7 ctrl+shift+F5
    sleep 0.5
    title=$(xdotool getwindowname "$wid")
    [ "$title" = "titleshow: recording video to $work/live/titleshow-0001.mp4" ] ||
        fail "the title after the capture keys is '$title'"
    sleep 2.5
    title=$(xdotool getwindowname "$wid")
    [ "$title" = "titleshow: recording sound, video, the chip's writes and a VGM" ] ||
        fail "the title while recording is '$title'"
    xdotool key ctrl+F6 ctrl+shift+F7 ctrl+F7
    sleep 0.3
    title=$(xdotool getwindowname "$wid")
    [ "$title" = "titleshow: wrote $work/live/titleshow-0001.vgm" ] ||
        fail "the title after stopping is '$title'"
    wait "$pid" || fail "the run with captures from the keys: $(cat "$work/live.err")"
    left=$(cd "$work/live" && ls -A | tr '\n' ' ')
    [ "$left" = "titleshow-0001.dro titleshow-0001.mp4 titleshow-0001.vgm titleshow-0001.wav " ] ||
        fail "the capture folder holds: $left"
    [ -s "$work/live/titleshow-0001.mp4" ] || fail "the video left running is empty"
    grep -q "wrote $work/live/titleshow-0001.mp4" "$work/live.err" ||
        fail "the end of the show did not say where the video went: $(cat "$work/live.err")"
    python3 - "$work/live/titleshow-0001.wav" "$work/live-full.wav" \
        "$work/live/titleshow-0001.dro" "$work/live-full.dro" <<'PY' || fail "the captures from the keys"
import struct, sys
def wav(path):
    b = open(path, 'rb').read()
    at = b.index(b'data') + 8
    return b[at:]
part, whole = wav(sys.argv[1]), wav(sys.argv[2])
seconds = len(part) / 4 / 48000
# Three seconds of the wall clock apart: at most that much of the virtual clock, and less on a
# machine too loaded to keep the show at its pace (1.2 s was seen beside a sanitizer build). The
# samples themselves are checked exactly below, and to the frame by tests/capture.
assert 0.5 < seconds < 3.6, f'the WAV from the keys is {seconds:.3f} s'
at = whole.find(part)
assert at >= 0 and at % 4 == 0, 'the WAV from the keys is no stretch of the run\'s WAV'
def dro(path):
    b = open(path, 'rb').read()
    assert b[:8] == b'DBRAWOPL', path
    pairs, = struct.unpack_from('<I', b, 12)
    short, long_, n = b[23], b[24], b[25]
    codes = b[26:26 + n]
    data = b[26 + n:26 + n + 2 * pairs]
    out = []
    for i in range(0, len(data), 2):
        c, v = data[i], data[i + 1]
        if c == short:
            out.append(('wait', v + 1))
        elif c == long_:
            out.append(('wait', (v + 1) * 256))
        else:
            out.append((codes[c], v))
    return out
part, whole = dro(sys.argv[3]), dro(sys.argv[4])
first = next(i for i, e in enumerate(part) if e[0] == 'wait')
writes = [e for e in part[first:] if e[0] != 'wait']
wanted = [e for e in whole if e[0] != 'wait']
assert len(writes) > 50, f'{len(writes)} writes in the DRO from the keys'
assert any(wanted[i:i + len(writes)] == writes for i in range(len(wanted))), \
    'the DRO from the keys holds no stretch of the run\'s writes'
ms = sum(e[1] for e in part if e[0] == 'wait')
assert 500 < ms < 3600, f'the DRO from the keys lasts {ms} ms'
PY

    # A window destroyed from outside ends as a lost display does: one line, exit code 1, and
    # every capture finished and whole, with no temporary left beside it.
    mkdir -p "$work/closed"
    "$titleshow" "${common[@]}" --scale 1 --wav "$work/closed/c.wav" --vgm "$work/closed/c.vgm" \
        --dro "$work/closed/c.dro" 2>"$work/closed.err" &
    pid=$!
    wid=$(window_of "$pid")
    sleep 1.5
    xdotool windowclose "$wid"
    wait "$pid"
    code=$?
    [ "$code" = 1 ] || fail "the run whose window was destroyed ended with $code"
    said=$(grep -v "the instrument bank is" "$work/closed.err")
    case $said in
        "titleshow: the window was destroyed from outside; interrupted at "*" s") ;;
        *) fail "the run whose window was destroyed said: $said" ;;
    esac
    left=$(cd "$work/closed" && ls -A | tr '\n' ' ')
    [ "$left" = "c.dro c.vgm c.wav " ] || fail "the destroyed window's run left: $left"
    seconds=$(sox --i -D "$work/closed/c.wav" 2>&1)
    awk -v s="$seconds" 'BEGIN { exit !(s > 1 && s < 60) }' ||
        fail "the destroyed window's WAV: $seconds"

    # A sound device by a name the sound system does not have: bad usage, with the names it has.
    "$titleshow" "${common[@]}" --scale 1 --keys esc@1 --audio-device "no such device" \
        2>"$work/device.err"
    code=$?
    [ "$code" = 2 ] || fail "an unknown --audio-device ended with $code"
    grep -q "no sound device is named 'no such device'; the devices are 'System audio output device'" \
        "$work/device.err" || fail "an unknown --audio-device said: $(cat "$work/device.err")"
    "$titleshow" "${common[@]}" --scale 1 --keys esc@1 --audio-device "System audio output device" \
        2>"$work/device.err" || fail "the named device's run: $(cat "$work/device.err")"

    # Closing the window, twice, and the signals.
    TITLESHOW="$titleshow" TITLESHOW_RESOURCES="$resources" "$test_window" || failed=1
    return $failed
}
if [ "${4:-}" = --inner ]; then
    work=$5
    inner
    exit $?
fi
# An X server of our own.
source "$(dirname "$0")/start_xvfb.sh"
start_xvfb "$work"
DISPLAY=:$(cat "$work/display") XAUTHORITY=/dev/null \
    "$0" "$titleshow" "$test_window" "$resources" --inner "$work"
rc=$?
[ $rc = 0 ] && echo "window under Xvfb: passed"
exit $rc
