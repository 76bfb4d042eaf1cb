# A latent class analysis fits classes to its items alone.
# A subject covariate would change the cases' patterns without entering
# the class model: it is refused, naming the statement (status 2), before
# any estimation.
# The IRT model's statements and sections it does not read draw a note
# naming them and change nothing: the log-likelihood is that of the run
# without them, no plot file is promised or written, and the listing holds
# no IRT grid, pattern matrix or parameter count of a layout the class
# model does not fit.
# Polytomous items enter by their number of categories, whatever family
# list names them: GR= and BI= give one fit, poLCA's
# (tests/data/analyses/lc_polca_fit.txt, set "graded").
examples="$CASE_DIR/../../../examples"
cp "$examples"/{classes,graded}.dat . || fail "the examples' data"
loglik() { awk '/^   Log-likelihood/ { print $2 }' "$1"; }

run_pellam IN=covariate.txt OUT=covariate.out LEN=2000000
expect_status 2
expect_file_line covariate.out " *** ERROR *** MODEL SECTION, RECORD    8: SC=ITEM7;"
expect_file_line covariate.out "               A LATENT CLASS ANALYSIS (ESTIMATE=LATENT) TAKES NO COVARIATES: ITS"
! grep -q "ITER\|Log-likelihood" covariate.out || fail "a fit despite the covariate"
expect_complete_listing covariate.out

run_pellam IN=plain.txt OUT=plain.out LEN=2000000
expect_status 0
run_pellam IN=irt.txt OUT=irt.out LEN=2000000
expect_status 0
for statement in PARAMETER=3PL TRAIT=EAP "PLOT='curves.zuv'" HO=YES; do
  grep -A1 -F " *** NOTE *** MODEL SECTION, RECORD    9: $statement;" irt.out |
    grep -qxF "               THIS STATEMENT HAS NO EFFECT IN A LATENT CLASS ANALYSIS WITHOUT LC=YES" ||
    fail "no note for $statement"
done
grep -A1 -F " *** NOTE *** MODEL SECTION, RECORD    9: BURN=100;" irt.out |
  grep -qxF "               THIS STATEMENT HAS NO EFFECT IN A LATENT CLASS ANALYSIS." || fail "no note for BURN"
for section in VARIANCES CONSTRAINTS; do
  expect_file_line irt.out " *** NOTE *** THE $section SECTION HAS NO EFFECT IN A LATENT CLASS ANALYSIS."
done
[[ -n $(loglik plain.out) && $(loglik irt.out) == "$(loglik plain.out)" ]] ||
  fail "log-likelihood $(loglik irt.out), without the statements $(loglik plain.out)"
for out in plain.out irt.out; do
  for text in "ITEM QUADRATURES ARE:" "PATTERN MATRIX" "NUMBER OF FREE PARAMETERS" "PLOT FILE" "HOSHINO"; do
    ! grep -qF "$text" $out || fail "$out shows '$text'"
  done
  expect_complete_listing $out
done
expect_no_file curves.zuv

run_pellam IN=graded.txt OUT=graded.out LEN=2000000
expect_status 0
sed 's/^GR=/BI=/' graded.txt >binary_list.txt
run_pellam IN=binary_list.txt OUT=binary_list.out LEN=2000000
expect_status 0
want=$(awk '$1 == "graded" && $2 == "loglik" { print $3 }' "$CASE_DIR/../../data/analyses/lc_polca_fit.txt")
for out in graded.out binary_list.out; do
  awk -v a="$(loglik $out)" -v b="$want" 'BEGIN { d = a - b; exit !(a != "" && d <= 0.001 && d >= -0.001) }' ||
    fail "$out: log-likelihood $(loglik $out), poLCA $want"
  grep -q "Number of estimated parameters *25$" $out || fail "$out: not 25 parameters"
done
