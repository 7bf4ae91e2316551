#!/usr/bin/env bash
# The desktop's files: desktop_test.sh STEP SOURCE BUILD, STEP one of
#   entry  desktop-file-validate takes ARTSPLIT's desktop entry; its Exec line, read as a desktop
#          reads it and given a library in another folder, runs ARTSPLIT in the library's folder,
#          where a save lands; it names every library type of the MIME package;
#   mime   with the MIME package installed beside the system's types in a scratch data folder,
#          GLib and File::MimeInfo (gio, mimetype) give the samples and picture files their types,
#          by their marks also in small letters, and leave other programs' files with the types
#          they have without it;
#   icon   the icons are what tools/make_icon.py draws, each its size a side, in four colours.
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
  need update-mime-database gio mimetype
  # Two data folders of MIME types: the system's own alone, and the system's with ours. A file that
  # is not ours is to have, with ours, the type it has without them; ours are known by a mark at
  # their start under any name, and by their names written in capitals where they have none.
  for data in system ours; do
    mkdir -p "$scratch/$data/mime/packages"
    cp /usr/share/mime/packages/freedesktop.org.xml "$scratch/$data/mime/packages/"
  done
  cp "$desktop/artsplit.xml" "$scratch/ours/mime/packages/"
  for data in system ours; do
    XDG_DATA_HOME="$scratch/$data" XDG_DATA_DIRS="$scratch/$data" update-mime-database "$scratch/$data/mime" ||
      fail "update-mime-database refuses the types in $data"
  done
  # type_of TOOL DATA FILE: the type TOOL (gio, as GLib and file managers find it, or mimetype, as
  # xdg-mime does without a desktop) gives FILE with the types of DATA.
  type_of() {
    local tool=$1 data="$scratch/$2" file=$3
    if [ "$tool" = gio ]; then
      env XDG_DATA_HOME="$data" XDG_DATA_DIRS="$data" HOME="$scratch" GIO_USE_VFS=local \
        gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p'
    else
      env XDG_DATA_HOME="$data" XDG_DATA_DIRS="$data" HOME="$scratch" mimetype --brief "$file"
    fi
  }
  # A GLib that passes over a case-sensitive glob where another type's glob takes the same name in
  # any case (Debian 12's does) leaves a name file named PARTY.PNM a portable anymap.
  mkdir -p "$scratch/probe/mime/packages"
  cat >"$scratch/probe/mime/packages/probe.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-any-case"><glob pattern="*.tst"/></mime-type>
  <mime-type type="application/x-capitals"><glob pattern="*.TST" case-sensitive="true" weight="60"/></mime-type>
</mime-info>
XML
  XDG_DATA_HOME="$scratch/probe" XDG_DATA_DIRS="$scratch/probe" update-mime-database "$scratch/probe/mime"
  : >"$scratch/PROBE.TST"
  gio_takes_capitals=$([ "$(type_of gio probe "$scratch/PROBE.TST")" = application/x-capitals ] && echo yes)

  files="$scratch/files"
  mkdir -p "$files"
  (cd "$files" && "$build_dir/artexport" --quiet --format pic --out . "$source_dir/samples/ANIMALS.DAT") ||
    fail "artexport could not write the picture files"
  cp "$files/CAT.pic" "$files/DOG.PIC"
  for sample in ANIMALS.DAT ANIMALS.NAM PARTY.POG PARTY.PNM BORDERS.SHP BORDERS.SDR; do
    cp "$source_dir/samples/$sample" "$files/$(tr '[:upper:]' '[:lower:]' <<<"$sample")"
  done
  cp "$source_dir/samples/BORDERS.SDR" "$files/borders.Sdr"
  cp "$source_dir/samples/PARTY.POG" "$files/party-pog-renamed"
  printf 'P1\n2 2\n0 1\n1 0\n' >"$scratch/small.pbm"
  "$build_dir/artlib" create "$files/small.shp" "$scratch/small.pbm" >/dev/null ||  # its first clip 8 x 2
    fail "artlib could not make a small SHP library"
  printf 'P6\n2 1\n255\n\0\0\0\377\377\377' >"$files/x.pnm"                 # a portable pixmap
  printf 'some notes\nand more\n' >"$files/notes.dat"
  printf 'PG-13 films to see\n' >"$files/films"                              # a text that starts with PG
  # A shapefile's head: the file code 9994 and the file's length in 16-bit words, big-endian; its
  # version 1000 and shape type, little-endian.
  { printf '\0\0\x27\x0a'; head -c 20 /dev/zero; printf '\0\0\0\x32\xe8\x03\0\0\x03\0\0\0'; head -c 68 /dev/zero; } \
    >"$files/roads.shp"
  # FILE|TYPE: the type FILE is to have with ours; "-" for the type it has without them.
  cases=(
    "$source_dir/samples/ANIMALS.DAT|application/x-artsplit-dat"
    "$source_dir/samples/ANIMALS.NAM|application/x-artsplit-nam"
    "$source_dir/samples/PARTY.POG|application/x-artsplit-pog"
    "$source_dir/samples/PARTY.PNM|application/x-artsplit-pnm"
    "$source_dir/samples/BORDERS.SHP|application/x-artsplit-shp"
    "$source_dir/samples/BORDERS.SDR|application/x-artsplit-sdr"
    "$files/DOG.PIC|image/x-artsplit-pic"
    "$files/party.pog|application/x-artsplit-pog"
    "$files/party-pog-renamed|application/x-artsplit-pog"
    "$files/borders.shp|application/x-artsplit-shp"
    "$files/small.shp|application/x-artsplit-shp"
    "$files/CAT.pic|image/x-artsplit-pic"
    "$files/animals.dat|-"
    "$files/animals.nam|-"
    "$files/party.pnm|-"
    "$files/borders.sdr|-"
    "$files/borders.Sdr|-"
    "$files/x.pnm|-"
    "$files/notes.dat|-"
    "$files/films|-"
    "$files/roads.shp|-"
  )
  for tool in gio mimetype; do
    for case in "${cases[@]}"; do
      file="${case%%|*}" want="${case#*|}" name=$(basename "${case%%|*}")
      without=$(type_of "$tool" system "$file")
      [ -n "$without" ] || { fail "$tool gives $name no type"; continue; }
      if [ "$want" = - ]; then
        want=$without
        [[ "$want" != *artsplit* ]] || fail "$tool gives $name our type $want without our types"
      elif [ "$tool" = gio ] && [ -z "$gio_takes_capitals" ] && [[ "$name" == *.PNM ]]; then
        want=$without
      fi
      got=$(type_of "$tool" ours "$file")
      [ "$got" = "$want" ] || fail "$tool gives $name the type '$got', not $want"
    done
  done
  ;;

icon)
  # ARTSPLIT's icon at each size the package installs is what tools/make_icon.py draws from the
  # samples, pixel for pixel, that size a side, in the emulated screen's four colours alone.
  /usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "SKIP: Pillow is missing (tools/deps.sh installs it)"; exit 77; }
  /usr/bin/python3 "$source_dir/tools/make_icon.py" "$source_dir/samples" "$scratch/icons" || fail "make_icon.py fails"
  /usr/bin/python3 - "$desktop/icons" "$scratch/icons" <<'PY' || fail "the icons are not those make_icon.py draws"
import sys
from pathlib import Path
from PIL import Image
shipped, drawn = Path(sys.argv[1]), Path(sys.argv[2])
colours = {(0, 0, 0, 255), (85, 255, 255, 255), (255, 85, 85, 255), (255, 255, 255, 255)}
names = sorted(p.name for p in shipped.iterdir())
ok = names == ["artsplit-16.png", "artsplit-256.png", "artsplit-32.png", "artsplit-48.png"]
if not ok:
    print("icons shipped:", names)
for name in names:
    size = int(name[len("artsplit-"):-len(".png")])
    ours, again = Image.open(shipped / name).convert("RGBA"), Image.open(drawn / name).convert("RGBA")
    pixels = list(ours.getdata())
    used = {p for p in pixels if p[3] != 0}
    for fault, found in ((f"is {ours.size}, not {size} a side", ours.size != (size, size)),
                         ("differs from what make_icon.py draws", ours.size != again.size or pixels != list(again.getdata())),
                         (f"has colours of no PC screen: {sorted(used - colours)[:4]}", not used <= colours),
                         (f"lacks some of the four colours: {sorted(colours - used)}", used != colours)):
        if found:
            print(name, fault)
            ok = False
sys.exit(0 if ok else 1)
PY
  ;;

*)
  echo "desktop_test.sh: unknown step '$step'" >&2
  exit 2
  ;;
esac

end_checks "$step"
