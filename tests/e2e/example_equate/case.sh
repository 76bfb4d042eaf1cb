# The equating example (examples/equate.txt: form X's anchors X15-X20 are
# form Y's items Y1-Y6 put on X's scale by b_X = (b_Y - 0.3) / 1.2 and
# a_X = 1.2 a_Y) finds the constants it was built with: A = 1.2 and
# B = 0.3 by mean/mean and by mean/sigma, and the equated form X
# (Xformx.DAT) gives the anchors the parameters of Y1-Y6 (to the five
# decimals of the single-precision constants); form Y is written unchanged
# beside it (Yformy.DAT).
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example equate equate.txt formx.csv formy.csv
expect_file_line equate.out "     A      1.200          1.200"
expect_file_line equate.out "     B      0.300          0.300"
expect_file Xformx.DAT
expect_file Yformy.DAT
awk -F, 'FNR == 1 { next }
         FNR == NR { if ($1 ~ /^Y[1-6]$/) { b[substr($1, 2)] = $2; a[substr($1, 2)] = $3 }; next }
         { gsub(/ /, ""); n = substr($1, 2) - 14
           if (n >= 1 && n <= 6) { k++; if (($2 - b[n])^2 > 1e-10 || ($3 - a[n])^2 > 1e-10) { print $0; bad = 1 } } }
         END { exit bad || k != 6 }' formy.csv Xformx.DAT >anchors.txt || fail "equated anchors: $(cat anchors.txt)"
awk -F, 'FNR == 1 { next } FNR == NR { gsub(/ /, ""); y[$1] = $2 " " $3; next }
         { gsub(/ /, ""); if (y[$1] == "" || (split(y[$1], v, " ") && ((v[1] - $2)^2 > 1e-12 || (v[2] - $3)^2 > 1e-12))) bad = 1 }
         END { exit bad }' formy.csv Yformy.DAT || fail "Yformy.DAT is not form Y"
