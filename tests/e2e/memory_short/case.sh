# A work array below 1,000,000 words gives the memory message; the closing
# lines are still written and the status is 2, which the listing's exit
# code line gives; the phase that ran short has its own line.
for len in 999999 0 99999999999; do
  run_pellam IN=model.txt OUT=run.out LEN=$len
  expect_status 2
  expect_line " ... KOVIRT is done ..."
  expect_file run.out
  n=$len
  [[ $len == 99999999999 ]] && n=0
  expect_file_line run.out "$(printf ' *** ERROR ***%9d INTEGER WORDS OF MEMORY WERE ALLOCATED.  1000000 WORDS ARE NEEDED' "$n")"
  expect_file_line run.out "$(printf ' EXIT CODE = %4d' "$STATUS")"
  expect_file_line run.out " THE WORK ARRAY RAN SHORT IN PHASE  0: START OF THE RUN"
  expect_tail run.out '^  CPU time = '
done

# The window says what to do, with the whole figure: a run without LEN= (or
# with 0) is told to give one, a small LEN the figure the run needs, and a
# need beyond the largest LEN (a bootstrap of a billion cases) that no LEN
# can give it.
run_pellam IN=model.txt OUT=run.out
expect_status 2
expect_line " *** ERROR *** NO WORK SPACE WAS GIVEN: RUN THE PROGRAM WITH LEN=1000000 OR MORE (WORDS OF MEMORY), E.G. pellam IN=model.txt LEN=8000000"
expect_file_line run.out " *** ERROR *** NO WORK SPACE WAS GIVEN: RUN THE PROGRAM WITH LEN=1000000 OR MORE (WORDS OF MEMORY), E.G. pellam IN=model.txt LEN=8000000"
run_pellam IN=model.txt OUT=run.out LEN=999999
expect_line " *** ERROR *** LEN=999999 IS TOO SMALL: THIS RUN NEEDS LEN=1000000 OR MORE (WORDS OF MEMORY)."
run_pellam IN=boot.txt OUT=boot.out LEN=1000000
expect_status 2
grep -qE '^ \*\*\* ERROR \*\*\* THIS RUN NEEDS [0-9]{11,} WORDS OF MEMORY, MORE THAN LEN= CAN GIVE \(AT MOST 2147483647\)\.$' .stdout ||
  fail "no window line with the figure beyond the largest LEN"
