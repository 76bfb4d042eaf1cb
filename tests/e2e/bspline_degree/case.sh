# A B-spline degree other than 2 or 3 is an error of the MODEL section: the
# run ends after the second pass with the error summary and status 2, before
# any estimation or success line.
run_pellam IN=model.txt LEN=4000000
expect_status 2
expect_file_line model.out " DEGREE OF BSPLINE SHOULD BE 2 OR 3, NOT          1, ABORTED"
grep -q "^ \*\*\* ERROR \*\*\* MODEL SECTION, RECORD *[0-9]*: BSPLINE=1;" model.out ||
  fail "the refusal is no error naming its statement and record"
expect_file_line model.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
expect_no_output "Error! BSP should be 2 or 3."
! grep -q "CONVERGED" model.out || fail "a success line after the error"
