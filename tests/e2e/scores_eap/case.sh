# EAP person scores of a graded model: no PARA FILE line without a file,
# the EAP table with the reliability from the test information (between 0
# and 1 on polytomous items too) and the mean-square person fit, the
# mean-square block after the root mean squared
# error line, and no hand-off file without DS.
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " ... KOVIRT is done ..."
! grep -q "PARA FILE" model.out || fail "a PARA FILE line without a file"
expect_file_line model.out "$(printf '%54sEAP' '')"
rows=$(awk '/ EAP$/{g=1} /ROOT MEAN/{g=0} g && $2 == 6 && NF == 10' model.out)
[[ $(wc -l <<<"$rows") -eq 800 ]] || fail "not 800 person rows"
awk '$8 + 0 <= 0 || $8 + 0 >= 1 || $9 + 0 <= 0 || $10 + 0 <= 0 { exit 1 }' <<<"$rows" ||
  fail "a row without a reliability between 0 and 1 and positive mean squares"
grep -A3 '^     ROOT MEAN SQUARED ERRORS IS' model.out |
  grep -qxF '     PERSON INFIT AND OUTFIT STATISTICS ARE MEAN-SQUARE.' ||
  fail "no mean-square block after the RMSE line"
expect_file_line model.out "     MEAN-SQUARE ITEM INFIT & OUTFIT"
grep -qE '^  OUTFIT( +[0-9]+\.[0-9]{3}){6}$' model.out || fail "no OUTFIT line of six items"
grep -qE '^  INFIT ( +[0-9]+\.[0-9]{3}){6}$' model.out || fail "no INFIT line of six items"
! grep -q 'STANDARDIZED' model.out || fail "standardized values below print level 9"
expect_no_file SCORE2KDF.TMP
[[ $(wc -l <model_theta.dat) -eq 801 ]] || fail "model_theta.dat does not hold 800 cases"
