# 3PNO by MCMC on one factor (tests/gen/mcmc_threepno.R: 3000 simulated
# cases, 15 items, guessing 0.2), BURN 2000: the listed estimates back in the
# normal-ogive metric (slope a/1.7, threshold -B/1.7, posterior SDs /1.7,
# guessing as listed) lie within 4 posterior SDs of the generating values,
# the root mean square of these standardised errors is at most 2.2 for each
# kind, and the mean of the guessing estimates is within 0.03 of 0.2. With
# 1000 autocorrelated draws single items stray past 3 SDs; the bounds leave
# room for that.
cp "$CASE_DIR/../../data/mcmc/threepno.dat" .
run_pellam IN=model.txt LEN=20000000
expect_status 0
expect_line " MCMC simulation sample         3000"
expect_no_output "MCMC CANNOT RUN"
expect_complete_listing model.out
expect_file_line model.out "  MCMC ESTIMATION PERFORMS  3000 RUNS WITH 2000 BURN-INS"
expect_file model.par
[[ $(wc -l <model.par) -eq 1001 ]] || fail "model.par holds $(wc -l <model.par) records"

awk '
  FNR == 1 { file++ }
  file == 1 && /^ +[0-9]+  ITEM[0-9]+ +3PL / && !done { j = $1; C[j] = $4; B[j] = $5; A[j] = $6; last = j }
  file == 1 && /^ +s\.e\. / && last { sC[last] = $2; sB[last] = $3; sA[last] = $4; if (last == 15) done = 1; last = 0 }
  file == 2 && !/^#/ { ta[$1] = $2; tb[$1] = $3; tc[$1] = $4 }
  function z(est, sd, want, j, what,   e) {
    if (!(sd > 0)) { printf "item %d %s: SD %s\n", j, what, sd; bad = 1; return 0 }
    e = (est - want) / sd
    if (e * e > 16) { printf "item %d %s: %.4f, generated %.4f, SD %.4f\n", j, what, est, want, sd; bad = 1 }
    return e * e
  }
  END {
    f = 1.7000000476837158
    if (done != 1) { print "no table of 15 items"; exit 1 }
    for (j = 1; j <= 15; j++) {
      za += z(A[j] / f, sA[j] / f, ta[j], j, "slope")
      zb += z(-B[j] / f, sB[j] / f, tb[j], j, "threshold")
      zc += z(C[j], sC[j], tc[j], j, "guessing")
      mc += C[j] / 15
    }
    if (za / 15 > 2.2^2 || zb / 15 > 2.2^2 || zc / 15 > 2.2^2) {
      printf "rms of standardised errors: slope %.3f threshold %.3f guessing %.3f\n",
             sqrt(za / 15), sqrt(zb / 15), sqrt(zc / 15)
      bad = 1
    }
    if ((mc - 0.2)^2 > 0.03^2) { printf "mean guessing %.4f\n", mc; bad = 1 }
    exit bad
  }' model.out "$CASE_DIR/../../data/mcmc/threepno_true.txt" >"$SCRATCH/.compare" ||
  fail "estimates against the generating values: $(cat "$SCRATCH/.compare")"
true
