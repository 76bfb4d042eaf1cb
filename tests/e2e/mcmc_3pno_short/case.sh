# 3PNO by MCMC on a short chain (the first 300 cases and 6 items of the set
# of tests/gen/mcmc_threepno.R, BURN 20): the estimate table with guessing,
# the sample file in the three-parameter layout, one seed giving identical
# runs and another seed other draws, also of the guessing parameters. A 3PL
# on two factors and a burn-in below 10 are refused: the reason on the
# listing, no sample file, status 2.
head -n 300 "$CASE_DIR/../../data/mcmc/threepno.dat" | cut -c1-6 >short.dat
run_pellam IN=short.txt LEN=4000000
expect_status 0
expect_line " MCMC simulation sample           40"
expect_complete_listing short.out
expect_file_line short.out "  MCMC ESTIMATION PERFORMS    40 RUNS WITH   20 BURN-INS"
expect_file_line short.out "    ITEM  NAMES     TYPE       c_1       B_1       a_1       f_1"
[[ $(grep -cE '^ +[0-9]+  ITEM[0-9] +3PL ' short.out) -eq 12 ]] || fail "not 6 items in two tables"
[[ $(wc -l <short.par) -eq 21 ]] || fail "short.par holds $(wc -l <short.par) records"
head -n 1 short.par | grep -qx $'Gamma1\tBeta1\tAlpha1\tGamma2\tBeta2\tAlpha2\tGamma3\tBeta3\tAlpha3\tGamma4\tBeta4\tAlpha4\tGamma5\tBeta5\tAlpha5\tGamma6\tBeta6\tAlpha6\t' ||
  fail "sample file header"
# every draw: guessing in (0, 1), slope positive
awk -F'\t' 'NR > 1 { for (j = 0; j < 6; j++) if (!($(3 * j + 1) > 0 && $(3 * j + 1) < 1 && $(3 * j + 3) > 0)) bad = 1 }
            END { exit bad }' short.par || fail "a guessing draw outside (0, 1) or a slope not positive"

cp short.out first.out
cp short.par first.par
run_pellam IN=short.txt LEN=4000000
expect_status 0
cmp -s first.par short.par || fail "one seed, two sample files"
strip() { grep -vE '^  (today is|Execution|CPU time)' "$1"; }
[[ "$(strip first.out)" == "$(strip short.out)" ]] || fail "one seed, two listings"
sed 's/SEED=21/SEED=22/' short.txt >other.txt
run_pellam IN=other.txt LEN=4000000
expect_status 0
guessing() { awk -F'\t' 'NR > 1 { print $1, $4, $7, $10, $13, $16 }' "$1"; }
[[ "$(guessing first.par)" != "$(guessing other.par)" ]] || fail "another seed, the same guessing draws"

sed 's/BURN=20/BURN=5/' short.txt >burn5.txt
while IFS='|' read -r model why; do
  run_pellam IN="$model.txt" LEN=4000000
  expect_status 2
  expect_line " MCMC CANNOT RUN THIS MODEL "
  expect_file_line "$model.out" "  REASON: $why"
  expect_no_file "$model.par"
  ! grep -q "PARAMETER ESTIMATES" "$model.out" || fail "$model: estimates listed"
  expect_complete_listing "$model.out"
done <<'CASES'
burn5|BURN-IN OF 5 ITERATIONS IS BELOW 10
twofactor|GUESSING PARAMETER IN A GENERAL-PLUS-SPECIFIC MODEL
CASES
