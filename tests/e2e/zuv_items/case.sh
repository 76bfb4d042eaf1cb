# A ZUV data file counts and names its variables: without a VARIABLES
# statement the file's own count stands for it, so that USE and the item
# lists find the file's names, and the fit equals that of the same
# responses read as text.
snapshot zuv.txt items.zuv
for m in zuv text; do
  run_pellam IN=$m.txt LEN=4000000
  expect_status 0
  expect_quiet_stderr
  expect_complete_listing $m.out
  grep -q 'ESTIMATION CONVERGED AT' $m.out || fail "$m.out: no converged estimation"
done
fit() { grep -- '-2 LOG LIKELIHOOD FUNCTION' "$1" | head -n 1; }
[[ -n $(fit zuv.out) && $(fit zuv.out) == "$(fit text.out)" ]] ||
  fail "ZUV fit '$(fit zuv.out)', text fit '$(fit text.out)'"
expect_unchanged zuv.txt items.zuv
