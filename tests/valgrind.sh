#!/usr/bin/env bash
# Runs ARTSPLIT and PICSHOW through their paths under valgrind's memcheck, headless: ESC at once, every
# save hotkey, a library that starts over many times, the failures to open, damaged libraries and
# pictures, the listing and prompt. Any memory error, any leak of a block, and any file handle left
# open at exit fails the run. Usage: tests/valgrind.sh [BUILD_FOLDER] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=$(cd "${1:-build}" && pwd)
artsplit=$build/artsplit
picshow=$build/picshow
samples=$top/samples
bad=$top/tests/data/bad

for program in "$artsplit" "$picshow"; do
  [ -x "$program" ] || { echo "valgrind.sh: $program is not built" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
runs=0
failures=0

# check NAME EXPECTED_EXIT LOG EXIT: the exit code, then the log's errors and handles left open.
check() {
  local name=$1 expected=$2 log=$3 code=$4 problem=""
  if [ "$code" -eq 99 ]; then
    problem="memory errors or leaks"
  elif [ "$code" -ne "$expected" ]; then
    problem="exit code $code, expected $expected"
  fi
  # Every handle open at exit that the program did not inherit is one it left open.
  local left_open
  left_open=$(awk '/Open file descriptor/ { fd = $0; getline; if ($0 !~ /inherited from parent/) print fd }' "$log")
  if [ -n "$left_open" ]; then
    problem="${problem:+$problem; }file handles left open: $left_open"
  fi
  runs=$((runs + 1))
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "FAILED $name: $problem"
    sed 's/^/    /' "$log" | grep -v '^    ==[0-9]*== *$' | head -60
  else
    echo "ok     $name"
  fi
}

# scenario NAME EXPECTED_EXIT KEYS STDIN PROGRAM ARGS...: runs in the current folder under valgrind.
scenario() {
  local name=$1 expected=$2 keys=$3 input=$4 program=$5
  shift 5
  local log="$scratch/$name.log" code=0
  printf '%s' "$input" | PCDISPLAY=headless PCDISPLAY_KEYS="$keys" \
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --track-fds=yes --log-file="$log" "$program" "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" || code=$?
  check "$name" "$expected" "$log" "$code"
}

# folder NAME FILES...: a fresh folder with copies of the files, made current.
folder() {
  local where="$scratch/$1"
  shift
  mkdir -p "$where"
  cd "$where"
  if [ "$#" -gt 0 ]; then cp "$@" .; fi
}

# ---- ARTSPLIT ------------------------------------------------------------------------------------
folder usage
scenario artsplit_usage 0 "" "" "$artsplit"
scenario artsplit_missing_file 0 "" "" "$artsplit" NOTHERE.DAT

folder esc "$samples"/ANIMALS.DAT "$samples"/ANIMALS.NAM
scenario artsplit_esc_at_once 0 "ESC" "" "$artsplit" ANIMALS.DAT

for library in ANIMALS.DAT PARTY.POG BORDERS.SHP; do
  stem=${library%.*}
  folder "saves_$stem" "$samples/$stem".*
  scenario "artsplit_saves_$stem" 0 "B C P T x b c p t DOWN P ESC" "" "$artsplit" "$library"
done

# A library of one clip starts over at every key: forty openings and closings in one run.
folder start_over "$bad"/whole.DAT "$bad"/whole.NAM
scenario artsplit_starts_over_40_times 0 "$(printf 'x %.0s' $(seq 40))ESC" "" "$artsplit" whole.DAT
folder start_over_big "$samples"/BORDERS.SHP "$samples"/BORDERS.SDR
scenario artsplit_shp_starts_over 0 "$(printf 'SPACE %.0s' $(seq 60))" "" "$artsplit" BORDERS.SHP

folder no_names "$samples"/ANIMALS.DAT
scenario artsplit_no_name_file 0 "" "" "$artsplit" ANIMALS.DAT
folder no_data "$samples"/ANIMALS.NAM
scenario artsplit_no_data_file 0 "" "" "$artsplit" ANIMALS.NAM
folder data_folder "$samples"/ANIMALS.NAM
mkdir ANIMALS.DAT
scenario artsplit_data_is_folder 0 "" "" "$artsplit" ANIMALS.DAT
scenario artsplit_data_folder_behind_names 0 "" "" "$artsplit" ANIMALS.NAM
folder names_fail "$bad"/whole.DAT
ln -s /proc/self/mem whole.NAM
scenario artsplit_name_read_fails 0 "" "" "$artsplit" whole.DAT

for pair in empty_names.DAT pog_short_head.POG name_cut.DAT clip_cut.DAT shp_row_bytes_13.SHP \
            shp_bad_after_good.SHP shp_tail_missing.SHP shp_zeros_then_data.SHP; do
  stem=${pair%.*}
  folder "damaged_$stem" "$bad/$stem".*
  scenario "artsplit_damaged_$stem" 0 "x C x P x T x" "" "$artsplit" "$pair"
done
for pair in shp_width_wider.SHP shp_width_narrower.SHP names_nul.DAT names_ff.DAT; do
  stem=${pair%.*}
  folder "damaged_$stem" "$bad/$stem".*
  scenario "artsplit_damaged_$stem" 0 "B C P T x" "" "$artsplit" "$pair"
done

# A save that fails: the clip's file name is taken by a folder.
folder failed_save "$bad"/whole.DAT "$bad"/whole.NAM
mkdir WHOLE.PIC WHOLE.PCX WHOLE.BSV
scenario artsplit_failed_saves 0 "B C P T" "" "$artsplit" whole.DAT

folder mono "$samples"/ANIMALS.DAT "$samples"/ANIMALS.NAM
PCDISPLAY_ADAPTER=mono scenario artsplit_monochrome 0 "" "" "$artsplit" ANIMALS.DAT

# ---- PICSHOW -------------------------------------------------------------------------------------
folder pictures "$bad"/picture_*.PIC
saved_pictures=("$scratch"/saves_ANIMALS/*.PIC)
cp "${saved_pictures[0]}" saved.PIC
head -c 70000 /dev/zero | cat picture_screen_head.PIC - >big.PIC
mkdir album
for picture in saved.PIC picture_0.PIC picture_3.PIC picture_header_larger.PIC big.PIC nothere.PIC album; do
  scenario "picshow_${picture%.*}" 0 "A" "" "$picshow" "$picture"
done
scenario picshow_prompt 0 "A" $'saved.PIC\n' "$picshow"
scenario picshow_prompt_end_of_input 0 "A" "" "$picshow"
scenario picshow_prompt_too_long 0 "A" "$(printf 'x%.0s' $(seq 100))"$'\n' "$picshow"
PCDISPLAY_ADAPTER=mono scenario picshow_monochrome 0 "A" "" "$picshow" saved.PIC

echo "valgrind: $((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
