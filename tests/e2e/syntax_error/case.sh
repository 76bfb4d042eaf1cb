# Model-file errors end the run after the pass that found them: the listing
# ends with the error summary before the closing lines, no data are read and
# the echo file is gone unless the PRINT section keeps it.
check_summary() {
  expect_status 2
  expect_line " ... KOVIRT is done ..."
  expect_tail "$1" '^$' '^$' '^PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE\(S\)$' \
    '^$' '^$' '^  today is ' '^  Execution begins' '^  Execution ends' '^  CPU time = '
  ! grep -q "OPEN TEXT DATA FILE" "$1" || fail "$1: data were read"
  ! grep -q "MODEL OPTIONS" "$1" || fail "$1: the run went on"
}
# Found by the second pass (an unknown SPECIFICATION keyword).
run_pellam IN=model.txt OUT=second.out LEN=1000000
check_summary second.out
expect_no_file second.KHF
# Found by the first pass (a statement without ";").
run_pellam IN=first.txt OUT=first.out LEN=1000000
check_summary first.out
expect_no_file first.KHF
# PRINT EI keeps the echo file.
run_pellam IN=kept.txt OUT=kept.out LEN=1000000
check_summary kept.out
expect_file kept.KHF
