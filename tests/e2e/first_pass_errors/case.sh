# Model-file errors of the first pass end the run after the pass (status 2);
# a quadrature value without its comma stops the run at once (status 1).
run_pellam IN=items500.txt OUT=items500.out LEN=2000000 NOBEEP
expect_status 2
expect_file_line items500.out "***ERROR*** MODEL USES MORE THAN 500 ITEMS"
expect_file_line items500.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"

run_pellam IN=tech.txt OUT=tech.out LEN=2000000 NOBEEP
expect_status 2
expect_file_line tech.out "          ERROR: NUMBER OF QUADRATURE POINTS MAY NOT EXCEED 150"
expect_file_line tech.out "          ERROR: NUMBER OF DIGITS (D) MAY NOT EXCEED 9"

run_pellam IN=quad.txt OUT=quad.out LEN=2000000 NOBEEP
expect_status 1
expect_file_line quad.out " QUADRATURE SYNTAX ERROR"
