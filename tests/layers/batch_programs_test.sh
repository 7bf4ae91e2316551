#!/usr/bin/env bash
# artexport, artlib and artsplit-thumbnailer link no part of the emulated PC: none of its console
# (the command interpreter, line input, the listeners, the bell) nor its start-up. ARTSPLIT, which
# does link the PC, shows that the symbols looked for are the ones the PC defines.
#
#   bash tests/layers/batch_programs_test.sh BUILD_DIR
set -euo pipefail
build=${1:?the build folder}
command -v nm >/dev/null || { echo "no nm" >&2; exit 77; }

pc_symbols='^(run_command|read_line|set_console_listeners|sound_bell|pc_start|pc_stop|bios_set_mode)\('

# The PC's functions that the program defines, by their names without the arguments' types.
pc_functions()
{
  nm -C --defined-only "$1" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' | grep -E "$pc_symbols" || true
}

failed=0
if [ -z "$(pc_functions "$build/artsplit")" ]; then
  echo "artsplit: none of the PC's console and start-up found; the names looked for are wrong"
  failed=1
fi
for program in artexport artlib artsplit-thumbnailer; do
  found=$(pc_functions "$build/$program")
  if [ -n "$found" ]; then
    echo "$program links the emulated PC:"
    echo "$found" | sed 's/^/  /'
    failed=1
  fi
done
exit "$failed"
