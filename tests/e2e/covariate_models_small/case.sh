# The group-covariate and two-level cases of mml_2pl_gcov and mml_multilevel
# (heavy under the sanitizers) on a few cases and three iterations: each
# method that the models reach runs to its estimate table. The 41 cases of
# the two-level run end with a cluster of a single case.
awk 'NR % 7 == 1' "$CASE_DIR/../mml_2pl_gcov/files/items.dat" >gc.dat  # every level
cp "$CASE_DIR/../mml_multilevel/files/items.dat" ml.dat
sed -i 's/items.dat/gc.dat/' gc1.txt gc2.txt gc7.txt
sed -i 's/items.dat/ml.dat/' ml.txt
for m in gc1 gc2 gc7 ml; do
  run_pellam IN=$m.txt LEN=4000000
  expect_status 0
  expect_quiet_stderr
  grep -q "^  -2 LOG LIKELIHOOD FUNCTION" $m.out || fail "$m: no estimate table"
  expect_complete_listing $m.out
done
grep -q "DIF FOCAL GROUP (ITEM7" gc2.out || fail "no group-covariate effects"
grep -qE '^ +10 +10 +10 +10 +1$' ml.out || fail "the single-case cluster is not among the samples"
grep -q "^   MULTILEVEL MODEL ESTIMATIONS" ml.out || fail "no multilevel estimates"
