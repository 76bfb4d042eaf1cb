# driver: CorrelationDriver
# The correlation and factor analyses on the survey fixture against R's
# figures (tests/data/statlib/survey_correlation_ref.txt, written by
# tests/gen/statlib_correlation_ref.R), to the printed decimals; the matrix
# file read back by the factor analysis; options and refusals.
cref=$here/../data/statlib/survey_correlation_ref.txt

# matrix_matches <listing> <key> <quantity>: the packed matrix of the listing
# (six variables, one block) against R's, each cell in the listing's number
# style.
matrix_matches() {
  awk -v key="$2 $3" '
    function cellText(x) {
      a = x < 0 ? -x : x
      if (a >= 1e7) return sprintf("%g", x)
      if (a >= 10000) return sprintf("%.1f", x)
      return sprintf("%.4f", x)
    }
    FNR == NR {
      if ($1 " " $2 " " $3 " " $4 == key) ref[$5, $6] = $7
      next
    }
    /^           / && !seen { header = 1; seen = 1; next }
    header && row < 6 {
      # the cells close the line, one per column up to the diagonal, each
      # set off by blanks
      row++
      if (NF < row + 1) { printf "row %d is too short\n", row; bad = 1; next }
      for (j = 1; j <= row; j++) {
        got = $(NF - row + j)
        want = cellText(ref[row, j])
        if (got == "-0.0000") got = "0.0000"
        if (want == "-0.0000") want = "0.0000"
        if (got != want) { printf "(%d,%d): %s, R %s\n", row, j, got, want; bad = 1 }
      }
    }
    END { if (row != 6) { print "no matrix of six rows"; bad = 1 } exit bad }
  ' "$cref" "$1" || fail "$1: the matrix differs from R ($2 $3)"
}

# eigen_matches <listing> <key>: the eigenvalue lines against R's.
eigen_matches() {
  awk -v key="$2 eigen" '
    FNR == NR { if ($1 " " $2 " " $3 " " $4 == key) ref[$5] = sprintf("%.3f", $7); next }
    /^ Eigenvalues/ { on = 1; next }
    on && NF == 2 {
      k++
      got = $2 == "-0.000" ? "0.000" : $2
      want = ref[k] == "-0.000" ? "0.000" : ref[k]
      if ($1 != k || got != want) { printf "eigenvalue %d: %s, R %s\n", k, $2, ref[k]; bad = 1 }
    }
    END { if (k != 6) { print k " eigenvalues"; bad = 1 } exit bad }
  ' "$cref" "$1" || fail "$1: the eigenvalues differ from R ($2)"
}

ref_value() { awk -v key="$1" '$1 " " $2 " " $3 " " $4 == key { print $7 }' "$cref"; }

used_line() { printf ' Number of cases used in this analysis are ..%7d\n' "$1"; }

for f in *.xml; do well_formed "$f"; done

# covariances, listwise, raw alpha
matrix_matches survey7_covc.out "all complete six" cov
has survey7_covc.out "COVARIANCE MATRIX"
has survey7_covc.out "$(used_line "$(ref_value "all complete six used")")"
lacks survey7_covc.out " - average"
has survey7_covc.out "$(printf " Cronbach's alpha = %10.3f" "$(ref_value "all complete six rawalpha")")"
has survey7_covc.log "COVARIANCES DONE !"

# correlations, pairwise: both case lines, standardised alpha, matrix file
matrix_matches survey7_corp.out "all pair six" cor
has survey7_corp.out "CORRELATION MATRIX"
has survey7_corp.out "$(used_line "$(ref_value "all pair six used")")"
has survey7_corp.out "$(printf ' Number of cases used in this analysis are ..%7d - average' "$(ref_value "all pair six average")")"
has survey7_corp.out "$(printf " Cronbach's alpha = %10.3f" "$(ref_value "all pair six stdalpha")")"
has survey7_corp.log "CORRELATIONS DONE !"
has survey7_corp.xml "<Analysis>Correlation Analysis</Analysis>"
has survey7_corp.xml "<CorrTbl>"
has survey7_corp.xml "<cell>q&amp;a&lt;b</cell>"
lacks survey7_corp.xml "alpha"
has console.txt "File succefully written at
Matrix.kdf"

# the matrix file read back: R's pairwise correlations and eigenvalues, the
# stored count as both case counts, the notes on scores and the cutoff
matrix_matches Matrix_fmat.out "all pair six" cor
eigen_matches Matrix_fmat.out "all pair six"
average=$(ref_value "all pair six average")
has Matrix_fmat.out "$(printf ' Number of cases in data file are ...........%7d' "$average")"
has Matrix_fmat.out "$(used_line "$average")"
lacks Matrix_fmat.out " - average"
has Matrix_fmat.out "score_to"
has Matrix_fmat.log " When correlations are input, factor scores are not calculated."
has Matrix_fmat.log "Cut off can not be equal to 0. "
has Matrix_fmat.xml "<Analysis>Factor</Analysis>"
has Matrix_fmat.xml "<EigenTbl>"
has Matrix_fmat.log "Factor Analysis Done!"
# a case selection does not apply to the matrix file's rows
has Matrix_fmatsel.log " The case selection is ignored"
cmp -s <(sed -n '/^ Eigenvalues/,$p' Matrix_fmat.out) <(sed -n '/^ Eigenvalues/,$p' Matrix_fmatsel.out) ||
  fail "the case selection changed the matrix file's eigenvalues"

# raw data, pairwise: the same matrix and eigenvalues as the file
matrix_matches survey7_fpair.out "all pair six" cor
eigen_matches survey7_fpair.out "all pair six"
has survey7_fpair.out " FACTOR ANALYSIS"
has survey7_fpair.out "$(printf ' Number of cases used in this analysis are ..%7d - average' "$average")"

# listwise with a case selection, 9-byte names
matrix_matches survey6_corsel.out "sel complete six" cor
eigen_matches survey6_fsel.out "sel complete six"
has survey6_fsel.out "$(used_line "$(ref_value "sel complete six used")")"
# an unknown initial-value or sort word is logged and changes nothing else
has survey6_fsel2.log " please specify initialvalue method!
 pca or epic"
has survey6_fsel2.log " wrong option for sort"
lacks survey6_fsel.log "please specify"
cmp -s survey6_fsel.out survey6_fsel2.out || fail "the initial-value word changed the listing"
cmp -s survey6_fsel.xml survey6_fsel2.xml || fail "the initial-value word changed the XML"

# covariances printed, correlations in the file; read back, they give the
# listwise factor analysis of the same cases
matrix_matches survey6_covm.out "sel complete six" cov
matrix_matches Matrix_fmat2.out "sel complete six" cor
eigen_matches Matrix_fmat2.out "sel complete six"
has Matrix_fmat2.out "$(used_line "$(ref_value "sel complete six used")")"

# refusals
has survey7_badmode.log " error options!"
has survey7_badkind.log " error options!"
has survey7_text.log " Selected variables are all alphanumeric."
has survey7_none.log " At Least one variable must be selected !"
has survey7_allmiss.log " Variable allmiss has no valid value."
has survey7_badrot.log " please specify a rotate method!
 othosim, varimax or blimin"
has console.txt " wrong option for data process option 
 please specify case or pair !"
has survey7_ftext.log " Selected variables are all alphanumeric."
has survey7_fmiss.log " Variable allmiss has no valid value."
for stem in badmode badkind text none allmiss badrot badproc ftext fmiss; do
  same survey7_$stem.out ""
  lacks survey7_$stem.xml "<RESULT RTYPE"
  lacks survey7_$stem.log "Done"
done
# statuses: 2 for every refusal; every other call completed
lacks console.txt "Memory allocation error when doing Descriptive Operation"
count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 9
count console.txt "Descriptive Operation Done" 10
