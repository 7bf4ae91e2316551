#!/usr/bin/env bash
# Builds the fuzz targets with clang and the sanitizers (build-fuzz) and runs each for a fixed number
# of executions over its seed corpus and its regression files, so that they keep working. The long
# runs use the same targets: build-fuzz/fuzz_library -max_total_time=1800 CORPUS_FOLDER.
# Usage: tests/fuzz/short_runs.sh [RUNS] (default 2000); JOBS builds with that many jobs (default:
# the number of processors).
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
runs=${1:-2000}
jobs=${JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DARTSPLIT_FUZZ=ON -DARTSPLIT_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_library fuzz_browse fuzz_picture fuzz_image fuzz_fat fuzz_archive

# The saves of the browse target are synchronised to disk; a folder in memory makes that free.
scratch_base=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_base=/dev/shm; fi
work=$(mktemp -d "$scratch_base/fuzz-short-XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=0
for target in library browse picture image fat archive; do
  program=$top/build-fuzz/fuzz_$target
  corpus=$work/$target
  mkdir -p "$corpus"
  folders=("$top/tests/fuzz/corpus/fuzz_$target")
  regressions=$top/tests/data/fuzz/$target/bad
  if [ -d "$regressions" ]; then folders+=("$regressions"); fi
  # New inputs go to the first folder, a scratch one: the kept corpus stays as it is.
  if TMPDIR=$work "$program" -runs="$runs" -seed=1 -print_final_stats=1 -artifact_prefix="$work/$target-" \
      "$corpus" "${folders[@]}" >"$work/$target.log" 2>&1; then
    echo "fuzz_$target: $(grep -a -E '^stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}') executions," \
         "$(grep -a -E '^#[0-9]+.*(DONE|INITED)' "$work/$target.log" | tail -1 | grep -o 'cov: [0-9]* ft: [0-9]*')"
  else
    failed=1
    echo "fuzz_$target FAILED:"
    grep -a -v -E '^(#[0-9]+|INFO:)' "$work/$target.log" | head -60
  fi
done
[ "$failed" -eq 0 ] && echo "fuzz: 6 passed, 0 failed" || { echo "fuzz: a target failed"; exit 1; }
