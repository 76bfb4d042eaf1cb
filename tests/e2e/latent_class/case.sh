# A latent class analysis of the mixed set of tests/data/analyses (four
# binary items with omitted responses 9, two four-category ordinal items
# with 999 missing, one continuous variable; three classes) as text data,
# against the EM that tests/gen/latent_class_ref.R computed in R from the
# same starting posteriors: every estimate and the fit block to their
# printed decimals (within 1e-5 of a figure's size and 1e-4 beyond half a
# unit of its last decimal: the program extrapolates its cycles, R's EM
# runs them plain, and each stops by the relative change 1.15E-7 a little
# apart on the way to the same maximum; the plain cycles' history is
# followed line by line in src/analyses/cxem_test.cpp). Then the same run asked to become a
# multiple-group model, which its continuous variable forbids.
REF=$CASE_DIR/../../data/analyses
awk '{ printf "%2d%2d%2d%2d%4d%4d%2d%9.4f\n", $1, $2, $3, $4, $5, $6, $7, $8 }' \
  "$REF/lc_mixed.dat" >mixed.dat
run_pellam IN=mixed.txt LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
expect_complete_listing mixed.out
expect_file_line mixed.out "    MAXIMUM LIKELIHOOD ESTIMATION OF A  3-CLASS LATENT CLASS MODEL"

# The figures of the listing as "key value" lines, in the reference's keys.
awk '
  /^  ITER     PROP/ { h = 1; next }
  h && /^ *[0-9]+ +-?[0-9.]+ +-?[0-9.]+$/ { next }
  h && /MAXIMUM LIKELIHOOD ESTIMATES/ { h = 0 }
  /ESTIMATED ETA PARAMETERS/ { e = 1; next }
  e && NF { for (c = 1; c <= NF; c++) print "eta", c, $c; e = 0 }
  /^   CLASS  / { p = 1; r = 0; next }
  p && NF == 5 { r++; if (r % 2) for (j = 2; j <= 5; j++) print "pi", j - 1, $1, $j; next }
  p && !NF { p = 0 }
  /ESTIMATED VARIANCES/ { m = 0; v = 1; next }
  /^   CL   / { m = 1; next }
  m && NF == 2 { print "mean", $1, $2; next }
  v && NF { print "var", $1; v = 0 }
  /CATEGORY PROBABILITIES$/ { o = 1; next }
  /POSTERIOR/ { o = 0 }
  o && NF == 7 { k = $1 - 4; for (x = 1; x <= 4; x++) print "prob", k, x, $3, $(x + 3); next }
  o && NF == 5 { for (x = 1; x <= 4; x++) print "prob", k, x, $1, $(x + 1); next }
  /Log-likelihood/ { print "loglik", $2 }
  /Number of estimated parameters/ { print "params", $5 }
  /Degrees of freedom/ { print "df", $4 }
  /^   AIC/ { print "aic", $2 }
  /^   BIC/ { print "bic", $2 }
' mixed.out >got.txt
# Reference keys: "iter i r ll" (the last ll the fit block's), "eta c", "pi j c", "prob k x c",
# "mean c", "var"; the fit block from the last log-likelihood, p 36 and
# min(240, 2^4 4^2 - 1) - 36 = 204 degrees of freedom.
awk '
  $1 == "iter" { ll = $4; next }
  $1 == "iterations" { next }
  $1 == "var" { print; next }
  $1 == "eta" || $1 == "mean" { print; next }
  $1 == "pi" { print; next }
  $1 == "prob" { print; next }
  END { print "loglik", ll; print "params", 36; print "df", 204
        print "aic", -2 * ll + 72; print "bic", -2 * ll + log(240) * 36 }
' "$REF/lc_mixed_ref.txt" >want.txt
awk '
  function decimals(s) { return index(s, ".") ? length(s) - index(s, ".") : 0 }
  FNR == NR { k = $1; for (i = 2; i < NF; i++) k = k " " $i; want[k] = $NF; next }
  { k = $1; for (i = 2; i < NF; i++) k = k " " $i
    if (!(k in want)) { print "unexpected figure: " $0; bad = 1; next }
    d = $NF - want[k]; if (d < 0) d = -d; w = want[k] < 0 ? -want[k] : want[k]
    if (d > 0.5 * 10 ^ (-decimals($NF)) + 1e-5 * w + 1e-4) { print k ": listed " $NF ", R " want[k]; bad = 1 }
    seen[k] = 1 }
  END { for (k in want) if (!(k in seen)) { print "missing figure: " k; bad = 1 }; exit bad }
' want.txt got.txt || fail "the listing differs from the R figures"

# Item frequencies, counted from the data file: answers 1 and 0 of the
# binary items (omitted 9 in neither), categories 1 to 4 of the ordinal ones.
for j in 1 2 3 4; do
  read -r ones zeros < <(awk -v j=$j '$j == 1 { o++ } $j == 0 { z++ } END { print o + 0, z + 0 }' "$REF/lc_mixed.dat")
  expect_file_line mixed.out "$(printf '  ITEM  %4d  %-12s  CATEGORY 1 %6d  %8.3f' $j ITEM$j $ones "$(awk -v a=$ones 'BEGIN { print a / 240 }')")"
  expect_file_line mixed.out "$(printf '%28sCATEGORY 0 %6d  %8.3f' '' $zeros "$(awk -v a=$zeros 'BEGIN { print a / 240 }')")"
done
for j in 5 6; do
  c=$(awk -v j=$j -v x=4 '$j == x { n++ } END { print n + 0 }' "$REF/lc_mixed.dat")
  expect_file_line mixed.out "$(printf '%36s%2d %6d  %8.3f' '' 4 $c "$(awk -v a=$c 'BEGIN { print a / 240 }')")"
done
# One posterior row per case (the continuous variable makes each its own
# pattern), under a heading whose "CLASS" ends above the class column.
expect_file_line mixed.out "  FREQ  POSTERIOR PROP.                 CLASS   RESPONSE PATTERNS"
rows=$(grep -cE '^     1( +[01]\.[0-9]{6}){3} +[123]  ' mixed.out)
[[ $rows -eq 240 ]] || fail "$rows posterior rows, expected 240"
expect_no_file LCCLASS2KDF.TMP

# Asked to become a multiple-group model: refused for the continuous variable.
sed 's/CL=3;/CL=3; LC=YES;/' mixed.txt >convert.txt
run_pellam IN=convert.txt LEN=1000000
expect_file_line convert.out "   LATENT CLASS ANALYSIS CONTAINS CONTINUOUS ITEMS.  CANNOT CONVERT TO MULTISAMPLE MODEL"
expect_no_output "CONVERT LATENT CLASS INTO MULTIPLE"
grep -q "GROUP  1" convert.out && fail "a group fit after the refusal"

# Eleven classes: the check's line, and the program stops.
sed 's/CL=3;/CL=11;/' mixed.txt >eleven.txt
run_pellam IN=eleven.txt LEN=1000000
expect_status 1
expect_file_line eleven.out "   NUMBER OF CLASSES EXCEEDS 10.  PROGRAM STOPPED"
grep -q "ITEM FREQUENCIES" eleven.out && fail "an analysis after the stop"
rm -f got.txt want.txt
true
