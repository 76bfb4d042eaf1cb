# A response that no response pattern can hold (an omitted response coded
# 300, kept as it stands by the category coding) is refused by the pattern
# table: the run ends there with the error summary, before any pattern count
# or estimation.
run_pellam IN=model.txt LEN=2500000 NOBEEP
expect_status 2
expect_file_line model.out "  RESPONSE     300 OF ITEM    2 IN CASE       4 CANNOT BE CODED"
expect_file_line model.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
! grep -q "NUMBER OF PATTERNS" model.out || fail "pattern count listed after a refused table"
! grep -q "PATTERN FILE READ ERROR" model.out || fail "the pattern file was read"
