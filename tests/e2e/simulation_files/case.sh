# The files of a simulation study and the data each replication analyses.
# Without SAVE no replication summary or data file is created; a resampling
# run writes no data of its own, so even with SAVE it creates no SIMKOV.DAT.
# A section without TYPE is refused (its replications would read no data),
# and a jackknife leaves out one block of cases in every replication.
inputs=(boot.txt gen.txt items.dat)

run_pellam IN=gen.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
expect_only_files "${inputs[@]}" run.out run.html

run_pellam IN=boot.txt OUT=run.out LEN=1000000
expect_status 0
expect_only_files "${inputs[@]}" run.out run.html

sed 's/SE=777;/SE=777; SA;/' boot.txt >saved.txt
run_pellam IN=saved.txt OUT=run.out LEN=1000000
expect_status 0
expect_only_files "${inputs[@]}" saved.txt run.out run.html SUMMARY.DAT
[[ $(wc -l <SUMMARY.DAT) -eq 5 ]] || fail "SUMMARY.DAT does not hold names, truth and 3 replications"
rm saved.txt SUMMARY.DAT

# No TYPE: no data would be read or generated.
sed 's/TY=BOOTSTRAP(30);//' boot.txt >notype.txt
run_pellam IN=notype.txt OUT=run.out LEN=1000000
expect_status 2
expect_file_line run.out "               ERROR: TYPE=GENERATE, BOOTSTRAP OR JACKKNIFE IS MISSING."
grep -q "NUMBER OF PATTERNS" run.out && fail "a replication ran without data"
rm notype.txt

# A jackknife of 4 replications of the 20 cases: 5 cases left out in each.
sed 's/TY=BOOTSTRAP(30); RE=3;/TY=JACKKNIFE; RE=4; SA;/' boot.txt >jack.txt
run_pellam IN=jack.txt OUT=run.out LEN=1000000
expect_status 0
for r in 1 2 3 4; do
  expect_file_line run.out "$(printf ' JACKKNIFE: CASES%8d TO%8d ARE LEFT OUT' $((5 * r - 4)) $((5 * r)))"
done
expect_file_line run.out "    VALID SAMPLE SIZE           15"
[[ $(grep -c "^    NUMBER OF PATTERNS :" run.out) -eq 4 ]] || fail "not four pattern tables"
expect_only_files "${inputs[@]}" jack.txt run.out run.html SUMMARY.DAT
[[ $(tail -n 4 SUMMARY.DAT | awk '{ print $2 }' | sort -u | wc -l) -eq 4 ]] ||
  fail "the replications' -2 log L are not all different"

# One replication leaves nothing to compare: refused.
sed -i 's/RE=4;/RE=1;/' jack.txt
run_pellam IN=jack.txt OUT=run.out LEN=1000000
expect_status 2
expect_file_line run.out " *** ERROR *** A JACKKNIFE OF      20 CASES NEEDS 2 TO      20 REPLICATIONS, NOT       1."

# A data file named SUMMARY.DAT beside the listing: the replication summary
# would be that file. The run ends before the estimation (status 2), naming
# the file, which stays as it is.
mkdir summary && cd summary || fail "no folder"
cp ../items.dat SUMMARY.DAT
sed "s/'items.dat'/'SUMMARY.DAT'/; s/SE=777;/SE=777; SA;/" ../boot.txt >sumdata.txt
snapshot SUMMARY.DAT sumdata.txt
run_pellam IN=sumdata.txt OUT=run.out LEN=1000000
expect_status 2
expect_quiet_stderr
expect_unchanged SUMMARY.DAT sumdata.txt
expect_line " *** ERROR *** THE FILE SUMMARY.DAT COULD NOT BE WRITTEN: IT IS A DATA FILE OF THIS RUN: IT STAYS AS IT IS."
expect_file_line run.out " *** ERROR *** THE FILE SUMMARY.DAT COULD NOT BE WRITTEN"
! grep -q "NUMBER OF PATTERNS" run.out || fail "the study ran"
expect_complete_listing run.out
expect_only_files SUMMARY.DAT sumdata.txt run.out
cd ..
