# The bifactor MCMC run on a short chain (BURN 20, 40 sweeps) of the first
# 500 cases of mcmc_bifactor's data: the sample file's additive layout, one
# seed giving the same sample file and listing, another seed another file,
# and the entry's refusals of a three-parameter model and of an item on two
# specific factors.
cp "$CASE_DIR/../mcmc_bifactor/files/bifactor.dat" .
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " iteration           40"
expect_no_output "MCMC CANNOT RUN"
expect_complete_listing model.out
expect_file_line model.out "  MCMC ESTIMATION PERFORMS    40 RUNS WITH   20 BURN-INS"
[[ $(wc -l <model.par) -eq 21 ]] || fail "model.par holds $(wc -l <model.par) records"
head -n 1 model.par | grep -q $'^Beta1\tAlpha1\tAlpha01\tBeta2\t.*\tBeta12\tAlpha12\tAlpha012\t$' ||
  fail "sample file header '$(head -n 1 model.par)'"
# Every draw record: 36 values of five characters, each followed by a TAB,
# slopes positive.
awk -F'\t' 'NR > 1 {
    if (NF != 37 || $37 != "" || length($0) != 216) exit 1
    for (k = 1; k <= 36; k++) if (k % 3 != 1 && !($k + 0 > 0)) exit 1
  }' model.par || fail "a draw record out of layout"

cp model.txt first.txt
run_pellam IN=first.txt LEN=4000000
expect_status 0
cmp -s model.par first.par || fail "one seed, two sample files"
# (the lines naming the files written name the listing's own)
strip() { grep -vE '^  (today is|Execution|CPU time)| WRITTEN IN ' "$1"; }
[[ "$(strip model.out)" == "$(strip first.out)" ]] || fail "one seed, two listings"
sed 's/SEED=88/SEED=89/' model.txt >other.txt
run_pellam IN=other.txt LEN=4000000
expect_status 0
cmp -s model.par other.par && fail "another seed, the same sample file"

sed 's/PARAMETER=2PL/PARAMETER=3PL/' model.txt >guess.txt
run_pellam IN=guess.txt LEN=4000000
expect_output "MCMC CANNOT RUN THIS MODEL"
expect_file_line guess.out "  REASON: GUESSING PARAMETER IN A GENERAL-PLUS-SPECIFIC MODEL"
expect_no_file guess.par
sed 's/^ITEM5-ITEM8 ON F3;/ITEM5-ITEM8 ON F3;\nITEM1 ON F3;/' model.txt >twice.txt
run_pellam IN=twice.txt LEN=4000000
expect_output "MCMC CANNOT RUN THIS MODEL"
expect_file_line twice.out "  REASON: ITEM 1 LOADS ON MORE THAN ONE FACTOR BESIDES FACTOR 1"
expect_no_file twice.par
true
