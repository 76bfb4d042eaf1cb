# Every statement is read as written or refused with one message that
# names its record; each row below was run otherwise before:
#  - a value without a digit before its exponent (E5, ".", "+", "-.",
#    ".E5", "+E5") is no number, in every section and every keyword that
#    takes one, as C=.; always was: ITER=E5; ran no iteration, B=; and
#    LE=; were taken as 0, TU=; as 1;
#  - on a TECHNICAL, PRINT, SAVE or OUTPUT record a comma ends a statement
#    as ";" does: EI,CL=YES; is EI and CL=YES (CL was dropped), and a
#    keyword that takes a value is refused when a comma ends it before its
#    "=" (ITER,C=0.01; gave ITER the 0.01 and dropped C; LABELS,CONTENT=
#    PARA; dropped CONTENT); Q=(4,15),ITER=3; reads both;
#  - A-B-C is no range: BI=ITEM1-ITEM3-ITEM5; fitted ITEM3-ITEM5;
#  - one faulty value draws one message (CASES=0x5; drew a second on its
#    sign, NP=0x5; a third on the seed, a TRUE table one per value after
#    it, CLUSTER= naming no variable a second on what a cluster variable
#    is);
#  - the refusals of the second pass name their record: an item list that
#    names no item (it stopped the run), a backward range, ON F0, GR=(X),
#    SC= naming no variable, FACTORS=-0, BSPLINE=5 (not tagged as an
#    error), KNOTS=51, GROUP= before its USE, EQUATE ME=QQ; a multilevel
#    term that is no term (THETA=B0+Q1; ran as B0+D1) or whose covariate
#    names no variable is refused;
#  - SL=0, its documented default, is taken; a whole number beyond
#    2147483647 is named without advice to write it with an exponent;
#  - text before the first header is an error naming its record (the run
#    said only that no data file was named); control characters of the
#    model file stand in the listing as <XX>, and a record echoed with
#    such escapes keeps its width.
cp "$CASE_DIR/../model_file_rough_edges/files/example.dat" .

SPEC="DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';"
# model NAME SPEC MORE: a 2PL of the fifteen items, the SPECIFICATION
# statement SPEC (the usual one when empty) on record 4, MORE (records, "\n"
# between them) from record 9 on, before /END.
model() {
  local spec=${2:-$SPEC}
  printf '%b\n' "/TITLE" "statements read or refused: $1" "/SPECIFICATION" "$spec" \
    "USE=ITEM1-ITEM15;" "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM15;" >"$1.txt"
  [[ -n ${3-} ]] && printf '%b\n' "${3-}" >>"$1.txt"
  echo "/END" >>"$1.txt"
}

# messages LISTING RECORD: the messages (errors, notes and warnings about
# statements) that the model file draws, up to the data stage, and the
# record each names: "RECORD n" in its heading or under the echoed
# statement, else in the first pass the record it stands under. True when
# RECORD is 0 and there is none, or when there is one and it names RECORD.
messages() {
  awk -v want="$2" '
    /RECORDS OF INPUT MODEL FILE WERE READ/ { second = 1; block = 0; next }
    /PROGRAM EXIT|ITEM QUADRATURES ARE|ITEM UNIVARIATE STATISTICS/ { exit }
    /SECTION APPEARS MORE THAN ONCE|ONLY THE LAST SECTION IS USED|SECTION HAS NO EFFECT IN THIS/ { next }
    !second && /^  ( |[0-9])( |[0-9])( |[0-9])[0-9]  / { under = $1 + 0; block = 0; next }
    /\(RECORD +[0-9]+ OF THE MODEL FILE\)/ { block = $2 + 0; next }
    /^ \*\*\* (ERROR|NOTE) \*\*\* .*, RECORD +[0-9]+:/ {
      sub(/.*, RECORD +/, ""); count++; if ($0 + 0 == want) hit++; block = 0; next
    }
    /^ +(ERROR|NOTE):|^ \*\*\* (ERROR|NOTE|WARNING) \*\*\*/ {
      count++; r = block ? block : (second ? 0 : under); if (r == want) hit++; block = 0
    }
    END { exit !(want == 0 ? count == 0 : count == 1 && hit == 1) }' "$1"
}
shown() { grep -E '^ +(ERROR|NOTE):|^ \*\*\* (ERROR|NOTE|WARNING)' "$1" | head -n 4; }

# check NAME STATUS LINE RECORD: the run of NAME.txt ends with STATUS, its
# listing holds LINE (a part of a line) and one message naming RECORD (0:
# none), and it is UTF-8 text without a control character but TAB.
check() {
  local name=$1 status=$2 line=$3 record=$4
  run_pellam IN="$name.txt" LEN=8000000
  [[ $STATUS -eq $status ]] || fail "$name: exit status $STATUS, expected $status: $(shown "$name.out")"
  grep -qF -- "$line" "$name.out" || fail "$name: the listing lacks '$line': $(shown "$name.out")"
  messages "$name.out" "$record" || fail "$name: not one message naming record $record: $(shown "$name.out")"
  iconv -f UTF-8 -t UTF-8 "$name.out" >/dev/null 2>&1 || fail "$name: the listing is no UTF-8 text"
  ! LC_ALL=C grep -q $'[\x01-\x08\x0B-\x1F\x7F]' "$name.out" || fail "$name: a control character in the listing"
}

# A value without a digit, for every keyword that takes a whole number or
# a list of numbers (the real numbers of TECHNICAL, PRINT, MODEL DELTA,
# FACTOR, CONSTRAINTS and VARIANCES were refused so already, as C=.; is):
# one message naming the record, the value as written in it, status 2.
# name | records from 9 on, @ the value (SPECIFICATION statements: record 4,
# in the usual statement's place) | record of the statement
n=0
while IFS='|' read -r name records record; do
  [[ -z $name || $name == \#* ]] && continue
  for text in E5 . + -. .E5 +E5; do
    n=$((n + 1))
    stmt=${records//@/$text}
    if [[ $record -eq 4 ]]; then model "nd_$n" "$stmt" ""; else model "nd_$n" "" "$stmt"; fi
    check "nd_$n" 2 "$text IS NOT ONE NUMBER" "$record" || true
  done
done <<'ROWS'
variables|DATA='example.dat'; VARIABLES=@; CASES=1000; FORMAT='(15F1.0)';|4
cases|DATA='example.dat'; VARIABLES=15; CASES=@; FORMAT='(15F1.0)';|4
subjects|DATA='example.dat'; VARIABLES=15; SUBJECTS=@; FORMAT='(15F1.0)';|4
omitted|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)'; OMITTED=@;|4
response|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)'; RESPONSE=@;|4
loop|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)'; LOOP=@;|4
expand|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)'; EXPAND=@;|4
mixture|DATA='example.dat'; VA=15; CA=1000; FO='(15F1.0)'; MISSING=MIXTURE,@;|4
factors|/MODEL\nFACTORS=@;|10
bspline|/MODEL\nBSPLINE=@;|10
knots|/MODEL\nKNOTS=@;|10
classes|/MODEL\nCLASSES=@;|10
model_seed|/MODEL\nSEED=@;|10
model_np|/MODEL\nNP=@;|10
model_burn|/MODEL\nBURN=@;|10
list_factor|/MODEL\nITEM1-ITEM15 ON F@;|10
iter|/TECHNICAL\nITER=@;|10
digits|/TECHNICAL\nD=@;|10
burn|/TECHNICAL\nB=@;|10
sl|/TECHNICAL\nSL=@;|10
q_points|/TECHNICAL\nQ=(4,@);|10
level|/PRINT\nLE=@;|10
print_np|/PRINT\nNP=@;|10
decimals|/SAVE\nFILE='p.zuv'; CONTENT=PARA; DECIMALS=@;|10
save_variables|/SAVE\nFILE='p.zuv'; CONTENT=PARA; VARIABLES=@;|10
fa|/FACTOR\nMA=COR; FA=@;|10
replications|/SIMULATION\nTYPE=BOOTSTRAP; RE=@; SEED=7;|10
seed|/SIMULATION\nTYPE=BOOTSTRAP; RE=1; SEED=@;|10
bootstrap_cases|/SIMULATION\nTYPE=BOOTSTRAP(@); RE=1;|10
tune|/SIMULATION\nTYPE=BOOTSTRAP; RE=1; TU=@;|10
ratio|/SIMULATION\nTYPE=BOOTSTRAP; RE=1; RA=@;|10
sim_burn|/SIMULATION\nTYPE=BOOTSTRAP; RE=1; BU=@;|10
categories|/SIMULATION\nTYPE=GENERATE; RE=1; CA=@;|10
dimensions|/SIMULATION\nTYPE=GENERATE; RE=1; DI=@;|10
true_table|/SIMULATION\nTYPE=GENERATE; RE=1; CA=2; DI=1;\nTR=0,@,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P,\n0,0,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P,\n0,0,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P;|11
ROWS
[[ $n -gt 200 ]] || fail "only $n values without a digit were run"

# name | SPECIFICATION statement | further records | status | a listing
# line's text | the record of the one message (0: none)
while IFS='|' read -r name spec more status line record; do
  [[ -z $name || $name == \#* ]] && continue
  model "$name" "$spec" "$more"
  check "$name" "$status" "$line" "$record"
done <<'ROWS'
# A comma ends a statement on a record of TECHNICAL, PRINT, SAVE or OUTPUT.
print_ei_cl||/TECHNICAL\nITER=3;\n/PRINT\nEI,CL=YES;|0|CLASSICAL ITEM ANALYSIS|0
print_le_cl||/PRINT\nLE,CL=YES;|2|ERROR: LE TAKES A VALUE, BUT THE COMMA AFTER IT ENDS ITS STATEMENT:|10
technical_iter_c||/TECHNICAL\nITER,C=0.01;|2|ERROR: ITER TAKES A VALUE, BUT THE COMMA AFTER IT ENDS ITS|10
technical_se_st||/TECHNICAL\nSE,ST=YES;|2|ERROR: SE TAKES A VALUE, BUT THE COMMA AFTER IT ENDS ITS|10
technical_c_iter||/TECHNICAL\nC,ITER=3;|2|ERROR: C TAKES A VALUE, BUT THE COMMA AFTER IT ENDS ITS|10
technical_q_iter||/TECHNICAL\nQ=(4,15),ITER=3;|0|ESTIMATION MAY NOT CONVERG AT    3 ITERATIONS|0
save_labels_content||/SAVE\nLABELS,CONTENT=PARA;\nFILE='par.txt'; TYPE=TEXT;|2|ERROR: LABELS TAKES A VALUE, BUT THE COMMA AFTER IT ENDS ITS|10
save_type_content||/SAVE\nTYPE,CONTENT=PARA; FILE='p.zuv';|2|ERROR: TYPE TAKES A VALUE, BUT THE COMMA AFTER IT ENDS ITS|10
output_data_pa||/OUTPUT\nDATA,PARAMETERS;|2|*** ERROR *** DATA TAKES A VALUE, BUT THE COMMA AFTER IT ENDS ITS|10
output_pa_yes||/OUTPUT\nPARAMETERS=YES|0|*** WARNING *** KEYWORD MAY NOT BE ENDED WITH A ";"|10
# Three names are no range.
bi_three||/MODEL\nBI=ITEM1-ITEM3-ITEM5;|2|ITEM1-ITEM3-ITEM5 IS NO RANGE: A RANGE IS TWO NAMES|10
factor_three||/MODEL\nBI=ITEM1-ITEM15; ITEM1-ITEM3-ITEM5 ON F1;|2|ITEM1-ITEM3-ITEM5 IS NO RANGE|10
sc_three||/MODEL\nBI=ITEM1-ITEM8; SC=ITEM9-ITEM10-ITEM11;|2|IS NOT AMONG THE VARIABLES|10
# A covariate list has no ranges: A-B is refused as written (it was read
# as one name AB; GC= took no covariate and said nothing).
sc_range||/MODEL\nBI=ITEM1-ITEM8; SC=ITEM9-ITEM10;|2|SUBJECT COVARIATE ITEM9-ITEM10 IS NOT AMONG THE VARIABLES USED.|10
ic_range||/MODEL\nBI=ITEM1-ITEM8; IC=ITEM9-ITEM10;|2|ITEM COVARIATE ITEM9-ITEM10 IS NOT AMONG THE VARIABLES USED.|10
gc_range||/MODEL\nBI=ITEM1-ITEM8; GC=ITEM9-ITEM10;|2|GROUP COVARIATE ITEM9-ITEM10 IS NOT AMONG THE VARIABLES USED.|10
# One message a faulty value.
cases_hex|DATA='example.dat'; VARIABLES=15; CASES=0x5; FORMAT='(15F1.0)';||2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|4
print_np_hex||/PRINT\nNP=0x5;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|10
model_seed_hex||/MODEL\nSEED=0x5;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|10
digits_word||/TECHNICAL\nD=YES;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|10
knots_empty||/MODEL\nKNOTS=;|2|ERROR: A NUMBER WAS EXPECTED BUT NOT FOUND.|10
variables_empty|DATA='example.dat'; VARIABLES=; CASES=1000; FORMAT='(15F1.0)';||2|ERROR: A NUMBER WAS EXPECTED BUT NOT FOUND.|4
response_empty|DATA='example.dat'; VA=15; CA=1000; FO='(15F1.0)'; RE=;||2|ERROR: A NUMBER WAS EXPECTED BUT NOT FOUND.|4
classes_empty||/MODEL\nCLASSES=;|2|ERROR: A NUMBER WAS EXPECTED BUT NOT FOUND.|10
digits_empty||/TECHNICAL\nD=;|2|ERROR: A NUMBER WAS EXPECTED BUT NOT FOUND.|10
seed_empty||/SIMULATION\nTYPE=BOOTSTRAP; RE=1; SEED=;|2|ERROR: A NUMBER WAS EXPECTED BUT NOT FOUND.|10
replications_empty||/SIMULATION\nTYPE=BOOTSTRAP; RE=; SEED=3;|2|ERROR: A NUMBER WAS EXPECTED BUT NOT FOUND.|10
cluster_no_variable|DATA='example.dat'; VA=15; CA=1000; FO='(15F1.0)'; CLUSTER=XYZ;||2|CLUSTER VARIABLE MUST BE V FOLLOWED BY A NUMBER.|4
label_hex||/LABELS\nV0x1=ABC;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|10
sl_word||/TECHNICAL\nSL=E5;|2|ERROR: E5 IS NOT ONE NUMBER|10
true_hex||/SIMULATION\nTYPE=GENERATE; RE=1; CA=2; DI=1;\nTR=0,0x1,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P,\n0,0,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P,\n0,0,1,2P,0,0,1,2P,0,0,1,2P,0,0,1,2P;|2|ERROR: SYNTAX ERROR IN THE LINE ABOVE.|11
# The refusals of the second pass name their record.
list_no_item||/MODEL\nBI=ITEM1-ITEM99;|2|THE ITEM RANGE ITEM1-ITEM99 NAMES ITEM99, WHICH IS NO VARIABLE IN|10
list_backwards||/MODEL\nBI=ITEM1-ITEM15; ITEM9-ITEM5 ON F1;|2|THE ITEM RANGE ITEM9-ITEM5 RUNS BACKWARDS|10
list_factor_zero||/MODEL\nBI=ITEM1-ITEM15; ITEM1-ITEM5 ON F0;|2|THE FACTOR NUMBER 0 OF THE ITEM LIST IS OUTSIDE 1 TO 26.|10
list_categories||/MODEL\nGR=(X)ITEM1-ITEM15;|2|THE NUMBER OF CATEGORIES AFTER "(" MUST BE ONE DIGIT|10
sc_no_variable||/MODEL\nBI=ITEM1-ITEM14; SC=ITEM99;|2|SUBJECT COVARIATE ITEM99 IS NOT AMONG THE VARIABLES USED.|10
factors_minus_zero||/MODEL\nFACTORS=-0;|2|FACTORS= 0 IS OUTSIDE 1 TO 26.|10
bspline_five||/MODEL\nBSPLINE=5;|2| DEGREE OF BSPLINE SHOULD BE 2 OR 3, NOT          5, ABORTED|10
knots_many||/MODEL\nKNOTS=51;|2| NUMBER OF KNOTS EXCEEDS 50, ABORTED|10
group_before_use|DATA='example.dat'; VA=15; CA=1000; FO='(15F1.0)'; GROUP=ITEM15;||2|THE GROUPING VARIABLE ITEM15 IS NOT A VARIABLE SELECTED BY A USE|4
theta_unknown_term||/MODEL\nBI=ITEM1-ITEM14; THETA=B0+Q1;|2|THE TERM Q1 OF THE LEVEL-1 EQUATION IS NONE OF ITS TERMS|10
theta_unknown_covariate||/MODEL\nBI=ITEM1-ITEM14; THETA=B0+B1*AGE+D1;|2|THE COVARIATE AGE OF THE TERM B1*AGE OF THE LEVEL-1 EQUATION IS|10
level2_unknown_term||/MODEL\nBI=ITEM1-ITEM14; THETA=B0+D1; B0=G00+X1;|2|THE TERM X1 OF A LEVEL-2 EQUATION MUST BEGIN WITH G AND TWO|10
# A keyword's documented values and texts.
sl_zero||/TECHNICAL\nSL=0; ITER=0;|0|NOTE: SL= HAS NO EFFECT.|10
iter_beyond_int||/TECHNICAL\nITER=2147483648;|2|ERROR: A WHOLE NUMBER WAS EXPECTED; 2147483648 EXCEEDS|10
cases_beyond_int|DATA='example.dat'; VARIABLES=15; CASES=99999999999; FORMAT='(15F1.0)';||2|ERROR: A WHOLE NUMBER WAS EXPECTED; 99999999999 EXCEEDS|4
# Control characters of the model file stand as <XX>.
control_title||/TECHNICAL\nITER=0; ! \x01\x1b[31m\x07|0|ITER=0; ! <01><1B>[31m<07>|0
control_value|DATA='example.dat'; VARIABLES=15; CASES=10\x0c00; FORMAT='(15F1.0)';||2|CASES=10<0C>00;|4
ROWS

# An echoed record keeps its 80 columns however many bytes it escapes.
model width "DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)'; ! \xE9\xE9\x01" "/TECHNICAL\nITER=0;"
check width 0 "! <E9><E9><01>" 0
widths=$(grep -E '^ +[0-9]+  ' width.out | head -n 9 | awk '{ print length($0) }' | sort -u)
[[ $widths == 88 ]] || fail "echoed records of widths $(echo $widths)"

# Text before the first header: one error naming its record; the sections
# after it are read.
{ printf '%s\n' "" "DATA='example.dat';" "more text"; cat width.txt; } >before.txt
run_pellam IN=before.txt LEN=8000000
expect_status 2
expect_file_line before.out " *** ERROR *** RECORD    2: TEXT BEFORE THE FIRST SECTION HEADER."
[[ $(grep -c "ERROR \*\*\*" before.out) -eq 1 ]] || fail "text before the header: not one message"
grep -q "^ *13  ITER=0;" before.out || fail "the sections after the text are not echoed"

# An item list beyond the 200 items a model holds: one error under its
# statement and record (there was one per item beyond, naming none), beside
# the count of the items in use.
printf '%s\n' /TITLE "wide item list" /SPECIFICATION \
  "DATA='example.dat'; VARIABLES=210; CASES=1000; FORMAT='(210F1.0)';" /MODEL \
  "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM210;" /END >wide.txt
run_pellam IN=wide.txt LEN=8000000
expect_status 2
grep -A1 -F " *** ERROR *** MODEL SECTION, RECORD    7: BI=ITEM1-ITEM210;" wide.out |
  grep -qF "ITEM 201 OF AN ITEM LIST IS BEYOND THE 200 ITEMS A MODEL CAN" ||
  fail "the wide item list is not refused under its record: $(shown wide.out)"
[[ $(grep -c "BEYOND THE 200 ITEMS" wide.out) -eq 1 ]] || fail "the wide item list: not one message"

# EQUATE's ME= names its record.
cp "$CASE_DIR/../equate_forms/files/FORMX.CSV" "$CASE_DIR/../equate_forms/files/FORMY.CSV" .
printf '%s\n' /TITLE "equate ME=QQ" /EQUATE "XF='FORMX.CSV'; YF='FORMY.CSV';" \
  "XA=AX2-AX5; YA=AY8-AY10,AY12;" "ME=QQ;" /END >equate.txt
check equate 2 "ME=QQ NAMES NO LINKING METHOD OF THE EQUATING" 6

# The statement after a comma is read: the run of EI,CL=YES; is that of
# EI; CL=YES;.
sed 's/^EI,CL=YES;$/EI; CL=YES;/' print_ei_cl.txt >print_two.txt
check print_two 0 "CLASSICAL ITEM ANALYSIS" 0
after_echo() { sed -n '/RECORDS OF INPUT MODEL FILE/,$p' "$1" | grep -v "REPORT IS WRITTEN\|Execution\|CPU time"; }
diff <(after_echo print_ei_cl.out) <(after_echo print_two.out) >/dev/null ||
  fail "EI,CL=YES; is not read as EI; CL=YES;"
