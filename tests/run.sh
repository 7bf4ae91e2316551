#!/usr/bin/env bash
# Installs what is missing, then builds the project twice (warnings as errors; then with the address
# and undefined-behaviour sanitizers) and runs every test in both builds; then runs the fuzz targets
# briefly and the programs under valgrind. JOBS sets how many jobs the builds and the tests run at
# once (default: the number of processors), as for tools/web.sh: JOBS=4 bash tests/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "run.sh: JOBS is a number of jobs, not \"$jobs\"" >&2
  exit 2
fi
export JOBS=$jobs

bash tools/deps.sh

cmake -S . -B build -DARTSPLIT_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DARTSPLIT_WERROR=ON -DARTSPLIT_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The fuzz targets (clang, sanitizers), a fixed number of executions over their corpora and regressions.
bash tests/fuzz/short_runs.sh 2000
# The programs' paths under valgrind's memcheck, on the plain build.
bash tests/valgrind.sh build
