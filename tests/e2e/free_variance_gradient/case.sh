# Two traits correlated 0.99, variances and covariance free (one slope per
# trait fixed), by L-BFGS-B. The solver's entries of the latent matrix are
# the factor entries of the correlations, whose gradient near a
# correlation of 1 is the covariance's times a small derivative: a point
# that passes the solver's gradient test may hold a covariance's gradient
# entry far above the verdict's tolerance, within 0.001 of the maximum. The
# solver's tests bound the model's entries too, and it goes on from an end
# point whose gradient fails while ITER leaves iterations: CONVERGED,
# within 0.01 of the independent maximum (tests/gen/mml_free_variance_gradient_ref.R).
cat >model.txt <<'END'
/TITLE
Two traits correlated 0.99, free variances and covariance
/SPECIFICATION
DATA='items.dat'; VARIABLES=16; CASES=2000; FORMAT='(16F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM16;
ITEM1-ITEM8 ON F1;
ITEM9-ITEM16 ON F2;
/VARIANCES
F1=*; F2=*;
F2,F1=0.3*;
/CONSTRAINTS
$1A1=1.0; $9A2=1.0;
/TECHNICAL
ITER=2000;
/END
END
run_pellam IN=model.txt LEN=20000000
expect_status 0
grep -q "^  ESTIMATION CONVERGED AT" model.out ||
  fail "$(grep -A1 '^  ESTIMATION' model.out | tr -s ' ')"
want=$(awk '$1 == "mml_var_r99" { print $2 }' "$CASE_DIR/../../data/estimation/mml_ref.txt")
got=$(listing_m2ll model.out)
awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
  fail "-2 log L $got, independent maximum $want"
