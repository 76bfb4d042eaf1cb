#!/usr/bin/env bash
# Runs every static model file of the repository with two builds of pellam and
# prints, per model file, the exit status, the verdict and the -2 log L of
# each, marking the files whose status differs.
#
#   scripts/model_differential.sh OLD_BIN NEW_BIN [OUT_DIR]
#
# A model file is static when it and every file it reads (DATA=, PF=, RO=,
# XF=, YF=; a GENERATE run's DATA= is written, not read) are in the
# repository: beside it, or copied there unchanged by its case.sh (a plain
# `cp` of a repository file). Model files whose data case.sh makes (by awk,
# head, tr, a generator) are listed as skipped with the reason.
#
# Each run works on its own copy of the model's folder under
# OUT_DIR/runs/<file>/{old,new}/ (OUT_DIR defaults to a new temporary
# folder), so no repository file is touched; the window output, standard
# error and exit status stay there beside the listing. LEN= is the one the
# case.sh gives the model file, else 20000000.
#
# Environment: JOBS (runs at a time, default 1), RUN_TIMEOUT (seconds per
# run, default 300; a run stopped by it has status 124), KEEP_RUNS (when
# set, a run already finished in OUT_DIR is not repeated: an interrupted
# differential goes on where it stopped).
#
# Status of a model file: its exit status, and its verdict: the count of
# "ESTIMATION CONVERGED" and "ESTIMATION MAY NOT CONVERG" lines of the
# listing, or, with no estimation, the last line of the window. A file
# differs when either differs between the builds (two runs stopped by the
# time limit count as the same); the last column says in what: "exit
# status", "verdict" (the counts of the estimation lines) or "window line"
# (a run without estimation that ends on another line, such as a message
# reworded). The -2 log L (the last
# "-2 LOG LIKELIHOOD FUNCTION" of the listing, else the last window
# iteration line) is shown but not compared: it moves with any change of
# the likelihood.
set -uo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 OLD_BIN NEW_BIN [OUT_DIR]" >&2
  exit 2
fi
for b in "$1" "$2"; do
  [[ -x $b ]] || { echo "$b: not an executable program" >&2; exit 2; }
done
OLD_BIN=$(realpath "$1")
NEW_BIN=$(realpath "$2")
OUT_DIR=${3:-$(mktemp -d -t model_differential.XXXXXX)}
mkdir -p "$OUT_DIR"
OUT_DIR=$(realpath "$OUT_DIR")
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-1}
RUN_TIMEOUT=${RUN_TIMEOUT:-300}
export OLD_BIN NEW_BIN OUT_DIR ROOT RUN_TIMEOUT KEEP_RUNS=${KEEP_RUNS-}

# Model files that cannot run as a plain run, with the reason.
declare -A SPECIAL=(
  [tests/e2e/alloc_fail/files/model.txt]="needs an address-space limit (ulimit -v) and LEN=2000000000"
  [tests/e2e/killed_run/files/model.txt]="runs until killed from outside (RE=100000)"
  [tests/e2e/echo_file_whole/files/model.txt]="runs until killed from outside (RE=100000)"
  [tests/e2e/mml_walks/files/graded.txt]="data drawn by simulate.awk in case.sh"
  [tests/e2e/mml_walks/files/twopl.txt]="data drawn by simulate.awk in case.sh"
)

# is_model FILE: the file has a section line of a model file.
is_model() { grep -qiE '^[[:space:]]*/(TITLE|SPECIFICATION|MODEL|TECHNICAL|END)' "$1"; }

# inputs FILE: the names of the files the model file reads, one a line.
inputs() {
  local gen=0
  grep -qiE '\bTY(PE)? *= *GEN' "$1" && gen=1
  grep -oiE "\b(DATA|DA|PF|RO|XF|YF) *= *'[^']*'" "$1" | sed -E "s/^([A-Za-z]+) *= *'(.*)'$/\1 \2/" |
    while read -r key name; do
      [[ $gen -eq 1 && ${key^^} == DA* ]] && continue
      printf '%s\n' "$name"
    done
}

# case_copies CASE_DIR: "source<TAB>destination" for each plain copy of a
# repository file by the case's case.sh, with its variables expanded.
case_copies() {
  local case_dir=$1
  (
    CASE_DIR=$case_dir
    EXAMPLES=$CASE_DIR/../../../examples
    # shellcheck disable=SC2034
    examples=$EXAMPLES
    # shellcheck disable=SC2016 # the case's own variable names, unexpanded
    eval "$(grep -E '^(DATA|REF|EXAMPLES|examples)="?\$CASE_DIR[^;|&()]*$' "$case_dir/case.sh")"
    # shellcheck disable=SC2016
    grep -E '^[[:space:]]*cp "?\$(CASE_DIR|EXAMPLES|examples|DATA|REF)' "$case_dir/case.sh" |
      sed -E 's/[[:space:]]*(\|\|.*)?$//; s/^[[:space:]]*cp //' |
      while read -r words; do
        eval "set -- $words" 2>/dev/null || continue
        [[ $# -ge 2 ]] || continue
        local dest=${!#} src
        for src in "${@:1:$#-1}"; do
          [[ -f $src ]] && printf '%s\t%s\n' "$(realpath "$src")" "$dest"
        done
      done
  )
}

# case_len CASE_DIR MODEL: LEN= of the case's first run of MODEL, if a number.
case_len() {
  local name
  name=$(basename "$2")
  grep -oE "IN=(\"?[^ \"]*/)?${name//./\\.}\b[^#]*" "$1/case.sh" | grep -oE 'LEN=[0-9]+' | head -n 1 | cut -d= -f2
}

# Plan: OUT_DIR/plan.txt holds "id<TAB>model<TAB>LEN" per run; the
# copies each one needs are in OUT_DIR/runs/<id>/copies.
PLAN=$OUT_DIR/plan.txt
SKIPPED=$OUT_DIR/skipped.txt
: >"$PLAN"
: >"$SKIPPED"
cd "$ROOT" || exit 2
for model in tests/e2e/*/files/*.txt tests/e2e/*/files/*/*.txt examples/*.txt; do
  if [[ ! -f $model ]] || ! is_model "$model"; then continue; fi
  if [[ -n ${SPECIAL[$model]-} ]]; then
    printf '%s\t%s\n' "$model" "${SPECIAL[$model]}" >>"$SKIPPED"
    continue
  fi
  dir=$(dirname "$model")
  case_dir=
  [[ $model == tests/e2e/* ]] && case_dir=$ROOT/$(cut -d/ -f1-3 <<<"$model")
  id=$(tr '/' '_' <<<"${model%.txt}")
  mkdir -p "$OUT_DIR/runs/$id"
  copies=$OUT_DIR/runs/$id/copies
  : >"$copies"
  made=
  while read -r name; do
    [[ -z $name || $name == /* || -e $dir/$name ]] && continue
    src=
    if [[ -n $case_dir ]]; then
      src=$(case_copies "$case_dir" | awk -F'\t' -v n="$name" '
        { k = split($1, p, "/") } ($2 == n || (($2 == "." || $2 == "./") && p[k] == n)) { print $1; exit }')
    fi
    if [[ -n $src ]]; then
      printf '%s\t%s\n' "$src" "$name" >>"$copies"
    elif [[ -n $case_dir ]] && grep -qF -- "$name" "$case_dir/case.sh"; then
      made="$made $name"
    fi
    # A name that neither the folder nor case.sh gives is absent by design
    # (the case checks the run without it): the run goes ahead.
  done < <(inputs "$model")
  if [[ -n $made ]]; then
    printf '%s\t%s\n' "$model" "data made or placed by case.sh:$made" >>"$SKIPPED"
    rm -rf "${OUT_DIR:?}/runs/$id"
    continue
  fi
  len=
  [[ -n $case_dir ]] && len=$(case_len "$case_dir" "$model")
  printf '%s\t%s\t%s\n' "$id" "$model" "${len:-20000000}" >>"$PLAN"
done

# run_one ID MODEL LEN LABEL BIN: one run in a fresh copy of the folder.
run_one() {
  local id=$1 model=$2 len=$3 label=$4 bin=$5
  local dir=$OUT_DIR/runs/$id/$label src dest status
  [[ -n ${KEEP_RUNS-} && -f $dir/.status ]] && return
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -r "$ROOT/$(dirname "$model")/." "$dir/"
  while IFS=$'\t' read -r src dest; do cp "$src" "$dir/$dest"; done <"$OUT_DIR/runs/$id/copies"
  (cd "$dir" && timeout "$RUN_TIMEOUT" "$bin" IN="$(basename "$model")" LEN="$len" </dev/null \
    >.stdout 2>.stderr)
  status=$?
  echo "$status" >"$dir/.status"
}
export -f run_one
# shellcheck disable=SC2016 # expanded by the bash of each run
awk -F'\t' '{ print $1, $2, $3, "old"; print $1, $2, $3, "new" }' "$PLAN" |
  xargs -P "$JOBS" -n 4 bash -c 'bin=$OLD_BIN; [[ $3 == new ]] && bin=$NEW_BIN; run_one "$0" "$1" "$2" "$3" "$bin"'

# outcome DIR MODEL: "verdict<US>-2 log L" of one run (US the unit
# separator). The verdict counts the listing's estimation lines ("CONVERGED
# xn, MAY NOT xm"), else it is the last line of the window; the -2 log L is
# the listing's last, else that of the last window iteration line, else "-".
outcome() {
  local listing
  listing=$1/$(basename "${2%.*}").out
  [[ -f $listing ]] || listing=/dev/null
  awk -v listing="$listing" '
    FILENAME == listing && /^ *ESTIMATION CONVERGED/ { c++ }
    FILENAME == listing && /^ *ESTIMATION MAY NOT CONVERG/ { m++ }
    FILENAME == listing && /-2 LOG LIKELIHOOD FUNCTION/ { fit = $NF }
    FILENAME != listing && /^Iteration:/ { sub(/.*Loglikelihood:/, ""); gsub(/ /, ""); iter = $0 }
    FILENAME != listing && /[^[:space:]]/ { last = $0 }
    END {
      if (c + m > 0) v = (c ? "CONVERGED x" c : "") (c && m ? ", " : "") (m ? "MAY NOT x" m : "")
      else { v = last; sub(/^[[:space:]]+/, "", v); sub(/[[:space:]]+$/, "", v); v = substr(v, 1, 60) }
      if (fit == "") fit = iter
      printf "%s\037%s\n", v, (fit == "" ? "-" : fit)
    }' "$listing" "$1/.stdout"
}

TABLE=$OUT_DIR/table.tsv
printf 'file\told status\tnew status\told verdict\tnew verdict\told -2logL\tnew -2logL\tdiffers in\n' >"$TABLE"
same=0
differing=0
while IFS=$'\t' read -r id model len; do
  o=$OUT_DIR/runs/$id/old
  n=$OUT_DIR/runs/$id/new
  read -r os <"$o/.status"
  read -r ns <"$n/.status"
  IFS=$'\037' read -r ov of < <(outcome "$o" "$model")
  IFS=$'\037' read -r nv nf < <(outcome "$n" "$model")
  # Two runs stopped by the time limit compare by status alone.
  mark=
  if [[ $os != "$ns" ]]; then
    mark="exit status"
  elif [[ $os == 124 ]]; then
    mark=
  elif [[ $ov != "$nv" && ($ov =~ ^(CONVERGED|MAY\ NOT)\ x || $nv =~ ^(CONVERGED|MAY\ NOT)\ x) ]]; then
    mark=verdict
  elif [[ $ov != "$nv" ]]; then
    mark="window line"
  fi
  if [[ -n $mark ]]; then
    differing=$((differing + 1))
  else
    same=$((same + 1))
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$model" "$os" "$ns" "$ov" "$nv" "$of" "$nf" "$mark" >>"$TABLE"
done <"$PLAN"

column -t -s $'\t' "$TABLE"
echo
echo "Skipped:"
sed 's/\t/: /' "$SKIPPED"
echo
echo "$same same, $differing differing, $(wc -l <"$SKIPPED") skipped (runs and listings in $OUT_DIR)"
