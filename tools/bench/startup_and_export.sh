#!/usr/bin/env bash
# Runs the benchmark of start-up and export on a build: bash tools/bench/startup_and_export.sh [BUILD]
# [options of startup_and_export]. BUILD defaults to build; the rest goes to the program (see the
# head of tools/bench/startup_and_export.cpp). It takes a few minutes.
set -euo pipefail
build=${1:-build}
shift || true
cmake --build "$build" --target artexport artsplit startup_and_export export_floor empty_main -j 2 >/dev/null
exec "$build/startup_and_export" --build "$build" "$@"
