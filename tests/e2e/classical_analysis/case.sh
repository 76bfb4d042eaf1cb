# Item statistics and the classical item analysis of four graded items with
# omitted responses (9), against the figures R computed for the same data
# (tests/gen/analyses_ref.R; the polyserial correlation, a maximum-likelihood
# estimate, by tests/gen/analyses_polyserial_ref.R): every listed figure to
# its printed decimals,
# and the start values that the parameter layout takes (threshold k in slot
# k + 2, the slope in the slope slot); the quintile table's counts, sizes
# and ranges (tests/gen/analyses_quintile_ref.R), the same with the cases in
# reverse order.
DATA=$CASE_DIR/../../data/analyses
tr -d ' ' <"$DATA/graded.dat" >items.dat
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
ref() { awk -v k="graded $1 $2" '$1 " " $2 " " $3 == k { print $4 }' "$DATA/classical_ref.txt"; }
mlref() { awk -v k="graded $1 joint" '$1 " " $2 " " $3 == k { print $4 }' "$DATA/polyserial_ref.txt"; }
# near_line PREFIX DECIMALS VALUE...: run.out has a line that begins with
# PREFIX and holds after it exactly these values, each to the printed
# decimals (half a unit of the last one).
near_line() {
  local prefix=$1 dec=$2
  shift 2
  awk -v p="$prefix" -v d="$dec" -v want="$*" '
    BEGIN { n = split(want, w, " "); tol = 0.5 * 10 ^ (-d) + 1e-9 }
    index($0, p) == 1 {
      m = split(substr($0, length(p) + 1), f, " ")
      if (m != n) next
      ok = 1
      for (i = 1; i <= n; i++) { x = f[i] - w[i]; if (x < 0) x = -x; if (x > tol) ok = 0 }
      if (ok) { found = 1; exit }
    }
    END { exit !found }' run.out || fail "no line '$prefix' with $*"
}
cats=(0 3 4 3 4)
for j in 1 2 3 4; do
  near_line "$(printf '    %4d  %-10s' $j ITEM$j)" 4 "$(ref $j mean)" "$(ref $j sd)" \
    "$(ref $j skew)" "$(ref $j kurt)"
  values="$(ref $j rppl) $(mlref $j)"
  for ((k = 1; k < ${cats[$j]}; k++)); do values+=" $(ref $j b$k)"; done
  # a dash under each threshold column of the widest item this one has not
  for ((k = ${cats[$j]}; k < 4; k++)); do values+=" -"; done
  near_line "$(printf '%4d  %8d' $j "$(ref $j tried)")" 3 $values "$(ref $j slope)"
  # The parameter layout's start values: c, b_0, then b_1 .. b_4, a_1.
  slots="0 0"
  for ((k = 1; k <= 4; k++)); do
    if ((k < ${cats[$j]})); then slots+=" $(ref $j b$k)"; else slots+=" 0"; fi
  done
  grep -a -A4 "^ START VALUES$" run.out | tail -n 4 | sed -n "${j}p" >row.txt
  awk -v want="$slots $(ref $j slope)" '
    BEGIN { n = split(want, w, " ") }
    { m = split($0, f, " "); ok = m == n
      for (i = 1; i <= n && ok; i++) { x = f[i] - w[i]; if (x < 0) x = -x; if (x > 0.005 + 1e-9) ok = 0 }
      exit !ok }' row.txt || fail "start values of item $j: $(cat row.txt)"
done
expect_file_line run.out "                                          GRADED RESPONSE MODEL$(printf '%79s' '')"
expect_file_line run.out "  N PERSONS         40"
near_line "  MEAN      " 5 "$(ref 0 smean)"
near_line "  VARIANCE  " 5 "$(ref 0 svar)"
near_line "  SD        " 5 "$(ref 0 ssd)"
near_line "  MINIMUM   " 5 "$(ref 0 smin)"
near_line "  MAXIMUM   " 5 "$(ref 0 smax)"
# The quintile tables, and their proportions as R assignments in fort.11.
expect_file_line run.out "QUINTILE FREQUENCY INFORMATION"
[[ $(grep -ac "P>=" run.out) -eq 14 ]] || fail "not 3 + 4 + 3 + 4 Monotonicity lines"
expect_file fort.11
# Tied total scores share a quintile, whatever the order of the cases.
while IFS= read -r line; do expect_file_line run.out "$line"; done <"$DATA/quintile_ref.txt"
quintiles() { sed -n '/^QUINTILE FREQUENCY INFORMATION/,/LOW,HIGH/p' "$1"; }
quintiles run.out >forward.txt
tac items.dat >reversed.dat && mv reversed.dat items.dat
run_pellam IN=model.txt OUT=reversed.out LEN=1000000
expect_status 0
quintiles reversed.out | cmp -s - forward.txt || fail "the quintile table depends on the order of the cases"
rm -f row.txt
if command -v Rscript >/dev/null; then
  Rscript -e 'source("fort.11"); stopifnot(identical(dim(X2), c(4L, 5L)), identical(dim(X3), c(3L, 5L)))' \
    >/dev/null 2>&1 || fail "fort.11 is not valid R"
fi
true
