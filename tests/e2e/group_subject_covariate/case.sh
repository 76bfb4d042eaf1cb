# Groups with a subject covariate: DS14's seven graded items in the two
# groups of ITEM15 (65 and 467 cases) with ITEM16 (age) as the subject
# covariate, every item equal in both groups by $X tokens ($X the items
# only, not the covariate), group 2's mean and SD free. The run fits the two
# groups with the covariate: each group is listed with its cases, and -2
# log L (0.01), every item estimate (0.005) with its s.e. (0.005), group
# 2's mean and SD (0.005) and the covariate's effect and s.e. (as listed,
# to two decimals) are those of an independent maximisation in base R
# (ref.txt, tests/gen/mml_group_covariate_ref.R). The same model with every
# item named in place of $X (named.txt) is the same fit (0.01).
{
  sed '/^GX/,$d' model.txt
  for v in 2 4 5 7 9 12 13; do echo "GX\$${v}A1; GX\$${v}B1; GX\$${v}B2; GX\$${v}B3; GX\$${v}B4;"; done
  sed '1,/^GX/d' model.txt
} >named.txt
grep -q 'GX\$13B4;' named.txt || fail "named.txt not written"
run_pellam IN=named.txt LEN=20000000
expect_status 0
grep -qE '^   GROUP  2: N= +467$' named.out || fail "named: group 2 not listed with its 467 cases"
named=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' named.out)
run_pellam IN=model.txt LEN=20000000
expect_status 0
grep -q "ESTIMATION CONVERGED" model.out || fail "no CONVERGED line"
grep -qE '^   GROUP  1: N= +65$' model.out || fail "group 1 not listed with its 65 cases"
grep -qE '^   GROUP  2: N= +467$' model.out || fail "group 2 not listed with its 467 cases"
! grep -q "NaN" model.out || fail "NaN in the listing"
# The listing's figures as "name value" lines: m2ll; per item (in model
# order) a, B1 .. B4 and their s.e.; mean, sd and gamma with its s.e.
awk '/-2 LOG LIKELIHOOD FUNCTION/ { print "m2ll", $5 }
     /^   GROUP  2: N=/ { g2 = 1 }
     /^   GROUP  1: N=/ { g1 = 1 }
     g1 && !g2 && /^ +[0-9]+  ITEM[0-9]+ +GRM / && !done[$1]++ {
       j++; for (k = 1; k <= 4; k++) print "B" j "_" k, $(k + 3); print "a" j, $8; se = 1; next }
     se { for (k = 1; k <= 4; k++) print "seB" j "_" k, $(k + 1); print "sea" j, $6; se = 0 }
     g2 && /^   MEAN / { print "mean", $2 }
     g2 && /^   STANDARD DEVIATION / { print "sd", $3 }
     g2 && /ITEM16 +COVAR\./ { print "gamma", $4; getline; print "segamma", $1 }' model.out >got.txt
awk 'NR > 1 && $1 == "m2ll" { print "m2ll", $2, 0.01; next }
     NR > 1 && $1 ~ /^[0-9]+$/ { j = $1; print "a" j, $2, 0.005; print "sea" j, $3, 0.005
       for (k = 1; k <= 4; k++) { print "B" j "_" k, $(2 + 2 * k), 0.005; print "seB" j "_" k, $(3 + 2 * k), 0.005 } }
     $1 == "mean" || $1 == "sd" { print $1, $2, 0.005 }
     $1 == "gamma" { print "gamma", $2, 0.005; print "segamma", $3, 0.005 }' "$CASE_DIR/ref.txt" >want.txt
awk 'FNR == NR { got[$1] = $2; next }
     { n++; if (!($1 in got)) { print $1 " not listed"; bad = 1; next }
       v = got[$1]; if ($1 == "gamma" || $1 == "segamma") v = v + 0
       w = $2; if ($1 == "gamma" || $1 == "segamma") w = sprintf("%.2f", w) + 0
       d = v - w; if (d > $3 || -d > $3) { print $1 " listed " got[$1] ", R " $2; bad = 1 } }
     END { if (n < 40) { print "only " n " reference figures"; bad = 1 }; exit bad }' got.txt want.txt >diff.txt ||
  fail "$(cat diff.txt)"
awk -v a="$named" '$1 == "m2ll" { d = $2 - a; exit !(d <= 0.01 && d >= -0.01) }' got.txt ||
  fail "named: -2 log L $named"
