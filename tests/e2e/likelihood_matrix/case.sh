# The model as stated, over the model matrix: every family (1PL, 2PL, 3PL,
# Rasch, graded, GPCM, partial credit as GPCM items of one slope, rating
# scale, nominal) with one trait and two (simple and cross-loaded
# structure), one group and two, and the statements that shape the model
# (equalities within and across groups, fixed values, free and fixed
# variances and correlations, a subject covariate, a multilevel model with a
# level-2 and with a level-1 covariate, CLUSTER frequency weights, another
# grid), and several families in one model with equalities of parameters
# held alike (those of a dichotomous or graded intercept with a parameter
# held as listed are refused; factor lists keep each item's family, where
# they gave every item the family of the last family list). matrix.R states each cell once, writes its model file from it and,
# after the run, computes in base R from the docs' formulas the stated
# model's -2 log L at the listed estimates (the SAVE file's multilevel
# coefficients) on the docs' grid, and its number of free parameters: the
# listing's -2 log L, parameter count, AIC and BIC equal them (0.01) (and
# no listing's is above the maximum of an independent maximisation,
# maxima.tsv, where a cell has one: tests/gen/likelihood_matrix_graded_maxima.R),
# and
# where the listing says CONVERGED no single free parameter's Newton step
# lowers that -2 log L by more than 0.0005 (and, on LSAT6, R's own
# maximisation from the estimates finds no point lower by more than
# 0.01); the SAVE file holds the listing's
# fit line and group 1's item values in their documented form. A cell the
# program refuses is refused with the reason its cells.tsv row gives.
# The figures built on the estimates, from the same formulas: every free
# parameter's s.e. (SE=YES) equals the inverse of base R's numerical Hessian
# of the stated model's -log L at the estimates (1 % + 0.0005; forward,
# central, then extrapolated central differences); every
# case's EAP score and S.E. (TRAIT=EAP, in the scores file and the hand-off
# file SCORE2KDF.TMP, kept as <cell>.kdf) the posterior mean and SD over the
# grid under the model's prior (0.0005; a multilevel case's prior on the
# grid moved to its mean and SD); every estimate table is read by
# its headings, each value under the heading of what it holds (the
# loadings, the b table, the partial credit steps and locations, the
# nominal boundaries and centred parameters recomputed). Cells also cover
# three traits, a bifactor, items of 2, 3, 5 and 7 categories of several
# families, a declared category no case gave (at the low end, in the
# middle and at the top, of graded, partial credit, nominal and rating
# scale items, one and two groups, every estimator: the listing names the
# intercept that runs off, or holds a graded middle category's thresholds
# at their least gap, and its -2 log L is the supremum of
# tests/gen/likelihood_matrix_empty_maxima.R), GROUP with a subject
# covariate, frequency weights with groups and traits, and multilevel scores.
# The item fit of every cell with scores and of cells of item, subject and
# group covariates (itemfit.R, at the end): S-X2, S-G2, the interval fits
# and the item infit and outfit.
# Data: tests/data/MCEM/twofactor.dat (600 cases of six four-category items,
# cases 301-600 group 2, a covariate 0-2), binary items simulated by a fixed
# seed with guessing on two traits, both also pooled into weighted
# patterns, and examples/multilevel.dat.
command -v Rscript >/dev/null || skip "Rscript not found: the stated models' likelihoods are not computed"
cp "$CASE_DIR/../../data/MCEM/twofactor.dat" "$CASE_DIR/../../../examples/multilevel.dat" \
  "$CASE_DIR/../../../examples/lsat6.dat" "$CASE_DIR/../../../examples/abortion.dat" . ||
  fail "the data sets"
Rscript --vanilla "$CASE_DIR/matrix.R" write >write.log 2>&1 || fail "matrix.R write: $(tail -5 write.log)"

# Cells that fail for a fault nobody mends yet: the checks that fail
# (fit, table, se, eap: the tags of check.txt) and the reason. A cell whose
# other checks fail, or that fails with a status where it is listed for its
# checks only, fails the case; one listed that passes is reported.
declare -A known=(
)
# excused CELL TAGS: the known failure of CELL covers every tag of TAGS.
excused() {
  local entry=${known[$1]-} t
  [[ -n $entry && -n ${2// /} ]] || return 1
  for t in $2; do [[ " ${entry%%|*} " == *" $t "* ]] || return 1; done
}

cells=0
while IFS=$'\t' read -r cell refuse; do
  rm -f SCORE2KDF.TMP
  run_pellam IN="$cell.txt" LEN=20000000
  [[ ! -f SCORE2KDF.TMP ]] || mv SCORE2KDF.TMP "$cell.kdf"
  if [[ -n $refuse ]]; then
    [[ $STATUS -ne 0 ]] || fail "$cell: the run went on, where the cell is refused ('$refuse')"
    grep -qF -- "$refuse" "$cell.out" .stdout || fail "$cell: status $STATUS without '$refuse'"
    continue
  fi
  if [[ $STATUS -ne 0 ]]; then
    excused "$cell" status || fail "$cell: exit status $STATUS"
    echo "KNOWN FAILURE $cell (status $STATUS): ${known[$cell]#*|}"
    continue
  fi
  cells=$((cells + 1))
  echo "$cell" >>ran.txt
done <cells.tsv
[[ $cells -ge 60 ]] || fail "only $cells cells ran"

# The models of several families read back: the ZUV file of the fit, given
# as PF=, gives the fit's -2 log L.
for cell in "2pl+gp_1_eq" "2pl+gp_2s_eq"; do
  sed -e "s/TYPE=TEXT;//" -e "s/FILE='$cell.par'/FILE='$cell.zuv'/" "$cell.txt" >"zuv_$cell.txt"
  run_pellam IN="zuv_$cell.txt" LEN=20000000
  expect_status 0
  sed -e "s/^ESTIMATE=MML;/ESTIMATE=MML; TRAIT=EAP; PF='$cell.zuv';/" -e "/^\/SAVE/,/^FILE=/d" \
    "$cell.txt" >"back_$cell.txt"
  run_pellam IN="back_$cell.txt" LEN=20000000
  expect_status 0
  fit=$(sed -n 's/^ *-2 LOG LIKELIHOOD FUNCTION *//p' "$cell.out")
  back=$(sed -n 's/^ *-2 LOG LIKELIHOOD AT THE GIVEN.* PARAMETERS *//p' "back_$cell.out")
  [[ -n $fit && $fit == "$back" ]] || fail "$cell read back: -2 log L '$back', the fit's '$fit'"
done

# shellcheck disable=SC2046
Rscript --vanilla "$CASE_DIR/matrix.R" check $(cat ran.txt) >check.txt 2>check.log ||
  fail "matrix.R check: $(tail -5 check.log)"
[[ $(grep -c '^PASS \|^FAIL ' check.txt) -eq $cells ]] || fail "$(wc -l <check.txt) lines for $cells cells"
bad=0
while read -r verdict rest; do
  [[ -n $verdict ]] || continue
  cell=${rest%%:*}
  tags=$(grep -o '\[[a-z]*\]' <<<"$rest" | tr -d '[]' | sort -u | tr '\n' ' ')
  if [[ $verdict == FAIL ]] && excused "$cell" "$tags"; then
    echo "KNOWN FAILURE $cell: ${rest#*: } -- ${known[$cell]#*|}"
  elif [[ $verdict == FAIL ]]; then
    echo "FAIL $rest" >&2
    bad=1
  elif [[ -n ${known[$cell]-} ]]; then
    echo "NOTE: $cell now passes: take it off the list of known failures"
  fi
done <check.txt
[[ $bad -eq 0 ]] || fail "cells whose listing is not the stated model's (above); all: $(grep -c '^FAIL' check.txt) of $cells"

# MAP and ML scores: the cells of matrix.R's score_cells (every covariate
# and multilevel cell, and a sample of families, groups, traits and
# weights) again with TRAIT=MAP and TRAIT=ML, and two models with an item
# covariate by EAP, MAP and ML (scores.tsv; their -2 log L and the effects'
# column, read by its heading, checked there too). R finds every
# case's score and S.E. from the docs' formulas (the mode of the posterior
# under the case's own prior, or the maximum of its likelihood, a bound at
# an end of the scoring range, the S.E. from the curvature there) and its
# expected score; the scores and hand-off files equal them (0.0005).
while read -r run; do
  rm -f SCORE2KDF.TMP
  run_pellam IN="$run.txt" LEN=20000000
  [[ $STATUS -eq 0 ]] || fail "$run: exit status $STATUS"
  [[ ! -f SCORE2KDF.TMP ]] || mv SCORE2KDF.TMP "$run.kdf"
done <scores.tsv
# shellcheck disable=SC2046
Rscript --vanilla "$CASE_DIR/matrix.R" scores $(cat scores.tsv) >scores.txt 2>scores.log ||
  fail "matrix.R scores: $(tail -5 scores.log)"
[[ $(grep -c '^PASS ' scores.txt) -eq $(wc -l <scores.tsv) ]] ||
  fail "MAP and ML scores that are not the stated model's: $(grep -v '^PASS ' scores.txt)"

# Item fit (itemfit.R): the ITEM FITS table (S-X2, S-G2 and their DF; with
# one trait YENQ1, BOCK and McKINLEY) and the item infit and outfit of every
# cell with scores, and of cells of item, subject and group covariates in
# several families, two groups with an item covariate, and frequency weights
# with covariates (fitcells.tsv), and the ITEM OUTFIT of the ML and MAP runs
# of binary items (scores.tsv), equal R's figures from the docs' formulas:
# each case scored under its own item curves and prior, the summed-score
# expectations over the mixture of the group's cases, a weighted row
# counting its frequency.
Rscript --vanilla "$CASE_DIR/itemfit.R" write >fitwrite.log 2>&1 || fail "itemfit.R write: $(tail -5 fitwrite.log)"
while read -r run; do
  run_pellam IN="$run.txt" LEN=20000000
  [[ $STATUS -eq 0 ]] || fail "$run: exit status $STATUS"
done <fitcells.tsv
# shellcheck disable=SC2046
Rscript --vanilla "$CASE_DIR/itemfit.R" check $(cat ran.txt fitcells.tsv scores.tsv) >fit.txt 2>fit.log ||
  fail "itemfit.R check: $(tail -5 fit.log)"
[[ $(grep -c '^PASS ' fit.txt) -ge 60 ]] || fail "only $(grep -c '^PASS ' fit.txt) cells' item fit checked"
! grep -q '^FAIL ' fit.txt || fail "item fit that is not the stated model's: $(grep '^FAIL ' fit.txt)"
