# A plain two-parameter run builds the parameter layout once and lists it:
# one intercept and one slope per item, numbered intercepts first.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
[[ $(grep -c "^ PATTERN MATRIX$" run.out) -eq 1 ]] || fail "no single PATTERN MATRIX table"
expect_file_line run.out " NUMBER OF FREE PARAMETERS    10"
expect_file_line run.out "           c_1 b_0 b_1 b_2 a_1"
expect_file_line run.out "  ITEM1      0   0   1   0   6"
expect_file_line run.out "  ITEM5      0   0   5   0  10"
expect_file_line run.out "    NUMBER OF PATTERNS :        15"

# Four groups of 80 two-parameter items need 640 free parameters, more than
# the layout holds: the layout is refused on the listing and the run ends
# there with the error summary, before the model options and the patterns.
awk 'BEGIN { for (i = 0; i < 60; i++) { s = ""
  for (j = 0; j < 80; j++) s = s ((i * 7 + j * 3 + int(i / 5)) % 2)
  print s (i % 4 + 1) } }' >groups.dat
run_pellam IN=groups.txt OUT=groups.out LEN=1000000
expect_status 2
expect_file_line groups.out " *** ERROR *** NUMBER OF FREE PARAMETERS   640 EXCEEDS THE LIMIT OF  600"
expect_file_line groups.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
! grep -q "MODEL OPTIONS\|NUMBER OF PATTERNS" groups.out || fail "the run went on after the layout failed"
