#!/usr/bin/env bash
# Weighs artlib against artexport on the same 100 clips, side by side in one run: artlib create of a
# DAT library from 100 PNG files against artexport -f png of that library into 100 PNG files, each
# run ROUNDS times by turns (default 21), and prints the medians and their ratio.
# Usage: bash tools/bench/create_library.sh [BUILD] [ROUNDS]. BUILD defaults to build.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-21}
top=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$build" --target artlib artexport -j 2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 100 clips: the 30 clips of the two 88 x 52 samples over and over, as PNG files.
"$build/artexport" -q -f png -o seed "$top/samples/ANIMALS.DAT"
"$build/artexport" -q -f png -o seed "$top/samples/PARTY.POG"
mapfile -t seeds < <(ls seed/*.png)
images=()
for i in $(seq 0 99); do
  images+=(--name "CLIP $i" "${seeds[$((i % ${#seeds[@]}))]}")
done
"$build/artlib" create HUNDRED.DAT "${images[@]}"
"$build/artexport" -q -f png -o png HUNDRED.DAT
mapfile -t pngs < <(ls png/*.png)
[ "${#pngs[@]}" -eq 100 ] || { echo "expected 100 PNG files, found ${#pngs[@]}" >&2; exit 1; }

now() { date +%s%N; }
create_times=()
export_times=()
for round in $(seq 1 "$rounds"); do
  rm -rf out NEW.DAT NEW.NAM
  start=$(now)
  "$build/artexport" -q -f png -o out HUNDRED.DAT
  export_times+=($(( $(now) - start )))
  start=$(now)
  "$build/artlib" create NEW.DAT "${pngs[@]}"
  create_times+=($(( $(now) - start )))
done

median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
create=$(median "${create_times[@]}")
export=$(median "${export_times[@]}")
awk -v c="$create" -v e="$export" -v r="$rounds" 'BEGIN {
  printf "artlib create, 100 PNG files into a library: %.2f ms (median of %d)\n", c / 1e6, r
  printf "artexport -f png, the library into 100 PNG files: %.2f ms (median of %d)\n", e / 1e6, r
  printf "ratio create / export: %.2f (at most 2 is the aim)\n", c / e
}'
