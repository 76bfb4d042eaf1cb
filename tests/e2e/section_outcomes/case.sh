# What some sections do, run end to end on five items of 20 cases (base.txt
# changed by sed for each case).
# A MODEL without PARAMETER estimates a slope per item: its items are listed
# as 2PL items.
run_pellam IN=base.txt OUT=run.out LEN=1000000
expect_status 0
[[ $(grep -c "^       [1-5]  ITEM[1-5]      2PL " run.out) -eq 10 ]] ||
  fail "the items are not listed as 2PL in both tables"

# The LABELS section names the variables of text data: the model file's
# lists and the tables use the names; a variable without a label keeps its
# own (ITEM4).
run_pellam IN=labels.txt OUT=run.out LEN=1000000
expect_status 0
for name in READ1 READ2 MATH1 ITEM4 MATH3; do
  grep -q "^       [1-5]  $name  *2PL " run.out || fail "no estimate line of $name"
done

# Not done, so refused with the reason (status 2): the factor analysis of a
# pairwise matrix, and a grouping variable that no USE before it selected.
while IFS='|' read -r from to line; do
  sed "s#$from#$to#" base.txt >case.txt
  run_pellam IN=case.txt OUT=run.out LEN=1000000
  expect_status 2
  expect_file_line run.out "$line"
done <<'CASES'
/END|/FACTOR\nMA=PAIR; FA=1;\n/END| *** ERROR *** THE FACTOR ANALYSIS OF A PAIRWISE MATRIX (MATRIX=PAIR) IS NOT AVAILABLE.
USE=ITEM1-ITEM5;|GROUP=ITEM5; USE=ITEM1-ITEM5;|               THE GROUPING VARIABLE ITEM5 IS NOT A VARIABLE SELECTED BY A USE
USE=ITEM1-ITEM5;|USE=ITEM1-ITEM4; GROUP=ITEM5;| *** ERROR *** SPECIFICATION SECTION, RECORD    5: GROUP=ITEM5;
CASES

# The normal metric would only relabel logistic estimates: a note, and the
# estimates are headed as what they are.
sed 's/BI=/PARAMETER=2PL,NORMAL; BI=/' base.txt >case.txt
run_pellam IN=case.txt OUT=run.out LEN=1000000
expect_status 0
expect_file_line run.out "    THE NORMAL METRIC IS NOT AVAILABLE: THE ESTIMATES ARE THOSE OF THE LOGISTIC MODEL."
grep -q "NORMAL OGIVE MODEL" run.out && fail "logistic estimates headed as the normal ogive model"

# An unquoted plot name ends at its semicolon; PRINT RO creates no file
# (nothing is written to it).
sed "s#BI=#PLOT=curves.zuv; BI=#; s#/END#/PRINT\nRO='r.txt';\n/END#" base.txt >case.txt
run_pellam IN=case.txt OUT=run.out LEN=1000000
expect_status 0
expect_file CURVES.ZUV
expect_no_file "CURVES.ZUV;"
expect_no_file r.txt
expect_file_line run.out "  OUTPUT R FILE IS NOT WRITTEN"
grep -q "OUTPUT R FILE r.txt" run.out && fail "the R file is listed as an output"

# After errors of the first pass the data file is not looked at: no ZUV open
# message beside the errors.
sed "s#FORMAT='(5F1.0)';##; s#/END#/TECHNICAL\nQUADRATURE=200;\n/END#" base.txt >case.txt
run_pellam IN=case.txt OUT=run.out LEN=1000000
expect_status 2
expect_file_line run.out '          ERROR: QUADRATURE= TAKES (RANGE,POINTS), SUCH AS (4,15).'
grep -q "ZUV DATA FILE OPEN ERROR" run.out && fail "data file message after first-pass errors"
true
