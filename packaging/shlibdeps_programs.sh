#!/bin/sh
# dpkg-shlibdeps on the files CPack hands it, less the modules loaded only when asked for (the
# window, the terminal's pixels, the PDF sheet): the programs' dependencies.
set -eu
for argument in "$@"; do
  shift
  case "$argument" in
    */pcdisplay-window.so | */pcdisplay-pixels.so | */artexport-pdf.so) ;;
    *) set -- "$@" "$argument" ;;
  esac
done
exec dpkg-shlibdeps "$@"
