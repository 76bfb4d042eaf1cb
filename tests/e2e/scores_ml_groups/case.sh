# ML person scores of a 2PL model in two groups whose cases alternate in the
# data: each group lists its own cases in case order, the hand-off file
# holds one record per case in case order, and the score plot files are
# written beside the model file.
run_pellam IN=scores.txt LEN=4000000
expect_status 0
expect_line " ... KOVIRT is done ..."
expect_file_line scores.out "      SUMMARY STATISTICS FOR LATENT TRAIT(S)"
grep -qE '^          1         1 +-?[0-9]+\.[0-9]{4}' scores.out || fail "no summary line of group 1"
grep -qE '^          2         1 +-?[0-9]+\.[0-9]{4}' scores.out || fail "no summary line of group 2"
expect_file_line scores.out "      GROUP: 1                                         ML"
expect_file_line scores.out "      GROUP: 2                                         ML"
# Rows: group 1 holds the odd cases 1, 3, ..., 199, group 2 the even ones.
rows=$(awk '/GROUP: 1 /{g=1} /GROUP: 2 /{g=2} /ROOT MEAN/{g=0}
            g && $2 == 6 && NF == 10 { print g, $1 }' scores.out)
[[ $(wc -l <<<"$rows") -eq 200 ]] || fail "not 200 person rows"
awk '{ if ($1 != 2 - $2 % 2) exit 1; if (last[$1] >= $2) exit 1; last[$1] = $2 }' <<<"$rows" ||
  fail "a case in the wrong group or out of order"
grep -qE '^     ROOT MEAN SQUARED ERRORS IS +[0-9]+\.[0-9]{3}$' scores.out || fail "no RMSE line"
expect_file_line scores.out "     ITEM OUTFIT"
expect_file_line scores.out "  Latent Trait Estimates are written in scores_theta.dat"
expect_file_line scores.out "  The R script to plot scores is in     scores_theta.r"
[[ $(wc -l <scores_theta.dat) -eq 201 ]] || fail "scores_theta.dat does not hold 200 cases"
expect_file scores_theta.r
[[ $(stat -c %s SCORE2KDF.TMP) -eq 8000 ]] || fail "SCORE2KDF.TMP is not 200 x 40 bytes"
# The hand-off records, read by R, are the printed rows in case order.
if command -v Rscript >/dev/null; then
  # An estimate at an end of the scoring range is marked (< or >) and has
  # no standard error (-): the record holds the end and NaN.
  awk '/GROUP: [12] /{g=1} /ROOT MEAN/{g=0}
       g && $2 == 6 && NF == 10 { t = $6; sub(/^[<>]/, "", t); s = $7 == "-" ? "NA" : $7
                                  print $1, $3, $5, t, s, $8 }' scores.out >rows.txt
  Rscript --vanilla -e '
    h <- matrix(readBin("SCORE2KDF.TMP", "double", n = 1000, size = 8, endian = "little"),
                ncol = 5, byrow = TRUE)
    r <- read.table("rows.txt"); r <- r[order(r$V1), ]
    d <- abs(h[, 2:5] - as.matrix(r[, 3:6]))
    ok <- nrow(h) == 200 && all(h[, 1] == r$V2) && all(d <= 5e-4 | (is.na(h[, 2:5]) & is.na(r[, 3:6])))
    quit(status = if (ok) 0 else 1)' || fail "hand-off records differ from the printed rows"
  (mkdir -p other && cd other && Rscript --vanilla ../scores_theta.r >/dev/null 2>&1) ||
    fail "the score plot script failed"
  expect_file Rplots.pdf
else
  echo "Rscript absent: hand-off file and plot script not read by R"
fi
# Without DS the hand-off file is not written.
rm -f SCORE2KDF.TMP
sed -i 's/ DS=YES;//' scores.txt
run_pellam IN=scores.txt LEN=4000000
expect_status 0
expect_no_file SCORE2KDF.TMP
expect_file_line scores.out "      GROUP: 1                                         ML"
