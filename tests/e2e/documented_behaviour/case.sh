# What README.md and docs/ say a run does, one row per statement: the model
# file (run with the arguments given), the exit status the pages give, and
# the check of what they say it writes.
#   MODEL BURN: B burn-in iterations, then min(B, 1000) more, whose draws are
#     kept; the estimates and their s.e. are the kept draws' means and SDs
#     in the logistic metric (times 1.7, the intercept's sign changed).
#   SIMULATION TRUE: the intercepts are beta of a theta - beta; every item
#     holds the same number of values.
#   MODEL PLOT: the plot files go beside the model file, not the listing.
#   SPECIFICATION: a blank or TAB in an F field reads as 0, a blank line is
#     a case of zeros; a format shorter than VARIABLES goes on to the next
#     record; a format skipping the separator reads blank- or TAB-separated
#     responses; the OMITTED (9), RESPONSE (8) and 999 codes are left out of
#     the item but keep the case complete, while a NaN drops it.
#   TECHNICAL OPT=2: EM refuses parameters shared by items (status 2), and
#     in a terminal waits for Enter first.
#   Exit status: an estimation that MAY NOT CONVERGE ends with 0.
#   TECHNICAL L=: the local dependence tables stand before the estimates.
#   TECHNICAL SE=YES: a later group's mean and SD get their standard errors
#     in the outcome report, not the listing; a multilevel model's G and U0
#     get none; subject covariates' effects stand at the end of the listing,
#     group covariates' in the DIF FOCAL GROUP table after the estimates.
#   Limitations: the likelihood is the model's own; where a top category
#     is rare (tests/gen/rare_top_category.py draws the set) the
#     optimizers reach its one maximum.
#   Outputs: a name the run makes (the plot file's script) that holds a
#     file no run wrote ends the run before the estimation (status 2) and
#     the file stays.
#   Messages: an item that everybody answered alike is estimated and the
#     run ends MAY NOT CONVERG, naming the item (status 0); only an item
#     nobody answered is refused.
examples="$CASE_DIR/../../../examples"
cp "$examples"/{mcmc,graded,covariate,groups,multilevel}.dat "$examples"/{groups,multilevel}.txt . ||
  fail "the examples' files"
awk '{ print substr($0, 1, 7) "1" substr($0, 9) }' "$examples/example.dat" >alike.dat
mkdir out

# draws FILE N: the sample file holds N draws after its header.
draws() { [[ $(($(wc -l <"$1") - 1)) -eq $2 ]]; }
# has FILE TEXT: FILE holds a line exactly TEXT.
has() { grep -qxF -- "$2" "$1"; }
# before FILE A B: the first line holding A comes before the first holding B.
before() {
  local a b
  a=$(grep -nF -m 1 -- "$2" "$1" | cut -d: -f1)
  b=$(grep -nF -m 1 -- "$3" "$1" | cut -d: -f1)
  [[ -n $a && -n $b && $a -lt $b ]]
}
# share FILE COLUMN LOW HIGH: the share of 1s in a column of the generated
# data lies between LOW and HIGH.
share() {
  awk -v c="$2" -v lo="$3" -v hi="$4" '{ n++; s += $c } END { exit !(n > 0 && s / n > lo && s / n < hi) }' "$1"
}
# posterior FILE PAR: item 1's B and a and their s.e. in the listing are
# -1.7 and 1.7 times the mean and SD of its Beta1 and Alpha1 draws.
posterior() {
  awk -F'\t' 'NR == FNR && FNR > 1 { n++; sb += $1; sbb += $1 * $1; sa += $2; saa += $2 * $2; next }
    NR != FNR && /^ +1  ITEM1 +2PL / && !row { split($0, w, " "); B = w[4]; a = w[5]; row = 1; next }
    NR != FNR && row == 1 && /^ +s\.e\. / { split($0, w, " "); seB = w[2]; sea = w[3]; row = 2 }
    function near(x, y) { return (x - y)^2 <= 0.0006^2 }
    END {
      f = 1.7000000476837158; mb = sb / n; ma = sa / n
      sdb = sqrt((sbb - n * mb * mb) / (n - 1)); sda = sqrt((saa - n * ma * ma) / (n - 1))
      exit !(row == 2 && near(B, -f * mb) && near(a, f * ma) && near(seB, f * sdb) && near(sea, f * sda))
    }' "$2" "$1"
}
# stripped FILE: the text of an HTML page without its tags, blanks squeezed.
stripped() { sed 's/<[^>]*>//g' "$1" | tr -s ' \n' '  '; }
fit() { awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' "$1"; }

while IFS='|' read -r args status check; do
  [[ -z $args || $args == \#* ]] && continue
  run_pellam $args LEN=8000000
  expect_status "$status"
  eval "$check" || fail "$args: $check"
done <<'CASES'
IN=burn600.txt|0|has burn600.out "  MCMC ESTIMATION PERFORMS  1200 RUNS WITH  600 BURN-INS" && draws burn600.par 600 && posterior burn600.out burn600.par
IN=burn1500.txt|0|has burn1500.out "  MCMC ESTIMATION PERFORMS  2500 RUNS WITH 1500 BURN-INS" && draws burn1500.par 1000
IN=true_sign.txt|0|share SIMKOV.DAT 1 0.1 0.3 && share SIMKOV.DAT 2 0.7 0.9
IN=true_rows.txt|2|has true_rows.out "              ERROR: EACH ROW SHOULD HAVE THE SAME NUMBER OFCOLUMNS IN TRUE VALUE TABLE."
IN=study/plot.txt OUT=out/run.out|0|[[ -f study/curves.zuv && -f study/curves.dat && -f study/curves.r && ! -e out/curves.zuv && -f out/run.out ]]
IN=fields.txt|0|grep -qE '^ +1  ITEM1 +0\.4000 ' fields.out && grep -qE '^ +2  ITEM2 +0\.6000 ' fields.out && grep -q 'VALID SAMPLE SIZE  *5$' fields.out
IN=records.txt|0|grep -q 'THE DATA HOLD ONLY  *2 CASES, FEWER THAN THE  *3' records.out
IN=separated.txt|0|[[ $(grep -cE '^ +[123]  ITEM[123] +0\.5000 .* 2$' separated.out) -eq 3 ]]
IN=omitted.txt|0|grep -qE '^ +1  ITEM1 +0\.6667 ' omitted.out && grep -qE '^ +2  ITEM2 +0\.5000 ' omitted.out && grep -q 'VALID SAMPLE SIZE  *5$' omitted.out
IN=em_common_c.txt|2|has em_common_c.out " EM method does not support constraints now!"
IN=em_rating.txt|2|has em_rating.out " EM method does not support constraints now!"
IN=short.txt|0|has short.out "  ESTIMATION MAY NOT CONVERG AT    2 ITERATIONS" && before short.out "Yen's Q3 CORRELATIONS" "ESTIMATION MAY NOT CONVERG"
IN=groups.txt|0|has groups.out "    STANDARD ERRORS NEED TO BE CONVERTED. PRINTING OF SE IS TEMPORARILY SUSPENDED" && stripped groups.html | grep -qE 'Group Mean = 0\.5[0-9]* \(s\.e\. = 0\.0[1-9][0-9]*\)'
IN=multilevel.txt|0|awk '/MULTILEVEL MODEL ESTIMATIONS/ { on = 1 } on && /s\.e\./ { bad = 1 } on && /^ +U0 +[0-9.]+$/ { u = 1 } END { exit bad || !u }' multilevel.out
IN=subject.txt|0|before subject.out "   STANDARD DEVIATION" "       9  ITEM9     COVAR." && before subject.out "COVAR." "  today is"
IN=group.txt|0|before group.out "   STANDARD DEVIATION" "    DIF FOCAL GROUP (ITEM9   )"
IN=made_name.txt|2|has made_name.out "               A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS." && has mine.r "my own script" && [[ ! -e mine.zuv ]]
IN=alike.txt|0|has alike.out "  SOLVER STOPPED: ITEM 8 IS ANSWERED IN ONE CATEGORY ONLY: ITS LIKELIHOOD HAS NO MAXIMUM"
CASES

# In a terminal, EM's refusal shows the pause line and waits for Enter
# before the run ends with status 2.
if command -v python3 >/dev/null; then
  OUT=$(python3 "$CASE_DIR/terminal.py" "$PELLAM" IN=em_common_c.txt LEN=8000000)
  case $? in
    0) grep -qx 'STATUS 2' <<<"$OUT" || fail "the refusal in a terminal: $(tail -n 1 <<<"$OUT")" ;;
    77) echo "NOTE: ${OUT##*SKIP: }: the wait in a terminal is not checked" ;;
    *) fail "the refusal in a terminal did not wait for Enter" ;;
  esac
else
  echo "NOTE: python3 is not installed: the wait in a terminal is not checked"
fi

# A rare top category: L-BFGS-B, the unconstrained minimiser and SQP end at
# the same maximum (within 0.01 of -2 log L; a probability floor of 0.001
# made maxima 0.5 apart here), and EM, which stops on its own rule, ends
# no lower than it and within 0.2.
for o in 1 2 3 7; do
  run_pellam IN=rare$o.txt LEN=8000000
  expect_status 0
  [[ -n $(fit rare$o.out) ]] || fail "rare$o: no -2 log L"
done
awk -v l="$(fit rare1.out)" -v e="$(fit rare2.out)" -v u="$(fit rare3.out)" -v s="$(fit rare7.out)" \
  'BEGIN { m = l; if (u < m) m = u; if (s < m) m = s
           exit !(l - m <= 0.01 && u - m <= 0.01 && s - m <= 0.01 && e >= m - 0.01 && e - m <= 0.2) }' ||
  fail "-2 log L: L-BFGS-B $(fit rare1.out), EM $(fit rare2.out), UNCMIN $(fit rare3.out), SQP $(fit rare7.out)"
true
