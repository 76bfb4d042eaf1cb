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
#    2147483647, and named when beyond it;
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
#    results page) is replaced, a user's file of that name still not;
#  - every row draws one message at most, and it names the record of the
#    faulty statement (RECORD n, or the record it stands under in the
#    first pass): a value a scanner refuses inside it (ITER=0x5;) drew a
#    second message about an "=" the record has, a refused SIMULATION seed
#    a second one under the section's last statement, and a syntax error
#    of the second pass (CASES=150 with a no-break space) named no record;
#  - single precision's two ends by one rule: a number that rounds to a
#    finite single is taken (3.4028235E38, the largest, was refused as not
#    finite) or refused by its range, one that rounds to infinity or to 0
#    is refused saying so;
#  - the listing is UTF-8 text however the model file is written: a byte
#    that is no UTF-8 stands in it as <A0>;
#  - a byte-order mark at the start of a text data file is passed over, as
#    in the model file: it made case 1 missing (or shifted its columns).
cp "$CASE_DIR/../model_file_rough_edges/files/example.dat" .

SPEC="DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';"
# model NAME SPEC MORE: a 2PL of the fifteen items, the SPECIFICATION
# statement SPEC (the usual one when empty), MORE (records, "\n" between
# them) before /END.
model() {
  local spec=${2:-$SPEC}
  printf '%b\n' "/TITLE" "values read by one rule: $1" "/SPECIFICATION" "$spec" \
    "USE=ITEM1-ITEM15;" "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM15;" >"$1.txt"
  [[ -n ${3-} ]] && printf '%b\n' "${3-}" >>"$1.txt"
  echo "/END" >>"$1.txt"
}
m2ll() { grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://'; }

# messages LISTING RECORD: the messages (errors and notes) that the model
# file draws, up to the data stage, and the record each names: "RECORD n"
# in its heading or under the echoed statement, else in the first pass the
# record it stands under. True when RECORD is 0 and there is none, or when
# there is one and it names RECORD.
messages() {
  awk -v want="$2" '
    /RECORDS OF INPUT MODEL FILE WERE READ/ { second = 1; block = 0; next }
    /PROGRAM EXIT|ITEM QUADRATURES ARE|ITEM UNIVARIATE STATISTICS/ { exit }
    !second && /^  ( |[0-9])( |[0-9])( |[0-9])[0-9]  / { under = $1 + 0; block = 0; next }
    /\(RECORD +[0-9]+ OF THE MODEL FILE\)/ { block = $2 + 0; next }
    /^ \*\*\* (ERROR|NOTE) \*\*\* .*, RECORD +[0-9]+:/ {
      sub(/.*, RECORD +/, ""); count++; if ($0 + 0 == want) hit++; block = 0; next
    }
    /^ +(ERROR|NOTE):|^ \*\*\* (ERROR|NOTE) \*\*\*/ {
      count++; r = block ? block : (second ? 0 : under); if (r == want) hit++; block = 0
    }
    END { exit !(want == 0 ? count == 0 : count == 1 && hit == 1) }' "$1"
}

# name | SPECIFICATION statement | further sections | status | a listing
# line's text | the record of the one message (0: none)
n=0
while IFS='|' read -r name spec more status line record; do
  [[ -z $name || $name == \#* ]] && continue
  n=$((n + 1))
  model "$name" "$spec" "$more"
  run_pellam IN="$name.txt" LEN=8000000
  [[ $STATUS -eq $status ]] || fail "$name: exit status $STATUS, expected $status"
  grep -qF -- "$line" "$name.out" || fail "$name: the listing lacks '$line'"
  messages "$name.out" "$record" ||
    fail "$name: not one message naming record $record: $(grep -E '^ +(ERROR|NOTE):|^ \*\*\* (ERROR|NOTE)' "$name.out" | head -n 4)"
  iconv -f UTF-8 -t UTF-8 "$name.out" >/dev/null 2>&1 || fail "$name: the listing is no UTF-8 text"
done <<'ROWS'
# A comma inside one number.
cases_comma|DATA='example.dat'; VARIABLES=15; CASES=1,000; FORMAT='(15F1.0)';||2|ERROR: 1,000 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|4
variables_comma|DATA='example.dat'; VARIABLES=15,0; CASES=1000; FORMAT='(15F1.0)';||2|ERROR: 15,0 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|4
omitted_comma|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)'; OMITTED=1,5;||2|ERROR: 1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|4
response_comma|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)'; RE=2,5;||2|ERROR: 2,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|4
factors_comma||/MODEL\nFACTORS=2,5;|2|ERROR: 2,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
model_delta_comma||/MODEL\nDELTA=4,5;|2|DELTA=4,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
seed_comma||/SIMULATION\nTYPE=BOOTSTRAP; RE=1; SEED=1,234;|2|ERROR: 1,234 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
replications_comma||/SIMULATION\nTYPE=BOOTSTRAP; RE=2,5; SEED=7;|2|ERROR: 2,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
level_comma||/PRINT\nLE=1,5;|2|ERROR: 1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
print_delta_comma||/PRINT\nDE=4,5;|2|ERROR: DE=4,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
digits_comma||/TECHNICAL\nD=3,5;|2|ERROR: 3,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
criterion_comma||/TECHNICAL\nOPT=2; C=1,5;|2|ERROR: C=1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
iter_comma||/TECHNICAL\nITER=7,5;|2|ERROR: 7,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
save_decimals_comma||/SAVE\nFILE='p.zuv'; CONTENT=PARA; DECIMALS=4,5;|2|ERROR: 4,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
factor_fa_comma||/FACTOR\nMA=COR; FA=2,5;|2|ERROR: 2,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
factor_eigen_comma||/FACTOR\nMA=COR; EI=1,5;|2|EI=1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
factor_loading_comma||/FACTOR\nMA=COR; FA=2; LO=1,5;|2|LO=1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.|10
list_comma_stays||/TECHNICAL\nITER=3; Q=(4,15);|0|ESTIMATION MAY NOT CONVERG AT    3 ITERATIONS|0
# A record whose keyword has no "=".
iter_no_equals||/TECHNICAL\nITER 5|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="|10
se_no_equals||/TECHNICAL\nSE YES|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="|10
iter_comment_before_equals||/TECHNICAL\nITER ! =5;|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="|10
iter_comment_in_keyword||/TECHNICAL\nIT!ER=5;|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="|10
se_comment_before_equals||/TECHNICAL\nSE ! =YES;|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="|10
after_statement_no_equals||/TECHNICAL\nITER=5; SE|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="|10
level_comment_before_equals||/PRINT\nLE!=1;|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="|10
save_no_equals||/SAVE\nFILE='p.zuv'; CONTENT=PARA;\nTYPE TEXT|2|ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "="|11
echo_without_value||/PRINT\nEI|0|ESTIMATION CONVERGED|0
# A real number of many digits, a whole number beyond int.
criterion_long||/TECHNICAL\nOPT=2; ITER=3; C=99999999999;|0|CRITERION =.10000E+12|0
iter_long||/TECHNICAL\nITER=99999999999;|2|A WHOLE NUMBER WAS EXPECTED; 99999999999 EXCEEDS|10
# Ranges in the precision a value is kept in; grids that carry the density.
tolerance_one_in_single||/TECHNICAL\nTOL=0.99999999999;|2|ERROR: TOL=0.99999999999 IS 1 IN SINGLE PRECISION, IN WHICH IT IS|10
quadrature_tiny||/TECHNICAL\nQ=(1E-46,15);|2|ERROR: Q=(1E-46 IS TOO SMALL A RANGE: THE NORMAL DENSITY IS THE SAME|10
print_delta_tiny||/PRINT\nDE=1E-46;|2|ERROR: DE=1E-46 IS TOO SMALL A RANGE: THE NORMAL DENSITY IS THE SAME|10
model_delta_tiny||/MODEL\nDELTA=1E-20;|2|DELTA=1E-20 IS TOO SMALL A RANGE: THE NORMAL DENSITY IS THE SAME|10
quadrature_open||/TECHNICAL\nQ=(4,15|2|ERROR: Q= TAKES (RANGE,POINTS), SUCH AS (4,15).|10
quadrature_three||/TECHNICAL\nQ=(4,1,5);|2|ERROR: Q= TAKES (RANGE,POINTS), SUCH AS (4,15).|10
eigen_huge||/FACTOR\nMA=COR; EI=1E400;|2|EI=1E400 IS NOT A FINITE NUMBER OF SINGLE PRECISION|10
# -0 is 0.
iter_minus_zero||/TECHNICAL\nITER=-0;|0|ESTIMATION MAY NOT CONVERG AT    0 ITERATIONS|0
criterion_minus_zero||/TECHNICAL\nOPT=2; C=-0;|2|ERROR: A POSITIVE NUMBER WAS EXPECTED BUT NOT FOUND.|10
# A keyword of one value given twice.
cases_twice|DATA='example.dat'; VARIABLES=15; CASES=500; FORMAT='(15F1.0)'; CASES=1000;||0|CASES IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.|4
iter_twice||/TECHNICAL\nITER=3;\nITER=4;|0|NOTE: ITER IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.|11
trait_twice||/MODEL\nTRAIT=EAP; TRAIT=ML;|0|TRAIT IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.|10
save_twice||/SAVE\nFILE='p.txt'; CONTENT=PARA; TYPE=DSET;\nTYPE=TEXT;|0|NOTE: TYPE IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.|11
factor_twice||/FACTOR\nMA=COR; FA=1; ME=PC; FA=2;|2|FA IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.|10
stat_twice||/STATISTICS\nQU=YES; QU=NO;|0|QU IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.|10
# One message a faulty statement, naming its record: a value refused
# inside it, a seed, bytes that are no part of a number.
iter_hex||/TECHNICAL\nITER=0x5;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|10
iter_inf||/TECHNICAL\nITER=inf;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|10
iter_arabic_digit||/TECHNICAL\nITER=\xD9\xA5;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|10
iter_hex_then_more||/TECHNICAL\nITER=0x5; C=0.001;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|10
level_hex||/PRINT\nLE=0x1;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|10
save_decimals_hex||/SAVE\nFILE='p.zuv'; CONTENT=PARA; DECIMALS=0x4;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|10
seed_minus_zero||/SIMULATION\nTYPE=BOOTSTRAP; RE=1; SE=-0;|2|ERROR: THE SEED 0 IS OUTSIDE 1 TO 2147483646|10
seed_too_large||/SIMULATION\nTYPE=BOOTSTRAP; RE=1; SE=2147483647;|2|THE SEED 2147483647 IS OUTSIDE 1 TO 2147483646|10
cases_nbsp|DATA='example.dat'; VARIABLES=15; CASES=150\xA0; FORMAT='(15F1.0)';||2|CASES=150<A0>;|4
cases_form_feed|DATA='example.dat'; VARIABLES=15; CASES=1\f50; FORMAT='(15F1.0)';||2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|4
constraint_token_letter||/CONSTRAINTS\n$1A1=1.0; G1$1XA1=$2A1;|2|(RECORD   10 OF THE MODEL FILE)|10
factors_nbsp||/MODEL\nFACTORS=1\xA0;|2|(RECORD   10 OF THE MODEL FILE)|10
# Both ends of single precision: what rounds to a finite single is taken or
# held in its range, what rounds to infinity or to 0 is refused so.
criterion_largest_single||/TECHNICAL\nOPT=2; ITER=3; C=3.4028235E38;|0|CRITERION =.34028E+39|0
criterion_largest_single_long||/TECHNICAL\nOPT=2; ITER=3; C=3.40282347E38;|0|CRITERION =.34028E+39|0
criterion_just_below_midpoint||/TECHNICAL\nOPT=2; ITER=3; C=3.4028235677973366E38;|0|CRITERION =.34028E+39|0
criterion_midpoint||/TECHNICAL\nOPT=2; C=3.40282356779733661637539395458142568448E38;|2|ERROR: C=3.40282356779733661637539395458142568448E38 IS NOT A FINITE|10
criterion_above_largest||/TECHNICAL\nOPT=2; C=3.4028236E38;|2|ERROR: C=3.4028236E38 IS NOT A FINITE NUMBER OF SINGLE PRECISION: IT|10
criterion_smallest_single||/TECHNICAL\nOPT=2; ITER=3; C=7.1E-46;|0|CRITERION =.14013E-44|0
criterion_rounds_to_zero||/TECHNICAL\nOPT=2; C=7E-46;|2|ERROR: C=7E-46 IS 0 IN SINGLE PRECISION, IN WHICH IT IS KEPT: IT ROUNDS|10
eigen_above_largest||/FACTOR\nMA=COR; EI=-3.4028236E38;|2|EI=-3.4028236E38 IS NOT A FINITE NUMBER OF SINGLE PRECISION: IT|10
slope_largest_single_asymptote||/CONSTRAINTS\n$1C1=3.4028235E38;|2|THE VALUE 3.4028235E38 IS NO LOWER ASYMPTOTE:|10
slope_above_largest||/CONSTRAINTS\n$1A1=3.40282357E38;|2|THE VALUE 3.40282357E38 IS NOT A FINITE NUMBER OF SINGLE|10
slope_rounds_to_zero||/CONSTRAINTS\n$1A1=1E-50;|2|THE VALUE 1E-50 IS 0 IN SINGLE PRECISION, IN WHICH IT IS KEPT: IT|10
variance_above_largest||/VARIANCES\nF1=3.40282357E38*;|2|THE VALUE 3.40282357E38 IS NOT A FINITE NUMBER OF SINGLE|10
ROWS
[[ $n -gt 30 ]] || fail "only $n rows were run"

# A byte-order mark at the start of a text data file is passed over, as in
# the model file: the run is that of the file without it, whatever the
# format (fixed columns, columns skipped, separated values, two records a
# case).
sed 's/\(.\)/\1 /g' example.dat >spaced.dat
awk '{ print substr($0, 1, 10); print substr($0, 11) }' example.dat >split.dat
# kind | data file | VARIABLES | FORMAT
while IFS='|' read -r kind data nvar format; do
  for marked in plain bom; do
    if [[ $marked == bom ]]; then
      { printf '\xEF\xBB\xBF'; cat "$data"; } >"bom_$data"
    else
      cp "$data" "bom_$data.plain"
    fi
    file=$([[ $marked == bom ]] && echo "bom_$data" || echo "bom_$data.plain")
    printf '%s\n' "/TITLE" "a data file with a byte-order mark: $kind" "/SPECIFICATION" \
      "DATA='$file'; VARIABLES=$nvar; CASES=1000; FORMAT='$format';" "/MODEL" \
      "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM$nvar;" "/END" >"data_$marked.txt"
    run_pellam IN="data_$marked.txt" LEN=8000000
    expect_status 0
    ! grep -q "A FIELD CANNOT BE READ" "data_$marked.out" || fail "$kind $marked: a field is unreadable"
    grep -h "VALID SAMPLE SIZE" "data_$marked.out" >"data_$marked.size"
    m2ll >"data_$marked.fit"
  done
  [[ -s data_plain.fit ]] || fail "$kind: no -2 log L"
  cmp -s data_plain.size data_bom.size || fail "$kind: $(cat data_bom.size), without the mark $(cat data_plain.size)"
  cmp -s data_plain.fit data_bom.fit || fail "$kind: -2 log L $(cat data_bom.fit), without the mark $(cat data_plain.fit)"
done <<'DATA'
fixed|example.dat|15|(15F1.0)
skipped|example.dat|11|(4X,11F1.0)
separated|spaced.dat|15|(15(F1.0,1X))
two_records|split.dat|15|(10F1.0/5F1.0)
DATA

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
