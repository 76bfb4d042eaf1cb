# EM at the maximum in the models where it ended short of it before
# (release_only: some thirty runs):
#  - two traits whose correlation lies at |r| 0.9 to 1 (generated sets,
#    tests/gen/em_sweeps_data.py; r 1 beyond the working limit of 0.999;
#    r99 and rm98 two sets drawn at 0.99 and -0.98), 6 + 6 2PL items, 500 to 2000
#    cases, VARIANCES F1,F2=*, OPT=2 at the default ITER: CONVERGED within
#    0.01 of the maximum that base R finds on the program's grid from four
#    starts (tests/gen/em_sweeps_ref.R), in at most the cycles of the plain
#    cycles (EM without the extrapolation, as the build 1a54720 ran
#    it). Before: c97 60 cycles against 21, c995 82 against 25, m95
#    MAY NOT at 100 cycles 0.9 above the maximum, r99 CONVERGED 0.064 above
#    it, rm98 MAY NOT 5.8 above it;
#  - ADAPTIVE=YES with a free correlation (2PL at r 0.6 and 0.95, graded
#    at r 0.7): EM on the fixed product grid, with the note on the listing
#    and the line on the window that say so, CONVERGED at the maximum of the
#    same base R search and within 0.02 either way of the maximum of the
#    likelihood itself, which base R finds on a fine grid of 61 x 61 nodes
#    (tests/gen/em_sweeps_fine_ref.R): 0.02 is the default 15-node grid's
#    own integration error at these correlations (0.003 to 0.014 at the
#    maximum). Before: MAY NOT 2.3 and 300 above the maximum on sets of
#    this kind; then no window line;
#  - latent classes with several maxima: poLCA's election data (4 and 5
#    classes) and carcinoma data (4 classes) reach poLCA's best of 40
#    starts (tests/gen/em_sweeps_polca.R), with the table of the 20 starts
#    and the note of the different maxima they reach. Before: one start,
#    CONVERGED at -20904.237, -20537.116 and -289.789 with no word.
# A row of the first two kinds: set, cases, family, ADAPTIVE, the base R
# maximum on the program's grid, the plain cycles (0: no bound, the
# adaptive rows) and the adaptive rows' base R maximum on the fine grid.
rows=(
  "c90 1000 2PL NO 12212.301 21"
  "c95 500 2PL NO 6478.578 21"
  "c97 2000 2PL NO 26800.735 21"
  "c99 1000 2PL NO 13164.934 24"
  "c995 1000 2PL NO 12830.607 25"
  "c100 1000 2PL NO 13490.432 24"
  "m95 1000 2PL NO 12706.954 21"
  "m99 500 2PL NO 6468.098 15"
  "m100 2000 2PL NO 26815.520 18"
  "r99 1000 2PL NO 14480.465 29"
  "rm98 1000 2PL NO 13991.226 26"
  "a60 1000 2PL YES 13069.718 0 13069.715"
  "a95 1000 2PL YES 13339.912 0 13339.926"
  "g70 1000 GR YES 22040.583 0 22040.578"
)
note=" *** NOTE *** ADAPTIVE=YES: THE LATENT CORRELATIONS ARE ESTIMATED BY EM ON THE FIXED PRODUCT GRID;"
window=" ADAPTIVE=YES: the latent correlations are estimated by EM on the fixed product grid (no adaptive quadrature)"
for row in "${rows[@]}"; do
  read -r set n family adaptive best plain fine <<<"$row"
  family_line="PARAMETER=2PL; BI=ALL;"
  [[ $family == GR ]] && family_line="GR=ALL;"
  cat >"$set.txt" <<EOF
/TITLE
sweep $set
/SPECIFICATION
DATA='$set.dat'; VARIABLES=12; CASES=$n; FORMAT='(12F1.0)';
/MODEL
ESTIMATE=MML; $family_line
ITEM1-ITEM6 ON F1;
ITEM7-ITEM12 ON F2;
/VARIANCES
F1,F2=*;
/TECHNICAL
OPT=2; ADAPTIVE=$adaptive;
/END
EOF
  run_pellam IN="$set.txt" LEN=16000000
  expect_status 0
  verdict=$(grep -m1 'ESTIMATION .*CONVERG' "$set.out")
  [[ $verdict =~ ESTIMATION\ CONVERGED\ AT\ +([0-9]+)\ ITERATIONS ]] || fail "$set: $verdict"
  cycles=${BASH_REMATCH[1]}
  got=$(listing_m2ll "$set.out")
  awk -v a="$got" -v b="$best" 'BEGIN { exit !(a - b <= 0.01) }' ||
    fail "$set: -2 log L $got, base R's maximum $best"
  if [[ $plain -gt 0 ]]; then
    [[ $cycles -le $plain ]] || fail "$set: $cycles cycles, the plain cycles $plain"
  else
    awk -v a="$got" -v b="$fine" 'BEGIN { exit !(a != "" && (a - b)^2 <= 0.02^2) }' ||
      fail "$set: -2 log L $got, base R's maximum on the fine grid $fine"
    expect_file_line "$set.out" "$note"
    expect_line "$window"
  fi
done

# Latent classes: name, classes, data, its line, items and poLCA's best.
classes=(
  "election4 4 election.dat 12 GR 1785 -20837.314"
  "election5 5 election.dat 12 GR 1785 -20494.459"
  "carcinoma4 4 carcinoma.dat 7 BI 118 -289.286"
)
for row in "${classes[@]}"; do
  read -r name k data nitems family n best <<<"$row"
  cat >"$name.txt" <<EOF
/TITLE
latent classes $name
/SPECIFICATION
DATA='$data'; VARIABLES=$nitems; CASES=$n; FORMAT='(${nitems}F1.0)';
/MODEL
ESTIMATE=LATENT; CL=$k;
$family=ALL;
/END
EOF
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 0
  grep -q '^  ESTIMATION CONVERGED AT' "$name.out" || fail "$name: no CONVERGED verdict"
  ll=$(sed -n 's/.*Log-likelihood *\(-[0-9.]*\).*/\1/p' "$name.out" | head -1)
  awk -v l="$ll" -v b="$best" 'BEGIN { exit !(l != "" && l >= b - 0.01) }' ||
    fail "$name: log-likelihood $ll, poLCA's best $best"
  expect_file_line "$name.out" "  20 STARTS FROM RANDOM POSTERIORS, EACH DRAWN AFTER THE ONE BEFORE FROM THE SEED 3563456;"
  [[ $(awk '/^  START   ITERATIONS/ { t = 1; next } t && NF == 0 { exit } t { n++ } END { print n }' "$name.out") -eq 20 ]] ||
    fail "$name: the table of starts has not 20 rows"
  grep -q "^ \*\*\* NOTE \*\*\* THE STARTS REACH [0-9]* DIFFERENT MAXIMA OF THE LIKELIHOOD; THE HIGHEST, ${best}," "$name.out" ||
    fail "$name: no note of the different maxima naming $best"
done

# Fine grids: r99 at QUADRATURE=(6,61) and (6,121) and its mirror mr99
# (the responses to items 7-12 reversed: the second trait's sign turned, r
# near -0.996) at (5,51), where the correlation's entry of the end-point
# test's gradient had come from differences of log W that erred by two to
# three times its tolerance: MAY NOT at 72, 74 and 78 cycles (gradient
# entries 0.702, 1.11 and -0.714 where they are near 0) at the maximum.
# CONVERGED within 0.01 of the base R maximum on the same grid
# (tests/gen/em_sweeps_fine_grid_ref.R), with its correlation.
awk '{ s = substr($0, 1, 6); for (i = 7; i <= 12; i++) s = s (1 - substr($0, i, 1)); print s }' \
  r99.dat >mr99.dat
fine=(
  "r99 6 61 14480.513 0.996"
  "r99 6 121 14480.515 0.997"
  "mr99 5 51 14480.513 -0.996"
)
for row in "${fine[@]}"; do
  read -r set range points best r <<<"$row"
  name="${set}_q$points"
  cat >"$name.txt" <<EOF
/TITLE
sweep $set on a fine grid
/SPECIFICATION
DATA='$set.dat'; VARIABLES=12; CASES=1000; FORMAT='(12F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ALL;
ITEM1-ITEM6 ON F1;
ITEM7-ITEM12 ON F2;
/VARIANCES
F1,F2=*;
/TECHNICAL
OPT=2; Q=($range,$points);
/END
EOF
  run_pellam IN="$name.txt" LEN=40000000
  expect_status 0
  verdict=$(grep -m1 'ESTIMATION .*CONVERG' "$name.out")
  [[ $verdict =~ ESTIMATION\ CONVERGED\ AT ]] || fail "$name: $verdict"
  got=$(listing_m2ll "$name.out")
  awk -v a="$got" -v b="$best" 'BEGIN { exit !(a - b <= 0.01) }' ||
    fail "$name: -2 log L $got, base R's maximum $best"
  expect_file_line "$name.out" "        F2 $(printf '%9s' "$r")         1"
done
