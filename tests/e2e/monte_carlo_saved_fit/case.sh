# The SAVE section's item parameter file in text form after ESTIMATE=MCEM and
# ESTIMATE=MCMC (300 cases of the one-factor set): its fit line carries the
# -2 log L the listing prints (to the printed decimals) and the AIC and BIC
# the listing prints (held in single precision, within 0.003); the file
# once read 0 for -2 log L and the penalties alone.
head -n 300 "$CASE_DIR/../../data/MCEM/onefactor.dat" >items.dat
for method in mcem mcmc; do
  run_pellam IN=$method.txt LEN=4000000
  expect_status 0
  expect_complete_listing $method.out
  expect_file $method.par
  expect_file_line $method.par "    10     1     2"
  read -r d aic bic <<<"$(sed -n 2p $method.par)"
  read -r ld laic lbic <<<"$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { d = $5 } / ITEM AIC / { a = $3 }
                                 / ITEM BIC / { b = $3 } END { print d, a, b }' $method.out)"
  [[ -n $ld ]] || fail "$method: no -2 log L in the listing"
  awk -v d="$d" -v a="$aic" -v b="$bic" -v ld="$ld" -v la="$laic" -v lb="$lbic" 'BEGIN {
    exit !(sprintf("%.3f", d) == ld && (a - la)^2 < 0.003^2 && (b - lb)^2 < 0.003^2) }' ||
    fail "$method: file fit $d $aic $bic, listing $ld $laic $lbic"
done
