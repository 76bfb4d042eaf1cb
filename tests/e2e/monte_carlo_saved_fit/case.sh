# The SAVE section's item parameter file in text form after ESTIMATE=MCEM and
# ESTIMATE=MCMC (300 cases of the one-factor set): its fit line carries the
# -2 log L, AIC and BIC the listing prints (to the printed decimals); the
# file once read 0 for -2 log L and the penalties alone. (The MCMC sample
# file is mcmc.par: the SAVE file takes another name.)
head -n 300 "$CASE_DIR/../../data/MCEM/onefactor.dat" >items.dat
for method in mcem mcmc; do
  run_pellam IN=$method.txt LEN=4000000
  expect_status 0
  expect_complete_listing $method.out
  expect_file ${method}fit.txt
  expect_file_line ${method}fit.txt "    10     1     2"
  read -r d aic bic <<<"$(sed -n 2p ${method}fit.txt)"
  read -r ld laic lbic <<<"$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { d = $5 } / ITEM AIC / { a = $3 }
                                 / ITEM BIC / { b = $3 } END { print d, a, b }' $method.out)"
  [[ -n $ld ]] || fail "$method: no -2 log L in the listing"
  awk -v d="$d" -v a="$aic" -v b="$bic" -v ld="$ld" -v la="$laic" -v lb="$lbic" 'BEGIN {
    exit !(sprintf("%.3f", d) == ld && sprintf("%.3f", a) == la && sprintf("%.3f", b) == lb) }' ||
    fail "$method: file fit $d $aic $bic, listing $ld $laic $lbic"
done
