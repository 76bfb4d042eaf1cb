# A work array the system cannot provide stops the program with
# "Cannot allocate memory." and status 1; the listing stays empty.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1
OUT=$( (ulimit -v 400000 && exec timeout 600 "$PELLAM" IN=model.txt OUT=run.out LEN=2000000000) 2>"$SCRATCH/.stderr")
STATUS=$?
printf '%s\n' "$OUT" >"$SCRATCH/.stdout"
# A sanitizer build cannot start under a small address-space limit.
grep -qF "Model ==>" .stdout || skip "the program does not start under ulimit -v"
expect_status 1
expect_line " Cannot allocate memory."
expect_line " LEN=2000000000 words (8000000000 bytes) could not be allocated: give a smaller LEN=."
expect_no_output "KOVIRT is done"
expect_file run.out
[[ ! -s run.out ]] || fail "listing not empty"
