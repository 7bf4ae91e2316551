#!/usr/bin/env bash
# How long the web page's gallery takes to draw a library of 100 clips in headless Chromium, by hand
# (never by ctest): bash tools/bench/web_gallery.sh BUILD [RUNS]. BUILD is the native build (its
# artexport checks the library; the gallery is built into BUILD/gallery-web when missing). The
# library (the animals of samples/ANIMALS.DAT over and over) is drawn RUNS times in one page, each
# from the files' bytes to the first frame painted after it; the clip library's module is started
# before, as the page starts it when it opens, and timed on its own.
# Served on 127.0.0.1 only. Prints the first run, and the median and the slowest of the others.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: web_gallery.sh BUILD [RUNS]}" && pwd)"
runs="${2:-20}"
gallery="$build/gallery-web/site/gallery"
scratch=$(mktemp -d)
server_pid="" browser_pid=""
cleanup() {
  if [ -n "$browser_pid" ]; then
    kill -- "-$browser_pid" 2>/dev/null || true
    wait "$browser_pid" 2>/dev/null || true
  fi
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ ! -f "$gallery/artexport-web-wasm.js" ]; then
  NODE_PATH=/usr/share/nodejs emcmake cmake -S "$source_dir/web/gallery" -B "$build/gallery-web" \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  NODE_PATH=/usr/share/nodejs cmake --build "$build/gallery-web" >/dev/null
fi

clip_bytes=572 name_bytes=16   # an 88 x 52 DAT clip, a name record
site="$scratch/site"
mkdir -p "$site"
for _ in 1 2 3 4 5 6 7; do cat "$source_dir/samples/ANIMALS.DAT"; done | head -c $((100 * clip_bytes)) >"$site/HUNDRED.DAT"
for _ in 1 2 3 4 5 6 7; do cat "$source_dir/samples/ANIMALS.NAM"; done | head -c $((100 * name_bytes)) >"$site/HUNDRED.NAM"
[ "$("$build/artexport" --list "$site/HUNDRED.DAT" | tail -n +2 | wc -l)" -eq 100 ] || { echo "not 100 clips" >&2; exit 1; }
cp -r "$gallery" "$site/gallery"
cp "$source_dir/tools/bench/web_gallery.html" "$site/index.html"

# A server of the folder on a free port of 127.0.0.1, which keeps what the page posts to /result.
python3 - "$site" "$scratch/port" "$scratch/result" <<'EOF' >"$scratch/server.log" 2>&1 &
import http.server, os, sys
site, port_file, result_file = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.js': 'text/javascript', '.wasm': 'application/wasm'}
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=site, **kwargs)
    def do_POST(self):
        body = self.rfile.read(int(self.headers['Content-Length']))
        with open(result_file + '.part', 'wb') as out:
            out.write(body)
        os.rename(result_file + '.part', result_file)
        self.send_response(204)
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
with open(port_file + '.part', 'w') as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + '.part', port_file)
server.serve_forever()
EOF
server_pid=$!
for _ in $(seq 100); do [ -f "$scratch/port" ] && break; sleep 0.1; done
port=$(cat "$scratch/port")

sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
setsid chromium --headless=new --disable-gpu --disable-background-networking --disable-component-update \
  --disable-sync --no-first-run --user-data-dir="$scratch/profile" "${sandbox[@]}" \
  "http://127.0.0.1:$port/index.html?data=HUNDRED.DAT&names=HUNDRED.NAM&runs=$runs" \
  >"$scratch/browser.log" 2>&1 &
browser_pid=$!
for _ in $(seq 600); do [ -f "$scratch/result" ] && break; sleep 0.1; done
[ -f "$scratch/result" ] || { echo "no result from the page in a minute" >&2; tail -5 "$scratch/browser.log" >&2; exit 1; }

python3 - "$scratch/result" <<'EOF'
import json, statistics, sys
result = json.load(open(sys.argv[1]))
if 'error' in result:
    sys.exit('the page failed: ' + result['error'])
times = result["times"]
rest = sorted(times[1:]) or times
print(f"the clip library's module started in {result['moduleStart']:.1f} ms (as the page opens)")
print(f"{result['clips']} clips, {result['cells']} drawn: the first {times[0]:.1f} ms; "
      f"then median {statistics.median(rest):.1f} ms, slowest {rest[-1]:.1f} ms ({len(rest)} runs)")
EOF
