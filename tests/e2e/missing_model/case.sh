# A missing or blank model file name stops at once, before the listing exists.
run_pellam IN=nosuch.txt OUT=run.out LEN=2000000
expect_status 1
expect_output "Fatal error: incorrect input model file "
expect_no_output "KOVIRT is done"
expect_only_files

run_pellam OUT=run.out LEN=2000000
expect_status 1
expect_output "Fatal error: incorrect input model file "
expect_only_files
