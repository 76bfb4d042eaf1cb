# Two sets on which a probability floor of 0.001 and a cap of the 2PL
# probability at 1 made several maxima close together, 0.05 to 0.2 of
# -2 log L apart (tests/gen/mml_local_maxima_ref.R): eight 2PL items with
# slopes up to 4 held equal in two groups, and four nominal items on 392
# cases. The model's own likelihood has one maximum on each, which every
# start of the independent search reaches; L-BFGS-B from its own start ends
# at it: its -2 log L within 0.01 of that maximum's, and every estimate
# within 0.03, but for the steep nominal category's intercept and slope
# (item 1's b_3 and s_3), which lie along a flat ridge where the gradient
# test stops short: within 0.1 (-2 log L changes by less than 0.002 there).
# expect_maximum MODEL TABLE: the -2 log L of MODEL.out matches a maximum of
# TABLE within 0.01 and the estimates that ESTIMATES_AWK prints, in the
# table's order, match that maximum's parameters within 0.03.
expect_maximum() {
  local m=$1 table="$CASE_DIR/../../data/estimation/$2"
  run_pellam IN=$m.txt LEN=8000000
  expect_status 0
  local got est
  got=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' $m.out)
  est=$(awk "$ESTIMATES_AWK" $m.out)
  awk -v got="$got" -v est="$est" -v ridge="${RIDGE:-}" '
    !/^#/ && ($1 - got)^2 <= 1e-4 {
      n = split(est, e, " ")
      if (n != NF - 1) { print "estimates: " est; exit 1 }
      split(ridge, r, " "); for (k in r) wide[r[k]] = 1
      for (i = 1; i <= n; i++)
        if ((e[i] - $(i + 1))^2 > (i in wide ? 1e-2 : 9e-4)) { print "parameter " i, e[i], $(i + 1); exit 1 }
      found = 1; exit
    }
    END { if (!found) { print "-2 log L " got " is no maximum of the table"; exit 1 } }' "$table" ||
    fail "$m: not at a maximum of its likelihood"
}
# Group 1's items (a, then B), then group 2's mean and SD.
ESTIMATES_AWK='
  /^ +[0-9]+  ITEM[0-9]+ +2PL / && !seen[$1]++ { a[$1] = $5; B[$1] = $4 }
  /^   MEAN / { mean = $2 } /^   STANDARD DEVIATION / { sd = $3 }
  END { for (j = 1; j <= 8; j++) printf "%s ", a[j]; for (j = 1; j <= 8; j++) printf "%s ", B[j]
        print mean, sd }'
expect_maximum groups mml_maxima_groups.txt
# Per item b_1..b_3, then s_1..s_3.
ESTIMATES_AWK='
  /^ +[0-9]+  ITEM[0-9]+ +NRM / && !seen[$1]++ { printf "%s %s %s %s %s %s ", $4, $5, $6, $8, $9, $10 }
  END { print "" }'
RIDGE="3 6"
expect_maximum nominal mml_maxima_nominal.txt
# The same from the classical start values, which give the category slopes
# none: started all at 0, where the likelihood takes theta and -theta alike
# and no slope derivative moves them, the estimation would end at once 90
# above the maximum.
expect_maximum classical mml_maxima_nominal.txt
