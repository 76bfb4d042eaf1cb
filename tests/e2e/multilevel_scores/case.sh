# Person scores of two-level models, each case under the prior the model
# gives its trait (normal, its mean and variance from the case's covariates
# and the estimates): the example's model with its cluster covariate
# (level2: THETA=B0+D1; B0=G00+G01*ITEM7+U0;) and ITEM7 at level 1 with a
# random slope (slope: THETA=B0+B1*ITEM7+D1; B0=G00+U0; B1=G10+U1;, whose
# prior's variance differs with ITEM7), each scored by EAP, MAP and ML.
# Every run hands off a score for each of the 720 cases (SCORE2KDF.TMP of
# 720 x 5 doubles) and the score plot table gives every case the score and
# s.e. that base R computes at its own maximum of the same model
# (scores_ref.txt, tests/gen/mml_multilevel_scores_ref.R), within 0.002; ML
# scores of cases whose responses are all 0 or all 1 (no maximum) are left
# out. Every item has its summed-score fit (S-X^2 with degrees of freedom).
ref="$CASE_DIR/scores_ref.txt"
for model in level2 slope; do
  for method in eap map ml; do
    run=${model}_$method
    rm -f SCORE2KDF.TMP
    run_pellam IN=$run.txt LEN=8000000
    expect_status 0
    grep -q "ESTIMATION CONVERGED" $run.out || fail "$run: no CONVERGED line"
    grep -q "The person scores are handed off in SCORE2KDF.TMP" $run.out ||
      fail "$run: the hand-off file not named"
    [[ $(stat -c %s SCORE2KDF.TMP) -eq 28800 ]] ||
      fail "$run: SCORE2KDF.TMP holds $(stat -c %s SCORE2KDF.TMP) bytes, not 720 x 5 doubles"
    # The summed-score fit of every item on the mixture of the cases' priors:
    # degrees of freedom and a statistic.
    awk '/ITEM FITS/ { on = 1; next } on && /^ +[1-6]  ITEM[1-6] / { n++; if ($7 < 1 || $8 !~ /^[0-9.]+$/) bad = 1 }
         END { exit bad || n != 6 }' $run.out || fail "$run: an item without S-X^2 or its degrees of freedom"
    # Each case's responses and ITEM7 beside its row of the score table.
    cut -c1-7 multilevel.dat | paste - <(tail -n +2 ${run}_theta.dat) >cases.txt
    [[ $(wc -l <cases.txt) -eq 720 ]] || fail "$run: the score table has not 720 rows"
    awk -v model=$model -v method=$method -v run=$run '
      FNR == NR { if ($1 == model) { col = method == "eap" ? 4 : method == "map" ? 6 : 8
                                     th[$2 $3] = $col; se[$2 $3] = $(col + 1) }; next }
      { k = $1; if (!(k in th)) { print run ": case " FNR ", " k ": no reference"; bad = 1; exit 1 }
        if (th[k] == "NA") next
        n++
        dt = $4 - th[k]; ds = $5 - se[k]
        if (dt > 0.002 || -dt > 0.002 || ds > 0.002 || -ds > 0.002) {
          print run ": case " FNR " (" k ") " $4 " " $5 ", R " th[k] " " se[k]; bad = 1; exit 1 } }
      END { if (!bad && n < 500) { print run ": only " n " cases compared"; bad = 1 }; exit bad }' \
      "$ref" cases.txt >diff.txt || fail "$(cat diff.txt)"
  done
done
