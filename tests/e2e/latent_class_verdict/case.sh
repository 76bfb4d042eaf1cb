# The latent class EM on poLCA's cheating data, two classes, at the
# analysis's own defaults (no TECHNICAL section): it runs to the maximum and
# says so once, and its estimates are poLCA's (tests/gen/
# e2e_latent_class_cheating.R) to the printed decimals. The model options
# name the model (two latent classes, no IRT model and no trait dimension),
# the EM, where the classes go and the rule; the data file is left as it
# is. Then a limit above 1000 runs (one of six digits written in full), and
# a limit the EM cannot meet gives one MAY NOT verdict with its reason.
ref() { awk -v k="$1" '$0 !~ /^#/ { v = $NF; $NF = ""; sub(/ $/, ""); if ($0 == k) print v }' polca_ref.txt; }
# near GOT WANT DECIMALS: GOT equals WANT to half a unit of the last decimal.
near() {
  awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { x = a - b; if (x < 0) x = -x; exit !(x <= 0.5 * 10 ^ (-d) + 1e-9) }' ||
    fail "$4: $1, poLCA $2"
}
snapshot cheating.dat
run_pellam IN=cheat2.txt LEN=1000000
expect_status 0
expect_complete_listing cheat2.out
expect_unchanged cheating.dat
expect_file LCCLASS2KDF.TMP
for line in "    THIS IS A  2-CLASS LATENT CLASS MODEL" \
  "    ESTIMATION METHOD :      LATENT CLASS MODEL BY EM" \
  "    THE CLASS OF EVERY CASE IS WRITTEN TO LCCLASS2KDF.TMP BESIDE THE LISTING" \
  "    CONVERGENCE METHOD : RELATIVE CHANGE OF THE LOG-LIKELIHOOD, TOL =  1.00E-12, AT MOST    1000 ITERATIONS"; do
  expect_file_line cheat2.out "$line"
done
for text in "BFGS IS ASSUMED" "ATTACHED TO DATA" "MAY NOT" "ESTIMATION METHOD : *$" "IRT MODEL" \
  "DIMENSIONAL MODEL"; do
  ! grep -q "$text" cheat2.out || fail "listing shows '$text'"
done
[[ $(grep -c "ESTIMATION CONVERGED AT" cheat2.out) -eq 1 ]] || fail "not one CONVERGED line"
grep -A1 "ESTIMATION CONVERGED AT" cheat2.out | grep -q "^  THE RELATIVE CHANGE OF THE LOG-LIKELIHOOD .* IS WITHIN TOL =  1.00E-12$" ||
  fail "the verdict has no reason"
loglik=$(awk '/^  ITER     PROP/ { h = 1; next } h && /^ *[0-9]+ +-?[0-9.]+ +-[0-9.]+$/ { l = $3 } END { print l }' cheat2.out)
near "$loglik" "$(ref loglik)" 5 "log-likelihood"
read -r e1 e2 < <(grep -A2 "ESTIMATED ETA PARAMETERS" cheat2.out | tail -n 1)
near "$e1" "$(ref "eta 1")" 4 "proportion of class 1"
near "$e2" "$(ref "eta 2")" 4 "proportion of class 2"
# P(1) rows of classes 1 and 2 in the table of the binary items.
mapfile -t rows < <(awk '/^   CLASS          1       2       3       4/ { p = 1; n = 0; next }
  p && NF == 5 { n++; if (n == 1 || n == 3) print; if (n == 4) exit }' cheat2.out)
for k in 1 2; do
  read -r c p1 p2 p3 p4 <<<"${rows[$((k - 1))]}"
  [[ $c == "$k" ]] || fail "P(1) row of class $k: ${rows[$((k - 1))]}"
  j=1
  for p in $p1 $p2 $p3 $p4; do near "$p" "$(ref "pi $j $k")" 4 "P(yes) of item $j in class $k"; j=$((j + 1)); done
done

# More than 1000 iterations are allowed.
sed 's#^/END#/TECHNICAL\nITER=5000;\n/END#' cheat2.txt >limit5000.txt
run_pellam IN=limit5000.txt LEN=1000000
expect_status 0
grep -q "^  ESTIMATION CONVERGED AT  [ 0-9]* ITERATIONS WITH A MAXIMUM OF  5000$" limit5000.out ||
  fail "ITER=5000 did not run to the maximum"

# A limit of more than five digits is written in full.
sed 's#^/END#/TECHNICAL\nITER=100000;\n/END#' cheat2.txt >limit100000.txt
run_pellam IN=limit100000.txt LEN=1000000
expect_status 0
grep -qE "^  ESTIMATION CONVERGED AT [0-9]+ ITERATIONS WITH A MAXIMUM OF 100000$" limit100000.out ||
  fail "the limit 100000 is not written in full"
expect_file_line limit100000.out "    CONVERGENCE METHOD : RELATIVE CHANGE OF THE LOG-LIKELIHOOD, TOL =  1.00E-12, AT MOST  100000 ITERATIONS"

# A limit short of the maximum: one MAY NOT verdict, with its reason.
sed 's#^/END#/TECHNICAL\nITER=50;\n/END#' cheat2.txt >limit50.txt
run_pellam IN=limit50.txt LEN=1000000
expect_status 0
[[ $(grep -c "MAY NOT" limit50.out) -eq 1 ]] || fail "not one MAY NOT line"
expect_file_line limit50.out "  ESTIMATION MAY NOT CONVERG AT   50 ITERATIONS"
grep -A1 "ESTIMATION MAY NOT CONVERG AT   50" limit50.out | grep -q "^  SOLVER STOPPED: ITERATION LIMIT REACHED; THE RELATIVE CHANGE OF THE LOG-LIKELIHOOD .* IS ABOVE TOL =  1.00E-12$" ||
  fail "the MAY NOT verdict has no reason"
! grep -q "ESTIMATION CONVERGED" limit50.out || fail "CONVERGED at the limit"
