# The printed -2 log L and slopes of direct MML on four public sets equal
# mirt's maximum of the same marginal likelihood on the program's own grid
# (15 nodes on -4 .. 4, normal weights summing to 1): eRm's pcmdat2 as
# generalized partial credit and as graded (a rare top category, where a
# lower bound on the probabilities would reward steep items), poLCA's
# election graded with missing answers, LSAT6 as 2PL (five items of 1000
# cases, where weights that fall short of 1 shift -2 log L by 0.03).
# mirt_ref.txt from tests/gen/mml_mirt_grid_ref.R. Tolerances: -2 log L
# within 0.01, each slope within 0.03 or 2 % of mirt's, whichever is wider.
# A solution reflected as a whole (every slope's sign turned, the same
# likelihood) is compared as mirt's orientation.
bad=""
for set in pcm_GP pcm_GR el_GR l6_2PL; do
  run_pellam IN=$set.txt LEN=8000000
  expect_status 0
  [[ -f $set.out ]] || fail "$set: no listing"
  # -2 log L: the last field of its line. Items: the first estimate table
  # whose header names the intercepts B_k; columns found by the header's
  # names, one row per item (its s.e. row below it has no item number).
  awk '/-2 LOG LIKELIHOOD FUNCTION/ && !m { m = $NF; print "m2ll", m }
       /^ +ITEM +NAMES +TYPE +B_1/ && !done { for (i = 1; i <= NF; i++) col[$i] = i; on = 1; next }
       on && $1 ~ /^[0-9]+$/ && $2 ~ /^ITEM/ { print "item", $1, $(col["a_1"]); n++; next }
       on && n && NF == 0 { on = 0; done = 1 }' $set.out >$set.got
  awk -v s=$set 'FNR == NR { if ($1 == "m2ll" && $2 == s) want = $3
                             if ($1 == "item" && $2 == s) { a[$3] = $4; k++ }; next }
    $1 == "m2ll" { got = $2 }
    $1 == "item" { g[$2] = $3; n++; dot += $3 * a[$2] }
    END {
      if (want == "" || got == "" || n != k || k == 0) {
        printf "%s: %d item rows for %d stored, -2 log L \"%s\" for \"%s\"\n", s, n, k, got, want; exit 1 }
      d = got - want
      if (d > 0.01 || d < -0.01) { printf "%s: -2 log L %s, mirt %s (%+.3f)\n", s, got, want, d; bad = 1 }
      r = dot < 0 ? -1 : 1
      for (j = 1; j <= k; j++) {
        tol = 0.02 * (a[j] < 0 ? -a[j] : a[j]); if (tol < 0.03) tol = 0.03
        e = g[j] - r * a[j]
        if (e > tol || e < -tol) { printf "%s: item %d slope %s, mirt %s\n", s, j, g[j], r * a[j]; bad = 1 } }
      exit bad }' mirt_ref.txt $set.got >>diff.txt || bad="$bad $set"
done
[[ -z $bad ]] || fail "differs from mirt on the same grid:$bad
$(cat diff.txt)"
