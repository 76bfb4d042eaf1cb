# EAP and MAP person scores of 2PL models whose traits are correlated (two
# traits simulated at +0.6 and at -0.4, three traits at 0.5, -0.3 and 0.2),
# against mirt's fscores on the program's grid at mirt's own maximum
# (tests/data/diagnostics/scores_correlated_mirt.txt, from
# tests/gen/scores_correlated_mirt.R). The fit first: -2 log L within 0.01
# and every correlation within 0.001 of mirt's. Then the first 40 cases'
# estimates and standard errors in the score plot file (<model>_theta.dat)
# within 0.001 of mirt's: EAP the posterior means and SDs, MAP the modes
# and the SEs of the posterior's curvature, both under the normal prior of
# the traits' correlations as the likelihood has it (scores under
# independent traits are up to 0.5 away). The pos EAP run also hands its
# scores off (DS=YES): SCORE2KDF.TMP holds the same first-trait figures.
# The MAP runs hand theirs off too, and each record's reliability is
# 1 - SE^2 of the first trait (its variance is 1): the posterior variance
# (I + R^-1)^-1 that the reliability takes is the one of MAP's S.E. for
# 2PL items, whose observed and expected information agree. Against
# mirt's S.E. within 0.0005, against the record's own within 1e-9.
ref=$CASE_DIR/../../data/diagnostics/scores_correlated_mirt.txt
# check_handoff: SCORE2KDF.TMP of the pos EAP run holds five doubles per
# case, the third and fourth the first trait's estimate and SE.
check_handoff() {
  expect_file SCORE2KDF.TMP
  [[ $(stat -c %s SCORE2KDF.TMP) -eq $((400 * 40)) ]] || fail "SCORE2KDF.TMP does not hold 400 cases"
  od -A n -v -t f8 -w40 SCORE2KDF.TMP | awk 'FNR == NR { if ($1 == "pos" && $2 == "EAP") ref[$3] = $0; next }
    FNR in ref { split(ref[FNR], r, " "); seen++
      if (($3 - r[4])^2 > 1e-6 || ($4 - r[5])^2 > 1e-6) { print "case " FNR ": " $3, $4 ", mirt " r[4], r[5]; bad++ } }
    END { exit !(seen == 40 && bad == 0) }' "$ref" - >diff.txt || fail "SCORE2KDF.TMP against mirt: $(head -5 diff.txt)"
}
# check_reliability SET: SCORE2KDF.TMP of SET's MAP run.
check_reliability() {
  expect_file SCORE2KDF.TMP
  od -A n -v -t f8 -w40 SCORE2KDF.TMP | awk -v set=$1 'FNR == NR { if ($1 == set && $2 == "MAP") se[$3] = $5; next }
    function abs(x) { return x < 0 ? -x : x }
    FNR in se { seen++
      if (abs($5 - (1 - se[FNR]^2)) > 0.0005 || abs($5 - (1 - $4^2)) > 1e-9) {
        print "case " FNR ": reliability " $5 ", 1 - SE^2 " 1 - $4^2 ", by mirt " 1 - se[FNR]^2; bad++ } }
    END { exit !(seen == 40 && bad == 0) }' "$ref" - >diff.txt || fail "$1 MAP reliability: $(head -5 diff.txt)"
}
for set in pos neg tri; do
  for m in EAP MAP; do
    model=${set}_$(tr 'A-Z' 'a-z' <<<"$m")
    run_pellam IN=$model.txt LEN=8000000
    expect_status 0
    grep -q "ESTIMATION CONVERGED" $model.out || fail "$model: not converged"
    # -2 log L and the correlations of the listing's first FACTOR
    # VARIANCE/COVARIANCE block, row by row.
    awk -v set=$set 'FNR == NR { if ($1 == set && $2 == "fit") for (i = 3; i <= NF; i++) want[++n] = $i; next }
      /-2 LOG LIKELIHOOD FUNCTION/ && got[0] == "" { got[0] = $5 }
      /FACTOR VARIANCE\/COVARIANCE/ && !seen++ { on = 1; next }
      on && $1 ~ /^F[2-9]$/ { for (i = 2; i < NF; i++) got[++k] = $i; next }
      on && $1 ~ /^F1$/ { next }
      on { on = 0 }
      END {
        if (k != n - 1) { print "correlations listed " k ", mirt " n - 1; exit 1 }
        if ((got[0] - want[1])^2 > 1e-4) { print "-2 log L " got[0] ", mirt " want[1]; exit 1 }
        for (i = 1; i < n; i++)
          if ((got[i] - want[i + 1])^2 > 1e-6) { print "correlation " i ": " got[i] ", mirt " want[i + 1]; exit 1 }
      }' "$ref" $model.out >diff.txt || fail "$model fit: $(cat diff.txt)"
    # Case i is line i + 1 of the plot file: R, E, then estimate and SE by trait.
    awk -v set=$set -v m=$m 'FNR == NR { if ($1 == set && $2 == m) { ref[$3] = $0; n++ }; next }
      FNR > 1 && (FNR - 1) in ref {
        split(ref[FNR - 1], r, " "); seen++
        if (NF - 2 != length(r) - 3) { print "case " FNR - 1 ": " NF - 2 " figures, mirt " length(r) - 3; bad++; next }
        for (k = 3; k <= NF; k++)
          if (($k - r[k + 1])^2 > 1e-6) { print "case " FNR - 1 " figure " k - 2 ": " $k ", mirt " r[k + 1]; bad++ }
      }
      END { exit !(n == 40 && seen == 40 && bad == 0) }' "$ref" ${model}_theta.dat >diff.txt ||
      fail "$model scores against mirt: $(head -5 diff.txt)"
    [[ $model != pos_eap ]] || check_handoff
    [[ $m != MAP ]] || check_reliability $set
  done
done
