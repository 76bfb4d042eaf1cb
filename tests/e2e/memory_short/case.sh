# A work array below 1,000,000 words gives the memory message; the closing
# lines are still written and the status is 2.
for len in 999999 0 99999999999; do
  run_pellam IN=model.txt OUT=run.out LEN=$len
  expect_status 2
  expect_line " ... KOVIRT is done ..."
  expect_file run.out
  n=$len
  [[ $len == 99999999999 ]] && n=0
  expect_file_line run.out "$(printf ' *** ERROR ***%9d INTEGER WORDS OF MEMORY WERE ALLOCATED.  1000000WORDS ARE NEEDED' "$n")"
  expect_file_line run.out " EXIT CODE =    0"
  expect_tail run.out '^  CPU time = '
done
