# A scoring model file run twice in the same folder: the second run takes
# the first run's score plot table (<model>_theta.dat) for one a run wrote,
# whatever its number of traits, and replaces it with its own; a file of
# that name that no run wrote (another heading) stays as it is. The models
# are the two- and three-trait EAP models of scores_correlated.
src=$CASE_DIR/../scores_correlated/files
cp "$src/pos.dat" "$src/tri.dat" .
for m in pos_eap tri_eap; do
  sed 's/CONV=1E-7;/CONV=1E-4;/' "$src/$m.txt" >$m.txt
  for k in 1 2; do
    run_pellam IN=$m.txt LEN=8000000
    expect_status 0
    ! grep -q "COULD NOT BE WRITTEN" $m.out || fail "$m run $k: $(grep -A1 'COULD NOT BE WRITTEN' $m.out)"
    expect_file_line $m.out "  Latent Trait Estimates are written in ${m}_theta.dat"
    cases=$(sed -n "s/.*CASES=\([0-9]*\);.*/\1/p" $m.txt)
    [[ $(wc -l <${m}_theta.dat) -eq $((cases + 1)) ]] || fail "$m run $k: the score table does not hold $cases cases"
    cp ${m}_theta.dat run$k.dat
  done
  cmp -s run1.dat run2.dat || fail "$m: the rerun's score table differs from the first run's"
done
# Its heading names traits 2 and 3; one whose columns are not the program's
# is no file a run wrote.
head -n 1 tri_eap_theta.dat | grep -qxP 'R_SCORES\tE_SCORES\tTHETA\tSTDERR\tTHETA2\tSTDERR2\tTHETA3\tSTDERR3' ||
  fail "three-trait heading '$(head -n 1 tri_eap_theta.dat)'"
sed -i '1s/THETA3/THETA4/' tri_eap_theta.dat
snapshot tri_eap_theta.dat
run_pellam IN=tri_eap.txt LEN=8000000
expect_status 2
expect_unchanged tri_eap_theta.dat
grep -q "A FILE OF THAT NAME EXISTS THAT NO RUN WROTE" tri_eap.out || fail "no line on the foreign table"
