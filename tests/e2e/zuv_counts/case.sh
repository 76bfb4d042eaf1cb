# Counts in a ZUV file's header are checked against what the file can hold
# before anything is sized from them: a variable count or a row count of
# 0x7FFFFFFF in a 547-byte file is a listed error, not a 16 GB allocation.
snapshot nvar.txt nvar.zuv rows.txt rows.zuv
for z in nvar rows; do
  run_pellam IN=$z.txt LEN=1000000
  expect_status 2
  expect_quiet_stderr
  expect_line " ... KOVIRT is done ..."
  expect_file_line $z.out " *** ERROR *** THE ZUV DATA FILE ENDS BEFORE ALL ITS VALUES OR ITS"
  expect_file_line $z.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
  expect_complete_listing $z.out
done
expect_unchanged nvar.txt nvar.zuv rows.txt rows.zuv
