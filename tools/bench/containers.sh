#!/usr/bin/env bash
# Reading libraries straight from a disk image and a ZIP against unpacking them first, by hand
# (never by ctest): bash tools/bench/containers.sh [BUILD] [RUNS]. BUILD defaults to build, RUNS
# (the runs of each, of which the median is printed) to 15.
#
# The container: a 1.44 MB floppy image made with mtools, its ART folder and two folders below it
# filled with DAT libraries of 100 clips (the 15 animals of the samples over and over), and a ZIP
# of the same folders. Each is listed (--list) and exported as PNG files
# (-f png) in one step, and beside that unpacked (mcopy -s, unzip) and the folder listed and
# exported: the two steps together. Also the number of times the export opens the container and
# the bytes it reads from it by read calls (a mapped container is read through its pages).
#
# Measured on the development machine (15 cores, load about 4; 23 libraries of 100 clips, 1.37 MB
# of files, 31 runs each, medians):
#   image: list + export               48.5 ms    image: mcopy, then list + export   59.3 ms
#   ZIP:   list + export               57.9 ms    ZIP:   unzip, then list + export   63.1 ms
#   each export opens the container once, maps it once and reads nothing from it by read calls.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-15}
top=$(cd "$(dirname "$0")/../.." && pwd)
for tool in mformat mmd mcopy zip unzip strace; do
  command -v "$tool" >/dev/null || { echo "containers.sh: needs $tool" >&2; exit 1; }
done
cmake --build "$build" --target artexport -j 4 >/dev/null
artexport="$build/artexport"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree/ART/CARDS" "$tree/ART/SIGNS"
clip_bytes=572 name_bytes=16 clips=100
make_library() {  # FOLDER BASE
  for _ in 1 2 3 4 5 6 7; do cat "$top/samples/ANIMALS.DAT"; done | head -c $((clips * clip_bytes)) >"$1/$2.DAT"
  for _ in 1 2 3 4 5 6 7; do cat "$top/samples/ANIMALS.NAM"; done | head -c $((clips * name_bytes)) >"$1/$2.NAM"
}
for n in 1 2 3 4 5 6 7 8; do make_library "$tree/ART" "GRLIB$n"; done
for n in 1 2 3 4 5 6 7; do make_library "$tree/ART/CARDS" "CARD$n"; done
for n in 1 2 3 4 5 6 7 8; do make_library "$tree/ART/SIGNS" "SIGN$n"; done
image="$work/DISK1.IMG"
mformat -C -f 1440 -i "$image" ::
mcopy -s -i "$image" "$tree/ART" ::
(cd "$tree" && zip -q -r "$work/DISK1.ZIP" ART)
libraries=$(find "$tree" -name '*.DAT' | wc -l)
used=$(du -sb "$tree" | cut -f1)
echo "container: $libraries libraries of $clips clips, $used bytes of files; image $(stat -c %s "$image") bytes, ZIP $(stat -c %s "$work/DISK1.ZIP") bytes"

# The median wall time of a command, in milliseconds, over the runs.
median_ms() {
  local times=() start end
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" "$work/unpacked"
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'
}

direct_image() { "$artexport" -q --list "$image" && "$artexport" -q -f png -o "$work/out" "$image"; }
two_steps_image() {
  mkdir -p "$work/unpacked" && mcopy -s -i "$image" ::ART "$work/unpacked/" &&
    "$artexport" -q --list "$work/unpacked" && "$artexport" -q -f png -o "$work/out" "$work/unpacked"
}
direct_zip() { "$artexport" -q --list "$work/DISK1.ZIP" && "$artexport" -q -f png -o "$work/out" "$work/DISK1.ZIP"; }
two_steps_zip() {
  unzip -q "$work/DISK1.ZIP" -d "$work/unpacked" &&
    "$artexport" -q --list "$work/unpacked" && "$artexport" -q -f png -o "$work/out" "$work/unpacked"
}

# The opens of the container and the bytes read from it by one export.
reads_of() {
  local container=$1 log="$work/strace"
  rm -rf "$work/out"
  strace -f -qq -e trace=openat,read,pread64,mmap,close -e signal=none -o "$log" \
    "$artexport" -q -f png -o "$work/out" "$container" >/dev/null 2>&1 || true
  python3 - "$container" "$log" <<'COUNT'
import re, sys
name, log = sys.argv[1], sys.argv[2]
fds, opens, read_bytes, mappings = set(), 0, 0, 0
for line in open(log):
    if "openat(" in line and f'"{name}"' in line:
        result = line.rsplit("=", 1)[-1].split()[0]
        if not result.startswith("-"):
            opens += 1
            fds.add(result)
        continue
    closed = re.search(r"\bclose\((\d+)\)", line)
    if closed:
        fds.discard(closed.group(1))
        continue
    call = re.search(r"\b(read|pread64|mmap)\((\S+?),(.*)= (-?\d+|0x[0-9a-f]+)", line)
    if not call:
        continue
    if call.group(1) == "mmap":
        fields = [f.strip() for f in line.split("(", 1)[1].split(",")]
        if len(fields) >= 5 and fields[4] in fds:
            mappings += 1
    elif call.group(2) in fds and int(call.group(4), 0) > 0:
        read_bytes += int(call.group(4), 0)
print(f"{opens} open(s), {read_bytes} byte(s) by read calls, {mappings} mapping(s)")
COUNT
}

printf '%-34s %10s\n' "" "median ms"
printf '%-34s %10s\n' "image: list + export" "$(median_ms direct_image)"
printf '%-34s %10s\n' "image: mcopy, then list + export" "$(median_ms two_steps_image)"
printf '%-34s %10s\n' "ZIP: list + export" "$(median_ms direct_zip)"
printf '%-34s %10s\n' "ZIP: unzip, then list + export" "$(median_ms two_steps_zip)"
echo "export of the image: $(reads_of "$image")"
echo "export of the ZIP:   $(reads_of "$work/DISK1.ZIP")"
