# Local dependence after estimation. A 2PL run of six binary items with
# L=Q3 lists the X^2 and G^2 block, the Phi and Tau triangle and Yen's Q3
# before the estimate tables; a graded run with L=CH gets the binary-data
# line, no index, and then Q3.
tr -d ' ' <"$CASE_DIR/../../data/analyses/graded.dat" >graded.dat
run_pellam IN=binary.txt LEN=2000000
expect_status 0
expect_line " ... KOVIRT is done ..."
expect_complete_listing binary.out
expect_file_line binary.out "  LOCAL DEPENDENCY INDEX"
expect_file_line binary.out "                  ITEM1     ITEM2     ITEM3     ITEM4     ITEM5     ITEM6   "
grep -qE '^  ITEM3    X\^2 +[0-9]+\.[0-9]{2} +[0-9]+\.[0-9]{2}        --$' binary.out || fail "no X^2 row of item 3"
grep -qE '^           G\^2 +[0-9]+\.[0-9]{2} +[0-9]+\.[0-9]{2}        --$' binary.out || fail "no G^2 row"
grep -qE '^ ITEM6        Phi( +-?[0-9]+\.[0-9]{3}){5}           --$' binary.out || fail "no Phi row of item 6"
grep -qE '^              Tau( +-?[0-9]+\.[0-9]{3}){5}           --$' binary.out || fail "no Tau row of item 6"
ld=$(grep -n "  LOCAL DEPENDENCY INDEX" binary.out | cut -d: -f1)
phi=$(grep -n " ITEM1        Phi" binary.out | cut -d: -f1)
est=$(grep -n "PARAMETER ESTIMATES" binary.out | head -n 1 | cut -d: -f1)
q3=$(grep -n "  Yen's Q3 CORRELATIONS" binary.out | cut -d: -f1)
((ld < phi && phi < q3 && q3 < est)) || fail "index, Q3 and estimates out of order"
expect_file_line binary.out "              ITEM1     ITEM2     ITEM3     ITEM4     ITEM5     ITEM6   "
expect_file_line binary.out "  ITEM1         1.00"
grep -qE '^  ITEM6     ( +-?[0-9]\.[0-9]{2}  ){5}    1\.00$' binary.out || fail "no Q3 row of item 6"
grep -q "NaN" binary.out && fail "NaN on the listing"

run_pellam IN=graded.txt LEN=2000000
expect_status 0
expect_file_line graded.out "  LDINDEX ONLY APPLIES TO BINARY DATA"
grep -q "LOCAL DEPENDENCY INDEX" graded.out && fail "an index of graded items"
# 40 cases: the diagonal 1 + 1/37.
grep -A3 "  Yen's Q3 CORRELATIONS" graded.out | tail -n 1 | grep -qx "  ITEM1         1.03" ||
  fail "no Q3 table after the binary-data line"
true
