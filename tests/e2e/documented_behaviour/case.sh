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
#   TECHNICAL SE=YES: the first estimate table of each group has s.e.
#     lines, the derived tables have none and the suspension note follows
#     each; a later group's mean and SD get their standard errors
#     in the outcome report, not the listing; a multilevel model's G and U0
#     get none; subject covariates' effects stand at the end of the listing,
#     group covariates' in the DIF FOCAL GROUP table after the estimates.
#   Estimate tables: the partial credit items' Location columns.
#   Encoding: a model file saved as UTF-16 stops the run (status 1) naming
#     its mark; Latin-1 letters are read as they are.
#   TECHNICAL, Parameter ranges: a lower asymptote reaches 0, where the
#     3PL is the 2PL (ltm's Abortion data: CONVERGED at the 2PL's -2 log
#     L); there it prints as 0.000 with a dash for its s.e., and the
#     listing says why; SUMMARY.DAT gives 999.0 as its standard error.
#   -2 LOG LIKELIHOOD: the likelihood is the model's own; where a top category
#     is rare (tests/gen/rare_top_category.py draws the set) the
#     optimizers reach its one maximum.
#   Person scores: an ML score whose likelihood rises, or stops changing in
#     double precision, up to an end of the range is that end, marked, its
#     S.E. a dash; no cell overflows (the data of case scores_runaway).
#   ITEM FITS: a statistic without a finite value and its p value are
#     dashes with the line that says why (the files of itemfit_not_finite).
#   Outputs: a name the run makes (the plot file's script) that holds a
#     file no run wrote ends the run before the estimation (status 2) and
#     the file stays.
#   Messages: an item that everybody answered alike is estimated and the
#     run ends MAY NOT CONVERG, naming the item (status 0); only an item
#     nobody answered is refused.
#   EQUATE: without ME= the listing names the method used, LINEAR; a form
#     with lower asymptotes gives its equated form a GUESSING column.
#   MODEL PF: a 3PL model and a file without a GUESSING column are refused
#     before the estimation (status 1), naming what is missing.
#   DIF TEST=MH: items of more than two categories are refused (status 2),
#     each named, and no table follows.
#   VARIANCES: a free element starts from its statement's value, a
#     covariance's of either sign, whatever the statements' order (ITER=0
#     lists the start values).
examples="$CASE_DIR/../../../examples"
cp "$examples"/{mcmc,graded,covariate,groups,multilevel,example,abortion}.dat "$examples"/{groups,multilevel}.txt . ||
  fail "the examples' files"
cp "$CASE_DIR"/../scores_runaway/files/{gutt.dat,ml.txt} "$CASE_DIR"/../itemfit_not_finite/files/{m.txt,given.csv} \
  "$CASE_DIR"/../given_parameters_save/files/lsat6.dat "$CASE_DIR"/../scores_correlated/files/pos.dat . ||
  fail "the score and item-fit cases' files"
awk '{ print substr($0, 1, 7) "1" substr($0, 9) }' "$examples/example.dat" >alike.dat
cp "$examples"/formx.csv "$examples"/formy.csv . || fail "the equating example's forms"
mkdir out
# The model file's encoding: saved as UTF-16 it is refused; Latin-1 letters
# in its title are read as they are, and stand in the listing as <E9>.
iconv -f UTF-8 -t UTF-16 "$examples/example.txt" >utf16.txt || fail "iconv"
sed '2s/.*/r\xe9sum\xe9/' "$examples/example.txt" >latin1.txt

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
# suspended FILE: the note that the derived tables carry no standard errors
# follows each of them (the difficulty form's `Note: b = -B/a`), none of
# them has an s.e. line, and the first tables have theirs.
suspended() {
  awk '/^ +ITEM +NAMES +TYPE/ { derived = /b_1/; next }
    /^ +s\.e\. / { if (derived) bad = 1; else se = 1 }
    /Note: b = -B\/a/ { want = 1; next }
    /STANDARD ERRORS NEED TO BE CONVERTED\. PRINTING OF SE IS TEMPORARILY SUSPENDED/ { if (!want) bad = 1; want = 0; n++; next }
    NF && want { bad = 1 }
    END { exit bad || want || !se || n < 1 }' "$1"
}
# marked_at_zero FILE: in every replication line of a SUMMARY.DAT, each
# lower asymptote of 0 has 999.0 as its standard error, and there is one.
marked_at_zero() {
  awk 'NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /^GAMA/) g[i] = 1; next }
       NR > 2 { for (i in g) if ($i + 0 == 0) { n++; if ($(i + 1) != "0.999000E+03") bad = 1 } }
       END { exit bad || !n }' "$1"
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
IN=em_common_c.txt|2|has em_common_c.out " EM ESTIMATES NO PARAMETERS SHARED BY ITEMS (1PL, RATING SCALE, EQUAL PARAMETERS): USE OPT=1, 3 OR 7"
IN=em_rating.txt|2|has em_rating.out " EM ESTIMATES NO PARAMETERS SHARED BY ITEMS (1PL, RATING SCALE, EQUAL PARAMETERS): USE OPT=1, 3 OR 7"
IN=short.txt|0|has short.out "  ESTIMATION MAY NOT CONVERG AT    2 ITERATIONS" && before short.out "Yen's Q3 CORRELATIONS" "ESTIMATION MAY NOT CONVERG"
IN=groups.txt|0|suspended groups.out && stripped groups.html | grep -qE 'Group Mean = 0\.5[0-9]* \(s\.e\. = 0\.0[1-9][0-9]*\)'
IN=multilevel.txt|0|awk '/MULTILEVEL MODEL ESTIMATIONS/ { on = 1 } on && /s\.e\./ { bad = 1 } on && /^ +U0 +[0-9.]+$/ { u = 1 } END { exit bad || !u }' multilevel.out
IN=subject.txt|0|before subject.out "   STANDARD DEVIATION" "       9  ITEM9     COVAR." && before subject.out "COVAR." "  today is"
IN=group.txt|0|before group.out "   STANDARD DEVIATION" "    DIF FOCAL GROUP (ITEM9   )"
IN=ml.txt|0|grep -qE '^ +[0-9]+ +8 +8 +1\.00 +[0-9.]+ +>4\.000 +- ' ml.out && grep -q 'CASES HAVE A TRAIT ESTIMATE AT AN END OF THE SCORING RANGE' ml.out && ! grep -q '\*\*' ml.out ml_theta.dat
IN=m.txt|0|has m.out "  -: NOT A FINITE NUMBER: AN OBSERVED RESPONSE HAS AN EXPECTED PROPORTION TOO SMALL FOR DOUBLE" && grep -qE '^ +3  ITEM3 +8 +- +- +[0-9.]+ +2 +- +- ' m.out && ! grep -q 'Infinity' m.out
IN=utf16.txt|1|has utf16.out " *** ERROR *** THE MODEL FILE IS NOT UTF-8 OR ASCII: A UTF-16 BYTE-ORDER MARK"
IN=latin1.txt|0|grep -q '^     2  r<E9>sum<E9> ' latin1.out && [[ -n $(fit latin1.out) ]]
IN=asymptote0.txt|0|grep -q "^  ESTIMATION CONVERGED AT" asymptote0.out && [[ $(fit asymptote0.out) == 1413.823 ]] && [[ $(grep -cE '^ +[1-4]  ITEM[1-4] +3PL +0\.000 ' asymptote0.out) -eq 8 && $(grep -cE '^ +s\.e\. +- +[0-9]' asymptote0.out) -eq 4 ]] && has asymptote0.out " NOTE: AN ESTIMATE AT A BOUND OF ITS RANGE HAS NO STANDARD ERROR (-); THE"
IN=asymptote0_boot.txt|0|marked_at_zero SUMMARY.DAT
IN=made_name.txt|2|has made_name.out "               A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS." && has mine.r "my own script" && [[ ! -e mine.zuv ]]
IN=cov_start.txt|0|grep -qE '^ +F1 +2\.000$' cov_start.out && grep -qE '^ +F2 +-0\.400 +1$' cov_start.out
IN=alike.txt|0|has alike.out "  SOLVER STOPPED: ITEM 8 IS ANSWERED IN ONE CATEGORY ONLY: ITS LIKELIHOOD HAS NO MAXIMUM"
IN=eq_default.txt|0|has eq_default.out "     TRANSFORMATION EQUATION (LINEAR    )"
IN=eq_guess.txt|0|[[ $(head -n 1 Xg3x.DAT) == "ITEMNAME,BETA(B),ALPHA,GUESSING" && $(sed -n 2p Xg3x.DAT | cut -d, -f4) == "  0.10000000" ]]
IN=pf3pl_csv.txt|1|has pf3pl_csv.out " *** ERROR *** PARAMETER FILE given2pl.csv: THE FILE HAS NO GUESSING COLUMN, AND ITEM ITEM1 OF THE MODEL HAS A LOWER ASYMPTOTE IT ESTIMATES" && ! grep -q "LOG LIKELIHOOD" pf3pl_csv.out
IN=mh_graded.txt|2|has mh_graded.out " *** ERROR *** THE MANTEL-HAENSZEL TEST TAKES DICHOTOMOUS ITEMS ONLY; THESE" && [[ $(grep -cE '^ {15}ITEM +[1-7]  ITEM[1-7] +4 CATEGORIES$' mh_graded.out) -eq 7 ]] && ! grep -q "MANTEL-HAENSZEL TEST$" mh_graded.out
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

# A rare top category: L-BFGS-B, EM, the unconstrained minimiser and SQP
# end at the same maximum (within 0.01 of -2 log L; a probability floor of
# 0.001 made maxima 0.5 apart here).
for o in 1 2 3 7; do
  run_pellam IN=rare$o.txt LEN=8000000
  expect_status 0
  [[ -n $(fit rare$o.out) ]] || fail "rare$o: no -2 log L"
done
awk -v l="$(fit rare1.out)" -v e="$(fit rare2.out)" -v u="$(fit rare3.out)" -v s="$(fit rare7.out)" \
  'BEGIN { m = l; if (e < m) m = e; if (u < m) m = u; if (s < m) m = s
           exit !(l - m <= 0.01 && e - m <= 0.01 && u - m <= 0.01 && s - m <= 0.01) }' ||
  fail "-2 log L: L-BFGS-B $(fit rare1.out), EM $(fit rare2.out), UNCMIN $(fit rare3.out), SQP $(fit rare7.out)"
# The partial credit tables' Location: the mean of the item's B(k) in the
# first table, of its steps in the intersection table, which is also
# B(K-1) / ((K-1) a): five items in each, to the printed decimals.
awk '/^ +ITEM +NAMES +TYPE .*Location$/ { t++; on = 1; next } !NF { on = 0 }
  on && $3 == "GPCM" {
    n = 0; s = 0; last = 0
    for (i = 4; i <= NF - 2; i++) if ($i != "-") { s += $i; n++; last = $i }
    if ((s / n - $NF)^2 > 0.001^2) bad = 1
    if (t == 1) { top[$1] = last; k[$1] = n; a[$1] = $(NF - 1) }
    if (t == 2 && (top[$1] / (k[$1] * a[$1]) - $NF)^2 > 0.002^2) bad = 1
    rows++ }
  END { exit bad || rows != 10 }' rare1.out || fail "the Location columns of rare1.out"
true
