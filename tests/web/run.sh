#!/usr/bin/env bash
# The web page's browser test under CTest: make web-test builds the page and installs the
# test's tools, then runs this with TITLESHOW_WEB_TEST=1. Elsewhere (make test) it is skipped.
# usage: run.sh TITLESHOW_BINARY PAGE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TITLESHOW_WEB_TEST:-}" ]; then
  echo "skipped: make web-test runs the page in chromium"
  exit 77
fi
binary=$(realpath -m "$1")
page=$(realpath -m "$2")
for need in "$binary" "$page" "$here/node_modules/playwright-core" "${CHROMIUM:-/usr/bin/chromium}"; do
  if [ ! -e "$need" ]; then
    echo "missing $need: run make web-test" >&2
    exit 1
  fi
done
cd "$here"
# The measured figures (size, time to the first frame, long tasks) go beside the page.
TITLESHOW_WEB_FIGURES=${TITLESHOW_WEB_FIGURES:-$(dirname "$page")/web-figures.json} \
  TITLESHOW_BIN=$binary TITLESHOW_PAGE=$page exec node --test --test-reporter=tap page_test.mjs
