#!/usr/bin/env bash
# The web page's figures: first clip on the canvas after the files are given (headless Chromium,
# a page just opened each time) and the size of the page's own files. Builds the page first.
#   bash tools/bench/web_page.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${BUILD_WEB:-$root/build-web}"
bash "$root/tools/web.sh" --build-dir "$build" --test-tools >/dev/null
NODE_PATH="$build/node/node_modules" node "$root/tools/bench/web_page.cjs" "$build/site" "$root/samples" "${1:-15}"
