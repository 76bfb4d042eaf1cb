# driver: MissingDataDriver
# Missing-data diagnosis and the mean and regression imputations from the
# Java host on data/missing.kdf, against the R figures of
# tests/gen/statlib_missing.R; sourced by java_host.sh.
data=$here/../data/statlib
mkdir -p pristine && (cd pristine && "$fixtures" >/dev/null) || fail "fixtures not rewritten"

# The caller's file is never written: every copy lies in the working folder.
cmp -s data/missing.kdf pristine/missing.kdf || fail "data/missing.kdf was changed"

has data/missing_diag.out "MISSING DATA DIAGNOSIS"
has data/missing_diag.out " Missing diagnosis done "
has data/missing_diag.log " one Selected variable is alphanumeric."
has data/missing_diag.xml "<FileName>\"data/missing.kdf\"</FileName>"

for tag in mean group; do
  count "data/missing_$tag.out" " Filled data will be written to $PWD/missing.kdf." 1
  has "data/missing_$tag.out" "Mean Imputation Done !"
  [[ "$(tail -n 1 "data/missing_$tag.log")" == "Mean Imputation Done!" ]] ||
    fail "data/missing_$tag.log does not close with Mean Imputation Done!"
  well_formed "data/missing_$tag.xml"
done
has data/missing_mean.out "              1          y         4.9778"
count data/missing_group.out "*  GROUP MEAN REPLACED BY VARIABLE MEAN (EMPTY GROUP)" 1
has data/missing_group.out "                                     3.00        4.5000 *"

# The arrays handed back: R's predictions, and R's resid, value - prediction
# (observed - fitted; the imputed values those of R's generator), the sign
# of doRegression's residuals, within 1e-12.
for tag in reg again; do
  awk -F'[ ,]' '
    FILENAME ~ /csv$/ { if (FNR > 1) y[FNR - 1] = $1; next }
    FNR == NR { if ($1 == "pred") p[$2] = $3; if ($1 == "imputed") v[$2] = $3; next }
    { ++t; value = (t in v) ? v[t] : y[t];
      if (($1 - p[t])^2 > 1e-24) { printf "case %d prediction %s\n", t, $1; bad = 1 }
      if (($2 - (value - p[t]))^2 > 1e-24) { printf "case %d residual %s\n", t, $2; bad = 1 } }
    END { if (t != 12) { printf "%d cases\n", t; bad = 1 } exit bad }
  ' "$data/missing_ref.txt" "$data/missing.csv" "${tag}_arrays.txt" >arrays.txt ||
    fail "$tag arrays: $(cat arrays.txt)"
  has "data/missing_$tag.log" "Regression Imputation Done!"
  has "data/missing_$tag.xml" "<TmpFile>\"$PWD/missing.kdf\"</TmpFile>"
  well_formed "data/missing_$tag.xml"
done
has data/missing_reg.out "     2           4.494      0.009"
# The same seed and drawings give the same copy, byte for byte.
cmp -s reg.kdf again.kdf || fail "two regression imputations with one seed differ"
# Seeds 1 to 5 draw differently: five different copies, and every imputed
# cell takes at least three values of the nine residuals over the five
# seeds (a seed that moved the first draw by a hair took the same residual
# for the first cell every time).
for a in 1 2 3 4 5; do
  has "data/missing_seed$a.log" "Regression Imputation Done!"
  for ((b = a + 1; b <= 5; b++)); do
    cmp -s "seed$a.kdf" "seed$b.kdf" && fail "seeds $a and $b impute the same values"
  done
done
awk '
  /CASE   IMPUTED/ { table = 1; next }
  table && /^ *[0-9]+ +[-0-9.]+ +[-0-9.]+$/ { if (!seen[$1, $2]++) values[$1]++; cells[$1] = 1; next }
  table && !/^ *-/ { table = 0 }
  END { for (c in cells) if (values[c] < 3) { printf "case %d: %d values\n", c, values[c]; bad = 1 }
        exit bad || length(cells) != 3 }
' data/missing_seed[1-5].out >seeds.txt || fail "imputations hardly depend on the seed: $(cat seeds.txt)"
# A seed with a fraction is refused, not cut to its whole part.
[[ "$(tail -n 1 data/missing_fraction.log)" == " The seed 7.9 is not a whole number of at most 2^53 in size." ]] ||
  fail "data/missing_fraction.log does not end with its cause: $(cat data/missing_fraction.log)"
same data/missing_fraction.out ""
[[ -e missing.kdf ]] && fail "the refused imputation wrote a copy"
cmp -s mean.kdf pristine/missing.kdf && fail "the mean imputation wrote nothing"

# A drawing count below 1 is refused before anything is copied or written.
has data/missing_nodraw.log " The number of random drawings is 0; at least 1 is needed."
lacks data/missing_nodraw.xml "<RESULT RTYPE"
