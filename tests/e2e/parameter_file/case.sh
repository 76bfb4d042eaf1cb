# A 2PL run with the SAVE section's item parameter file in text form with
# the Hessian: the file beside the model file; its -2 log L equals the
# listing's to the printed decimals, and so do its AIC and BIC (over the
# 1000 cases, in double precision as the listing's); the Hessian block
# of 20 x 20 values between the item lines and the end line.
mkdir runs
cp "$CASE_DIR/../mml_2pl/files/items.dat" runs/
mv model.txt runs/
run_pellam IN=runs/model.txt LEN=4000000
expect_status 0
expect_file runs/par.txt
expect_complete_listing runs/model.out
expect_file_line runs/par.txt "    10     1     2"
expect_file_line runs/par.txt "     2    20    20"
tail -n 1 runs/par.txt | grep -qx "     0     0     0" || fail "no end line"
[[ $(wc -l <runs/par.txt) -eq $((3 + 10 + 1 + 20 + 1)) ]] || fail "par.txt has $(wc -l <runs/par.txt) lines"
read -r d aic bic <<<"$(sed -n 2p runs/par.txt)"
fit=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { d = $5 } / ITEM AIC / { a = $3 } / ITEM BIC / { b = $3 }
           END { print d, a, b }' runs/model.out)
read -r ld laic lbic <<<"$fit"
awk -v d="$d" -v a="$aic" -v b="$bic" -v ld="$ld" -v la="$laic" -v lb="$lbic" 'BEGIN {
  ok = sprintf("%.3f", d) == ld && sprintf("%.3f", a) == la && sprintf("%.3f", b) == lb
  exit !ok }' || fail "file fit $d $aic $bic, listing $fit"
# To the file's five decimals: AIC = -2 log L + 2q and BIC = -2 log L +
# ln(1000) q over the q free parameters (a single-precision figure is off by
# up to half its step, 0.0005 here).
q=$(awk '/NUMBER OF FREE PARAMETERS/ { print $NF; exit }' runs/model.out)
awk -v d="$d" -v a="$aic" -v b="$bic" -v q="$q" 'BEGIN {
  x = a - (d + 2 * q); y = b - (d + log(1000) * q)
  exit !(q > 0 && x * x <= 2e-5 ^ 2 && y * y <= 2e-5 ^ 2) }' ||
  fail "file fit $d $aic $bic: not -2 log L + 2q and + ln(N) q (q $q) in double precision"
