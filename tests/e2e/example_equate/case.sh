# The equating example (examples/equate.txt: form X's anchors X15-X20 are
# form Y's items Y1-Y6 put on X's scale by b_X = (b_Y - 0.3) / 1.2 and
# a_X = 1.2 a_Y) finds the constants it was built with: A = 1.2 and
# B = 0.3 by mean/mean and by mean/sigma, and the equated form X
# (Xformx.DAT) gives the anchors the parameters of Y1-Y6 (to the five
# decimals of the single-precision constants); form Y is written unchanged
# beside it (Yformy.DAT). The true-score table gives equateIRT's theta and
# Y true score of every X score 1-19 (tests/data/analyses/
# equate_example_tse.txt) to its three decimals, score 20, which no theta
# reaches, marked not attainable; the observed-score table lists the
# abilities A theta + B of the same thetas, scores 0 and 20 marked alike.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example equate equate.txt formx.csv formy.csv
expect_file_line equate.out "     A      1.200          1.200"
expect_file_line equate.out "     B      0.300          0.300"
expect_file Xformx.DAT
expect_file Yformy.DAT
# The echo file goes at the end of an equating run as of any other.
expect_no_file equate.KHF
awk -F, 'FNR == 1 { next }
         FNR == NR { if ($1 ~ /^Y[1-6]$/) { b[substr($1, 2)] = $2; a[substr($1, 2)] = $3 }; next }
         { gsub(/ /, ""); n = substr($1, 2) - 14
           if (n >= 1 && n <= 6) { k++; if (($2 - b[n])^2 > 1e-10 || ($3 - a[n])^2 > 1e-10) { print $0; bad = 1 } } }
         END { exit bad || k != 6 }' formy.csv Xformx.DAT >anchors.txt || fail "equated anchors: $(cat anchors.txt)"
awk -F, 'FNR == 1 { next } FNR == NR { gsub(/ /, ""); y[$1] = $2 " " $3; next }
         { gsub(/ /, ""); if (y[$1] == "" || (split(y[$1], v, " ") && ((v[1] - $2)^2 > 1e-12 || (v[2] - $3)^2 > 1e-12))) bad = 1 }
         END { exit bad }' formy.csv Yformy.DAT || fail "Yformy.DAT is not form Y"
awk 'FNR == NR { if ($1 !~ /^#/) { t[$1] = $2; y[$1] = $3 }; next }
     function off(a, b, d) { return (a - b)^2 > (0.5 * 10^-d + 1e-9)^2 }
     /IRT TRUE SCORE EQUATING/ { ts = 1; next }
     /OBSERVED SCORE EQUATING/ { ts = 0; os = 1; next }
     # The top score, and in the observed table score 0 too, no theta reaches.
     ts && $1 == 20 { n++; if ($0 != "        20  NOT ATTAINABLE") { print "top score: " $0; bad = 1 }; next }
     ts && $1 ~ /^[0-9]+$/ && NF == 3 {
       n++
       if (!($1 in t) || off($2, t[$1], 3) || off($3, y[$1], 3)) { print "X " $1 ": " $2 " " $3 ", equateIRT " t[$1] " " y[$1]; bad = 1 } }
     os && $1 == "SCORE" && ($3 == 0 || $3 == 20) {
       m++; if ($4 " " $5 != "NOT ATTAINABLE") { print "observed score " $3 ": " $4; bad = 1 }; next }
     os && $1 == "SCORE" {
       m++
       want = 1.2 * t[$3] + 0.3
       if (off($4, want, 4)) { print "observed score " $3 ": " $4 ", A theta + B " want; bad = 1 } }
     END { if (n != 20 || m != 21) { print n " true-score rows, " m " observed-score rows"; bad = 1 }; exit bad }' \
  "$CASE_DIR/../../data/analyses/equate_example_tse.txt" equate.out >tse.txt || fail "equating tables: $(cat tse.txt)"
