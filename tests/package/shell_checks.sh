# What the package's shell tests share, sourced by each: failures counted and told at the end,
# a test skipped (exit code 77) where a tool it needs is missing, a scratch folder removed on the
# way out, and a bash completion asked as bash asks it.

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# need TOOL...: skips the test unless every TOOL is on the PATH.
need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing (tools/deps.sh installs it)"
      exit 77
    fi
  done
}

# make_scratch: a new empty folder in $scratch, removed when the test ends.
make_scratch() {
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
}

# offered COMPLETION FUNCTION WORD...: what FUNCTION of the completion file COMPLETION offers for the
# last WORD, COMP_WORDS being the WORDs, sorted, one a line.
offered() {
  bash --norc --noprofile -c '
    source "$1"; complete_function=$2; shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    "$complete_function"
    printf "%s\n" "${COMPREPLY[@]}" | sort' completion "$@"
}

# check_completions COMPLETION FUNCTION CASE...: each CASE is "WORDS|OFFERED", OFFERED what
# FUNCTION is to offer for the last of WORDS (split at blanks; a blank at the end asks for a new
# word), separated by ';', in any order.
check_completions() {
  local completion=$1 complete_function=$2 case words expected got want
  local -a argv
  shift 2
  for case in "$@"; do
    words="${case%%|*}" expected="${case#*|}"
    IFS=' ' read -r -a argv <<<"$words"
    [[ "$words" == *" " ]] && argv+=("")
    got=$(offered "$completion" "$complete_function" "${argv[@]}" | paste -sd';')
    want=$(tr ';' '\n' <<<"$expected" | sed '/^$/d' | sort | paste -sd';')
    [ "$got" = "$want" ] || fail "'$words' completes to '$got', not '$want'"
  done
}

# end_checks WHAT: the test's outcome, exit 1 when anything failed.
end_checks() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
  fi
  echo "$1: passed"
}
