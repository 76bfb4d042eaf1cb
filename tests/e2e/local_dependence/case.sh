# Local dependence after estimation. A 2PL run of six binary items with
# L=Q3 lists the X^2 and G^2 block and the Phi and Tau triangle before the
# estimate tables; a graded run with L=CH gets the binary-data line and no
# index.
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
((ld < phi && phi < est)) || fail "the index does not precede the estimate tables"
grep -q "NaN" binary.out && fail "NaN on the listing"

run_pellam IN=graded.txt LEN=2000000
expect_status 0
expect_file_line graded.out "  LDINDEX ONLY APPLIES TO BINARY DATA"
grep -q "LOCAL DEPENDENCY INDEX" graded.out && fail "an index of graded items"
true
