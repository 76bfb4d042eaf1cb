# More than 10 categories without a FACTOR section stop the program; 10 are
# accepted.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 1
expect_no_output "KOVIRT is done"
expect_tail run.out '^  NUMBER OF RESPONSES CANNOT EXCEED 10 FOR EACH ITEM.  PROGRAM STOPPED$'
run_pellam IN=ten.txt OUT=ten.out LEN=1000000
expect_status 0
! grep -q "CANNOT EXCEED 10" ten.out || fail "ten categories refused"
# The full-information factor analysis takes at most 9 categories: a real
# message, then the stop.
run_pellam IN=fiml.txt OUT=fiml.out LEN=1000000
expect_status 1
expect_tail fiml.out '^ \*\*\* ERROR \*\*\* THE FULL-INFORMATION FACTOR ANALYSIS \(MATRIX=FIML\) TAKES AT MOST 9$' \
  '^               RESPONSE CATEGORIES FOR EACH ITEM.  PROGRAM STOPPED$'
