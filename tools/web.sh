#!/usr/bin/env bash
# Builds the web page (ARTSPLIT and PICSHOW in WebAssembly, and the page's own files) into
# build-web/site with Debian's emscripten, and libarchive-wasm from npm, its reader of archives;
# --serve then serves that folder on 127.0.0.1 for a quick look, --test-tools installs the browser
# driver of the page's tests (npm) into build-web/node.
#
#   bash tools/web.sh [--build-dir DIR] [--test-tools] [--serve [--port N]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-web"
serve=false
port=8000
test_tools=false
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$(realpath -m "$2"); shift 2 ;;
    --serve) serve=true; shift ;;
    --port) port="$2"; shift 2 ;;
    --test-tools) test_tools=true; shift ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown argument \"$1\" (see --help)" >&2; exit 2 ;;
  esac
done

if ! command -v emcmake >/dev/null 2>&1; then
  echo "web.sh: emscripten is not installed (Debian: apt-get install emscripten; tools/deps.sh does it)" >&2
  exit 3
fi
# Debian's emscripten finds its JavaScript optimizer's parser (acorn) only through NODE_PATH.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# Its system libraries are built into its cache on first use: the shared cache where it may be
# written (root), else a cache of this build's own.
cache=$(em-config CACHE 2>/dev/null || echo /usr/share/emscripten/cache)
if [ -z "${EM_CACHE:-}" ] && ! [ -w "$cache" ]; then
  export EM_CACHE="$build/emscripten-cache"
  if ! [ -d "$EM_CACHE" ] && [ -d "$cache" ]; then
    mkdir -p "$build" && cp -r "$cache" "$EM_CACHE"
  fi
fi

# What the page itself takes from npm (libarchive compiled to WebAssembly, its reader of archives),
# pinned by web/package-lock.json and installed without running any of its scripts, as the test tools.
# Reinstalled only when the lock changes.
npm_install() {  # FOLDER LOCK_FOLDER
  mkdir -p "$1"
  cp "$2/package.json" "$2/package-lock.json" "$1/"
  if ! cmp -s "$1/package-lock.json" "$1/node_modules/.package-lock.json.installed" 2>/dev/null; then
    (cd "$1" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    cp "$1/package-lock.json" "$1/node_modules/.package-lock.json.installed"
  fi
}
libarchive_dir=""
if command -v npm >/dev/null 2>&1; then
  npm_install "$build/page-node" "$root/web"
  libarchive_dir="$build/page-node/node_modules/libarchive-wasm/dist"
else
  echo "web.sh: npm is not installed: the page is built without its reader of archives (Debian: apt-get install npm)" >&2
fi

emcmake cmake -S "$root/web" -B "$build" -DARTSPLIT_WERROR=ON -DWEB_LIBARCHIVE_DIR="$libarchive_dir" >/dev/null
# The compilers' warnings are errors already; the link's (Asyncify's list, the optimizer) are only
# told, and are made failures here.
log="$build/build.log"
cmake --build "$build" -j "${JOBS:-4}" 2>&1 | tee "$log"
if grep -i '^warning:\|: warning:' "$log" >&2; then
  echo "web.sh: the build gave the warnings above" >&2
  exit 1
fi

site="$build/site"
size=$(find "$site" -type f \( -name '*.html' -o -name '*.css' -o -name '*.js' -o -name '*.wasm' -o -name '*.png' \) \
       -printf '%s\n' | awk '{ total += $1 } END { print total + 0 }')
samples=$(stat -c %s "$site/samples.js" 2>/dev/null || echo 0)
echo "web.sh: the page is in $site ($size bytes of HTML, CSS, JavaScript, WebAssembly and its icon;" \
     "$samples of them the sample libraries)"

if $test_tools; then
  npm_install "$build/node" "$root/tests/web"
fi

if $serve; then
  echo "web.sh: serving $site on http://127.0.0.1:$port/ (Ctrl-C ends)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
fi
