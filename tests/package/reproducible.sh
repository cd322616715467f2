#!/usr/bin/env bash
# Two builds of this commit, in two fresh clones of other names and depths, one after the other;
# the second under another host name, time zone, locale and umask, with another number of jobs.
# They must give the same .deb and the same web page, byte for byte, with no build folder or
# host name inside and every file of the package dated from debian/changelog. The two package
# builds leave the tests out (nocheck); when this tree is the commit and make deb has built its
# package here, with the tests, that .deb must be the same too. When they differ, says which
# file of the package, or which part of the page.
# Usage: reproducible.sh [deb] [web]   (both when none is named; JOBS jobs, default 2)
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
what=("$@")
[ ${#what[@]} -gt 0 ] || what=(deb web)
jobs=${JOBS:-2}
commit=$(git -C "$repo" rev-parse HEAD)
scratch=$(mktemp -d /tmp/titleshow-reproducible.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
one=$scratch/one/titleshow
two=$scratch/second-build/in/another/folder/ts
host=reproducible-second-host
failed=0
fail() { echo "FAILED: $*"; failed=1; }

for dir in "$one" "$two"; do
    git clone -q --no-hardlinks "$repo" "$dir" && git -C "$dir" checkout -q --detach "$commit" ||
        { echo "cannot clone $repo"; exit 1; }
    # The libraries' sources the page compiles, when this tree has fetched them already.
    if [ -d "$repo/build-web/sources" ]; then
        mkdir -p "$dir/build-web" && cp -a "$repo/build-web/sources" "$dir/build-web/"
    fi
done

# build DIR TARGET: the first way, in the first clone.
export DEB_BUILD_OPTIONS=nocheck
build_first() {
    (cd "$1" && umask 022 && TZ=UTC LC_ALL=C make "$2" JOBS="$jobs") >"$scratch/$2-one.log" 2>&1
}
# The second way: later, elsewhere, under another host name (when this user may make one),
# zone, locale and umask, and with another number of jobs.
build_second() {
    local run=(env TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 bash -c "umask 077 && make $2 JOBS=$((jobs + 1))")
    if [ "$(id -u)" = 0 ] && unshare --uts true 2>/dev/null; then
        run=(unshare --uts sh -c "hostname $host && exec \"\$0\" \"\$@\"" "${run[@]}")
    fi
    (cd "$1" && "${run[@]}") >"$scratch/$2-two.log" 2>&1
}
build() {  # build TARGET
    build_first "$one" "$1" || { tail -n 30 "$scratch/$1-one.log"; fail "the first make $1"; return 1; }
    sleep 1
    build_second "$two" "$1" || { tail -n 30 "$scratch/$1-two.log"; fail "the second make $1"; return 1; }
}

# What differs between two .deb files: the members of the ar archive, then the files of the
# control and data parts by name, with their modes, owners and times.
unpack_deb() {  # unpack_deb DEB DIR
    mkdir -p "$2" && (cd "$2" && ar x "$1" &&
        dpkg-deb --ctrl-tarfile "$1" | TZ=UTC tar -tv --full-time >control.list &&
        dpkg-deb --fsys-tarfile "$1" | TZ=UTC tar -tv --full-time >data.list &&
        dpkg-deb -R "$1" tree)
}
explain_deb() {
    local member
    for member in $(ar t "$1"); do
        cmp -s "$scratch/deb-one/$member" "$scratch/deb-two/$member" ||
            echo "  the member $member differs"
    done
    diff "$scratch/deb-one/control.list" "$scratch/deb-two/control.list" | sed 's/^/  control.tar: /'
    diff "$scratch/deb-one/data.list" "$scratch/deb-two/data.list" | sed 's/^/  data.tar: /'
    diff -rq "$scratch/deb-one/tree" "$scratch/deb-two/tree" |
        sed "s|$scratch/deb-one/tree|one|; s|$scratch/deb-two/tree|two|; s/^/  /"
}

check_deb() {
    local a b
    a=$(ls "$one"/build-deb/titleshow_*.deb 2>/dev/null)
    b=$(ls "$two"/build-deb/titleshow_*.deb 2>/dev/null)
    [ -f "$a" ] && [ -f "$b" ] || { fail "no .deb from a build"; return; }
    unpack_deb "$a" "$scratch/deb-one" && unpack_deb "$b" "$scratch/deb-two" ||
        { fail "cannot unpack the packages"; return; }
    if cmp -s "$a" "$b"; then
        echo "deb: the same $(stat -c %s "$a") bytes, sha256 $(sha256sum <"$a" | cut -c1-16)..."
    else
        fail "the two builds' $(basename "$a") differ:"
        explain_deb "$a"
    fi
    # The package make deb built in this tree, with the tests, from this commit unchanged.
    local here
    here=$(ls "$repo"/build-deb/titleshow_*.deb 2>/dev/null)
    if [ -f "$here" ] && [ "$(cat "$repo/build-deb/.source" 2>/dev/null)" = "$commit clean" ]; then
        if cmp -s "$here" "$a"; then
            echo "deb: the same as build-deb/$(basename "$here"), built in this tree with the tests"
        else
            fail "build-deb/$(basename "$here"), built in this tree with the tests, differs:"
            unpack_deb "$here" "$scratch/deb-here" && mv "$scratch/deb-one" "$scratch/deb-nocheck" &&
                mv "$scratch/deb-here" "$scratch/deb-one" && explain_deb "$here"
        fi
    fi
    # Nothing of the build inside: no folder of either build, no host name, no time but the
    # changelog's.
    local leaks stamp undated
    leaks=$(grep -rlaF -e "$scratch" -e "$host" "$scratch/deb-two/tree" | sed "s|^$scratch/deb-two/tree||")
    [ -z "$leaks" ] || fail "these files hold a build's folder or host name: $leaks"
    stamp=$(date -u -d "@$(cd "$two" && dpkg-parsechangelog -S Timestamp)" '+%Y-%m-%d %H:%M:%S')
    undated=$(grep -vF " $stamp " "$scratch/deb-two/data.list" "$scratch/deb-two/control.list")
    [ -z "$undated" ] || fail "not dated $stamp from debian/changelog: $undated"
}

check_web() {
    local a=$one/build-web/titleshow.html b=$two/build-web/titleshow.html
    for page in "$a" "$b"; do
        [ -f "$page" ] || { fail "no page from a build"; return; }
    done
    if cmp -s "$a" "$b"; then
        echo "web: the same $(stat -c %s "$a") bytes, sha256 $(sha256sum <"$a" | cut -c1-16)..."
        return
    fi
    fail "the two builds' titleshow.html differ:"
    python3 - "$a" "$b" <<'PY'
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
line = a.count(b"\n", 0, at) + 1
start = a.rfind(b"\n", 0, at) + 1
part = "the WebAssembly (the long base64 line)" if len(a[start:a.find(b"\n", at)]) > 10000 \
    else "the page's HTML or script"
print(f"  {len(a)} and {len(b)} bytes; the first difference at byte {at}, line {line}, in {part}")
print("  one:", a[max(at - 40, 0):at + 40])
print("  two:", b[max(at - 40, 0):at + 40])
PY
}

for w in "${what[@]}"; do
    case $w in
        deb) build deb && check_deb ;;
        web) build web && check_web ;;
        *) echo "reproducible.sh: deb or web, not $w"; exit 2 ;;
    esac
done
[ $failed = 0 ] && echo "reproducible: passed (${what[*]})"
exit $failed
