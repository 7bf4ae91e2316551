#!/usr/bin/env bash
# The memory and time of a PDF sheet of a large library, by hand (never by ctest):
# bash tools/bench/pdf_sheet.sh [BUILD] [CLIPS...]. BUILD defaults to build, CLIPS to 16000 100000.
# Each library is the 15 animals of samples/ANIMALS.DAT over and over (88 x 52 clips); the sheet is
# drawn once, on A4 at the default dpi, and its wall time, largest resident size and file size are
# printed.
#
# Measured on the development machine (15 cores, load about 2; the file is 2.2 KB a clip):
#   clips     before: held whole in memory    after: each page written as it is drawn
#   16,000    10.9 s, 65 MB                   10.8 s, 8.5 MB
#   100,000   67.7 s, 234 MB                  67.7 s, 8.7 MB
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
counts=("$@")
[ "${#counts[@]}" -gt 0 ] || counts=(16000 100000)
top=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$build" --target artexport artexport-pdf -j 2 >/dev/null
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (the Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip_bytes=572 name_bytes=16   # an 88 x 52 DAT clip, a name record
for clips in "${counts[@]}"; do
  copies=$((clips / 15 + 1))
  for _ in $(seq "$copies"); do cat "$top/samples/ANIMALS.DAT"; done | head -c $((clips * clip_bytes)) >"$work/LIB.DAT"
  for _ in $(seq "$copies"); do cat "$top/samples/ANIMALS.NAM"; done | head -c $((clips * name_bytes)) >"$work/LIB.NAM"
  rm -f "$work/sheet.pdf"
  /usr/bin/time -f "%e %M" -o "$work/time" "$build/artexport" -q --sheet "$work/sheet.pdf" "$work/LIB.DAT"
  read -r seconds kilobytes <"$work/time"
  size=$(stat -c %s "$work/sheet.pdf")
  awk -v c="$clips" -v s="$seconds" -v k="$kilobytes" -v b="$size" \
    'BEGIN { printf "%7d clips: %6.1f s, %6.1f MB resident at most, the file %.1f MB\n", c, s, k / 1024, b / 1048576 }'
done
