# Lines of the listing and the window that say what happened.
# A 1-9 rating scale whose 8s and 9s are the default OMITTED= and RESPONSE=
# codes: each item gets a note with the number of responses read as
# missing (771 in all), and a line on what to do.
run_pellam IN=nine.txt LEN=8000000
expect_status 0
n=0
for c in "1 183" "2 135" "3 180" "4 273"; do
  read -r j k <<<"$c"
  grep -qE "^ \*\*\* NOTE \*\*\* ITEM +$j ITEM$j +$k RESPONSES OF CODE 9 \(OMITTED=\) AND 8 \(RESPONSE=\) ARE READ AS$" nine.out ||
    fail "no note on item $j's $k responses of codes 8 and 9"
  n=$((n + k))
done
[[ $n -eq 771 ]] || fail "not 771 responses"
expect_file_line nine.out "               TO KEEP SUCH CODES AS RESPONSES, SET OMITTED= AND RESPONSE= (SPECIFICATION)"
# Binary items with the default codes unused get no note.
run_pellam IN=base.txt LEN=8000000
expect_status 0
! grep -q "READ AS" base.out || fail "a note on codes the data do not hold"
# No trace lines of the program's inner steps.
! grep -qE "PARA FILE=|<PATARG>|<PATFIL" base.out || fail "a trace line in the listing"

# A data file that is not there: one line naming it, in the listing and on
# the window; the status-1 stop says why on the window too.
run_pellam IN=m09_data_missing.txt LEN=8000000
expect_status 1
expect_output "RAW DATA FILE OPEN ERROR lsat7.dat"
expect_output "PROGRAM TERMINATED BECAUSE OF SYNTAX ERRORS"
! grep -q "ZUV DATA FILE OPEN ERROR" m09_data_missing.out || fail "a missing text file reported as ZUV"

# An item range ending in a name that is no variable: one message naming
# it, its statement and record, on the listing and the window; the run ends
# after the pass.
run_pellam IN=m13_use_name_typo.txt LEN=8000000
expect_status 2
for want in " *** ERROR *** MODEL SECTION, RECORD    6: BI=ITEM1-ITEM6;" \
  "               THE ITEM RANGE ITEM1-ITEM6 NAMES ITEM6, WHICH IS NO VARIABLE IN"; do
  expect_line "$want"
  expect_file_line m13_use_name_typo.out "$want"
done
! grep -qE "NOT FOUND IN|<PATFIL" m13_use_name_typo.out || fail "the old trace lines"

# Another stop with status 1: the window gives its reason line.
run_pellam IN=quad.txt LEN=8000000
expect_status 1
expect_line " QUADRATURE SYNTAX ERROR"

# An item covariate is no item: it is listed apart, with its own mean.
run_pellam IN=covariate.txt LEN=8000000
expect_status 0
! grep -qE "^ +9  ITEM9 +0\.0000 +0\.0000 +0\.0000 +0\.0000 +0$" covariate.out ||
  fail "the covariate listed as an item"
mean=$(awk '{ s += substr($0, 9, 1) } END { printf "%.4f", s / NR }' covariate.dat)
grep -A1 "^    COVARIATES (NOT ITEMS)$" covariate.out | grep -qE "^ +9  ITEM9 +$mean " ||
  fail "no covariate line with mean $mean"
