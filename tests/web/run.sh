#!/usr/bin/env bash
# The web page's browser tests under CTest: make web-test builds the page and installs the
# tests' tools, then runs this with TITLESHOW_WEB_TEST=1. Elsewhere (make test) it is skipped.
# usage: run.sh TITLESHOW_BINARY PAGE [chromium|firefox]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
engine=${3:-chromium}
if [ -z "${TITLESHOW_WEB_TEST:-}" ]; then
  echo "skipped: make web-test runs the page in $engine"
  exit 77
fi
binary=$(realpath -m "$1")
page=$(realpath -m "$2")
case "$engine" in
  chromium)
    tests=page_test.mjs figures=web-figures.json
    needs=("$here/node_modules/playwright-core" "${CHROMIUM:-/usr/bin/chromium}") ;;
  firefox)
    # Firefox's Web Audio plays only through a sound server: the test starts its own.
    tests=firefox_test.mjs figures=web-figures-firefox.json
    needs=("$here/node_modules/puppeteer-core" "${FIREFOX:-/usr/bin/firefox-esr}"
           "$(command -v pulseaudio || echo /usr/bin/pulseaudio)") ;;
  *)
    echo "no browser test for $engine" >&2
    exit 1 ;;
esac
for need in "$binary" "$page" "${needs[@]}"; do
  if [ ! -e "$need" ]; then
    echo "missing $need: run make web-test" >&2
    exit 1
  fi
done
cd "$here"
# The measured figures (size, time to the first frame, long tasks) go beside the page.
TITLESHOW_WEB_FIGURES=${TITLESHOW_WEB_FIGURES:-$(dirname "$page")/$figures} \
  TITLESHOW_BIN=$binary TITLESHOW_PAGE=$page exec node --test --test-reporter=tap "$tests"
