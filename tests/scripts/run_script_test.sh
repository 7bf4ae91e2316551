#!/usr/bin/env bash
# tests/run.sh runs its builds and tests with JOBS jobs, by default as many as there are processors,
# and refuses a JOBS that is no number before it runs anything: run_script_test.sh SOURCE.
# run.sh is run in a scratch copy of the tree whose deps.sh, fuzz and valgrind scripts, and whose
# cmake and ctest on the PATH, only write down how they were called.
set -uo pipefail
source_dir="$(cd "$1" && pwd)"
source "$source_dir/tests/package/shell_checks.sh"
make_scratch
tree="$scratch/tree" bin="$scratch/bin" log="$scratch/calls.txt"
mkdir -p "$tree/tests/fuzz" "$tree/tools" "$bin"
cp "$source_dir/tests/run.sh" "$tree/tests/"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$log" >"$bin/$tool"
  chmod +x "$bin/$tool"
done
for script in tools/deps.sh tests/fuzz/short_runs.sh tests/valgrind.sh; do
  printf 'echo "%s JOBS=$JOBS" >>"%s"\n' "$(basename "$script")" "$log" >"$tree/$script"
done

# JOBS|the jobs every build, test run and script is to be given
cases=("|$(nproc)" "3|3" "12|12")
for case in "${cases[@]}"; do
  jobs="${case%%|*}" want="${case#*|}"
  rm -f "$log"
  if [ -n "$jobs" ]; then
    JOBS=$jobs PATH="$bin:$PATH" bash "$tree/tests/run.sh" >/dev/null || fail "run.sh exits with $? for JOBS=$jobs"
  else
    env -u JOBS PATH="$bin:$PATH" bash "$tree/tests/run.sh" >/dev/null || fail "run.sh exits with $? without JOBS"
  fi
  builds=$(grep -c -- '--build' "$log") runs=$(grep -c '^ctest' "$log")
  if [ "$builds" -ne 2 ] || [ "$runs" -ne 2 ]; then
    fail "JOBS='$jobs': not two builds and two test runs: $(cat "$log")"
  fi
  grep -E -- '--build|^ctest' "$log" | grep -qv -- "-j $want\$" && fail "JOBS='$jobs': not all with -j $want: $(cat "$log")"
  for script in deps.sh short_runs.sh valgrind.sh; do
    grep -qx "$script JOBS=$want" "$log" || fail "JOBS='$jobs': $script was not run with JOBS=$want: $(cat "$log")"
  done
done

for jobs in 0 abc -2 "4 5"; do
  rm -f "$log"
  JOBS=$jobs PATH="$bin:$PATH" bash "$tree/tests/run.sh" >/dev/null 2>"$scratch/err.txt"
  code=$?
  [ "$code" -eq 2 ] || fail "JOBS='$jobs': run.sh exits with $code, not 2"
  grep -q "^run.sh: JOBS" "$scratch/err.txt" || fail "JOBS='$jobs': run.sh does not say what is wrong: $(cat "$scratch/err.txt")"
  [ ! -e "$log" ] || fail "JOBS='$jobs': run.sh ran something all the same: $(cat "$log")"
done

end_checks RunScript.jobs
