# Without arguments the three prompts take the names and the length from standard input.
STDIN=$'model.txt\nrun.lst\n2000000\n'
run_pellam
expect_status 0
expect_line "  Enter IRT model file name  : "
expect_line "  Enter IRT output file name : "
expect_line "  Enter IRT memory allocation: "
expect_line " Model ==>model.txt"
expect_line " Output==>run.lst"
expect_line " Length==>2000000     "
expect_line " ... KOVIRT is done ..."
# the listing and, beside it, the outcome report of the MML run and the
# score plot files of its EAP scores
expect_only_files items.dat model.txt run.lst run.html model_theta.dat model_theta.r
expect_tail run.lst '^  CPU time = '

# Input ends after the first answer: the listing name is blank, so the listing
# takes the model file's name with "out"; the blank length is 0, which the run
# refuses with the memory message.
rm -f run.lst run.html model_theta.dat model_theta.r
STDIN=$'model.txt\n'
run_pellam
expect_status 2
expect_line " Output==>"
expect_line " ... KOVIRT is done ..."
expect_only_files items.dat model.txt model.out
expect_file_line model.out " EXIT CODE =    2"
