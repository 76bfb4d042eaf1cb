# A free latent variance V scales the grid's nodes by sqrt(V) and keeps
# their weights; mirt reweights the fixed nodes by the N(0, V) density
# instead. On two rating scale sets the program reaches the maximum of its
# own model, as R's optim finds it (tests/gen/free_variance_mirt.R): -2 log L
# within 0.01 and V within 0.005; mirt's maximum of its model lies close to
# it where V is near 1 (mokken's cavalini, V 0.71) and far from it where V
# is large (mokken's SWMD, V 2.46: 13.5 of -2 log L), as docs/model-file.md
# says with these figures.
cp "$CASE_DIR/../em_shared_parameters/files/cav.dat" . || fail "no cav.dat"
ref=$CASE_DIR/../../data/estimation/free_variance_mirt.txt
for set in cav swmd; do
  run_pellam IN=$set.txt LEN=8000000
  expect_status 0
  grep -q "ESTIMATION CONVERGED AT" $set.out || fail "$set: not converged"
  m2ll=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $NF; exit }' $set.out)
  V=$(awk '/FACTOR VARIANCE\/COVARIANCE/ { f = 1 } f && $1 == "F1" && NF == 2 { print $2; exit }' $set.out)
  awk -v s=$set -v m="$m2ll" -v v="$V" '$1 == s { found = 1; if ((m - $2)^2 > 0.01^2 || (v - $3)^2 > 0.005^2) exit 1 }
       END { exit !found }' "$ref" ||
    fail "$set: -2 log L $m2ll, V $V; R's optim $(awk -v s=$set '$1 == s { print $2, $3 }' "$ref")"
done
awk '$1 == "cav" { near = $2 - $4 } $1 == "swmd" { far = $4 - $2 }
     END { exit !(near * near < 0.1^2 && far > 10) }' "$ref" || fail "the reference lost the gaps the page states"
