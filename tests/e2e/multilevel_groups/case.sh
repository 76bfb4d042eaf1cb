# A multilevel run without MODEL section defines a second group that the
# first pass never stored: the second pass passes it over, so the data are
# read as group 1 described them.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_file_line run.out "              KOV ASSUMES THAT THERE ARE TWO GROUPS."
expect_file_line run.out "    MODEL OPTIONS"
! grep -q "CANNOT BE READ" run.out || fail "data read with the wrong description"
expect_tail run.out '^  CPU time = '
