# Items whose categories are barely used (tests/gen/mml_sparse_categories_data.py):
# item 3 answered in one category only (onecat), and the top category of
# item 2 used by 2 of 5000 cases (rare), by L-BFGS-B, EM, the unconstrained
# minimiser and sequential quadratic programming with standard errors.
# Every run ends normally with finite estimates: no cell of the listing is
# NaN or too wide for its field; the convergence line is CONVERGED, or the
# not-converged line with the solver's reason. The one-category item is
# named on the listing and its standard errors are dashes.
for d in onecat rare; do
  for o in 1 2 3 7; do
    run_pellam IN=$d$o.txt LEN=8000000
    expect_status 0
    f=$d$o.out
    bad='(^|[^A-Za-z])(nan|inf|infinity)([^A-Za-z]|$)|\*'
    ! grep -qiE "$bad" $f || fail "$f: $(grep -m 2 -iE "$bad" $f)"
    awk '/^ +[1-6]  ITEM[1-6] +GRM / && !seen[$1]++ {
           rows++
           for (i = 4; i <= NF; i++) if ($i != "-" && $i !~ /^-?[0-9]+\.[0-9]+$/) bad = 1
         }
         END { exit !(rows == 6 && !bad) }' $f || fail "$f: estimate rows missing or not numbers"
    if grep -q "ESTIMATION MAY NOT CONVERG AT" $f; then
      grep -q "^  SOLVER STOPPED: " $f || fail "$f: no reason for the stop"
    else
      grep -q "^  ESTIMATION CONVERGED AT" $f || fail "$f: no convergence line"
    fi
    # No standard error prints as 0.000. The one-category item leaves the
    # minimiser's Hessian not positive definite: it gives no standard error
    # at all (dashes), and the listing says why.
    ! grep -qE "^ +s\.e\. .*[ ]0\.000( |$)" $f || fail "$f: a standard error of 0.000"
    if [[ $d$o == onecat3 ]]; then
      grep -qxF " NOTE: THE HESSIAN IS NOT POSITIVE DEFINITE: NO STANDARD ERRORS" $f ||
        fail "$f: no note on the Hessian"
      awk '$1 == "s.e." { n++; for (i = 2; i <= NF; i++) if ($i != "-") bad = 1 }
           END { exit !(n == 6 && !bad) }' $f || fail "$f: a standard error from that Hessian"
    fi
    if [[ $d == onecat ]]; then
      grep -qxF "  ITEM   3 IS ANSWERED IN ONE CATEGORY ONLY: ITS PARAMETERS HAVE NO STANDARD ERRORS" $f ||
        fail "$f: the one-category item is not named"
      awk '/^ +3  ITEM3 +GRM / { getline; exit !($1 == "s.e." && $2 == "-" && $5 == "-") }' $f ||
        fail "$f: standard errors of the one-category item"
    else
      ! grep -q "ONE CATEGORY ONLY" $f || fail "$f: an item named as answered in one category"
    fi
  done
done
