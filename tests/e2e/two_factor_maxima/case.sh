# One trait fitted to the items of two factors: the likelihood has a
# maximum for each factor the trait may take, and every estimator ends at
# the better one (the trait on the other factor, reached from the items'
# residual factor, is kept with the note that names both), the unconstrained
# minimiser at its own point saying MAY NOT with the better one named. The
# references are base R's on the program's grid from starts on either
# factor (tests/gen/two_factor_maxima_ref.R: "set best other"; Science from
# tests/gen/verdict_sweeps_ref.R). Before, L-BFGS-B from the default starts
# ended CONVERGED at the lesser maximum, without a word, on ltm's Science
# (5996.263, the maximum 5993.743) and on each generated set but the last
# (6+2 graded items, where it reached the better one): 4+3 graded items
# 28.3 above, 5+2 2PL 21.4, 5+2 graded 1.9, 4+3 2PL 11.7, 4+3 graded 24.2;
# so did the minimiser on each of them, and EM and SQP on the 5+2 2PL, 4+3
# 2PL and the second 4+3 graded sets. The other rows (Science and the first
# 4+3 graded set by EM and SQP, the minimiser on Science, the 6+2 set) keep
# what held.
# A row: set|OPT. Rules: OPT 1, 2 and 7 CONVERGED within 0.01 of the
# reference; OPT=3 the same, or MAY NOT naming another maximum within 0.01
# of it.
DATA=$CASE_DIR/../../data/estimation
REF=$DATA/two_factor_maxima_ref.txt
fit() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { v = $NF } END { print v }' "$1"; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b <= 0.01 && b - a <= 0.01) }'; }
n=0
while IFS='|' read -r set opt; do
  n=$((n + 1))
  name="row$n"
  if [[ $set == science ]]; then
    cp "$DATA/science.dat" . || fail "no data"
    data=science.dat items=7 cases=392 body="ESTIMATE=MML; GR=ALL;"
    reference=$(awk '$1 == "science_1f" { print $2 }' "$DATA/verdict_sweeps_ref.txt")
  else
    data=two_factor_$set.dat
    cp "$DATA/$data" . || fail "no data $data"
    items=$(head -1 "$data" | tr -d '\n' | wc -c) cases=$(wc -l <"$data")
    [[ $set == gr_* ]] && body="ESTIMATE=MML; GR=ALL;" || body="ESTIMATE=MML; PARAMETER=2PL; BI=ALL;"
    reference=$(awk -v k="two_factor_$set" '$1 == k { print $2 }' "$REF")
  fi
  printf '%s\n' /TITLE "$set by OPT=$opt" /SPECIFICATION \
    "DATA='$data'; VARIABLES=$items; CASES=$cases; FORMAT='(${items}F1.0)';" /MODEL "$body" \
    /TECHNICAL "ITER=2000; OPT=$opt;" /END >"$name.txt"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 0
  verdict=$(grep -h -E '^  ESTIMATION (CONVERGED|MAY NOT)' "$name.out")
  lines=$(grep -h -A2 -E '^  (NOTE|SOLVER STOPPED)' "$name.out" | tr -s ' \n' ' ')
  got=$(fit "$name.out")
  [[ -n $reference && -n $got ]] || fail "$name: no -2 log L or no reference"
  what="$name ($set OPT=$opt): $verdict $lines -2 log L $got, reference $reference"
  if [[ $verdict == *CONVERGED* ]]; then
    near "$got" "$reference" || fail "$what"
  else
    [[ $opt == 3 && $lines == *"ANOTHER MAXIMUM WHERE THE TRAIT TAKES THE ITEMS' RESIDUAL FACTOR"* ]] ||
      fail "$what"
    near "$(sed -E 's/.*REACHES ([0-9.]+),.*/\1/' <<<"$lines")" "$reference" ||
      fail "$what: the other maximum named is not the reference"
  fi
done <<'ROWS'
science|1
science|2
science|3
science|7
gr_43_1_4|1
gr_43_1_4|2
gr_43_1_4|3
gr_43_1_4|7
bi_52_5_5|1
bi_52_5_5|2
bi_52_5_5|3
bi_52_5_5|7
gr_52_4_10|1
gr_52_4_10|3
bi_43_2_11|1
bi_43_2_11|2
bi_43_2_11|3
bi_43_2_11|7
gr_43_7_12|1
gr_43_7_12|2
gr_43_7_12|3
gr_43_7_12|7
gr_62_8_12|1
gr_62_8_12|7
ROWS

# A set of one factor, NAME.dat (J items, N cases), fitted as one trait:
# CONVERGED, and no second estimation from the items' residual factor.
one_factor_kept() {  # NAME TITLE J N
  printf '%s\n' /TITLE "$2" /SPECIFICATION \
    "DATA='$1.dat'; VARIABLES=$3; CASES=$4; FORMAT='($3F1.0)';" /MODEL \
    "ESTIMATE=MML; PARAMETER=2PL; BI=ALL;" /END >"$1.txt"
  run_pellam IN="$1.txt" LEN=40000000
  expect_status 0
  grep -q '^  ESTIMATION CONVERGED AT' "$1.out" || fail "$1: not CONVERGED"
  expect_no_output "Estimation from the items' residual factor"
}

# One factor of many items: 150 2PL items, 2000 cases, drawn here (Python's
# random, seed 7). Its residual correlations are noise, and no second
# estimation runs from them. Before, the covariances took every 46th
# pattern (43 cases), whose noise of 150 items lies far above the bound
# the gate had for it (2 sqrt(J/N)), and the run estimated again.
python3 - <<'PY' || fail "python3 could not draw the one-factor set"
import math, random
rng = random.Random(7)
J, N = 150, 2000
a = [0.7 + rng.random() for _ in range(J)]
b = [-1.5 + 3.0 * rng.random() for _ in range(J)]
with open("one150.dat", "w") as f:
    for _ in range(N):
        t = rng.gauss(0.0, 1.0)
        f.write("".join("1" if rng.random() < 1 / (1 + math.exp(-a[j] * (t - b[j]))) else "0"
                        for j in range(J)) + "\n")
PY
one_factor_kept one150 "one factor, 150 items" 150 2000

# One factor of easy items: 20 2PL items, 30000 cases (Python's random,
# seed 1), a third of them in the pattern of all ones. Its residual
# correlations are noise, and no second estimation runs from them. Before,
# the covariances took every other pattern weighted by its frequency, the
# one pattern of 10135 cases carried them, and the gate, which read their
# noise as that of 15000 cases, passed its eigenvalue.
python3 - <<'PY' || fail "python3 could not draw the easy set"
import math, random
rng = random.Random(1)
J, N = 20, 30000
a = [0.8 + rng.random() for _ in range(J)]
b = [-3.0 + 1.5 * rng.random() for _ in range(J)]
rows = []
for _ in range(N):
    t = rng.gauss(0.0, 1.0)
    rows.append("".join("1" if rng.random() < 1 / (1 + math.exp(-a[j] * (t - b[j]))) else "0"
                        for j in range(J)))
with open("easy20.dat", "w") as f:
    f.write("\n".join(rows) + "\n")
PY
one_factor_kept easy20 "one factor, 20 easy items" 20 30000
