# Two chains of the 3PNO sampler (BURN 1000: 1000 draws kept) on one set,
# started from two seeds, as docs/model-file.md advises for a model with
# guessing: both end normally, and on a hard item with guessing they differ
# in the intercept by more than the listed s.e. of either run, which is why
# the page asks for two seeds and a look at the draws.
cp "$CASE_DIR/../../data/mcmc/threepno.dat" .
for s in 21 22; do
  run_pellam IN=seed$s.txt LEN=20000000
  expect_status 0
  expect_file_line seed$s.out "  MCMC ESTIMATION PERFORMS  2000 RUNS WITH 1000 BURN-INS"
  [[ $(wc -l <seed$s.par) -eq 1001 ]] || fail "seed$s.par holds $(wc -l <seed$s.par) records"
done
# Per item: intercept B (column 5 of the item row) and its s.e. (column 3
# of the next line) of both runs; items whose intercepts differ by more
# than the larger s.e.
awk 'FNR == 1 { f++ } /^ +[0-9]+  ITEM[0-9]+ +3PL / && !done[f] { j = $1; B[f, j] = $5; next }
     j && /^ +s\.e\. / { se[f, j] = $3; if (j == 15) done[f] = 1; j = 0 }
     END {
       for (j = 1; j <= 15; j++) {
         s = se[1, j] > se[2, j] ? se[1, j] : se[2, j]
         if (!(s > 0)) { print "item " j ": no s.e."; exit 1 }
         if ((B[1, j] - B[2, j])^2 > s^2) n++
       }
       exit !(n >= 1)
     }' seed21.out seed22.out || fail "the two chains agree within an s.e. on every item"
true
