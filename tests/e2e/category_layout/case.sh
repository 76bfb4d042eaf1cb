# The category count an item's layout uses (codes far apart make more
# categories than codes) bounds the layout, the 10-category stop and every
# table: an item that no row can hold is refused with a listed error.
snapshot far.txt far.dat far99998.txt apart.txt twenty.txt twelve.txt
refused() {
  expect_status 2
  expect_quiet_stderr
  expect_line " ... KOVIRT is done ..."
  expect_file_line "$1" "               CATEGORIES; AN ITEM HOLDS AT MOST 40.  RECODE THE RESPONSES."
  expect_file_line "$1" "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
  ! grep -q "CONVERTED\|PATTERN MATRIX" "$1" || fail "$1: the refused item was coded"
  expect_complete_listing "$1"
}
# Codes 10 and 101 make 92 categories; 10 and 99998 make 99989.
run_pellam IN=far.txt LEN=2000000
refused far.out
expect_file_line far.out " *** ERROR *** ITEM   1 ITEM1      RESPONSES         10 TO        101 MAKE         92"
run_pellam IN=far99998.txt LEN=2000000
refused far99998.out
expect_file_line far99998.out " *** ERROR *** ITEM   1 ITEM1      RESPONSES         10 TO      99998 MAKE      99989"

# Codes 2 and 5 make four categories: the layout has room for all three
# intercepts of item 1 before its slope.
run_pellam IN=apart.txt LEN=2000000
expect_status 0
expect_quiet_stderr
expect_file_line apart.out "  ITEM   1 ITEM1      RESPONSE  2 5 HAVE BEEN CONVERTED TO 1 4"
expect_file_line apart.out "           c_1 b_0 b_1 b_2 b_3 b_4 a_1"
expect_file_line apart.out "  ITEM1      0   0   1   2   3   0   6"
expect_file_line apart.out "  ITEM2      0   0   4   0   0   0   7"
expect_complete_listing apart.out

# Codes 2 and 13 make twelve categories: the 10-category stop counts them.
run_pellam IN=twelve.txt LEN=2000000
expect_status 1
expect_quiet_stderr
expect_tail twelve.out '^  NUMBER OF RESPONSES CANNOT EXCEED 10 FOR EACH ITEM.  PROGRAM STOPPED$'

# With a FACTOR section there is no 10-category stop: twenty categories do
# not fit a row of the pattern matrix.
run_pellam IN=twenty.txt LEN=2000000
expect_status 2
expect_quiet_stderr
expect_file_line twenty.out " *** ERROR *** PARAMETER SLOTS OF AN ITEM    44 EXCEEDS THE LIMIT OF   30"
expect_complete_listing twenty.out
expect_unchanged far.txt far.dat far99998.txt apart.txt twenty.txt twelve.txt
