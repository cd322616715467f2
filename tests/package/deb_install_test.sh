#!/usr/bin/env bash
# The package as a user meets it. `apt-get install` of the .deb pulls in run-time libraries only;
# then the program runs a headless show and writes its WAV, `man titleshow` shows the manual
# page, the menu entry and the AppStream description pass their checkers at their installed
# paths, and the package's autopkgtest passes with the null runner. `apt-get remove` then takes
# away every file and folder of the package. Needs root (or sudo) for apt-get.
# Usage: deb_install_test.sh DEB_FOLDER (the folder make deb wrote)
set -u
out=$(cd "${1:?usage: deb_install_test.sh DEB_FOLDER}" && pwd)
sudo=$([ "$(id -u)" = 0 ] || echo sudo)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
debs=("$out"/titleshow_*_"$arch".deb)
deb=${debs[0]}
changes=${deb%.deb}.changes
[ -f "$deb" ] && [ -f "$changes" ] || { echo "no package in $out: run make deb"; exit 1; }
id=net.titleshow.titleshow
failed=0
fail() { echo "FAILED: $*"; failed=1; }

if dpkg-query -W -f='${db:Status-Status}' titleshow 2>/dev/null | grep -q installed; then
    echo "titleshow is installed on this machine already; remove it before this test"
    exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Run-time libraries only: what the package depends on is the libraries its program links.
depends=$(dpkg-deb -f "$deb" Depends)
for d in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g'); do
    case $d in
        lib*-dev) fail "the package depends on the development package $d" ;;
        lib*) ;;
        *) fail "the package depends on $d, which is no library" ;;
    esac
done

# apt-get reads its own progress from a terminal: keep its output out of the way.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; fail "apt-get install"; }
PATH=$PATH:/usr/games
program=$(command -v titleshow) || fail "titleshow is not on the PATH after the install"
[ "${program:-}" = /usr/games/titleshow ] || fail "the program is at '${program:-}'"

mkdir "$scratch/run"
(cd "$scratch/run" && titleshow --headless --keys esc@5 --wav x.wav) || fail "the headless show"
[ "$(head -c 4 "$scratch/run/x.wav" 2>/dev/null)" = RIFF ] && [ "$(stat -c %s "$scratch/run/x.wav")" -gt 1000000 ] ||
    fail "the show's WAV is not whole"

page=$(MANPAGER=cat MANWIDTH=80 man titleshow 2>&1)
grep -q "^SYNOPSIS" <<<"$page" && grep -q "titleshow 0" <<<"$page" || fail "man titleshow: $page"
desktop-file-validate "/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
# The menu entry starts the program where Debian puts games, which a session's PATH may lack.
grep -qx 'Exec=/usr/games/titleshow' "/usr/share/applications/$id.desktop" ||
    fail "the menu entry says $(grep '^Exec=' "/usr/share/applications/$id.desktop")"
appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml" >"$scratch/appstream.log" 2>&1 ||
    { cat "$scratch/appstream.log"; fail "appstreamcli validate"; }

autopkgtest --output-dir "$scratch/autopkgtest" "$changes" -- null >"$scratch/autopkgtest.log" 2>&1
code=$?
grep -E "^[a-z0-9-]+ +(PASS|FAIL|SKIP)" "$scratch/autopkgtest.log" | sed 's/^/autopkgtest: /'
[ $code = 0 ] || { cat "$scratch/autopkgtest.log"; fail "autopkgtest ended with $code"; }

# What the package installs, as dpkg knows it, before it goes.
dpkg-query -L titleshow >"$scratch/paths"
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq titleshow >"$scratch/remove.log" 2>&1 ||
    { cat "$scratch/remove.log"; fail "apt-get remove"; }
status=$(dpkg-query -W -f='${db:Status-Status}' titleshow 2>/dev/null)
[ "$status" = not-installed ] || [ -z "$status" ] || fail "after apt-get remove, titleshow is '$status'"
# Every file is gone; every folder too, but for those that other packages hold or fill.
while IFS= read -r path; do
    [ "$path" = /. ] && continue
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        if [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
            fail "the empty folder $path is left behind"
        fi
    elif [ -e "$path" ] || [ -L "$path" ]; then
        fail "$path is left behind"
    fi
done <"$scratch/paths"
[ $failed = 0 ] && echo "the package installs, runs and goes: passed"
exit $failed
