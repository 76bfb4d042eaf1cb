# driver: RegressionDriver
# Multiple regression from the Java host on regression.kdf against the R
# figures of tests/gen/statlib_regression.R; sourced by java_host.sh.
data=$here/../data/statlib

# The arrays handed back equal R's fitted values and residuals within 1e-9,
# as many as the cases used, the rest of the Java arrays untouched.
arrays_match() {
  awk -v tag="$1" '
    FNR == NR { if ($1 == tag) { f[++n] = $2; r[n] = $3 } next }
    $1 == "NaN" { ++untouched; next }
    { ++k; if (k > n || ($1 - f[k])^2 > 1e-18 || ($2 - r[k])^2 > 1e-18) {
        printf "entry %d: %s %s\n", k, $1, $2; bad = 1 } }
    END { if (k != n || untouched != 26 - n) { printf "%d values for %d\n", k, n; bad = 1 }
          exit bad }
  ' "$data/regression_arrays.txt" "$1_arrays.txt" >arrays.txt || fail "$1 arrays: $(cat arrays.txt)"
}

for tag in std hier fwd bwd; do
  in_order "$data/regression_ref.txt" $tag "regression_$tag.out"
  well_formed regression_$tag.xml
  has regression_$tag.log "MULTIPLE REGRESSION DONE !"
done
arrays_match std
arrays_match hier
has regression_std.out "5  Variables are selected from file   regression.kdf"
has regression_std.out " Number of cases in data file are ...........     26"
has regression_std.out " Number of cases used in this analysis are ..     23"
has regression_std.out "$(printf '%71s' | tr ' ' -)"
has regression_std.xml '<Analysis>StdMulReg</Analysis>'
has regression_std.xml '<FileName>"regression.kdf"</FileName>'
has regression_std.xml '<sName>REGRESSION</sName>'
has regression_std.log "Standard Multiple Regression Done!"
has regression_hier.log "Hierarchical Multiple Regression Done!"
lacks regression_std.out "STEP"
# hierarchical: four steps, each element closed, the first one enters nothing
count regression_hier.xml "<Step>" 4
count regression_hier.xml "</Step>" 4
count regression_hier.out "VARIABLE ENTERED:" 3
count regression_hier.out "KOV 6.1       " 3
# stepwise: the step elements closed; the backward footer and its column
count regression_fwd.xml "<Step>" 4
count regression_fwd.xml "</Step>" 4
has regression_fwd.xml "<FinalStat>F-levels or tolerance do not allow additional steps.</FinalStat>"
has regression_fwd.xml "<Analysis>StepMulRegF</Analysis>"
count regression_bwd.xml "<Step>" 2
count regression_bwd.xml "</Step>" 2
has regression_bwd.xml "<Foot>F-RATIO &lt;  2.71 will be removed.</Foot>"
has regression_bwd.out "                          F TO"
has regression_bwd.out "$(printf '%79s' | tr ' ' _)"
# a threshold of the caller's: nothing beyond x1 enters
has regression_fwd12.out "F-RATIO >12.00 will be entered."
count regression_fwd12.out "VARIABLE ENTERED:" 1
well_formed regression_fwd12.xml
# a copy of x1 fails the tolerance test; a constant is not entered
has regression_dup.out "   1 variables were not entered because they failed the tolerance test"
has regression_dup.log "   1 variables were not entered because they failed the tolerance test"
has regression_konst.out "1 variables are constant, and are not entered"
lacks regression_konst.out "    konst"
well_formed regression_dup.xml
well_formed regression_konst.xml
# refusals: an unreadable threshold writes only its console line
has console.txt " F-to-enter is not in right format "
same regression_bad.out ""
same regression_bad.xml "$prolog"
# a dependent outside the file: refused before the regression
has regression_baddep.log " Variable number 40 is out of range."
same regression_baddep.xml "$prolog"
has console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number"
lacks console.txt "The Return Value ( -2 )"
has regression_text.log " one Independent variable is alphanumeric."
lacks console.txt "The Return Value ( 1 )"
# nothing to fit: refusals with their reason last in the log, no listing
same regression_yconst.out ""
[[ "$(tail -n 1 regression_yconst.log)" == "Dependent variable is constant, so no regression is done." ]] ||
  fail "regression_yconst.log does not end with its reason: $(cat regression_yconst.log)"
well_formed regression_yconst.xml
grep -q NaN yconst_arrays.txt || fail "the arrays were filled for a constant dependent"
same regression_one.out ""
[[ "$(tail -n 1 regression_one.log)" == " At most one used case was found!" ]] ||
  fail "regression_one.log does not end with its reason: $(cat regression_one.log)"
well_formed regression_one.xml
for stem in bad baddep text yconst one; do lacks regression_$stem.log "Done"; done
