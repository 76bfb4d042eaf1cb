# A subject covariate that is no item of the model (the ninth variable, added
# to every slope) reaches the per-case table and the estimation: -2 log L and
# every estimate agree with an independent maximisation of the same
# likelihood (tests/gen/mml_scov_ref.R). A subject covariate outside the
# variables used is a listed model error, not a run without it.
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " End of Estimation using General Optimizer"
expect_reference_fit mml_2pl_scov
! grep -q "IS NOT AMONG THE DATA COLUMNS" model.out || fail "covariate column lost"
ref="$CASE_DIR/../../data/estimation/mml_scov_par.txt"
# The item rows (B_1, a_1) and the covariate line against the stored maximum.
awk -v ref="$ref" '
  BEGIN { while ((getline l < ref) > 0) if (l !~ /^#/) p[++n] = l }
  /^ +[1-8]  ITEM[1-8] +2PL / && !seen[$1]++ { B[$1] = $4; a[$1] = $5; rows++ }
  /^ +9  ITEM9 +COVAR\. / { g = $4 }
  END {
    if (rows != 8 || g == "") { print "missing rows"; exit 1 }
    for (j = 1; j <= 8; j++) {
      if ((a[j] - p[j])^2 > 1e-4) { print "a_" j, a[j], p[j]; exit 1 }
      if ((B[j] - p[8 + j])^2 > 1e-4) { print "B_" j, B[j], p[8 + j]; exit 1 }
    }
    if ((g - p[17])^2 > 1e-4) { print "gamma", g, p[17]; exit 1 }
  }' model.out || fail "estimates away from the independent maximum"

run_pellam IN=unused.txt LEN=4000000
expect_status 2
expect_file_line unused.out "               SUBJECT COVARIATE ITEM9 IS NOT AMONG THE VARIABLES USED."
grep -q "^ \*\*\* ERROR \*\*\* MODEL SECTION, RECORD *[0-9]*: SC" unused.out ||
  fail "the refusal does not name its statement and record"
! grep -q "LOG LIKELIHOOD" unused.out || fail "estimated without the covariate"
