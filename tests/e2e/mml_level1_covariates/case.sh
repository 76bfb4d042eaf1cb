# Two-level models with person-level (level-1) covariates in every form the
# model file allows, against the maxima found independently in base R
# (mml_level1_ref.txt, tests/gen/mml_level1_ref.R): on the example data a
# coefficient of ITEM7 without a level-2 equation (level1), with B1=G10;
# (level1g) and with a random slope (slope), beside the model without it
# (nocov) and ITEM7 at level 2 (level2, the same model as level1 and
# level1g); on generated data two level-1 covariates with fixed
# coefficients (two_fixed) and a random slope with a cross-level term beside
# a fixed coefficient (slope_cross). Each run converges without an
# uninvertible Hessian, its -2 log L is R's maximum (0.01) and every G and
# U estimate R's (0.005).
ref="$CASE_DIR/../../data/estimation/mml_level1_ref.txt"
for run in nocov level1 level1g level2 slope two_fixed slope_cross; do
  key=$run
  [[ $run == level1g ]] && key=level1
  run_pellam IN=$run.txt LEN=8000000
  expect_status 0
  grep -q "ESTIMATION CONVERGED" $run.out || fail "$run: no CONVERGED line"
  ! grep -q "HESSIAN COULD NOT BE INVERTED" $run.out || fail "$run: the Hessian could not be inverted"
  # The listed -2 log L and the estimates block as "name value" lines:
  # G<q><k> from the L2 rows (a dash where the term is absent), U<q> from
  # the diagonal of the U rows.
  awk '/-2 LOG LIKELIHOOD FUNCTION/ { print "m2ll", $5 }
       /MULTILEVEL MODEL ESTIMATIONS/ { on = 1; next }
       on && /^    L2: +B[0-9] / { q = substr($2, 2); for (i = 3; i <= NF; i++) if ($i != "-") print "G" q (i - 3), $i }
       on && /^           U[0-9] / { k = substr($1, 2); print "U" k, $(k + 2) }
       on && /NOTE FOR/ { exit }' $run.out >got.txt
  awk -v key=$key -v run=$run 'FNR == NR { if ($1 == key) { want["m2ll"] = $2
        for (i = 3; i <= NF; i++) { split($i, p, "="); want[p[1]] = p[2]; n++ } }; next }
    { got[$1] = $2 }
    END {
      if (!("m2ll" in want)) { print run ": no reference line"; exit 1 }
      for (k in want) {
        tol = k == "m2ll" ? 0.01 : 0.005
        if (!(k in got)) { print run ": " k " not listed"; bad = 1; continue }
        d = got[k] - want[k]
        if (d > tol || -d > tol) { print run ": " k " " got[k] ", R " want[k]; bad = 1 }
      }
      exit bad
    }' "$ref" got.txt >diff.txt || fail "$(cat diff.txt)"
done
