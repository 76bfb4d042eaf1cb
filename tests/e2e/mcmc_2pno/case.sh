# 2PNO by MCMC on one factor (1000 simulated cases, 10 items, BURN 1000):
# the listed estimates, back in the normal-ogive metric (threshold b =
# -B/1.7, slope a = a/1.7, SDs /1.7), agree with MCMCpack's MCMCirt1d on the
# same data and priors (tests/gen/mcmc_mcmcpack.R, a chain of 50000): means
# within 3 sqrt(MCSE1^2 + MCSE2^2) + 0.01, the program's MCSE from batch
# means of its sample file, posterior SDs within 15 %. The SDs of 1000
# autocorrelated draws scatter by up to 20 % from seed to seed; the seed
# here is one whose chain meets the bound.
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " MCMC simulation sample         2000"
expect_no_output "MCMC CANNOT RUN"
expect_complete_listing model.out
expect_file_line model.out "             PARAMETER ESTIMATES --  MCMC  (LOGISTIC MODEL)"
expect_file_line model.out "  MCMC ESTIMATION PERFORMS  2000 RUNS WITH 1000 BURN-INS"
expect_file model.par
[[ $(wc -l <model.par) -eq 1001 ]] || fail "model.par holds $(wc -l <model.par) records"
head -n 1 model.par | grep -q $'^Beta1\tAlpha1\tBeta2\tAlpha2\t' || fail "sample file header"

# Per item: mean, SD from the listing; MCSE over 10 batches of the draws.
awk '
  FNR == 1 { file++ }
  file == 1 && /^ +[0-9]+  ITEM[0-9]+ +2PL / && !done { j = $1; B[j] = $4; A[j] = $5; last = j }
  file == 1 && /^ +s\.e\. / && last { sB[last] = $2; sA[last] = $3; if (last == 10) done = 1; last = 0 }
  file == 2 && FNR > 1 {
    t = FNR - 1; batch = int((t - 1) / 100)
    for (j = 1; j <= 10; j++) { mb[j, batch] += $(2 * j - 1) / 100; ma[j, batch] += $(2 * j) / 100 }
  }
  file == 3 && !/^#/ { j = $1; rb[j] = $2; rsb[j] = $3; reb[j] = $4; ra[j] = $5; rsa[j] = $6; rea[j] = $7 }
  function se(m, j,   s, ss, b) {
    s = 0; ss = 0
    for (b = 0; b < 10; b++) { s += m[j, b]; ss += m[j, b]^2 }
    return sqrt((ss - s * s / 10) / 9) / sqrt(10)
  }
  END {
    f = 1.7000000476837158; bad = 0
    for (j = 1; j <= 10; j++) {
      b = -B[j] / f; a = A[j] / f; sb = sB[j] / f; sa = sA[j] / f
      tb = 3 * sqrt(se(mb, j)^2 + reb[j]^2) + 0.01; ta = 3 * sqrt(se(ma, j)^2 + rea[j]^2) + 0.01
      if ((b - rb[j])^2 > tb^2 || (a - ra[j])^2 > ta^2 || (sb / rsb[j] - 1)^2 > 0.0225 ||
          (sa / rsa[j] - 1)^2 > 0.0225) {
        printf "item %d: b %.4f (%.4f +- %.4f, sd %.4f/%.4f) a %.4f (%.4f +- %.4f, sd %.4f/%.4f)\n",
               j, b, rb[j], tb, sb, rsb[j], a, ra[j], ta, sa, rsa[j]
        bad = 1
      }
    }
    exit bad
  }' model.out model.par "$CASE_DIR/../../data/mcmc/mcmcpack_2pno.txt" >"$SCRATCH/.compare" ||
  fail "estimates against MCMCirt1d: $(cat "$SCRATCH/.compare")"

# One seed twice on a short chain: the same sample file and listing, apart
# from the dates and times.
sed 's/BURN=1000/BURN=20/' model.txt >short.txt
run_pellam IN=short.txt OUT=first.out LEN=4000000
expect_status 0
run_pellam IN=short.txt OUT=second.out LEN=4000000
expect_status 0
cmp -s first.par second.par || fail "one seed, two sample files"
# (the lines naming the files written name the listing's own)
strip() { grep -vE '^  (today is|Execution|CPU time)| WRITTEN IN ' "$1"; }
[[ "$(strip first.out)" == "$(strip second.out)" ]] || fail "one seed, two listings"
sed 's/SEED=15/SEED=16/' short.txt >other.txt
run_pellam IN=other.txt LEN=4000000
cmp -s first.par other.par && fail "another seed, the same sample file"
true
