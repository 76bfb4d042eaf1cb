# EM estimates one group only: a model of two groups is refused by the EM
# check before any cycle, on the window and the listing, with no estimate
# table and no success line, and the run ends with status 2.
run_pellam IN=model.txt LEN=4000000
expect_status 2
expect_line " EM only supports single group model only!"
expect_line " General EM Method Check Failed! Exit!"
expect_file_line model.out " *** ERROR *** EM only supports single group model only!"
expect_no_output "End of Estimation"
! grep -q "CONVERGED" model.out || fail "a success line after the refusal"
! grep -q -- "-2 LOG LIKELIHOOD" model.out || fail "fit lines after the refusal"
