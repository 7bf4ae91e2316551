#!/usr/bin/env bash
# bash completion of artexport: completion_test.sh SOURCE BUILD. Every option that artexport --help
# names is offered, and each kind of value is completed from what it takes, in a folder of files
# made here. The completion is asked as bash asks it: COMP_WORDS split at blanks and at '='.
set -uo pipefail
source_dir="$(cd "$1" && pwd)" build_dir="$(cd "$2" && pwd)"
completion="$build_dir/packaging/completion/artexport"  # made from its template at build time
source "$source_dir/tests/package/shell_checks.sh"

make_scratch
cd "$scratch" || exit 1
mkdir -p shots "lib folder"
touch ART.DAT ART.NAM party.pog party.pnm Edge.Shp Edge.sdr notes.txt sheet.png OLD.PNG art.pcx

# complete WORD...: what the completion offers for the last word, sorted, one a line.
complete_words() { offered "$completion" _artexport "$@"; }

# Every option of --help, long and short, is offered after a bare "-".
help=$("$build_dir/artexport" --help) || fail "artexport --help exits with $?"
offered=$(complete_words artexport -)
options=$(grep -oE '(^|[ ,])--?[A-Za-z][A-Za-z-]*' <<<"$help" | sed 's/^[ ,]*//' | sort -u)
[ "$(wc -l <<<"$options")" -ge 15 ] || fail "found only these options in --help: $options"
for option in $options; do
  grep -qx -- "$option" <<<"$offered" || fail "$option of artexport --help is not completed"
done
# ... and nothing that --help does not name.
for option in $offered; do
  grep -qx -- "$option" <<<"$options" || fail "$option is completed, and artexport --help names no such option"
done

# The formats as artexport names them when it is given one it does not know: "(formats: png, ...)".
# formats_from PREFIX [HEAD]: those that begin with PREFIX, each after HEAD, separated by ';'.
formats=$("$build_dir/artexport" --format '?' ART.DAT 2>&1 | sed -n 's/.*(formats: \(.*\))$/\1/p' | sed 's/, /\n/g')
[ "$(wc -l <<<"$formats")" -ge 2 ] || fail "artexport names no formats: $formats"
formats_from() { grep -- "^$1" <<<"$formats" | sed "s/^/${2:-}/" | paste -sd ';'; }

# The values: WORDS | what is offered, separated by ';' (in any order).
cases=(
  "artexport --sh|--sheet;--sheet-scale"
  "artexport -f |$(formats_from '')"
  "artexport --format p|$(formats_from p)"
  "artexport --format png,b|$(formats_from b png,)"
  "artexport --format = bs|$(formats_from bs)"
  "artexport --format =|$(formats_from '')"
  "artexport -o |lib folder;shots"
  "artexport --out = s|shots"
  "artexport --sheet |lib folder;OLD.PNG;sheet.png;shots"
  "artexport --sheet = s|sheet.png;shots"
  "artexport --columns |"
  "artexport --paper |a4;letter"
  "artexport --gallery |lib folder;shots"
  "artexport --dpi |"
  "artexport -s |"
  "artexport |ART.DAT;ART.NAM;Edge.sdr;Edge.Shp;lib folder;party.pnm;party.pog;shots"
  "artexport -l p|party.pnm;party.pog"
  "artexport -q E|Edge.sdr;Edge.Shp"
)
check_completions "$completion" _artexport "${cases[@]}"

end_checks completion
