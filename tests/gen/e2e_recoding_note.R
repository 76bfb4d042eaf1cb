# mokken's cavalini data (828 cases, codes 0 to 3), items 1 to 4 and a
# two-code item made from item 5 (codes 2 and 3 where item 5 is above 1,
# else 1), for tests/e2e/recoding_note. Writes
#   tests/e2e/recoding_note/files/caval.dat: the five items a line
#   tests/e2e/recoding_note/files/ref.txt: per item "item mean sd" of the
#     codes as the recoding note names them (codes 0..3 read as 1..4, the
#     two-code item as 0/1); the SD with divisor N, as the listing's
# Run from the checkout: Rscript tests/gen/e2e_recoding_note.R
suppressPackageStartupMessages(library(mokken))
data(cavalini)
x <- as.matrix(cavalini[, 1:4])
two <- ifelse(cavalini[, 5] > 1, 3, 2)
dir <- "tests/e2e/recoding_note/files"
writeLines(apply(cbind(x, two), 1, paste, collapse = ""), file.path(dir, "caval.dat"))
read_as <- cbind(x + 1, two - 2)
out <- file(file.path(dir, "ref.txt"), "w")
cat("# mokken", as.character(packageVersion("mokken")), "cavalini (tests/gen/e2e_recoding_note.R)\n",
    file = out)
for (j in 1:5) cat(sprintf("%d %.4f %.4f\n", j, mean(read_as[, j]),
                              sqrt(mean((read_as[, j] - mean(read_as[, j]))^2))), file = out)
close(out)
