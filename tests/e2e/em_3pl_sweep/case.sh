# EM's extrapolated cycles on 3PL items and on graded items whose
# thresholds lie 0.01 to 0.04 apart (generated sets,
# tests/gen/em_3pl_sweep_data.py: 500 to 2000 cases, 8 to 15 items, one to
# four steep 3PL items), OPT=2 at the default ITER (100) and criterion:
# the verdict of the plain cycles (EM without the extrapolation), in at
# most their cycles and at a -2 log L no higher than theirs, where the
# slope that the end-point test finds running off is named alike. Before:
# p02 95 cycles against 88, p03 39 against 34, p06 37 against 24 (the
# gains of the extrapolated iterations alternated, a step taken whole,
# then one that failed, and the stop test found no rate in them).
# A row: set, items, cases, family, the plain cycles' cycles, verdict
# (C converged, M may not) and -2 log L.
rows=(
  "p01 10 1000 3PL 100 M 11552.048" "p02 8 500 3PL 88 M 4779.229"
  "p03 12 1500 3PL 34 C 21721.028" "p04 15 2000 3PL 17 C 30644.847"
  "p05 10 800 3PL 100 M 9398.973" "p06 9 1200 3PL 24 C 11903.601"
  "p07 14 1000 3PL 19 C 14408.309" "p08 11 600 3PL 100 M 7782.853"
  "p09 13 2000 3PL 21 C 29880.760" "p10 8 1000 3PL 100 M 8227.685"
  "p11 10 1500 3PL 20 C 17497.023" "p12 12 700 3PL 26 C 8803.542"
  "p13 15 1000 3PL 19 C 16500.047" "p14 9 2000 3PL 81 C 22566.027"
  "p15 10 500 3PL 69 C 5928.896" "p16 11 1800 3PL 19 C 21988.129"
  "g01 6 600 GR 24 C 4466.212" "g02 6 1000 GR 13 C 6791.787"
  "g03 8 800 GR 12 C 7232.119" "g04 6 1000 GR 11 C 8158.244"
  "g05 7 700 GR 12 C 6246.240" "g06 6 900 GR 12 C 6995.911"
  "g07 8 1000 GR 12 C 9508.664" "g08 6 800 GR 12 C 5716.191"
)
for row in "${rows[@]}"; do
  read -r set items n family plain verdict m2 <<<"$row"
  family_line="PARAMETER=3PL; BI=ALL;"
  [[ $family == GR ]] && family_line="GR=ALL;"
  cat >"$set.txt" <<EOF2
/TITLE
sweep $set
/SPECIFICATION
DATA='$set.dat'; VARIABLES=$items; CASES=$n; FORMAT='(${items}F1.0)';
/MODEL
ESTIMATE=MML; $family_line
/TECHNICAL
OPT=2;
/END
EOF2
  run_pellam IN="$set.txt" LEN=16000000
  expect_status 0
  line=$(grep -m1 'ESTIMATION .*CONVERG' "$set.out")
  [[ $line =~ ESTIMATION\ (CONVERGED|MAY\ NOT\ CONVERG)\ AT\ +([0-9]+)\ ITERATIONS ]] || fail "$set: $line"
  got_verdict=C
  [[ ${BASH_REMATCH[1]} == CONVERGED ]] || got_verdict=M
  cycles=${BASH_REMATCH[2]}
  [[ $got_verdict == "$verdict" ]] || fail "$set: $line, the plain cycles' verdict $verdict"
  [[ $cycles -le $plain ]] || fail "$set: $cycles cycles, the plain cycles $plain"
  got=$(listing_m2ll "$set.out")
  awk -v a="$got" -v b="$m2" 'BEGIN { exit !(a != "" && a <= b) }' ||
    fail "$set: -2 log L $got, the plain cycles' $m2"
done
