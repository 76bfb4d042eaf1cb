# Two clean two-group sets (tests/gen/two_group_set.awk): 2PL items held
# equal in both groups (CONSTRAINTS GX$XA1; GX$XB1;), group 2's latent mean
# and SD free; 2 x 5000 cases of 30 items with group 2 wider and higher
# (mean 0.5, SD 1.2), and 2 x 1000 cases of 15 items with group 2 narrower
# and lower (mean -0.8, SD 0.7). Each is fitted by L-BFGS-B, the
# unconstrained minimiser and SQP (EM refuses several groups: em_groups).
# The likelihood has its maximum inside the range, so every verdict must be
# CONVERGED within 0.01 of the lowest -2 log L any of them reaches, and that
# lowest -2 log L and group 2's mean and SD must be mirt's maximum of the
# same likelihood on the same grid (tests/gen/mml_two_groups_mirt.R, table
# tests/data/estimation/mml_two_groups_mirt.txt).
gen="$CASE_DIR/../../gen/two_group_set.awk"
refs="$CASE_DIR/../../data/estimation/mml_two_groups_mirt.txt"
sets=("big 31 5000 30 0.5 1.2" "narrow 32 1000 15 -0.8 0.7")
for set in "${sets[@]}"; do
  read -r name seed N J MU SD <<<"$set"
  awk -v seed="$seed" -v N="$N" -v J="$J" -v MU="$MU" -v SD="$SD" -f "$gen" >"$name.dat"
  V=$((J + 1))
  lowest=
  for o in 1 3 7; do
    cat >"${name}_$o.txt" <<END
/TITLE
$name: two groups, $J 2PL items held equal, by OPT=$o
/SPECIFICATION
DATA='$name.dat'; VARIABLES=$V; CASES=$((2 * N)); FORMAT='(${V}F1.0)';
USE=ITEM1-ITEM$V; GROUP=ITEM$V;
/MODEL
ESTIMATE=MML; PARAMETER=2PL;
BI=ITEM1-ITEM$J;
/CONSTRAINTS
GX\$XA1; GX\$XB1;
/TECHNICAL
ITER=3000; OPT=$o;
/END
END
    run_pellam IN="${name}_$o.txt" LEN=40000000
    expect_status 0
    f=${name}_$o.out
    grep -q "^  ESTIMATION \(CONVERGED\|MAY NOT CONVERG\) AT" $f || fail "$f: no convergence line"
    m2ll[$o]=$(listing_m2ll $f)
    lowest=$(lower_of "${m2ll[$o]}" "$lowest")
  done
  read -r ref mean sd < <(awk -v k="$name" '$1 == k { print $2, $3, $4 }' "$refs")
  [[ -n $ref ]] || fail "no mirt figure for $name"
  awk -v a="$lowest" -v r="$ref" 'BEGIN { d = a - r; exit !(d <= 0.01 && d >= -0.01) }' ||
    faults+="$name: lowest -2 log L $lowest, mirt $ref"$'\n'
  for o in 1 3 7; do
    f=${name}_$o.out
    if ! grep -q "^  ESTIMATION CONVERGED AT" $f; then
      faults+="$f: $(grep -A1 '^  ESTIMATION MAY NOT' $f | tail -n 1) (${m2ll[$o]}, $lowest reached)"$'\n'
    elif ! awk -v a="${m2ll[$o]}" -v b="$lowest" 'BEGIN { exit !(a <= b + 0.01) }'; then
      faults+="$f: CONVERGED at ${m2ll[$o]}, $lowest reached"$'\n'
    fi
    # Group 2's mean and SD (the last MEAN and STANDARD DEVIATION lines)
    # within 0.002 of mirt's: a grid that reweighted its nodes instead of
    # moving them would give an SD 0.012 off on the first set.
    got=$(awk '/^   MEAN  / { m = $2 } /^   STANDARD DEVIATION / { s = $3 } END { print m, s }' $f)
    awk -v g="$got" -v m="$mean" -v s="$sd" \
      'BEGIN { split(g, v, " "); exit !((v[1] - m)^2 < 4e-6 && (v[2] - s)^2 < 4e-6) }' ||
      faults+="$f: group 2's mean and SD $got, mirt $mean $sd"$'\n'
  done
done
[[ -z ${faults:-} ]] || fail "$faults"
