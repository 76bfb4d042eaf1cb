# The latent class example (examples/classes.txt: three classes of 0.5, 0.3
# and 0.2 with P(x = 1) of 0.85, 0.15, and 0.85 on items 1-3 with 0.15 on
# items 4-6) finds the classes it was built with: each generating class has
# one estimated class whose proportion lies within 0.05 and whose six item
# probabilities lie within 0.1 of it (two to three binomial standard
# errors for classes of 180 to 450 cases), and the classes written to
# LCCLASS2KDF.TMP (DS=YES) agree with the generating classes of at least
# 85 % of the cases (the posterior classification these profiles allow
# reaches about 92 %). The block "FIT STATISTICS" gives poLCA's figures on
# the same data (tests/data/analyses/lc_polca_fit.txt, set "classes"): the
# parameters and degrees of freedom exactly, the chi-square, AIC and BIC
# (-2 l + p ln N, repeated as the Schwarz index) within 0.05, as the EM's
# stop leaves the log-likelihood within 0.02 of the maximum.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example classes classes.txt classes.dat
expect_file_line classes.out "    MAXIMUM LIKELIHOOD ESTIMATION OF A  3-CLASS LATENT CLASS MODEL"
# "eta c p" and "pi c j p" lines; the first row of a class is P(x = 1)
awk '/ESTIMATED ETA PARAMETERS/ { e = 1; next }
     e && NF { for (c = 1; c <= NF; c++) print "eta", c, $c; e = 0 }
     /ESTIMATED PI PARAMETERS/ { p = 1; next }
     p && /^   CLASS/ { next }
     p && NF == 7 { if (!seen[$1]++) for (j = 2; j <= 7; j++) print "pi", $1, j - 1, $j; next }
     p && !NF { p = 0 }' classes.out >estimates.txt
# map: estimated class of each generating class, or a line naming the misfit
awk 'BEGIN { split("0.5 0.3 0.2", prop, " ")
             for (j = 1; j <= 6; j++) { q[1, j] = 0.85; q[2, j] = 0.15; q[3, j] = j <= 3 ? 0.85 : 0.15 } }
     $1 == "eta" { eta[$2] = $3 } $1 == "pi" { pi[$2, $3] = $4 }
     END {
       for (g = 1; g <= 3; g++) {
         for (c = 1; c <= 3; c++) {
           ok = (eta[c] - prop[g])^2 <= 0.05^2
           for (j = 1; j <= 6; j++) if ((pi[c, j] - q[g, j])^2 > 0.1^2) ok = 0
           if (ok && !(c in used)) { map[g] = c; used[c] = 1; break }
         }
         if (!(g in map)) { print "no estimated class for generating class " g; exit 1 }
       }
       for (g = 1; g <= 3; g++) print g, map[g]
     }' estimates.txt >map.txt || fail "$(cat map.txt)"
expect_file LCCLASS2KDF.TMP
od -An -v -t f8 -w8 LCCLASS2KDF.TMP | awk '{ print $1 + 0 }' >assigned.txt
[[ $(wc -l <assigned.txt) -eq 900 ]] || fail "LCCLASS2KDF.TMP does not hold 900 cases"
cut -c7 classes.dat | paste -d' ' - assigned.txt | awk '
  FNR == NR { map[$1] = $2; next }
  { n++; if (map[$1] == $2) same++ }
  END { printf "%d of %d cases in their generating class\n", same, n; exit same < 0.85 * n }' map.txt - >agree.txt ||
  fail "$(cat agree.txt)"
awk '/^   FIT STATISTICS/ { f = 1; next }
     f && /Likelihood ratio chi-square/ { print "g2", $4 }
     f && /Number of estimated parameters/ { print "params", $5 }
     f && /Degrees of freedom/ { print "df", $4 }
     f && /Log-likelihood/ { print "loglik", $2 }
     f && /^   AIC/ { print "aic", $2 }
     f && /^   BIC/ { print "bic", $2 }
     f && /^   Schwarz index/ { print "bic", $3; f = 0 }' classes.out >fit.txt
[[ $(wc -l <fit.txt) -eq 7 ]] || fail "the fit block lacks lines: $(cat fit.txt)"
awk 'FNR == NR { if ($1 == "classes") want[$2] = $3; next }
     { tol = ($1 == "params" || $1 == "df") ? 0 : ($1 == "loglik" ? 0.025 : 0.05)
       d = $2 - want[$1]; if (d < 0) d = -d
       if (!($1 in want) || d > tol) { print $1 ": listed " $2 ", poLCA " want[$1]; bad = 1 } }
     END { exit bad }' "$CASE_DIR/../../data/analyses/lc_polca_fit.txt" fit.txt >fitcheck.txt ||
  fail "the fit block differs from poLCA's: $(cat fitcheck.txt)"
