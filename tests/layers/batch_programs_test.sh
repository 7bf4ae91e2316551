#!/usr/bin/env bash
# artexport, artlib and artsplit-thumbnailer link no part of the emulated PC: none of its console
# (the command interpreter, line input, the listeners, the bell) nor its start-up. ARTSPLIT, which
# does link the PC, shows that the symbols looked for are the ones the PC defines. The thumbnailer
# links no part of artexport's core either (it draws with the sheet's painter, a library of its
# own); artexport itself shows that the core's symbols are found so.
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
# The functions and data that artexport's core defines, by their mangled names.
core_symbols=$(nm --defined-only "$build/exporter/libexporter_core.a" 2>/dev/null | awk 'NF == 3 && $2 ~ /[TDBR]/ { print $3 }' | sort -u)
if [ -z "$core_symbols" ]; then
  echo "no symbol found in $build/exporter/libexporter_core.a"
  failed=1
fi
linked_core()
{
  nm --defined-only "$1" | awk 'NF == 3 { print $3 }' | sort -u | comm -12 - <(echo "$core_symbols")
}
if [ -z "$(linked_core "$build/artexport")" ]; then
  echo "artexport: none of its core's symbols found; the way they are looked for is wrong"
  failed=1
fi
found=$(linked_core "$build/artsplit-thumbnailer" | c++filt | head -5)
if [ -n "$found" ]; then
  echo "artsplit-thumbnailer links artexport's core:"
  echo "$found" | sed 's/^/  /'
  failed=1
fi
exit "$failed"
