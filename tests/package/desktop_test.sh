#!/usr/bin/env bash
# The desktop's files: desktop_test.sh STEP SOURCE BUILD, STEP one of
#   entry  desktop-file-validate takes ARTSPLIT's desktop entry; its Exec line, read as a desktop
#          reads it and given a library in another folder, runs ARTSPLIT in the library's folder,
#          where a save lands; it names every library type of the MIME package;
#   mime   with the MIME package installed in a scratch data folder, xdg-mime gives each sample
#          library file, in any case of letters, and a picture file their types.
# Exits 77 (skipped) where a tool it needs is missing.
set -uo pipefail
step="$1" source_dir="$(cd "$2" && pwd)" build_dir="$(cd "$3" && pwd)"
desktop="$source_dir/packaging/desktop"
source "$source_dir/tests/package/shell_checks.sh"
make_scratch
library_types=$(grep -o 'type="application/x-artsplit-[a-z]*"' "$desktop/artsplit.xml" | cut -d'"' -f2)

case "$step" in
entry)
  need desktop-file-validate python3
  desktop-file-validate "$desktop/artsplit.desktop" || fail "desktop-file-validate finds fault with artsplit.desktop"

  mime_types=$(sed -n 's/^MimeType=//p' "$desktop/artsplit.desktop" | tr ';' '\n' | sed '/^$/d')
  [ "$(wc -l <<<"$library_types")" -eq 6 ] || fail "the MIME package has not six library types: $library_types"
  for type in $library_types; do
    grep -qx "$type" <<<"$mime_types" || fail "the desktop entry does not take $type"
  done

  # The Exec line as freedesktop's rules for desktop entries read it: the value's escapes, then quoted
  # arguments, then %f for the file.
  mkdir -p "$scratch/my clips" "$scratch/elsewhere"
  cp "$source_dir/samples/ANIMALS.DAT" "$source_dir/samples/ANIMALS.NAM" "$scratch/my clips/"
  mapfile -t command < <(python3 - "$desktop/artsplit.desktop" "$scratch/my clips/ANIMALS.NAM" <<'PY'
import sys
line = next(l for l in open(sys.argv[1], encoding="utf-8") if l.startswith("Exec="))[5:].rstrip("\n")
value, i = "", 0
while i < len(line):  # the escapes of a string value
    if line[i] == "\\" and i + 1 < len(line):
        value += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(line[i + 1], "\\" + line[i + 1])
        i += 2
    else:
        value += line[i]
        i += 1
args, arg, quoted, i, started = [], "", False, 0, False
while i < len(value):  # the arguments, quoted with "..." in which \" \` \$ \\ stand for the character
    c = value[i]
    if quoted:
        if c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
            arg += value[i + 1]
            i += 1
        elif c == '"':
            quoted = False
        else:
            arg += c
    elif c == '"':
        quoted, started = True, True
    elif c == " ":
        if started or arg:
            args.append(arg)
        arg, started = "", False
    else:
        arg += c
    i += 1
if started or arg:
    args.append(arg)
for a in args:
    print(sys.argv[2] if a == "%f" else a)
PY
)
  [ "${#command[@]}" -gt 1 ] || fail "no command in the Exec line"
  (cd "$scratch/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$build_dir:$PATH" PCDISPLAY_KEYS="SPACE P ESC" \
     "${command[@]}" >"$scratch/out.txt" 2>"$scratch/err.txt") || fail "the Exec line exits with $?: $(cat "$scratch/err.txt")"
  [ -s "$scratch/my clips/BIG.PCX" ] || fail "the save did not land beside the library: $(ls "$scratch/my clips")"
  [ -z "$(ls "$scratch/elsewhere")" ] || fail "the Exec line wrote in the folder it was started in: $(ls "$scratch/elsewhere")"
  # The window was asked for first.
  grep -q 'display "sdl" cannot start' "$scratch/err.txt" || fail "the Exec line did not ask for the window: $(cat "$scratch/err.txt")"
  ;;

mime)
  need update-mime-database xdg-mime mimetype
  mkdir -p "$scratch/data/mime/packages" "$scratch/files"
  cp "$desktop/artsplit.xml" "$scratch/data/mime/packages/"
  XDG_DATA_HOME="$scratch/data" update-mime-database "$scratch/data/mime" || fail "update-mime-database refuses artsplit.xml"
  (cd "$scratch/files" && "$build_dir/artexport" --quiet --format pic --out . "$source_dir/samples/ANIMALS.DAT") ||
    fail "artexport could not write the picture files"
  cp "$source_dir/samples/PARTY.POG" "$scratch/files/party.pog"
  cp "$source_dir/samples/BORDERS.SDR" "$scratch/files/borders.Sdr"
  cp "$source_dir/samples/PARTY.POG" "$scratch/files/party-pog-renamed"
  printf 'P1\n2 2\n0 1\n1 0\n' >"$scratch/files/netpbm.pnm"  # a portable anymap keeps its own type
  cases=(
    "$source_dir/samples/ANIMALS.DAT|application/x-artsplit-dat"
    "$source_dir/samples/ANIMALS.NAM|application/x-artsplit-nam"
    "$source_dir/samples/PARTY.POG|application/x-artsplit-pog"
    "$source_dir/samples/PARTY.PNM|application/x-artsplit-pnm"
    "$source_dir/samples/BORDERS.SHP|application/x-artsplit-shp"
    "$source_dir/samples/BORDERS.SDR|application/x-artsplit-sdr"
    "$scratch/files/party.pog|application/x-artsplit-pog"
    "$scratch/files/borders.Sdr|application/x-artsplit-sdr"
    "$scratch/files/CAT.pic|image/x-artsplit-pic"
    "$scratch/files/party-pog-renamed|application/x-artsplit-pog"
    "$scratch/files/netpbm.pnm|image/x-portable-anymap"
  )
  for case in "${cases[@]}"; do
    file="${case%%|*}" want="${case#*|}"
    got=$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
            XDG_DATA_HOME="$scratch/data" XDG_DATA_DIRS=/usr/share HOME="$scratch" xdg-mime query filetype "$file")
    [ "$got" = "$want" ] || fail "xdg-mime gives $(basename "$file") the type '$got', not $want"
  done
  ;;

*)
  echo "desktop_test.sh: unknown step '$step'" >&2
  exit 2
  ;;
esac

end_checks "$step"
