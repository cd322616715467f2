#!/usr/bin/env bash
# The menu entry and the AppStream description pass the desktop's own checkers, and
# `cmake --install` puts them, the icon at every size and the program where desktops look.
# Usage: desktop_files.sh SOURCE_DIR BUILD_DIR
set -u
source=$1
build=$2
id=net.titleshow.titleshow
for tool in desktop-file-validate appstreamcli identify; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (packages desktop-file-utils appstream imagemagick)"
        exit 77
    fi
done
failed=0
fail() { echo "FAILED: $*"; failed=1; }

desktop-file-validate "$source/resources/desktop/$id.desktop" || fail "desktop-file-validate"
# Pedantic too: a software centre's page needs nothing the checker would still ask for.
report=$(appstreamcli validate --no-net --pedantic "$source/resources/desktop/$id.metainfo.xml")
[ $? = 0 ] || fail "appstreamcli validate: $report"
# The one note allowed: <developer id=...>, the form AppStream 1.0 has in place of
# <developer_name> (which stays beside it), is newer than Debian 12's checker.
if printf '%s\n' "$report" | grep -v ': unknown-tag developer$' | grep -q '^[EWIP]:'; then
    fail "appstreamcli validate --pedantic: $report"
fi
# What a software centre shows beside the name and summary.
for tag in '<url type="homepage">' '<url type="bugtracker">' '<url type="vcs-browser">' \
    '<developer id=' '<developer_name>' '<branding>' '<content_rating type="oars-1.1"' \
    '<control>keyboard</control>' '<screenshot type="default">' '<release '; do
    grep -qF "$tag" "$source/resources/desktop/$id.metainfo.xml" || fail "the description has no $tag"
done
grep -qx "Icon=$id" "$source/resources/desktop/$id.desktop" || fail "the entry names another icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$source/resources/desktop/$id.metainfo.xml" || fail "the description launches another entry"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
# The program's folder is the one the build was configured with (bin, or games for Debian).
bindir=$(sed -n 's/^CMAKE_INSTALL_BINDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
for file in "${bindir:-bin}/titleshow" share/man/man6/titleshow.6 "share/applications/$id.desktop" \
    "share/metainfo/$id.metainfo.xml"; do
    [ -s "$prefix/$file" ] || fail "$file was not installed"
done
# The installed entry runs the program where it was installed, by its full path.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
exec_line=$(grep '^Exec=' "$prefix/share/applications/$id.desktop")
[ "$exec_line" = "Exec=$configured/${bindir:-bin}/titleshow" ] ||
    fail "the installed entry says $exec_line, not Exec=$configured/${bindir:-bin}/titleshow"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the installed entry"
# The description's screenshots, kept in the tree and installed with the documentation, are
# what the program makes now.
shots=$(mktemp -d)
"$source/tools/make-screenshots" "$build/titleshow" "$shots" 2>/dev/null || fail "make-screenshots"
for shot in title.png fade.png; do
    cmp -s "$shots/$shot" "$source/resources/screenshots/$shot" ||
        fail "resources/screenshots/$shot is not what the program makes (make screenshots)"
    cmp -s "$source/resources/screenshots/$shot" "$prefix/share/doc/titleshow/screenshots/$shot" ||
        fail "screenshots/$shot was not installed with the documentation"
    got=$(identify -format '%wx%h' "$source/resources/screenshots/$shot" 2>/dev/null)
    [ "$got" = 1600x1200 ] || fail "the screenshot $shot is '$got'"
done
rm -rf "$shots"
for size in 16 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x$size/apps/$id.png"
    got=$(identify -format '%wx%h' "$icon" 2>/dev/null)
    [ "$got" = "${size}x$size" ] || fail "the ${size}x$size icon is '$got'"
done
[ $failed = 0 ] && echo "desktop files: passed"
exit $failed
