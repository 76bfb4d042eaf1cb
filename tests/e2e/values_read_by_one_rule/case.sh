# Every number and record of the model file is read by one rule, in every
# section; each row below was run otherwise before:
#  - a comma inside a number where no list takes it (CASES=1,000; C=1,5;)
#    is refused naming the statement, where the number was cut at the
#    comma without a word (1 case analysed); a comma that separates a
#    list (Q=(4,15)) stays one;
#  - a TECHNICAL, PRINT or SAVE record whose keyword has no "=" before the
#    record's end or a comment (ITER 5, IT!ER=5;) is an error, as in the
#    other sections, where the defaults were taken without a word;
#  - a real number is taken by its value however many digits it has
#    (C=99999999999; as C=1E11;), a whole number still not beyond
#    2147483647;
#  - a range is checked in the precision the value is kept in, and a grid
#    too narrow to carry the normal density is refused (TOL=0.99999999999
#    is 1 in single precision; Q=(1E-46,15) and DE=1E-46 a grid of one
#    point); Q=(4,15 without its ")" is refused; EI=1E400 is named, not
#    taken as infinity;
#  - -0 is 0 (ITER=-0 runs no iteration; C=-0 is not positive);
#  - a keyword of one value given twice draws a note that the last counts;
#  - CR alone ends a record as LF and CR LF do, in the model file and in a
#    parameter CSV file, where the CR file was one record;
#  - a page a run of this program wrote under a name that another estimator
#    of the same model file writes (the MML outcome report and the MCEM
#    results page) is replaced, a user's file of that name still not.
cp "$CASE_DIR/../model_file_rough_edges/files/example.dat" .

SPEC="DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';"
# model NAME SPEC MORE: a 2PL of the fifteen items, the SPECIFICATION
# statement SPEC (the usual one when empty), MORE (records, "\n" between
# them) before /END.
model() {
  local spec=${2:-$SPEC}
  printf '%s\n' "/TITLE" "values read by one rule: $1" "/SPECIFICATION" "$spec" \
    "USE=ITEM1-ITEM15;" "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM15;" >"$1.txt"
  [[ -n ${3-} ]] && printf '%b\n' "${3-}" >>"$1.txt"
  echo "/END" >>"$1.txt"
}
m2ll() { grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://'; }

# name | SPECIFICATION statement | further sections | status | a listing line's text
n=0
while IFS='|' read -r name spec more status line; do
  [[ -z $name || $name == \#* ]] && continue
  n=$((n + 1))
  model "$name" "$spec" "$more"
  run_pellam IN="$name.txt" LEN=8000000
  [[ $STATUS -eq $status ]] || fail "$name: exit status $STATUS, expected $status"
  grep -qF -- "$line" "$name.out" || fail "$name: the listing lacks '$line'"
done <<'ROWS'
# A comma inside one number.
cases_comma|DATA='example.dat'; VARIABLES=15; CASES=1,000; FORMAT='(15F1.0)';||2|ERROR: 1,000 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
variables_comma|DATA='example.dat'; VARIABLES=15,0; CASES=1000; FORMAT='(15F1.0)';||2|ERROR: 15,0 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
omitted_comma|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)'; OMITTED=1,5;||2|ERROR: 1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
response_comma|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)'; RE=2,5;||2|ERROR: 2,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
factors_comma||/MODEL\nFACTORS=2,5;|2|ERROR: 2,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
model_delta_comma||/MODEL\nDELTA=4,5;|2|DELTA=4,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
seed_comma||/SIMULATION\nTYPE=BOOTSTRAP; RE=1; SEED=1,234;|2|ERROR: 1,234 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
replications_comma||/SIMULATION\nTYPE=BOOTSTRAP; RE=2,5; SEED=7;|2|ERROR: 2,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
level_comma||/PRINT\nLE=1,5;|2|ERROR: 1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
print_delta_comma||/PRINT\nDE=4,5;|2|ERROR: DE=4,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
digits_comma||/TECHNICAL\nD=3,5;|2|ERROR: 3,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
criterion_comma||/TECHNICAL\nOPT=2; C=1,5;|2|ERROR: C=1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
iter_comma||/TECHNICAL\nITER=7,5;|2|ERROR: 7,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
save_decimals_comma||/SAVE\nFILE='p.zuv'; CONTENT=PARA; DECIMALS=4,5;|2|ERROR: 4,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
factor_fa_comma||/FACTOR\nMA=COR; FA=2,5;|2|ERROR: 2,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
factor_eigen_comma||/FACTOR\nMA=COR; EI=1,5;|2|EI=1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
factor_loading_comma||/FACTOR\nMA=COR; FA=2; LO=1,5;|2|LO=1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.
list_comma_stays||/TECHNICAL\nITER=3; Q=(4,15);|0|ESTIMATION MAY NOT CONVERG AT    3 ITERATIONS
# A record whose keyword has no "=".
iter_no_equals||/TECHNICAL\nITER 5|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="
se_no_equals||/TECHNICAL\nSE YES|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="
iter_comment_before_equals||/TECHNICAL\nITER ! =5;|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="
iter_comment_in_keyword||/TECHNICAL\nIT!ER=5;|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="
se_comment_before_equals||/TECHNICAL\nSE ! =YES;|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="
after_statement_no_equals||/TECHNICAL\nITER=5; SE|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="
level_comment_before_equals||/PRINT\nLE!=1;|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="
save_no_equals||/SAVE\nFILE='p.zuv'; CONTENT=PARA;\nTYPE TEXT|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="
echo_without_value||/PRINT\nEI|0|ESTIMATION CONVERGED
# A real number of many digits, a whole number beyond int.
criterion_long||/TECHNICAL\nOPT=2; ITER=3; C=99999999999;|0|CRITERION =.10000E+12
iter_long||/TECHNICAL\nITER=99999999999;|2|THE INTEGER PART OF A NUMBER EXCEEDS
# Ranges in the precision a value is kept in; grids that carry the density.
tolerance_one_in_single||/TECHNICAL\nTOL=0.99999999999;|2|ERROR: TOL=0.99999999999 IS 1 IN SINGLE PRECISION, IN WHICH IT IS
quadrature_tiny||/TECHNICAL\nQ=(1E-46,15);|2|ERROR: Q=(1E-46 IS TOO SMALL A RANGE: THE NORMAL DENSITY IS THE SAME
print_delta_tiny||/PRINT\nDE=1E-46;|2|ERROR: DE=1E-46 IS TOO SMALL A RANGE: THE NORMAL DENSITY IS THE SAME
model_delta_tiny||/MODEL\nDELTA=1E-20;|2|DELTA=1E-20 IS TOO SMALL A RANGE: THE NORMAL DENSITY IS THE SAME
quadrature_open||/TECHNICAL\nQ=(4,15|2|ERROR: Q= TAKES (RANGE,POINTS), SUCH AS (4,15).
quadrature_three||/TECHNICAL\nQ=(4,1,5);|2|ERROR: Q= TAKES (RANGE,POINTS), SUCH AS (4,15).
eigen_huge||/FACTOR\nMA=COR; EI=1E400;|2|EI=1E400 IS NOT A FINITE NUMBER OF SINGLE PRECISION
# -0 is 0.
iter_minus_zero||/TECHNICAL\nITER=-0;|0|ESTIMATION MAY NOT CONVERG AT    0 ITERATIONS
criterion_minus_zero||/TECHNICAL\nOPT=2; C=-0;|2|ERROR: A POSITIVE NUMBER WAS EXPECTED BUT NOT FOUND.
# A keyword of one value given twice.
cases_twice|DATA='example.dat'; VARIABLES=15; CASES=500; FORMAT='(15F1.0)'; CASES=1000;||0|CASES IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.
iter_twice||/TECHNICAL\nITER=3;\nITER=4;|0|NOTE: ITER IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.
trait_twice||/MODEL\nTRAIT=EAP; TRAIT=ML;|0|TRAIT IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.
save_twice||/SAVE\nFILE='p.txt'; CONTENT=PARA; TYPE=DSET;\nTYPE=TEXT;|0|NOTE: TYPE IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.
factor_twice||/FACTOR\nMA=COR; FA=1; ME=PC; FA=2;|2|FA IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.
stat_twice||/STATISTICS\nQU=YES; QU=NO;|0|QU IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.
ROWS
[[ $n -gt 30 ]] || fail "only $n rows were run"

# The number of many digits is the number: the run as with C=1E11.
model crit_e "" "/TECHNICAL\nOPT=2; ITER=3; C=1E11;"
run_pellam IN=crit_e.txt LEN=8000000
expect_status 0
sed -n "/RECORDS OF INPUT MODEL FILE/,/OUTCOME REPORT/p" crit_e.out | grep -v "OUTCOME REPORT" >crit_e.lines
sed -n "/RECORDS OF INPUT MODEL FILE/,/OUTCOME REPORT/p" criterion_long.out | grep -v "OUTCOME REPORT" >crit_d.lines
cmp -s crit_e.lines crit_d.lines || fail "C=99999999999: the listing differs from C=1E11's"
model con_e "" "/CONSTRAINTS\n\$1A1=1E11;"
run_pellam IN=con_e.txt LEN=8000000
CON_STATUS=$STATUS
model con_d "" "/CONSTRAINTS\n\$1A1=99999999999;"
run_pellam IN=con_d.txt LEN=8000000
[[ $STATUS -eq $CON_STATUS ]] || fail "\$1A1=99999999999: status $STATUS, with 1E11 $CON_STATUS"
! grep -q "INTEGER PART OF A NUMBER" con_d.out || fail "\$1A1=99999999999 refused as an integer"

# A fraction dropped from a count is noted once (the pre-parse of the
# section read it without a word, the parse with its note).
model cases_fraction "DATA='example.dat'; VARIABLES=15; CASES=1000.5; FORMAT='(15F1.0)';"
run_pellam IN=cases_fraction.txt LEN=8000000
expect_status 0
[[ $(grep -c "THE FRACTIONAL PART OF THIS NUMBER IS IGNORED" cases_fraction.out) -eq 1 ]] ||
  fail "CASES=1000.5: the note is not given once"

# The case count written twice is the last one's.
grep -q "VALID SAMPLE SIZE *1000" cases_twice.out || fail "CASES given twice: not the last value"

# Line ends: LF, CR LF and CR alone give the same run.
model ends "" "/TECHNICAL\nITER=500;"
run_pellam IN=ends.txt LEN=8000000
expect_status 0
LF_FIT=$(m2ll)
[[ -n $LF_FIT ]] || fail "no -2 log L of the LF model file"
sed 's/$/\r/' ends.txt >ends_crlf.txt
tr '\n' '\r' <ends.txt >ends_cr.txt
for f in ends_crlf ends_cr; do
  run_pellam IN=$f.txt LEN=8000000
  expect_status 0
  [[ $(m2ll) == "$LF_FIT" ]] || fail "$f: -2 log L $(m2ll), with LF line ends $LF_FIT"
  recs=$(grep -c . ends.txt)
  grep -q "^ *$recs RECORDS OF INPUT MODEL FILE WERE READ" $f.out || fail "$f: not $recs records"
done
# A parameter CSV file with each line end.
csv() {
  local j
  printf 'ITEMNAME,BETA(B),ALPHA%s' "$1"
  for j in $(seq 1 15); do printf 'ITEM%d,%s,%s%s' "$j" "$(awk -v j="$j" 'BEGIN{print -1.75+0.25*(j-1)}')" \
    "$(awk -v j="$j" 'BEGIN{print 0.8+0.1*(j-1)}')" "$1"; done
}
for kind in lf crlf cr; do
  case $kind in lf) csv $'\n' >given_$kind.csv ;; crlf) csv $'\r\n' >given_$kind.csv ;; cr) csv $'\r' >given_$kind.csv ;; esac
  model pf_$kind "" "/MODEL\nTRAIT=EAP; PF='given_$kind.csv';\n/TECHNICAL\nITER=500;"
  run_pellam IN=pf_$kind.txt LEN=8000000
  expect_status 0
  grep -F -- "-2 LOG LIKELIHOOD AT THE GIVEN PARAMETERS" pf_$kind.out >given_$kind.line ||
    fail "$kind: no -2 log L at the given parameters"
done
cmp -s given_lf.line given_crlf.line || fail "CR LF parameter file: $(cat given_crlf.line)"
cmp -s given_lf.line given_cr.line || fail "CR parameter file: $(cat given_cr.line)"

# The outcome report of an MML run and the results page of an MCEM run of
# the same model file share run.html: each replaces the other's.
cp "$CASE_DIR/files/mcem.dat" .
estimate() {
  printf '%s\n' "/TITLE" "one model file, two estimators" "/SPEC" \
    "DATA='mcem.dat'; VARIABLES=8; CASES=1500; FORMAT='(8F1.0)';" "/MODEL" \
    "ESTIMATE=$1; PARAMETER=2PL;" "BI=ITEM1-ITEM8;" "/TECHNICAL" "ITER=200;" "/END" >run.txt
  run_pellam IN=run.txt LEN=8000000
}
for order in "MML MCEM" "MCEM MML"; do
  rm -f run.*
  set -- $order
  estimate "$1"
  expect_status 0
  expect_file run.html
  estimate "$2"
  expect_status 0
  ! grep -q "NO RUN WROTE" run.out || fail "$1 then $2: the page of the run before was not replaced"
done
# A user's own file of that name stays.
echo "my own page" >run.html
snapshot run.html
estimate MCEM
expect_status 2
expect_unchanged run.html
grep -q "A FILE OF THAT NAME EXISTS THAT NO RUN WROTE" run.out || fail "no line on the user's run.html"
