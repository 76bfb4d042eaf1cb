# A DIF section with the Mantel-Haenszel test prints its table for groups 1
# and 2 (the third group takes no part) and ends the run after the test,
# before the parameter layout, the model options and the patterns.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
for text in "MODEL OPTIONS" "NUMBER OF PATTERNS" "ITEM QUADRATURES" "PROGRAM EXIT"; do
  ! grep -q "$text" run.out || fail "listing shows '$text'"
done
expect_file_line run.out "  BALANCED GROUP SIZE      5"
expect_file_line run.out "     MANTEL-HAENSZEL TEST"
expect_file_line run.out "     @ -- ITEM WITH POSSIBLE DIF EFFECT"
n=$(awk '/CHI-SQUARE  P VALUE/ { on = 1; next } /@ -- ITEM/ { on = 0 } on && /^ +[1-5]  ITEM[1-5] / { n++ } END { print n + 0 }' run.out)
[[ $n -eq 5 ]] || fail "$n item lines, expected 5"
expect_tail run.out "^$" "^$" "^  today is " "^  Execution begins" "^  Execution ends" "^  CPU time = "
# A delta printed as a dash has the line that says why under the table:
# items 1, 3 and 5 have no stratum with a case of each group that answered
# them differently in the one way or the other.
expect_file_line run.out "     DELTA -: ALPHA_MH IS 0, DELTA PLUS INFINITY: NO STRATUM HOLDS A CASE OF"
expect_file_line run.out "       THE REFERENCE GROUP WITH RESPONSE 1 AND ONE OF THE FOCAL GROUP WITH 0"
expect_file_line run.out "     DELTA -: ALPHA_MH IS INFINITE, DELTA MINUS INFINITY: NO STRATUM HOLDS A"
# Groups of unequal sizes are compared as they are, both sizes listed.
run_pellam IN=unbalanced.txt OUT=unbalanced.out LEN=1000000
expect_status 0
expect_file_line unbalanced.out "  GROUP SIZES      5 (CODE 1) AND      6 (CODE 2)"
expect_file_line unbalanced.out "     MANTEL-HAENSZEL TEST"
expect_complete_listing unbalanced.out
# Without a second group there is no test: the window and the listing say
# why, and the run ends as after a model-file error.
sed 's/ GROUP=ITEM6;//' unbalanced.txt >onegroup.txt
run_pellam IN=onegroup.txt OUT=onegroup.out LEN=1000000
expect_status 2
for text in " *** ERROR *** THE MANTEL-HAENSZEL TEST COMPARES TWO GROUPS; THIS RUN HAS ONE" \
  "               (SPECIFICATION GROUP= NAMES THE GROUPING VARIABLE)."; do
  expect_line "$text"
  expect_file_line onegroup.out "$text"
done
! grep -q "MANTEL-HAENSZEL TEST$" onegroup.out || fail "a table without a second group"
expect_complete_listing onegroup.out
# The tables hold responses 0 and 1: items of more than two categories
# (every third case answers item 2 with 2, a graded item) refuse the test,
# named on the window and the listing; SPECIFICATION BINARY=YES, which the
# refusal offers, makes them dichotomous and the table follows.
awk 'NR % 3 == 0 { $0 = substr($0, 1, 1) "2" substr($0, 3) } 1' items.dat >poly.dat
sed "s/items.dat/poly.dat/; s/BI=ITEM1-ITEM5;/BI=ITEM1,ITEM3-ITEM5; GR=ITEM2;/" model.txt >poly.txt
run_pellam IN=poly.txt OUT=poly.out LEN=1000000
expect_status 2
for text in " *** ERROR *** THE MANTEL-HAENSZEL TEST TAKES DICHOTOMOUS ITEMS ONLY; THESE" \
  "               ITEMS HAVE MORE THAN TWO CATEGORIES:" \
  "               ITEM    2  ITEM2          3 CATEGORIES" \
  "               (NAME ONLY DICHOTOMOUS ITEMS IN THE MODEL SECTION, OR" \
  "               DICHOTOMISE EVERY ITEM WITH SPECIFICATION BINARY=YES.)"; do
  expect_line "$text"
  expect_file_line poly.out "$text"
done
! grep -q "MANTEL-HAENSZEL TEST$" poly.out || fail "a table of a graded item"
expect_complete_listing poly.out
sed "s/GROUP=ITEM6;/BINARY=YES; GROUP=ITEM6;/" poly.txt >binary.txt
run_pellam IN=binary.txt OUT=binary.out LEN=1000000
expect_status 0
expect_file_line binary.out "     MANTEL-HAENSZEL TEST"
