#!/usr/bin/env bash
# tools/native-package on a machine with packages of two architectures, as dpkg shows it: a fake
# dpkg-query answers from a table of installed instances the way the real one does (a record for
# each instance that matches a name, nothing between the records but what the format says, an
# error and exit status 1 for a name it does not know), and a fake dpkg names the native
# architecture.
# Usage: native_package_test.sh TOOL
set -u
tool=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
failed=0

# PACKAGE ARCHITECTURE STATUS SOURCE VERSION
cat >"$fake/table" <<'TABLE'
zlib1g amd64 installed zlib 1:1.2.13.dfsg-1
zlib1g i386 installed zlib 1:1.2.13.dfsg-1+deb12u1
libpng16-16 i386 installed libpng1.6 1.6.39-2
console-setup-linux all installed console-setup 1.221
libsoxr0 amd64 config-files libsoxr 0.1.3-4
TABLE
cat >"$fake/dpkg" <<'FAKE'
#!/bin/sh
[ "$1" = --print-architecture ] && { echo "$NATIVE"; exit 0; }
exit 2
FAKE
cat >"$fake/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
[ "$1" = -W ] || exit 2
format=${2#-f=}
shift 2
status=0
for name in "$@"; do
  found=0
  while read -r package arch state source version; do
    [ "$name" = "$package" ] || [ "$name" = "$package:$arch" ] || continue
    found=1
    record=${format//'${Package}'/$package}
    record=${record//'${Architecture}'/$arch}
    record=${record//'${db:Status-Status}'/$state}
    record=${record//'${source:Package}'/$source}
    record=${record//'${source:Version}'/$version}
    printf "$record"
  done <"$(dirname "$0")/table"
  [ $found = 1 ] || { echo "dpkg-query: no packages found matching $name" >&2; status=1; }
done
exit $status
FAKE
chmod +x "$fake/dpkg" "$fake/dpkg-query"

check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: expected '$2', got '$3'"
    failed=1
  fi
}
run() { PATH="$fake:$PATH" NATIVE=$native "$tool" "$@"; }

native=amd64
# The fake itself: two records with no separator, as the issue's machine printed them.
check "the fake's two records" "zlib=1:1.2.13.dfsg-1zlib=1:1.2.13.dfsg-1+deb12u1" \
  "$(PATH="$fake:$PATH" dpkg-query -W -f='${source:Package}=${source:Version}' zlib1g)"

check "missing, installed for both" "" "$(run missing zlib1g)"
check "missing, installed for the other only" "libpng16-16" "$(run missing libpng16-16)"
check "missing, installed for all" "" "$(run missing console-setup-linux)"
check "missing, only its configuration left" "libsoxr0" "$(run missing libsoxr0)"
check "missing, unknown" "nosuch" "$(run missing nosuch)"
check "missing, several in order" $'libpng16-16\nnosuch' \
  "$(run missing zlib1g libpng16-16 console-setup-linux nosuch)"
check "source of one installed for both" "zlib=1:1.2.13.dfsg-1" "$(run source zlib1g)"
check "source of one installed for all" "console-setup=1.221" "$(run source console-setup-linux)"
run source libpng16-16 >/dev/null 2>&1
check "source of one installed for the other only: exit status" "1" "$?"

native=i386
check "source on the other machine" "zlib=1:1.2.13.dfsg-1+deb12u1" "$(run source zlib1g)"
check "missing on the other machine" "" "$(run missing zlib1g libpng16-16)"

[ $failed = 0 ] && echo "native-package: every lookup as expected"
exit $failed
