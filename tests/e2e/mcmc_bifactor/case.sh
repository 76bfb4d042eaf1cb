# A bifactor 2PNO by MCMC (2000 simulated cases, 12 items, the general
# factor and three specific factors of four items, all independent; BURN
# 1000): every general slope, specific slope and threshold, back from the
# listing's logistic metric (slope / 1.7, threshold -B / 1.7, SD / 1.7), lies
# within 4 posterior SDs of its generating value (tests/gen/mcmc_bifactor.R),
# and the root mean square of these standardised errors is at most 2.2 for
# each kind. Too heavy for the sanitizers; mcmc_bifactor_short runs the same
# code on a short chain.
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " iteration         2000"
expect_no_output "MCMC CANNOT RUN"
expect_complete_listing model.out
expect_file_line model.out "  MCMC ESTIMATION PERFORMS  2000 RUNS WITH 1000 BURN-INS"
[[ $(wc -l <model.par) -eq 1001 ]] || fail "model.par holds $(wc -l <model.par) records"

# Per item j (specific factor 2 + (j - 1) / 4): B, a_1 and the specific slope
# with their s.e. from the first table.
awk '
  FNR == 1 { file++ }
  file == 1 && /^ +[0-9]+  ITEM[0-9]+ +2PL / && !done {
    j = $1; B[j] = $4; a[j] = $5; s[j] = $(6 + int((j - 1) / 4)); last = j
  }
  file == 1 && /^ +s\.e\. / && last {
    sB[last] = $2; sa[last] = $3; ss[last] = $(4 + int((last - 1) / 4))
    if (last == 12) done = 1
    last = 0
  }
  file == 2 && !/^#/ { ta[$1] = $2; ts[$1] = $3; tb[$1] = $4 }
  END {
    f = 1.7000000476837158; bad = 0
    for (j = 1; j <= 12; j++) {
      if (!(sa[j] > 0 && ss[j] > 0 && sB[j] > 0)) { printf "item %d: no s.e.\n", j; bad = 1; continue }
      e1 = (a[j] / f - ta[j]) / (sa[j] / f)
      e2 = (s[j] / f - ts[j]) / (ss[j] / f)
      e3 = (-B[j] / f - tb[j]) / (sB[j] / f)
      q1 += e1 * e1; q2 += e2 * e2; q3 += e3 * e3
      if (e1 * e1 > 16 || e2 * e2 > 16 || e3 * e3 > 16) {
        printf "item %d: general %.2f specific %.2f threshold %.2f SDs off\n", j, e1, e2, e3
        bad = 1
      }
    }
    if (q1 / 12 > 4.84 || q2 / 12 > 4.84 || q3 / 12 > 4.84) {
      printf "rms: general %.2f specific %.2f threshold %.2f\n", sqrt(q1 / 12), sqrt(q2 / 12), sqrt(q3 / 12)
      bad = 1
    }
    exit bad
  }' model.out "$CASE_DIR/../../data/mcmc/bifactor_truth.txt" >"$SCRATCH/.compare" ||
  fail "estimates against the generating values: $(cat "$SCRATCH/.compare")"
true
