# No statement of the model file is dropped, mangled or taken without a
# word. Each row below is a model file that was run otherwise before:
#   - statements written on a section header's record are read as if they
#     stood on the next record, in every section (TECHNICAL, VARIANCES,
#     SAVE, SPECIFICATION, CONSTRAINTS);
#   - a value is one number and nothing else (CONSTRAINTS, VARIANCES and
#     TECHNICAL read it by one rule), and a TECHNICAL number lies in its
#     keyword's range (single precision, a criterion not 0 there, a grid
#     whose ends carry weight), or the run is refused naming it (status 2);
#   - EQUATE takes the names of its methods that its listing prints, and
#     refuses an empty ME=;
#   - a text data file without CASES= is refused naming CASES, on the
#     listing and the window.
# The fifteen items of example.dat (shared with model_file_rough_edges)
# and the forms of equate_forms.
cp "$CASE_DIR/../model_file_rough_edges/files/example.dat" .
cp "$CASE_DIR/../equate_forms/files/FORMX.CSV" "$CASE_DIR/../equate_forms/files/FORMY.CSV" .

SPEC="DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';"
# model NAME [LINES...]: a 2PL of the fifteen items with LINES before /END.
model() {
  local name=$1
  shift
  printf '%s\n' "/TITLE" "statements read whole: $name" "/SPECIFICATION" "$SPEC" \
    "USE=ITEM1-ITEM15;" "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM15;" \
    "$@" "/END" >"$name.txt"
}
m2ll() { grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://'; }
model plain
run_pellam IN=plain.txt LEN=8000000
expect_status 0
PLAIN=$(m2ll)
[[ -n $PLAIN ]] || fail "no -2 log L of the plain model"

# Statements on a header's record.
model tech "/TECHNICAL ITER=3;"
run_pellam IN=tech.txt LEN=8000000
expect_status 0
expect_file_line tech.out "  ESTIMATION MAY NOT CONVERG AT    3 ITERATIONS"

model var "/VARIANCES F1=2*;"
run_pellam IN=var.txt LEN=8000000
expect_status 2
grep -q "The variance of F1 cannot be estimated: every slope on it is free" var.out ||
  fail "F1=2*; on the VARIANCES header was not read"

model save "/SAVE FILE='p.zuv'; CONTENT=PARA;"
run_pellam IN=save.txt LEN=8000000
expect_status 0
expect_file p.zuv
[[ $(m2ll) == "$PLAIN" ]] || fail "SAVE on its header: -2 log L $(m2ll), the plain model's $PLAIN"

printf '%s\n' "/TITLE" "statements read whole: spec" "/SPECIFICATION $SPEC" "USE=ITEM1-ITEM15;" \
  "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM15;" "/END" >spec.txt
run_pellam IN=spec.txt LEN=8000000
expect_status 0
[[ $(m2ll) == "$PLAIN" ]] || fail "SPECIFICATION on its header: -2 log L $(m2ll), the plain model's $PLAIN"

model con "/CONSTRAINTS \$1A1=1.5;"
run_pellam IN=con.txt LEN=8000000
expect_status 0
FIXED=$(m2ll)
model con_next "/CONSTRAINTS" "\$1A1=1.5;"
run_pellam IN=con_next.txt LEN=8000000
expect_status 0
[[ $FIXED == "$(m2ll)" && $FIXED != "$PLAIN" ]] ||
  fail "CONSTRAINTS on its header: -2 log L $FIXED, on the next record $(m2ll), free $PLAIN"

# refused NAME LINE: the run is refused (status 2) with LINE on its listing.
refused() {
  run_pellam IN=$1.txt LEN=8000000
  expect_status 2
  grep -qF -- "$2" $1.out || fail "$1: the listing lacks '$2'"
}
# Values that are not one number.
n=0
while IFS='|' read -r value written; do
  n=$((n + 1))
  model cvalue$n "/CONSTRAINTS" "\$1A1=$value;"
  refused cvalue$n "THE VALUE $written IS NOT ONE NUMBER, SUCH AS 2, -0.5 OR 1.5E-3."
done <<'VALUES'
1.5-2|1.5-2
--1|--1
1.5E|1.5E
1.5.3|1.5.3
1.5E-*|1.5E-
VALUES
model cempty "/CONSTRAINTS" "\$1A1=;"
refused cempty 'NO NUMBER FOLLOWS THE "=".'

# TECHNICAL numbers outside their keyword's range, or not one number.
n=0
while IFS='|' read -r statement line; do
  n=$((n + 1))
  model tvalue$n "/TECHNICAL" "OPT=2;" "$statement"
  refused tvalue$n "$line"
done <<'TECHNICAL'
C=1E-46;|ERROR: C=1E-46 IS 0 IN SINGLE PRECISION, IN WHICH IT IS KEPT: IT ROUNDS
CONV=1E400;|ERROR: CONV=1E400 IS NOT A FINITE NUMBER OF SINGLE PRECISION: IT ROUNDS
C=1.5E;|ERROR: C=1.5E IS NOT ONE NUMBER, SUCH AS 2, -0.5 OR 1.5E-3.
Q=(1E300,15);|ERROR: Q=(1E300 IS OUTSIDE ITS RANGE: THE RANGE OF Q LIES ABOVE 0 TO
Q=(1E10,15);|ERROR: Q=(1E10 IS OUTSIDE ITS RANGE: THE RANGE OF Q LIES ABOVE 0 TO
TOL=1E-50;|ERROR: TOL=1E-50 IS 0 IN SINGLE PRECISION, IN WHICH IT IS KEPT:
TECHNICAL
# The grid's half-width as PRINT and MODEL give it, by the same rule.
model pde "/PRINT" "DE=1E300;"
refused pde "ERROR: DE=1E300 IS OUTSIDE ITS RANGE: THE RANGE OF DE LIES ABOVE 0 TO"
model mde
sed -i 's/^BI=ITEM1-ITEM15;$/BI=ITEM1-ITEM15; DELTA=-4;/' mde.txt
refused mde "DELTA=-4 IS OUTSIDE ITS RANGE: THE RANGE OF DELTA LIES ABOVE 0 TO"
# The latent class EM's tolerance: a fraction however it is written.
for tol in 1E10 1E38 1E400; do
  printf '%s\n' "/TITLE" "classes TOL=$tol" "/SPECIFICATION" "$SPEC" "USE=ITEM1-ITEM6;" "/MODEL" \
    "ESTIMATE=LATENT; CL=3;" "BI=ITEM1-ITEM6;" "/TECHNICAL" "TOL=$tol;" "/END" >tol.txt
  refused tol "ERROR: A FRACTION BETWEEN ZERO AND ONE WAS EXPECTED"
  ! grep -q 'ESTIMATION CONVERGED' tol.out || fail "TOL=$tol: the estimation ran"
done

# EQUATE's method words: the names the listing prints, and no empty one.
equate() {
  printf "/TITLE\nequate ME=%s\n/EQUATE\nXF='FORMX.CSV'; YF='FORMY.CSV';\nXA=AX2-AX5; YA=AY8-AY10,AY12;\nME=%s;\n/END\n" \
    "$1" "$1" >eq.txt
  rm -f XFORMX.DAT YFORMY.DAT
  run_pellam IN=eq.txt LEN=1000000
}
while IFS='|' read -r word method; do
  equate "$word"
  expect_status 0
  expect_file_line eq.out "     TRANSFORMATION EQUATION ($method)"
done <<'TAKEN'
LINEAR|LINEAR    
MEAN/MEAN|MEAN/MEAN 
MEAN/SIGMA|MEAN/SIGMA
mean/sigma|MEAN/SIGMA
TAKEN
equate ""
expect_status 2
want="               ME= GIVES NO LINKING METHOD OF THE EQUATING: ME= TAKES MM"
expect_file_line eq.out "$want"
expect_line "$want"
grep -q "^ \*\*\* ERROR \*\*\* EQUATE SECTION, RECORD *[0-9]*: ME=;" eq.out ||
  fail "ME=; : the refusal names no statement and record"
expect_no_file XFORMX.DAT

# A text data file without CASES=.
printf '%s\n' "/TITLE" "no CASES=" "/SPECIFICATION" "DATA='example.dat'; VARIABLES=15; FORMAT='(15F1.0)';" \
  "/MODEL" "ESTIMATE=MML; PARAMETER=2PL; BI=ALL;" "/END" >nocases.txt
run_pellam IN=nocases.txt LEN=8000000
expect_status 2
want=" *** ERROR *** THE DATA FILE example.dat IS A TEXT FILE: CASES= OF THE SPECIFICATION SECTION"
expect_file_line nocases.out "$want"
expect_line "$want"
expect_line "               GIVES THE NUMBER OF CASES TO READ FROM IT."
! grep -q 'NO CASES FOR THE RESPONSE PATTERN TABLE' nocases.out || fail "no CASES=: the run went on"
