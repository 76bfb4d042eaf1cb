# A frequency column (SPECIFICATION CLUSTER=) says how many cases each row
# stands for: a whole number from 0 to 99999999. A weight that is negative,
# not a finite number, not whole or above the limit is a data error naming
# the case: the run ends with its error summary (status 2) before any
# estimation, whichever analysis it asked for. Weights of 0 are allowed (the
# row counts nothing), but rows that all weigh 0 leave no cases, and weights
# that add up to more than the limit more cases than the counts hold. The
# weights of all 32 patterns of five items: 1 + (row mod 7) * 3 (302 cases).
weights() {  # ROW=WEIGHT... : the data with these rows' weights replaced
  awk -v set="$*" 'BEGIN { n = split(set, s, " "); for (i = 1; i <= n; i++) { split(s[i], kv, "="); w[kv[1]] = kv[2] } }
    END { for (r = 0; r < 32; r++) { p = ""; for (b = 4; b >= 0; b--) p = p int(r / 2^b) % 2
          printf "%s%12s\n", p, ((r + 1) in w) ? w[r + 1] : 1 + (r % 7) * 3 } }' </dev/null >freq.dat
}
estimate() { sed "s/ESTIMATE=MML;/ESTIMATE=$1;/" model.txt >"$2"; }

# A single weight of 0: the row counts nothing, the fit goes on.
weights 3=0
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_output "Iteration:"
expect_complete_listing model.out
! grep -q "FREQUENCY WEIGHT" model.out || fail "a weight of 0 refused"

# Bad weights end every analysis before it starts.
refused() {  # LISTING LINE...
  local out=$1
  shift
  expect_status 2
  expect_quiet_stderr
  expect_no_output "Iteration:"
  for l in "$@"; do expect_file_line "$out" "$l"; done
  expect_file_line "$out" "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
  ! grep -q "ESTIMATION\|-2 LOG LIKELIHOOD\|NO VARIANCE\|kappa" "$out" || fail "$out: an analysis ran"
  expect_complete_listing "$out"
}
negative=" *** ERROR *** CASE        7: ITS FREQUENCY WEIGHT IS NEGATIVE."
for method in MML MCEM MOKKEN; do
  estimate "$method" "$method.txt"
  weights 7=-3
  run_pellam "IN=$method.txt" LEN=4000000
  refused "$method.out" "$negative"
done
# Not a finite number; and more than ten bad rows: the first ten are named.
weights 2=NaN 5=-Inf
run_pellam IN=model.txt LEN=4000000
refused model.out " *** ERROR *** CASE        2: ITS FREQUENCY WEIGHT IS NOT A FINITE NUMBER." \
  " *** ERROR *** CASE        5: ITS FREQUENCY WEIGHT IS NOT A FINITE NUMBER."
weights 1=-1 2=-1 3=-1 4=-1 5=-1 6=-1 7=-1 8=-1 9=-1 10=-1 11=-1 12=-1
run_pellam IN=model.txt LEN=4000000
refused model.out " *** ERROR *** CASE       10: ITS FREQUENCY WEIGHT IS NEGATIVE." \
  " *** ERROR *** FURTHER CASES WITH SUCH FREQUENCY WEIGHTS ARE NOT LISTED."
! grep -q "CASE       11:" model.out || fail "an eleventh bad case listed"

# Every weight 0: no cases.
weights $(seq -f '%g=0' 1 32)
run_pellam IN=model.txt LEN=4000000
refused model.out " *** ERROR *** THE FREQUENCY WEIGHTS OF ALL CASES ARE 0: THERE ARE NO CASES" \
  "               TO ANALYSE."

# Fractional and too large weights are never truncated or dropped, nor
# are totals that no count holds taken. Each row: the weights set, the
# listing's error line.
limit_rows=(
  "4=1.5|CASE        4: ITS FREQUENCY WEIGHT IS NOT A WHOLE NUMBER."
  "4=0.5|CASE        4: ITS FREQUENCY WEIGHT IS NOT A WHOLE NUMBER."
  "9=100000000|CASE        9: ITS FREQUENCY WEIGHT IS ABOVE  99999999."
  "9=3e9|CASE        9: ITS FREQUENCY WEIGHT IS ABOVE  99999999."
  "1=99999999 2=99999999|THE FREQUENCY WEIGHTS ADD UP TO MORE THAN  99999999 CASES."
)
for row in "${limit_rows[@]}"; do
  # shellcheck disable=SC2086
  weights ${row%%|*}
  run_pellam IN=model.txt LEN=4000000
  refused model.out " *** ERROR *** ${row#*|}"
done
# Weights adding up to the limit itself: every count and fit line fits its
# field.
weights 1=99999698
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_file_line model.out "    VALID SAMPLE SIZE     99999999"
expect_complete_listing model.out
! grep -q '\*\*\*\*\*' model.out || fail "a field filled with asterisks: $(grep -m 3 '\*\*\*\*\*' model.out)"
