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
# generator below (Python's standard library, fixed seeds); the work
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

cat >"$WORK/generate.py" <<'PY'
"""The rows of whole_run_cost.sh: `list` prints them with their designs,
`make ROW` writes ROW.txt and the data file of its design (once)."""
import math, os, random, sys


def logistic(z):
    return 1.0 / (1.0 + math.exp(-z))


def dichotomous(seed, n, J, dims=1, groups=((0.0, 1.0),), cov=None):
    """J 2PL items, slopes 0.7-1.7 and locations -1.5-1.5 (the design of
    whole_process.sh, whose draws the first design repeats); item j on
    dimension j * dims // J; the cases split evenly over the groups (mean,
    SD), the group code last. COV 'subject': a covariate x in 0..9 adds
    0.06 x to every slope; 'group': a level 1..3 shifts the first third of
    the items' logits by 0.4 (level 2) or -0.4 (level 3)."""
    rng = random.Random(seed)
    a = [0.7 + rng.random() for _ in range(J)]
    b = [-1.5 + 3.0 * rng.random() for _ in range(J)]
    out = []
    for g, (mean, sd) in enumerate(groups):
        for _ in range(n // len(groups)):
            t = [mean + sd * rng.gauss(0.0, 1.0) for _ in range(dims)]
            x = rng.randrange(10) if cov == "subject" else rng.randrange(1, 4) if cov == "group" else 0
            row = ""
            for j in range(J):
                slope = a[j] + (0.06 * x if cov == "subject" else 0.0)
                shift = (0.4, -0.4)[x - 2] if cov == "group" and x >= 2 and j < J // 3 else 0.0
                z = slope * (t[j * dims // J] - b[j]) + shift
                row += "1" if rng.random() < logistic(z) else "0"
            if cov:
                row += str(x)
            if len(groups) > 1:
                row += str(g + 1)
            out.append(row)
    return out


def graded(seed, n, J, K):
    """Categories 1..K of J graded items, slopes 0.8-2.0, ordered thresholds
    in -1.8-1.8."""
    rng = random.Random(seed)
    items = []
    for _ in range(J):
        a = 0.8 + 1.2 * rng.random()
        items.append((a, sorted(-1.8 + 3.6 * rng.random() for _ in range(K - 1))))
    out = []
    for _ in range(n):
        t = rng.gauss(0.0, 1.0)
        out.append("".join(str(1 + sum(rng.random() < logistic(a * (t - bk)) for bk in bs))
                           for a, bs in items))
    return out


TWO = "ITEM1-ITEM20 ON F1; ITEM21-ITEM40 ON F2;"
# design: (cases, variables, model statements, further sections, further
# SPECIFICATION statements, data, methods: l L-BFGS-B, e EM)
DESIGNS = {
    "c2pl": (10**4, 30, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(1, 10**4, 30), "le"),
    "n1e5": (10**5, 30, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(1, 10**5, 30), "le"),
    "n1e6": (10**6, 30, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(1, 10**6, 30), "le"),
    "j100": (10**4, 100, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(2, 10**4, 100), "le"),
    "j200": (10**4, 200, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(3, 10**4, 200), "le"),
    "grm": (10**4, 20, "GR=ALL;", "", "", lambda: graded(4, 10**4, 20, 5), "le"),
    "md2": (5000, 40, "PARAMETER=2PL; BI=ALL;\n" + TWO, "", "",
            lambda: dichotomous(5, 5000, 40, dims=2), "le"),
    "mdc": (5000, 40, "PARAMETER=2PL; BI=ALL;\n" + TWO, "/VARIANCES\nF2,F1=0.3*;\n", "",
            lambda: dichotomous(6, 5000, 40, dims=2), "le"),
    "mg": (10**4, 31, "PARAMETER=2PL; BI=ITEM1-ITEM30;", "/CONSTRAINTS\nGX$XA1; GX$XB1;\n",
           "USE=ITEM1-ITEM31; GROUP=ITEM31;\n",
           lambda: dichotomous(7, 10**4, 30, groups=((0.0, 1.0), (0.5, 1.2))), "l"),
    "gcov": (6000, 21, "PARAMETER=2PL; BI=ITEM1-ITEM20; GC=ITEM21;", "", "",
             lambda: dichotomous(8, 6000, 20, cov="group"), "le"),
    "scov": (5000, 21, "PARAMETER=2PL; BI=ITEM1-ITEM20; SC=ITEM21;", "", "",
             lambda: dichotomous(9, 5000, 20, cov="subject"), "le"),
}
WHAT = {
    "c2pl": "30 2PL items", "n1e5": "30 2PL items", "n1e6": "30 2PL items",
    "j100": "100 2PL items", "j200": "200 2PL items", "grm": "20 graded items, 5 categories",
    "md2": "40 2PL items, two independent dimensions",
    "mdc": "40 2PL items, two correlated dimensions",
    "mg": "30 2PL items, two groups (means and SDs 0/1, 0.5/1.2)",
    "gcov": "20 2PL items, a group covariate of 3 levels",
    "scov": "20 2PL items, a subject covariate 0..9",
}


def rows():
    for name, d in DESIGNS.items():
        for m in d[6]:
            yield "%s_%s" % (name, "lb" if m == "l" else "em"), name, d


def make(row):
    for r, name, (n, V, body, extra, spec, data, methods) in rows():
        if r != row:
            continue
        if not os.path.exists(name + ".dat"):
            with open(name + ".dat.part", "w") as f:
                f.write("".join(line + "\n" for line in data()))
            os.rename(name + ".dat.part", name + ".dat")
        with open(row + ".txt", "w") as f:
            f.write("/TITLE\n%s, %d cases\n/SPECIFICATION\n"
                    "DATA='%s.dat'; VARIABLES=%d; CASES=%d; FORMAT='(%dF1.0)';\n%s"
                    "/MODEL\nESTIMATE=MML; %s\n%s/TECHNICAL\nITER=500; OPT=%d;\n/END\n"
                    % (row, n, name, V, n, V, spec, body, extra, 1 if row.endswith("lb") else 2))
        return
    sys.exit("no row " + row)


if sys.argv[1] == "list":
    for r, name, d in rows():
        print("%-8s %7d cases, %s, %s" % (r, d[0], WHAT[name], "L-BFGS-B" if r.endswith("lb") else "EM"))
else:
    make(sys.argv[2])
PY

if [[ $LIST == 1 ]]; then
  python3 "$WORK/generate.py" list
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
all=$(python3 generate.py list | awk '{print $1}')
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

for row in $selected; do python3 generate.py make "$row"; done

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
