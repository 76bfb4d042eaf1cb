# driver: MissingDataDriver
# EM estimates from the Java host on data/em.kdf: the report, the completed
# data in the working copy, the file of imputed values and the matrix file
# beside the data file, and a regression on that matrix file; sourced by
# java_host.sh.
has data/em_em.out "EM IMPUTATION OF MISSING DATA"
has data/em_em.out "Maximum Likelihood Estimate of Means and Covariances"
has data/em_em.out "EM missing data imputation is done."
has data/em_em.log " one Selected variable is alphanumeric."
has data/em_em.log "EM Imputation Done!"
well_formed data/em_em.xml
lacks console.txt "Pattern count"
[[ "$(tail -n 1 data/em_em.log)" == "EM Imputation Done!" ]] || fail "data/em_em.log does not close with EM Imputation Done!"
has data/em_em.out " Filled data will be written to $PWD/em.kdf."
# The working copy ./em.kdf: R's imputed values (tests/gen/statlib_missing_em.R)
# in the 18 missing cells within 1e-9, the data file's values elsewhere.
awk '
  FILENAME ~ /em_ref/ { if ($1 == "imputed") want[($3 + 1) " " ($2 + 1)] = $4; next }
  $1 == "data" { data[$2 " " $3] = $4; next }
  $1 == "copy" { copy[$2 " " $3] = $4 }
  END {
    for (k in copy) {
      if (k in want) {
        d = copy[k] - want[k]; if (d < 0) d = -d
        w = want[k] < 0 ? -want[k] : want[k]
        if (d > 1e-9 * (w > 1 ? w : 1)) { printf "cell %s: %s, R %s\n", k, copy[k], want[k]; bad = 1 }
        ++filled
      } else if (copy[k] != data[k]) { printf "cell %s changed: %s, was %s\n", k, copy[k], data[k]; bad = 1 }
    }
    if (filled != 18 || length(copy) != 160) { printf "%d cells, %d filled\n", length(copy), filled; bad = 1 }
    exit bad
  }
' "$here/../data/statlib/em_ref.txt" em_copy.txt >em_copy_check.txt || fail "the working copy: $(cat em_copy_check.txt)"
has console.txt "File succefully written at
data/Matrix.kdf"
# one message per line: the path stands alone, the listing starts below it
grep -qxF "data/Matrix.kdf" console.txt || fail "the matrix file's path shares its console line"
# Per variable its number, then one "case,value" line per imputed cell,
# every line ending in CR LF: 4 numbers and 18 cells.
[[ $(wc -l <data/MissingEM.dat) == 22 ]] || fail "MissingEM.dat holds $(wc -l <data/MissingEM.dat) lines"
[[ $(grep -c $'\r$' data/MissingEM.dat) == 22 ]] || fail "MissingEM.dat lines do not end in CR LF"
[[ $(head -n 1 data/MissingEM.dat) == $'1\r' ]] || fail "MissingEM.dat does not start with variable 1"
has data/Matrix_reg.out " Number of cases used in this analysis are ..     39"
[[ -z "$(find . -name '*.XXXXXX' -o -name '*em.kdf.*' -o -name '*MissingEM.dat.*')" ]] || fail "a scratch file was left"
# The listing's pairwise-present covariances (each pair over the cases in
# which both are present, R's cov(use = "pairwise")) and the estimates of
# the run's stopping rule against R's EM to the same rule, 1e-10
# (tests/gen/statlib_missing_em.R), as they print.
awk '
  BEGIN { split("a b c e", name, " ") }
  { ref[$1, $2, $3] = $4 }
  END {
    print "pairwise"
    for (i = 0; i < 4; ++i) {
      line = sprintf("  %9s", name[i + 1])
      for (j = 0; j <= i; ++j) line = line sprintf("%10.4f", ref["paircov", i, j])
      print line
    }
    print "estimates"
    line = "Mean       "
    for (i = 0; i < 4; ++i) line = line sprintf("%10.4f", ref["mean", i, "-"])
    print line
    for (i = 0; i < 4; ++i) {
      line = sprintf("  %9s", name[i + 1])
      for (j = 0; j <= i; ++j) line = line sprintf("%10.4f", ref["cov", i, j])
      print line
    }
  }
' "$here/../data/statlib/em_ref.txt" >em_want.txt
awk '
  /^Pairwise-Present Covariance Matrix/ { print "pairwise"; on = 1; next }
  /^Maximum Likelihood Estimate of Means and Covariances/ { print "estimates"; on = 1; next }
  /^Sample Sizes|^KOV|^EM missing/ { on = 0 }
  on && (/^Mean / || /^  +[a-z] +-?[0-9]/) { print }
' data/em_em.out >em_got.txt
cmp -s em_want.txt em_got.txt || fail "the EM listing differs from R: $(diff em_got.txt em_want.txt)"
