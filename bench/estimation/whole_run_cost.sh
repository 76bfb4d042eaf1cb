#!/bin/bash
# whole_run_cost.sh: instruction counts (callgrind) of whole MML runs, one
# per model row, against the stored counts of a reference build, with the
# share of the end-point test (maximum_check, inclusive) in each run.
#   bench/estimation/whole_run_cost.sh [-r ROWS] BIN [REFBIN]
#   bench/estimation/whole_run_cost.sh [-r ROWS] -s REFBIN
#   bench/estimation/whole_run_cost.sh -l
# ROWS is a comma-separated list of rows or of their designs (c2pl,
# n1e6_lb, ...); the default is every row but the two of 10^6 cases, which
# take twenty minutes and more each under callgrind (-r all takes every
# row). With one BIN each row runs once and its count is compared with the
# stored figure of the reference build (whole_run_cost.tsv beside this
# script); with a second binary REFBIN that one runs too and is the
# reference. -s runs REFBIN and stores its figures in that table (its rows
# replaced, the others kept); -l lists the rows and their designs. A row
# whose count lies more than LIMIT per cent (default 10) above the
# reference is flagged (+), and the script then ends with status 1.
# One line per row: the counts (millions of instructions) new and
# reference and their ratio, the end-point test's count and its share of
# the run, then -2 log L, the iterations and the verdict (C converged, M
# may not) of the new build and of the reference. The data come from the
# generator rows.py beside this script (Python's standard library, fixed
# seeds); the work
# folder (named in the first line) keeps the model files, listings and
# callgrind files. Rows run one after another; JOBS=n runs n at a time.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
TABLE=$HERE/whole_run_cost.tsv
LIMIT=${LIMIT:-10}
JOBS=${JOBS:-1}
ROWS=""
STORE=0
LIST=0
while getopts "r:sl" opt; do
  case $opt in
    r) ROWS=$OPTARG ;;
    s) STORE=1 ;;
    l) LIST=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
WORK=$(mktemp -d /tmp/whole_run_cost.XXXXXX)

if [[ $LIST == 1 ]]; then
  python3 "$HERE/rows.py" list
  rm -r "$WORK"
  exit 0
fi
if [[ $STORE == 1 ]]; then
  NEW=""
  REF=${1:?the reference binary}
else
  NEW=${1:?the binary}
  REF=${2:-}
fi
absolute() { [[ -z $1 ]] || echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
NEW=$(absolute "$NEW")
REF=$(absolute "$REF")
echo "work folder $WORK"
cd "$WORK"
all=$(python3 "$HERE/rows.py" list | awk '{print $1}')
if [[ -z $ROWS ]]; then
  selected=$(grep -v '^n1e6' <<<"$all")
elif [[ $ROWS == all ]]; then
  selected=$all
else
  selected=""
  for want in ${ROWS//,/ }; do
    hit=$(awk -v w="$want" '$1 == w || index($1, w "_") == 1' <<<"$all")
    [[ -n $hit ]] || { echo "no row $want (-l lists them)" >&2; exit 2; }
    selected+="$hit"$'\n'
  done
fi

# run ROW TAG BIN: the row under callgrind, in a folder of its own;
# TAG.ROW.fig gets the count, the end-point test's count, -2 log L, the
# iterations and the verdict.
run() {
  local row=$1 tag=$2 bin=$3 dir=$WORK/$2.$1
  mkdir -p "$dir"
  (cd "$dir" &&
    valgrind --tool=callgrind --callgrind-out-file=cg.out "$bin" IN="$WORK/$row.txt" OUT=run.out \
      LEN=400000000 >window.txt 2>valgrind.txt || true)
  local total endpoint m2ll its verdict
  total=$(awk '/^summary:/ {print $2}' "$dir/cg.out")
  endpoint=$(callgrind_annotate --inclusive=yes --threshold=100 "$dir/cg.out" 2>/dev/null |
    awk '/:pellam::maximum_check\(/ && !/lambda|_Function/ {gsub(",", "", $1); s += $1} END {printf "%.0f\n", s}')
  m2ll=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ {v = $NF} END {print v}' "$dir/run.out")
  its=$(sed -n 's/^  ESTIMATION .* AT *\([0-9]*\) ITERATIONS.*/\1/p' "$dir/run.out" | tail -1)
  verdict=$(awk '/ESTIMATION CONVERGED/ {v = "C"} /ESTIMATION MAY NOT CONVERG/ {v = "M"} END {print v ? v : "-"}' "$dir/run.out")
  echo "$row ${total:-0} $endpoint ${m2ll:--} ${its:--} $verdict" >"$WORK/$tag.$row.fig"
}
export -f run
export WORK

for row in $selected; do python3 "$HERE/rows.py" make "$row"; done

tags=()
[[ -n $NEW ]] && tags+=(new)
[[ -n $REF ]] && tags+=(ref)
for row in $selected; do
  for tag in "${tags[@]}"; do
    bin=$NEW
    [[ $tag == ref ]] && bin=$REF
    echo "$row $tag $bin"
  done
done | xargs -P "$JOBS" -n 3 bash -c 'run "$0" "$1" "$2"'

if [[ $STORE == 1 ]]; then
  {
    echo "# whole_run_cost.sh -s: row, instructions, the end-point test's instructions, -2 log L, iterations, verdict"
    [[ -e $TABLE ]] && grep -v '^#' "$TABLE" | awk -v sel="$(echo $selected)" 'BEGIN {n = split(sel, s, " "); for (i = 1; i <= n; i++) skip[s[i]] = 1} !($1 in skip)'
    for row in $selected; do cat "ref.$row.fig"; done
  } | awk 'NR == 1 {print; next} {print | "sort"}' >"$TABLE.part"
  mv "$TABLE.part" "$TABLE"
  echo "stored in $TABLE:"
  cat "$TABLE"
  exit 0
fi

flagged=0
printf '%-8s %10s %10s %6s %9s %6s  %-28s %s\n' row "new (M)" "ref (M)" ratio "test (M)" share "new: -2 log L, iters, verdict" "ref: -2 log L, iters, verdict"
for row in $selected; do
  read -r _ n_ir n_ep n_ll n_it n_v <"new.$row.fig"
  if [[ -n $REF ]]; then
    read -r _ r_ir r_ep r_ll r_it r_v <"ref.$row.fig"
  elif [[ ! -e $TABLE ]] || ! read -r _ r_ir r_ep r_ll r_it r_v < <(awk -v r="$row" '$1 == r' "$TABLE"); then
    r_ir=0 r_ll=- r_it=- r_v=-
  fi
  line=$(awk -v row="$row" -v n="$n_ir" -v r="$r_ir" -v e="$n_ep" -v lim="$LIMIT" \
    -v a="$n_ll $n_it $n_v" -v b="$r_ll $r_it $r_v" 'BEGIN {
      ratio = r > 0 ? n / r : 0
      flag = r > 0 && ratio > 1 + lim / 100 ? "+" : " "
      printf "%-8s %10.1f %10.1f %6.3f%s %8.1f %5.1f%%  %-28s %s\n", row, n / 1e6, r / 1e6, ratio, flag, e / 1e6, (n > 0 ? 100 * e / n : 0), a, b
    }')
  echo "$line"
  [[ $line == *+* ]] && flagged=1
done
exit $flagged
