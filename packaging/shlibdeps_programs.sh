#!/bin/sh
# dpkg-shlibdeps on the files CPack hands it, less the modules loaded only when asked for that the
# programs work without (the window, the terminal's pixels, the PDF sheet): the programs'
# dependencies. The reader of archives (artsplit-archive.so) is one of them: libarchive is a
# dependency.
set -eu
for argument in "$@"; do
  shift
  case "$argument" in
    */pcdisplay-window.so | */pcdisplay-pixels.so | */artexport-pdf.so) ;;
    *) set -- "$@" "$argument" ;;
  esac
done
exec dpkg-shlibdeps "$@"
