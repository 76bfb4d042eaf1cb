# Rough edges of the model file and of the run's own messages: each model
# file below does what the pages say, or the run ends with its own clear
# line (never a prompt, never a listing cut short).

# model NAME [SECTION LINES...]: a 2PL model of the fifteen items of
# example.dat with the given lines before /END.
model() {
  local name=$1
  shift
  {
    printf '%s\n' "/TITLE" "rough edge: $name" "/SPECIFICATION" \
      "DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" \
      "USE=ITEM1-ITEM15;" "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM15;"
    printf '%s\n' "$@" "/END"
  } >"$name.txt"
}

# The -2 log L of the plain model, the figure each readable variant must
# give.
model plain
run_pellam IN=plain.txt LEN=8000000
expect_status 0
PLAIN=$(grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://')
[[ -n $PLAIN ]] || fail "no -2 log L of the plain model"
same_fit() {
  local got
  got=$(grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://')
  [[ $got == "$PLAIN" ]] || fail "$1: -2 log L '$got', the plain model's '$PLAIN'"
}

# A UTF-8 byte-order mark before /TITLE (as some editors write it) is no
# text of the model file: the run is the plain one.
printf '\xEF\xBB\xBF' >bom.txt
cat plain.txt >>bom.txt
run_pellam IN=bom.txt LEN=8000000
expect_status 0
same_fit "byte-order mark"
! grep -q $'\xEF\xBB\xBF' bom.out || fail "the byte-order mark is echoed on the listing"

# A TAB before a section header is a blank: the TECHNICAL section is one.
model tab $'\t/TECHNICAL' "ITER=321;"
run_pellam IN=tab.txt LEN=8000000
expect_status 0
same_fit "TAB before /TECHNICAL"
grep -q 'WITH A MAXIMUM OF   321' tab.out || fail "the TECHNICAL section after a TAB was not read"

# MISSING=MIXTURE,n is read without effect (with a note naming it);
# MISSING=MIXTURE=n holds a second "=", an error as the pages say.
model mixture
sed -i 's/^USE=ITEM1-ITEM15;$/USE=ITEM1-ITEM15; MISSING=MIXTURE,2;/' mixture.txt
run_pellam IN=mixture.txt LEN=8000000
expect_status 0
same_fit "MISSING=MIXTURE,2"
grep -A1 'MISSING=MIXTURE,2;' mixture.out | grep -q 'THIS STATEMENT HAS NO EFFECT' ||
  fail "no note on MISSING=MIXTURE,2"
sed -i 's/MIXTURE,2;/MIXTURE=2;/' mixture.txt
run_pellam IN=mixture.txt LEN=8000000
expect_status 2
expect_file_line mixture.out " *** ERROR *** = OR ; IS MISSING IN PREVIOUS SECTION"

# LABELS with a ZUV data file that counts its variables itself: the
# documented note, not the warning about labels of variables that do not
# exist.
printf '%s\n' "/TITLE" "labels of a ZUV file" "/LABELS" "V1=X;" "/SPECIFICATION" \
  "DATA='items.zuv';" "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM5;" "/END" >labels.txt
run_pellam IN=labels.txt LEN=8000000
expect_status 0
expect_file_line labels.out " *** NOTE *** THE LABELS SECTION IS NOT USED: THE ZUV DATA FILE NAMES ITS VARIABLES."
! grep -q 'SOME LABELS WERE IGNORED' labels.out || fail "labels of a ZUV file draw the warning"

# LEN= beyond the largest work array says so, with the limit.
run_pellam IN=plain.txt OUT=len.out LEN=99999999999
expect_status 2
expect_output "THE LEN= GIVEN IS TOO LARGE: AT MOST 2147483647 WORDS CAN BE GIVEN"
expect_no_output "NO WORK SPACE WAS GIVEN"

# A FACTOR section of the correlation matrix beside an MML model: the
# program's own reason, never the pause prompt, and the listing ends with
# its closing lines.
model factor "/FACTOR" "MA=COR; FA=1; ME=PC;"
run_pellam IN=factor.txt LEN=8000000
expect_status 2
expect_line " *** ERROR *** A FACTOR SECTION OF THE CORRELATION MATRIX (MATRIX=COR) AND A MODEL"
expect_no_output "Fortran Pause"
expect_no_output "NEWTON = 0"
expect_complete_listing factor.out

# Rating-scale items of different numbers of categories: a counted error
# naming the items, and the closing lines of the listing.
awk '{ c = substr($0, 8, 1); if (c == 4) c = 3; print substr($0, 1, 7) c }' graded.dat >rs.dat
printf '%s\n' "/TITLE" "rating scale" "/SPECIFICATION" \
  "DATA='rs.dat'; VARIABLES=8; CASES=1200; FORMAT='(8F1.0)';" "/MODEL" \
  "ESTIMATE=MML;" "RS=ITEM1-ITEM8;" "/END" >rs.txt
run_pellam IN=rs.txt LEN=8000000
expect_status 2
expect_file_line rs.out " RSM HAS DIFFERENT NUMBER OF CATEGORIES"
expect_file_line rs.out " *** ERROR *** RATING SCALE ITEMS SHARE THEIR THRESHOLDS: ITEM    1 HAS  4 CATEGORIES, ITEM    8 HAS  3."
expect_file_line rs.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
expect_complete_listing rs.out

# A free variance in a model of two groups: a true reason.
printf '%s\n' "/TITLE" "free variance, two groups" "/SPECIFICATION" \
  "DATA='groups.dat'; VARIABLES=9; CASES=1200; FORMAT='(9F1.0)';" \
  "USE=ITEM1-ITEM9; GROUP=ITEM9;" "/MODEL" "ESTIMATE=MML; PARAMETER=RASCH;" \
  "BI=ITEM1-ITEM8;" "/VARIANCES" "F1=*;" "/CONSTRAINTS" "GX\$XB1;" "/END" >groupvar.txt
run_pellam IN=groupvar.txt LEN=8000000
expect_status 2
expect_output "The VARIANCES section (a free variance or correlation of the traits) is not available with several groups"
expect_no_output "correlation matrix now"
expect_no_output "Fortran Pause"

# An item nobody answered: MML refuses it as MCEM does.
awk '{ print substr($0, 1, 7) "9" }' example.dat >missing.dat
for method in MML MCEM; do
  printf '%s\n' "/TITLE" "item 8 unanswered" "/SPECIFICATION" \
    "DATA='missing.dat'; VARIABLES=8; CASES=1000; FORMAT='(8F1.0)';" "/MODEL" \
    "ESTIMATE=$method; PARAMETER=2PL;" "BI=ITEM1-ITEM8;" "/END" >"missing_$method.txt"
  run_pellam IN="missing_$method.txt" LEN=8000000
  expect_status 2
  expect_line " *** ERROR *** $method CANNOT ESTIMATE THIS MODEL: ITEM 8 HAS FEWER THAN TWO CATEGORIES"
  expect_no_output "CONVERGED"
done
