#!/bin/bash
# stop_rule.sh: where and at what cost L-BFGS-B stops, against EM on the
# same data and against a reference maximum.
#   bench/estimation/stop_rule.sh MODEL N ROUNDS BIN [BIN ...]
# MODEL 2pl (30 items) or graded (10 five-category items); N cases drawn by
# tests/e2e/mml_walks/files/simulate.awk (the seeds of that case). Each
# round runs every BIN by L-BFGS-B, then the first BIN by EM, one after the
# other (interleaved, so that a busy machine slows them alike); before the
# rounds the first BIN runs EM once with the convergence criterion 1E-7 and
# its text parameter file is the reference maximum (REF=FILE names another
# one, such as the stored R maxima of tests/data/estimation/mml_walks_*).
# One line per run: binary, method, processor seconds (user + system),
# walks of F and G (PRINT LE=2 lists one likelihood line per walk; the
# verdict on the end point costs one more, counted here; EM lists one line
# per cycle), -2 log L, the largest gradient entry of L-BFGS-B's window and
# the largest gap of a printed estimate to the reference. The work folder
# (named in the first line) keeps the listings.
# Run it pinned to one core (taskset -c 3 bench/...) on a shared machine.
set -euo pipefail
MODEL=${1:?2pl or graded}; N=${2:?cases}; ROUNDS=${3:?rounds}; shift 3
HERE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d /tmp/stop_rule.XXXXXX)
echo "work folder $WORK"
case $MODEL in
  2pl) seed=20261214 J=30 K=2 model="PARAMETER=2PL; BI=ALL;" ;;
  graded) seed=777 J=10 K=5 model="GR=ALL;" ;;
  *) echo "MODEL is 2pl or graded" >&2; exit 2 ;;
esac
awk -v seed="$seed" -v N="$N" -v J="$J" -v K="$K" -f "$HERE/tests/e2e/mml_walks/files/simulate.awk" \
  >"$WORK/items.dat"
write_model() {  # FILE OPT CRIT
  cat >"$WORK/$1" <<EOF
/TITLE
$MODEL, $N cases, method OPT=$2
/SPECIFICATION
DATA='items.dat'; VARIABLES=$J; CASES=$N; FORMAT='(${J}F1.0)';
/MODEL
ESTIMATE=MML; $model
/PRINT
LE=2;
/TECHNICAL
ITER=2000; OPT=$2; CRIT=$3;
/SAVE
FILE='${1%.txt}.par'; CONTENT=PARA; TYPE=TEXT;
/END
EOF
}
write_model lb.txt 1 0.001
write_model em.txt 2 0.001
write_model ref.txt 2 0.0000001
cd "$WORK"
if [[ -n ${REF:-} ]]; then
  grep -v '^#' "$REF" >ref.values
else
  "$1" IN=ref.txt OUT=ref.out LEN=400000000 >/dev/null
  awk -v J="$J" 'FNR > 3 && FNR <= 3 + J { for (i = 3; i <= NF; i++) print $i }' ref.par >ref.values
fi
gap() {
  awk -v ref=ref.values -v J="$J" '
    BEGIN { while ((getline l < ref) > 0) p[++n] = l }
    FNR > 3 && FNR <= 3 + J { for (i = 3; i <= NF; i++) { d = $i - p[++m]; if (d < 0) d = -d; if (d > g) g = d } }
    END { printf "%.5f", (m == n ? g : -1) }' "$1"
}
run() {  # BIN MODELFILE TAG
  /usr/bin/time -f "%U %S" -o time.txt "$1" IN="$2" OUT="$3.out" LEN=400000000 >"$3.window"
  cp "${2%.txt}.par" "$3.par"
  read -r u s <time.txt
  local walks lines
  walks=$(grep -c 'log likelihood=' "$3.out")
  [[ $2 == lb.txt ]] && walks=$((walks + 1))
  printf '%s %s cpu %.2f walks %d -2logL %s gmax %s gap %s\n' "$1" "${2%.txt}" \
    "$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')" "$walks" \
    "$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$3.out")" \
    "$(sed -n 's/^ Largest gradient entry: *//p' "$3.window")" "$(gap "$3.par")"
  grep -h "^  ESTIMATION" "$3.out" | head -n 1
}
for r in $(seq 1 "$ROUNDS"); do
  i=0
  for bin in "$@"; do
    i=$((i + 1))
    run "$bin" lb.txt "lb$i.$r"
  done
  run "$1" em.txt "em.$r"
done
