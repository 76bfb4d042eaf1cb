# Mokken scale analysis of twelve graded items whose odd and even items
# measure two independent traits (tests/gen/analyses_mokken_ref.R): the
# coefficients agree with R's to their printed decimals, the selection finds
# the two scales with R's items in R's order, and every item is placed, so
# the selection ends without the end-of-selection line. The listing's
# Mokken part is compared byte for byte with expected.txt.
DATA=$CASE_DIR/../../data/analyses
tr -d ' ' <"$DATA/mokken_graded.dat" >items.dat
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
expect_quiet_stderr
expect_complete_listing run.out
ref() { awk -v k="graded $1 $2 $3" '$1 " " $2 " " $3 " " $4 == k { print $5 }' "$DATA/mokken_ref.txt"; }
hi=() zi=()
for j in $(seq 1 12); do
  hi+=("$(ref HI "$j" 0)")
  zi+=("$(ref ZI "$j" 0)")
done
# same_values FILE_LINE VALUE...: the line's fields equal the values to three
# decimals.
same_values() {
  local line=$1
  shift
  awk -v got="$line" -v want="$*" 'BEGIN {
    n = split(got, g, " "); m = split(want, w, " "); if (n != m) exit 1
    for (i = 1; i <= n; i++) { d = g[i] - w[i]; if (d < 0) d = -d; if (d > 0.0005 + 1e-9) exit 1 }
  }'
}
same_values "$(grep -a -A1 '^ HI$' run.out | tail -n 1)" "${hi[@]}" || fail "HI differs from R"
same_values "$(grep -a -A1 '^ ZI$' run.out | tail -n 1)" "${zi[@]}" || fail "ZI differs from R"
same_values "$(grep -a -A1 '^ H$' run.out | tail -n 1)" "$(ref H 0 0)" || fail "H differs from R"
same_values "$(grep -a -A1 '^ Z$' run.out | tail -n 1)" "$(ref Z 0 0)" || fail "Z differs from R"
# The selection: R's items in R's order.
want=$(awk '$1 == "graded" && $2 == "SEL" { printf "%d %d\n", $3, $5 }' "$DATA/mokken_ref.txt")
got=$(awk '/^ SCALE / { s = $2 } /^ +ITEM ITEM/ { sub("ITEM", "", $2); printf "%d %d\n", s, $2 }' run.out)
[[ "$got" == "$want" ]] || fail "selection '$got', R '$want'"
! grep -aq "LESS THAN TWO" run.out || fail "end-of-selection line after every item was placed"
sed -n '/^ HI$/,/^ *ITEM ITEM8 /p' run.out | cmp -s - "$CASE_DIR/expected.txt" || fail "Mokken listing differs"
true
