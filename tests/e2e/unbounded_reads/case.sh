# A model or data file without line ends (/dev/zero) does not grow memory
# with its record: the reading stops at the longest record the readers take
# with a counted error, and the run ends with its error summary.
[[ -r /dev/zero ]] || skip "no /dev/zero"
snapshot zerodata.txt
run_pellam IN=/dev/zero OUT=zero.out LEN=1000000
expect_status 2
expect_quiet_stderr
expect_file_line zero.out " *** ERROR *** LINE       1 OF THE MODEL FILE IS LONGER THAN 1048576 CHARACTERS."
expect_file_line zero.out "               THE REST OF THE FILE IS NOT READ."
expect_file_line zero.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
expect_complete_listing zero.out

run_pellam IN=zerodata.txt LEN=1000000
expect_status 2
expect_quiet_stderr
expect_file_line zerodata.out " *** ERROR *** A DATA RECORD IS LONGER THAN 1048576 CHARACTERS."
expect_file_line zerodata.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
expect_complete_listing zerodata.out
expect_unchanged zerodata.txt
