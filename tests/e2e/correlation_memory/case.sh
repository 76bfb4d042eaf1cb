# The tetrachoric path with the weight matrix (ME=ML,RO) on 40 binary items
# needs about 2.2 million words for its 3- and 4-way tables and the weight
# matrix: a work array of 1,000,000 words ends the run with the memory
# message and phase code 2 before anything is computed; 3,000,000 words are
# enough. (bin40.dat: 300 cases drawn with awk's rand, seed 5.)
run_pellam IN=short.txt OUT=short.out LEN=1000000
expect_status 2
grep -q "^ \*\*\* ERROR \*\*\*  1000000 INTEGER WORDS OF MEMORY WERE ALLOCATED\." short.out ||
  fail "no memory message"
grep -q "^ EXIT CODE =    2$" short.out || fail "no exit code 2"
grep -q "^ THE WORK ARRAY RAN SHORT IN PHASE  2: " short.out || fail "no phase 2"
! grep -q "TETROCHORIC" short.out || fail "a matrix despite the shortfall"
run_pellam IN=short.txt OUT=long.out LEN=3000000
expect_status 0
grep -q "^TETROCHORIC CORRELATION$" long.out || fail "no matrix"
