#!/usr/bin/env bash
# bash completion of artlib: artlib_completion_test.sh SOURCE BUILD. Every option that artlib --help
# names is offered, and nothing else, and once the command is given only those it takes; the commands
# come first, then the library's files, then the
# pictures of create and add, in a folder of files made here.
set -uo pipefail
export LC_ALL=C
source_dir="$(cd "$1" && pwd)" build_dir="$(cd "$2" && pwd)"
completion="$source_dir/packaging/completion/artlib"
source "$source_dir/tests/package/shell_checks.sh"

make_scratch
cd "$scratch" || exit 1
mkdir -p pics
touch ART.DAT ART.NAM party.pog party.pnm Edge.Shp Edge.sdr cat.png Dog.PGM bird.ppm notes.txt

# complete WORD...: what the completion offers for the last word, sorted, joined by ';'.
complete_words() { offered "$completion" _artlib "$@" | paste -sd ";"; }

help=$("$build_dir/artlib" --help) || fail "artlib --help exits with $?"
options=$(grep -E '^ +-' <<<"$help" | grep -oE '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | sed 's/^[ ,]*//' | sort -u | paste -sd ";")
[ "$(tr ';' '\n' <<<"$options" | wc -l)" -ge 9 ] || fail "found only these options in --help: $options"
offered=$(complete_words artlib -)
[ "$offered" = "$options" ] || fail "after '-' offered '$offered', artlib --help names '$options'"

# The commands: every one that --help names.
commands=$(grep -oE '^  (create|add|remove|rename|move|convert|check) ' <<<"$help" | tr -d ' ' | sort | paste -sd ";")
[ "$(complete_words artlib '')" = "$commands" ] || fail "commands offered: '$(complete_words artlib '')', --help: '$commands'"

# WORDS | what is offered, separated by ';' (in any order).
cases=(
  "artlib c|check;convert;create"
  "artlib --fit a|add"
  "artlib add |ART.DAT;ART.NAM;Edge.Shp;Edge.sdr;party.pnm;party.pog;pics"
  "artlib create ZOO.DAT |Dog.PGM;bird.ppm;cat.png;party.pnm;pics"
  "artlib add --name CAT ZOO.DAT c|cat.png"
  "artlib --threshold 100 create ZOO.DAT D|Dog.PGM"
  "artlib convert ART.DAT |ART.DAT;Edge.Shp;party.pog;pics"
  "artlib remove ART.DAT |"
  # Once the command is given, only the options it takes; --at once.
  "artlib remove ART.DAT -|-V;-h;--help;--version"
  "artlib --help rename --|--help;--version"
  "artlib check ART.DAT --|--help;--version"
  "artlib create ZOO.DAT --|--crop;--dither;--fit;--help;--invert;--name;--threshold;--version"
  "artlib add ZOO.DAT cat.png --|--at;--crop;--dither;--fit;--help;--invert;--name;--threshold;--version"
  "artlib add --at 2 ZOO.DAT --|--crop;--dither;--fit;--help;--invert;--name;--threshold;--version"
  "artlib --at=2 --|--crop;--dither;--fit;--help;--invert;--name;--threshold;--version"
  "artlib --at |"
  "artlib --name |"
)
check_completions "$completion" _artlib "${cases[@]}"

end_checks "artlib completion"
