#!/usr/bin/env bash
# Every folder of the source includes headers only of the folders it stands on: no program includes
# a header of another program's folder, and no batch program or library includes one of the PC or
# its displays (the web page, which compiles the programs, aside; the tests aside). The PC's start-up
# includes no header of one display. Prints each include that breaks a rule; exit 0 when none does.
#
#   bash tests/layers/include_rules.sh SOURCE_DIR
set -euo pipefail
root=${1:?the source folder}
cd "$root"

# The folders and what each may include besides its own headers.
declare -A allowed=(
  [outcome]=""
  [cliplib]="pcdisplay/layout outcome"
  [files]="outcome"
  [diskimage]="hostio outcome"
  [hostio]="outcome"
  [libraryfiles]="cliplib hostio outcome"
  [containers]="diskimage libraryfiles cliplib hostio files outcome"
  [pcdisplay/layout]=""
  [pcdisplay/font]=""
  [pcdisplay]="pcdisplay/layout pcdisplay/font hostio files outcome"
  [sheets]="cliplib pcdisplay/font outcome"
  [converter]="cliplib libraryfiles hostio files outcome pcdisplay pcdisplay/layout pcdisplay/font"
  [viewer]="pcdisplay pcdisplay/layout hostio files outcome"
  [exporter]="cliplib sheets libraryfiles containers hostio files outcome"
  [exporter/pdf_module]="exporter sheets cliplib outcome"
  [librarian]="cliplib libraryfiles containers hostio files outcome"
  [thumbnailer]="cliplib sheets libraryfiles hostio files outcome"
  [tools/makelib]="cliplib outcome"
  [tools/bench]=""
)
# Headers of one display, which the PC's start-up and core never include.
display_header='^(backend_.+|terminal_.+|window_module)\.h$'
pc_core_files="pcdisplay/pc.cpp pcdisplay/console.cpp pcdisplay/screen_memory.cpp pcdisplay/key_script.cpp pcdisplay/snapshot.cpp"

# Every header of these folders, by its file name (each name is used once in the tree).
declare -A home=()
for folder in "${!allowed[@]}"; do
  for header in "$folder"/*.h; do
    [ -e "$header" ] || continue
    name=${header##*/}
    if [ -n "${home[$name]:-}" ]; then
      echo "include_rules: $name is both ${home[$name]} and $folder" >&2
      exit 1
    fi
    home[$name]=$folder
  done
done

broken=0
checked=0
for folder in "${!allowed[@]}"; do
  for file in "$folder"/*.cpp "$folder"/*.h; do
    [ -e "$file" ] || continue
    while IFS= read -r header; do
      checked=$((checked + 1))
      from=${home[$header]:-}
      if [ -z "$from" ]; then
        echo "$file: includes \"$header\", which is no header of the source folders"
        broken=1
      elif [ "$from" != "$folder" ] && ! [[ " ${allowed[$folder]} " == *" $from "* ]]; then
        echo "$file: includes $from/$header; $folder stands on ${allowed[$folder]:-nothing but itself}"
        broken=1
      fi
      if [[ " $pc_core_files " == *" $file "* ]] && [[ "$header" =~ $display_header ]]; then
        echo "$file: includes $header, a header of one display"
        broken=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
done
if [ "$checked" -eq 0 ]; then
  echo "include_rules: no include found under $root" >&2
  exit 1
fi
exit "$broken"
