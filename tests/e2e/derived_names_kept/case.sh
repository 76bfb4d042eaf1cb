# A name that the run makes from another name replaces only a file that a
# run wrote under that name: the plot file's text copy and R script, the
# score plot files, the outcome report, the Ramsay curve files, the MCEM
# results page and the MCMC sample file. A user's file under such a name
# ends the run before the estimation (status 2), named with the reason, and
# stays byte for byte; running the same model file again replaces what the
# earlier run wrote. A name the model file gives (PLOT, SAVE FILE) replaces
# a regular file of the user's.
examples=$CASE_DIR/../../../examples
cp "$examples/example.dat" d.dat
printf '%s\n' "/TITLE" "names the run makes" "/SPECIFICATION" \
  "DATA='d.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "USE=ITEM1-ITEM5;" "/MODEL" \
  "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM5; PLOT='c.zuv'; TRAIT=EAP;" "/SAVE" \
  "FILE='p.txt'; CONTENT=PARA; TYPE=TEXT;" "/END" >m.txt
snapshot d.dat m.txt
for made in c.r c.dat m_theta.dat m_theta.r m.html; do
  printf 'my precious %s\n' "$made" >"$made"
  snapshot "$made"
  run_pellam IN=m.txt LEN=8000000
  expect_status 2
  expect_quiet_stderr
  expect_file_line m.out " *** ERROR *** THE FILE $made COULD NOT BE WRITTEN"
  expect_file_line m.out "               A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS."
  expect_output " *** ERROR *** THE FILE $made COULD NOT BE WRITTEN: A FILE OF THAT NAME EXISTS THAT NO RUN WROTE"
  expect_unchanged "$made" d.dat m.txt
  expect_only_files d.dat m.txt m.out "$made"
  rm "$made" m.out
done

# Given names replace the user's files; the run names every file it wrote.
printf 'an old plot file\n' >c.zuv
printf 'old parameters\n' >p.txt
run_pellam IN=m.txt LEN=8000000
expect_status 0
expect_file_line m.out " ITEM PARAMETER FILE WRITTEN IN p.txt"
expect_file_line m.out " THERE ARE   5 ITEMS PLOT FILE WRITTEN IN c.zuv"
expect_file_line m.out "  Latent Trait Estimates are written in m_theta.dat"
expect_file_line m.out " THE OUTCOME REPORT IS WRITTEN IN m.html"
! grep -q "old" p.txt c.zuv || fail "a given name was not replaced"
# Again: the files of the first run are replaced (a line added to each is
# gone), and the run leaves the same files.
for f in c.r c.dat m_theta.dat m_theta.r m.html; do printf 'edited\n' >>"$f"; done
run_pellam IN=m.txt LEN=8000000
expect_status 0
! grep -qx "edited" c.r c.dat m_theta.dat m_theta.r m.html || fail "an earlier run's file was not replaced"
expect_only_files d.dat m.txt m.out p.txt c.zuv c.dat c.r m_theta.dat m_theta.r m.html

# The Ramsay curve files, the MCEM results page and the MCMC sample file:
# a second run replaces the first run's; a user's file stays.
mkdir more && cd more || fail "no folder"
cp "$CASE_DIR/../mml_ramsay/files/items.dat" rc.dat
head -n 300 "$CASE_DIR/../../data/MCEM/onefactor.dat" >mc.dat
spec() { printf '%s\n' "/TITLE" "$1" "/SPECIFICATION" \
  "DATA='$2'; VARIABLES=10; CASES=$3; FORMAT='(10F1.0)';" "/MODEL"; }
{ spec "Ramsay" rc.dat 1000; printf '%s\n' "ESTIMATE=MML; PARAMETER=2PL; BSPLINE=3; KNOTS=12;" \
  "BI=ITEM1-ITEM10;" "/TECHNICAL" "ITER=5;" "/END"; } >rc.txt
{ spec "MCEM" mc.dat 300; printf '%s\n' "ESTIMATE=MCEM; PARAMETER=2PL;" "BI=ITEM1-ITEM10;" \
  "/TECHNICAL" "ITER=5;" "/END"; } >mcem.txt
{ spec "MCMC" mc.dat 300; printf '%s\n' "ESTIMATE=MCMC; PARAMETER=2PL; BURN=20; SEED=3;" \
  "BI=ITEM1-ITEM10;" "/END"; } >mcmc.txt
for run in "rc rcRC312.ZUV rcRC312.DAT rcRC312.R" "mcem mcem.html" "mcmc mcmc.par"; do
  read -r m files <<<"$run"
  for pass in 1 2; do
    run_pellam IN=$m.txt LEN=8000000
    expect_status 0
    for f in $files; do expect_file "$f"; done
  done
  for f in $files; do
    mv "$f" "$f.run"
    printf 'my precious %s\n' "$f" >"$f"
    snapshot "$f"
    run_pellam IN=$m.txt LEN=8000000
    expect_status 2
    expect_file_line $m.out " *** ERROR *** THE FILE $f COULD NOT BE WRITTEN"
    expect_unchanged "$f"
    mv "$f.run" "$f"
  done
done
cd ..
