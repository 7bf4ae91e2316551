#!/bin/sh
# Writes the page's samples.js: the given files' names and bytes (base64) as one global,
#   var pageSamples = [{ name: "ANIMALS.DAT", bytes: "..." }, ...];
# as a page opened from a file folder may load a script but fetch nothing.
#   sh samples_script.sh OUTPUT FILE...
set -eu
out=$1
shift
{
  echo 'var pageSamples = ['
  for file in "$@"; do
    printf '  { name: "%s", bytes: "%s" },\n' "$(basename "$file")" "$(base64 -w0 "$file")"
  done
  echo '];'
} > "$out.part"
mv "$out.part" "$out"
