#!/usr/bin/env bash
# How long artsplit-thumbnailer takes, by hand (never by ctest): bash tools/bench/thumbnailer.sh BUILD.
# A library of 100 clips (the animals of samples/ANIMALS.DAT over and over) thumbnailed at 128 and
# 256 pixels, RUNS times each, and every bad input of tests/data/bad once: the median and the
# slowest run, in milliseconds of wall time, the program's start included.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: thumbnailer.sh BUILD [RUNS]}" && pwd)"
runs="${2:-50}"
program="$build/artsplit-thumbnailer"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

clip_bytes=572 name_bytes=16   # an 88 x 52 DAT clip, a name record
for _ in 1 2 3 4 5 6 7; do cat "$source_dir/samples/ANIMALS.DAT"; done | head -c $((100 * clip_bytes)) >"$scratch/HUNDRED.DAT"
for _ in 1 2 3 4 5 6 7; do cat "$source_dir/samples/ANIMALS.NAM"; done | head -c $((100 * name_bytes)) >"$scratch/HUNDRED.NAM"
[ "$("$build/artexport" --list "$scratch/HUNDRED.DAT" | tail -n +2 | wc -l)" -eq 100 ] || { echo "not 100 clips" >&2; exit 1; }

milliseconds() {  # the wall time of one run of the command, in ms with a decimal
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.1f\n", ns / 1000000 }'
}
summary() {  # median and slowest of the numbers on standard input
  sort -n | awk '{ t[NR] = $1 } END { printf "median %.1f ms, slowest %.1f ms (%d runs)\n", t[int((NR + 1) / 2)], t[NR], NR }'
}

for size in 128 256; do
  printf '100 clips at %4d: ' "$size"
  for _ in $(seq "$runs"); do milliseconds "$program" -s "$size" "$scratch/HUNDRED.DAT" "$scratch/out.png"; done | summary
done
printf 'bad inputs:        '
for file in "$source_dir"/tests/data/bad/*.*; do
  case "$file" in *.txt | *.py) continue ;; esac
  milliseconds "$program" -s 128 "$file" "$scratch/bad.png"
done | summary
