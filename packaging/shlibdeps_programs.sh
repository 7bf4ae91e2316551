#!/bin/sh
# dpkg-shlibdeps on the files CPack hands it, less the window module: the programs' dependencies.
set -eu
for argument in "$@"; do
  shift
  case "$argument" in
    */pcdisplay-window.so) ;;
    *) set -- "$@" "$argument" ;;
  esac
done
exec dpkg-shlibdeps "$@"
