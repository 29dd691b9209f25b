#!/bin/sh
# run_browser_test.sh PAGE_DIR NATIVE: the page's test in Chromium, against
# the native build's pictures. Exit 77 (skipped) when Chromium, the native
# build or the test's node modules (npm ci in tests/web, which ./test runs)
# are not there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
chromium=${PACKVIEW_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then
  echo "no Chromium at $chromium (Debian package chromium): browser test skipped" >&2
  exit 77
fi
if [ ! -x "$2" ]; then
  echo "no native packview at '$2' (build the debug preset first): browser test skipped" >&2
  exit 77
fi
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  echo "puppeteer-core is not installed (npm ci in tests/web): browser test skipped" >&2
  exit 77
fi
PACKVIEW_PAGE_DIR=$1 PACKVIEW_NATIVE=$2 PACKVIEW_CHROMIUM=$chromium \
  exec node --test "$here"/browser.test.mjs
