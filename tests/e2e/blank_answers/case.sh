# Without arguments the program prompts; end of input answers blank, and a
# blank model file name is refused.
STDIN=""
run_pellam
expect_status 1
expect_output " Enter IRT model file name  : "
expect_output "Fatal error: incorrect input model file "
expect_only_files
