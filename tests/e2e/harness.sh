#!/usr/bin/env bash
# Runs one end-to-end case of the pellam program.
#   harness.sh <pellam binary> <case folder> <scratch folder>
# The scratch folder is emptied, the case's files/ (when present) copied into
# it, and the case's case.sh sourced there. case.sh uses the helpers below;
# the first failed expectation ends the case with status 1.
set -uo pipefail
PELLAM=$1
CASE_DIR=$2
SCRATCH=$3
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"
if [[ -d $CASE_DIR/files ]]; then cp -r "$CASE_DIR/files/." "$SCRATCH/"; fi
cd "$SCRATCH" || exit 1

STATUS=0   # exit status of the last run
OUT=       # its standard output
fail() {
  echo "FAIL: $*" >&2
  echo "--- standard output of the last run:" >&2
  printf '%s\n' "$OUT" >&2
  exit 1
}
# A command that does not exist ends the case: a helper misspelt, or one of
# examples.sh not sourced, would otherwise let its check pass unseen. (Bash
# runs the handler in a subshell, which signals the case's shell.)
trap 'exit 1' USR1
command_not_found_handle() {
  echo "FAIL: no command $1" >&2
  kill -USR1 $$
  return 127
}
# run_pellam [args...]: runs the program with standard input from $STDIN
# (empty when unset), keeps its standard output in OUT and its status in STATUS.
# The time limit only catches a hang: it is far above any case's time on a
# slow machine under the sanitizers. A case may set RUN_TIMEOUT (seconds).
run_pellam() {
  OUT=$(printf '%s' "${STDIN-}" | timeout "${RUN_TIMEOUT:-600}" "$PELLAM" "$@" 2>"$SCRATCH/.stderr")
  STATUS=$?
  printf '%s\n' "$OUT" >"$SCRATCH/.stdout"
  # A format text of the program that cannot be parsed or cannot take its
  # items is a program fault, whatever the case expects.
  if grep -q '^rt: ' "$SCRATCH/.stderr"; then
    fail "run-time layer diagnostic: $(grep -m 3 '^rt: ' "$SCRATCH/.stderr")"
  fi
}
# skip REASON: ends the case as skipped.
skip() {
  echo "SKIP: $*"
  exit 77
}
expect_status() { [[ $STATUS -eq $1 ]] || fail "exit status $STATUS, expected $1"; }
# expect_line TEXT: standard output holds a line exactly TEXT.
expect_line() { grep -qxF -- "$1" "$SCRATCH/.stdout" || fail "no window line '$1'"; }
# expect_output TEXT: standard output contains TEXT somewhere.
expect_output() { grep -qF -- "$1" "$SCRATCH/.stdout" || fail "window lacks '$1'"; }
expect_no_output() { ! grep -qF -- "$1" "$SCRATCH/.stdout" || fail "window shows '$1'"; }
# expect_reference_fit KEY: the -2 log L of the last window iteration line
# equals, within 0.01, the independent maximum stored under KEY in
# tests/data/estimation/mml_ref.txt; GOT keeps the run's figure.
expect_reference_fit() {
  local want
  want=$(awk -v k="$1" '$1 == k { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
  GOT=$(grep '^Iteration:' "$SCRATCH/.stdout" | tail -n 1 | sed 's/.*Loglikelihood://')
  [[ -n $want && -n $GOT ]] || fail "no -2 log L (reference '$want', run '$GOT')"
  awk -v a="$GOT" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "-2 log L $GOT, independent maximum $want"
}
# listing_m2ll FILE: the -2 log L of the estimation in listing FILE.
listing_m2ll() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5; exit }' "$1"; }
# lower_of A B: the lower of the figures A and B (A when B is empty).
lower_of() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
expect_file() { [[ -f $1 ]] || fail "file $1 missing"; }
expect_no_file() { [[ ! -e $1 ]] || fail "file $1 exists"; }
# expect_only_files NAME...: the scratch folder holds exactly these files.
expect_only_files() {
  local want have
  want=$(printf '%s\n' "$@" | sort)
  have=$(find . -mindepth 1 -maxdepth 1 ! -name '.stdout' ! -name '.stderr' -printf '%f\n' | sort)
  [[ "$want" == "$have" ]] || fail "files: '$have', expected '$want'"
}
# expect_file_line FILE TEXT: FILE holds a line exactly TEXT.
expect_file_line() { grep -qxF -- "$2" "$1" || fail "$1 has no line '$2'"; }
# expect_on_both LISTING TEXT...: each TEXT a line of the window and of LISTING.
expect_on_both() {
  local listing=$1 line
  shift
  for line in "$@"; do
    expect_line "$line"
    expect_file_line "$listing" "$line"
  done
}
# expect_tail FILE REGEX...: the last lines of FILE match the regexes in order.
expect_tail() {
  local file=$1
  shift
  local n=$# i=0 line
  mapfile -t lines < <(tail -n "$n" "$file")
  for re in "$@"; do
    line=${lines[$i]-}
    [[ $line =~ $re ]] || fail "$file line '$line' does not match '$re'"
    i=$((i + 1))
  done
}
# expect_quiet_stderr: the last run wrote nothing to standard error (no
# sanitizer report, no internal diagnostic).
expect_quiet_stderr() {
  [[ ! -s $SCRATCH/.stderr ]] || fail "standard error: $(head -c 2000 "$SCRATCH/.stderr")"
}
# snapshot FILE...: remembers the bytes of the files; expect_unchanged FILE...
# checks that they are still there, byte for byte.
declare -A SNAPSHOTS=()
snapshot() {
  local f
  for f in "$@"; do SNAPSHOTS[$f]=$(sha256sum <"$f"); done
}
expect_unchanged() {
  local f
  for f in "$@"; do
    [[ -f $f ]] || fail "file $f is gone"
    [[ $(sha256sum <"$f") == "${SNAPSHOTS[$f]}" ]] || fail "file $f was changed"
  done
}
# expect_complete_listing FILE: the listing ends with the closing lines.
expect_complete_listing() {
  expect_tail "$1" '^  today is ' '^  Execution begins' '^  Execution ends' '^  CPU time = '
}

# A case folder without its script is a wrong call, not a passed case.
[[ -f $CASE_DIR/case.sh ]] || fail "no case script $CASE_DIR/case.sh"
# A script bash cannot parse would stop where it breaks, and the case
# would pass on what ran before.
bash -n "$CASE_DIR/case.sh" || fail "case script $CASE_DIR/case.sh does not parse"
# shellcheck source=/dev/null
source "$CASE_DIR/case.sh"
echo "PASS"
