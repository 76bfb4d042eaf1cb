# ESTIMATE=MCEM runs leave the interactive results page beside the listing:
# one data set without a SIMULATION section, three from a bootstrap (arrays
# of every replication, one section each, the body only once), and no page
# where its name is the data file the run reads: the run ends before the
# estimation, naming the file, and the data stay. Its difficulties carry
# their own standard errors (LSAT7 against mirt's).
head -n 300 "$CASE_DIR/../../data/MCEM/onefactor.dat" >items.dat

run_pellam IN=mcem.txt LEN=4000000
expect_status 0
expect_file mcem.html
expect_no_file mcem.html.part
for line in '  var RTYPE="REGULAR"' '  var TTYPE="MCEM"' '  var NREP=    1' '  var CASES=  300' \
  '  CLABEL[    9]="ITEM10"' '  CPTYPE[    0]="2PL"' \
  '  document.write("<h3>Results for Data Set 1</h3>")' '</body></html>'; do
  expect_file_line mcem.html "$line"
done
grep -q '^  LOGTWO\[    0\]="[0-9]*\.[0-9][0-9][0-9]"$' mcem.html || fail "no -2 log L of data set 1"
! grep -q 'Number of Replication\|LOGTWO\[    1\]' mcem.html || fail "a second data set"
# the page's -2 log L is the table's
page=$(sed -n 's/^  LOGTWO\[    0\]="\(.*\)"$/\1/p' mcem.html)
table=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' mcem.out)
[[ -n $page && $page == "$table" ]] || fail "-2 log L: page '$page', table '$table'"

run_pellam IN=sim.txt LEN=4000000
expect_status 0
expect_no_file sim.html.part
expect_file_line sim.html '  var RTYPE="SIMULATE"'
expect_file_line sim.html '  var NREP=    3'
[[ $(grep -c '^  LOGTWO\[    [012]\]="' sim.html) -eq 3 ]] || fail "not three fit arrays"
[[ $(grep -c '^  document.write("<h3>Results for Data Set [123]</h3>")$' sim.html) -eq 6 ]] ||
  fail "not three sections in each view"
[[ $(grep -c '^function ClearSingleItem\|^  function ClearSingleItem' sim.html) -eq 1 ]] ||
  fail "functions not written once"

cp items.dat clash.html
run_pellam IN=clash.txt LEN=4000000
expect_status 2
cmp -s items.dat clash.html || fail "the data file was written over"
expect_no_file clash.html.part
expect_file_line clash.out " *** ERROR *** THE FILE clash.html COULD NOT BE WRITTEN"
expect_file_line clash.out "               IT IS A DATA FILE OF THIS RUN: IT STAYS AS IT IS."
! grep -q "LOG LIKELIHOOD" clash.out || fail "the run went on to the estimation"

# LSAT7 (mirt's, 1000 cases, five items): the page's difficulties b = -B/a
# are the listing's, and their standard errors those of b by the delta
# method, as mirt gives them (IRTpars = TRUE, the same nodes): ITEM1 0.264,
# ITEM5 0.446, where the intercepts' errors are 0.131 and 0.114.
run_pellam IN=lsat7.txt LEN=4000000
expect_status 0
expect_file_line lsat7.html '  B[    0][    0][    0]="-1.879"'
expect_file_line lsat7.html '  BSE[    0][    0][    0]="0.264"'
expect_file_line lsat7.html '  BSE[    0][    4][    0]="0.446"'
grep -q '^       1  ITEM1      2PL    -1\.879 ' lsat7.out || fail "ITEM1's b is not the listing's"
