# The item DIF table (TEST=SI): one slope per item across groups, intercepts
# per group, group 2's SD free and its mean at 0. The table's locations,
# standard errors, adjusted locations, DIF and SIB agree with the maximum
# of the same likelihood found in R (tests/gen/diagnostics_difitem_ref.R).
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " End of Estimation using General Optimizer"
expect_file_line model.out "   ITEM DIF ANALYSIS"
expect_file_line model.out "   Standard errors are in prentetheses"
! grep -q "MAY NOT BE POSITIVE DEFINITE" model.out || fail "the Hessian was not positive definite"
ref=$CASE_DIR/../../data/diagnostics/difitem_ref.txt
n=0
for k in 1 2 3 4 5 6; do
  got=$(grep -E "^   ITEM$k " model.out | head -n 1 | tr '()' '  ' | awk '{ $1 = ""; print }')
  want=$(tail -n 6 "$ref" | sed -n "${k}p")
  [[ -n $got ]] || fail "no table line of ITEM$k"
  # LOC and ADJ within 0.005, standard errors within 0.006, DIF within
  # 0.01, SIB within 5%.
  awk -v g="$got" -v w="$want" 'BEGIN {
    split(g, a, " "); split(w, b, " ")
    tol[1] = 0.005; tol[2] = 0.006; tol[3] = 0.005; tol[4] = 0.006
    tol[5] = 0.005; tol[6] = 0.005; tol[7] = 0.01; tol[8] = 0.05 * b[8] + 0.01
    for (i = 1; i <= 8; i++) if ((a[i] - b[i])^2 > tol[i]^2) { print i, a[i], b[i]; exit 1 }
  }' || fail "ITEM$k: '$got', R '$want'"
  n=$((n + 1))
done
[[ $n -eq 6 ]] || fail "$n items compared"
