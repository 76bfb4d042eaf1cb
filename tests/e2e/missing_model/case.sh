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

# A listing that cannot be created (its folder does not exist) stops at once
# with a message naming it; nothing is written.
printf '/TITLE\nT\n/END\n' >m.txt
run_pellam IN=m.txt OUT=nodir/run.out LEN=2000000
expect_status 1
expect_line " Fatal error: cannot open output file nodir/run.out: ITS FOLDER DOES NOT EXIST."
expect_no_output "KOVIRT is done"
expect_only_files m.txt
