# A 3PL fit -> SAVE -> EQUATE -> PF= chain: two forms of 10 3PL items
# (tests/gen/verdict_sets.awk) fitted apart, their ZUV item parameter files
# linked by EQUATE without ME= (the listing names the method used, LINEAR).
# The equated forms carry each item's lower asymptote, unchanged by the
# linear link, in a GUESSING column that PF= reads: a 3PL model on other
# cases scores at the -2 log L of the saved file's parameters. Forms whose
# values no reader takes (a tiny slope, a huge beta, a guessing outside 0 to
# below 1), a graded form and equated forms whose names clash are refused
# with their cause on the window and the listing, before any file is
# written.
command -v python3 >/dev/null || skip "python3 is not installed: no changed forms"
GEN=$CASE_DIR/../../gen/verdict_sets.awk
EX=$CASE_DIR/../../../examples
awk -v M=3PL -v seed=31 -v N=1500 -v J=10 -f "$GEN" >x.dat
awk -v M=3PL -v seed=32 -v N=1500 -v J=10 -f "$GEN" >y.dat
cp "$EX/graded.dat" "$EX/formx.csv" "$EX/formy.csv" "$EX/equate.txt" .

# scored NAME DATA CASES MODEL-STATEMENTS [PF] [SAVE]
scored() {
  {
    printf "/TITLE\n%s\n/SPECIFICATION\nDATA='%s'; VARIABLES=10; CASES=%d; FORMAT='(10F1.0)';\n" \
      "$1" "$2" "$3"
    printf '/MODEL\nESTIMATE=MML; %s\n' "$4"
    [[ -n ${5-} ]] && printf "TRAIT=EAP; PF='%s';\n" "$5"
    printf '/TECHNICAL\nITER=500;\n'
    [[ -n ${6-} ]] && printf "/SAVE\nFILE='%s'; CONTENT=PARA;\n" "$6"
    printf '/END\n'
  } >"$1.txt"
}
# equate NAME XF YF [XA YA]
equate() {
  printf "/TITLE\n%s\n/EQUATE\nXF='%s'; YF='%s';\nXA=%s; YA=%s;\n/END\n" \
    "$1" "$2" "$3" "${4:-ITEM1-ITEM5}" "${5:-ITEM1-ITEM5}" >"$1.txt"
}
given() { awk '/-2 LOG LIKELIHOOD AT THE GIVEN PARAMETERS/ { print $NF }' "$1"; }
guessing() { tail -n +2 "$1" | cut -d, -f4; }

for f in x y; do
  scored fit$f $f.dat 1500 "PARAMETER=3PL; BI=ALL;" "" $f.zuv
  run_pellam IN=fit$f.txt LEN=4000000
  expect_status 0
  expect_file $f.zuv
done

# The link without ME=: the method is named; the asymptotes stand in both
# equated forms, form X's as they are in form X linked with itself.
equate eq x.zuv y.zuv
run_pellam IN=eq.txt LEN=1000000
expect_status 0
expect_file_line eq.out "     TRANSFORMATION EQUATION (LINEAR    )"
for f in Xx.DAT Yy.DAT; do
  [[ $(head -n 1 $f) == "ITEMNAME,BETA(B),ALPHA,GUESSING" ]] || fail "$f: $(head -n 1 $f)"
done
mv Xx.DAT linked_x.DAT
equate self x.zuv x.zuv
run_pellam IN=self.txt LEN=1000000
expect_status 0
[[ $(guessing linked_x.DAT) == "$(guessing Yx.DAT)" ]] || fail "the link changed form X's asymptotes"
[[ $(guessing Yx.DAT | sort -u | wc -l) -gt 5 ]] || fail "no asymptotes in Yx.DAT"

# PF= on the first 800 cases: each equated form of a form on its own scale
# (Y, and X linked with itself) gives the saved file's -2 log L.
for pair in "y Yy.DAT" "x Xx.DAT"; do
  read -r f eqf <<<"$pair"
  scored saved_$f $f.dat 800 "PARAMETER=3PL; BI=ALL;" $f.zuv
  scored equated_$f $f.dat 800 "PARAMETER=3PL; BI=ALL;" $eqf
  run_pellam IN=saved_$f.txt LEN=4000000
  expect_status 0
  run_pellam IN=equated_$f.txt LEN=4000000
  expect_status 0
  a=$(given saved_$f.out) b=$(given equated_$f.out)
  awk -v a="$a" -v b="$b" 'BEGIN { d = a - b; exit !(a != "" && d <= 0.002 && d >= -0.002) }' ||
    fail "$eqf: -2 log L at the given parameters '$b', at the saved file's '$a'"
done

# Refusals: the cause on the window as on the listing, status 1, no file.
scored fitgr graded.dat 1200 "GR=ITEM1-ITEM8;" "" gr.zuv
sed -i 's/VARIABLES=10;/VARIABLES=8;/; s/(10F1.0)/(8F1.0)/' fitgr.txt
run_pellam IN=fitgr.txt LEN=4000000
expect_status 0
python3 "$CASE_DIR/../../gen/parfile_mutants.py" . x.zuv || fail "the changed forms"
rm -f ./*.DAT
while IFS='|' read -r xf line; do
  equate refused "$xf" y.zuv
  run_pellam IN=refused.txt LEN=1000000
  expect_status 1
  expect_line "$line"
  expect_file_line refused.out "$line"
  [[ -z $(ls ./*.DAT 2>/dev/null) ]] || fail "$xf: a file was written: $(ls ./*.DAT)"
done <<'REFUSED'
x_slope_tiny.zuv| FORM FILE x_slope_tiny.zuv ROW   10: ITEM ITEM10: BETA(B) / ALPHA (THE DIFFICULTY) IS NOT A FINITE NUMBER (0.75 / 1E-310).  PROGRAM STOPPED.
x_beta_huge.zuv| FORM FILE x_beta_huge.zuv ROW   10: ITEM ITEM10: BETA(B) / ALPHA (THE DIFFICULTY) IS OUTSIDE -1000 TO 1000 (8E+27).  PROGRAM STOPPED.
x_guess_2.zuv| FORM FILE x_guess_2.zuv ROW   10: ITEM ITEM10: GUESSING (THE LOWER ASYMPTOTE) IS OUTSIDE 0 TO BELOW 1 (2).  PROGRAM STOPPED.
x_guess_neg.zuv| FORM FILE x_guess_neg.zuv ROW   10: ITEM ITEM10: GUESSING (THE LOWER ASYMPTOTE) IS OUTSIDE 0 TO BELOW 1 (-0.5).  PROGRAM STOPPED.
gr.zuv| FORM FILE gr.zuv ROW    1: ITEM ITEM1 HAS MORE THAN TWO CATEGORIES; THE EQUATING LINKS DICHOTOMOUS ITEMS.  PROGRAM STOPPED.
REFUSED

# Equated forms whose names are a form of the run or the listing: refused
# with the cause before either is written (status 2), the form unchanged.
cp formx.csv q.csv
cp formy.csv Xq.DAT
snapshot Xq.DAT
equate clash q.csv Xq.DAT X15-X20 Y1-Y6
run_pellam IN=clash.txt LEN=1000000
expect_status 2
expect_line " *** ERROR *** THE FILE Xq.DAT COULD NOT BE WRITTEN: IT IS A FORM FILE OF THIS RUN: IT STAYS AS IT IS."
expect_unchanged Xq.DAT
expect_no_file YXq.DAT
run_pellam IN=equate.txt OUT=Xformx.DAT LEN=1000000
expect_status 2
expect_line " *** ERROR *** THE FILE Xformx.DAT COULD NOT BE WRITTEN: THE EQUATED FORM X AND THE LISTING Xformx.DAT ARE ONE FILE."
expect_no_file Yformy.DAT
