# Cases of pairing, value texts and count lines for the statistics library's
# entries, and R's figures of them (tests/statlib/checks/cases.sh).
#
# Pairs with missing values: five fixtures of twelve cases, columns y, g
# (1 for cases 1-6, 2 for 7-12: the matched pairs are cases i and 6 + i),
# x1, x2, x3 (values within a case, for the paired, sign, Wilcoxon and
# Friedman tests) and h (1, 2, 3 repeated, never missing), each with its
# pattern of missing values (1e35):
#   full   none;
#   one    y of case 2 (one side of pair 2), x1 of case 2;
#   both   y of cases 2 and 11 (pairs 2 and 5, one side each), x1 of case 2
#          and x2 of case 5;
#   same   y of cases 3 and 9 (both sides of pair 3), x1 and x2 of case 3;
#   three  y of cases 1, 8 and 12, x1 of case 2, x2 of case 5, x3 of case 9.
# gap is three with a thirteenth case in which every value is missing.
# R's figures: t.test(y[g == 1], y[g == 2], paired = TRUE) and t.test(x1,
# x2, paired = TRUE) (pairs with a value missing on either side left out);
# the sign test binom.test of the differences x - y of each pair of the x
# (column minus row) over the cases holding both (pairwise) or all three
# (listwise); the signed-rank test's smaller rank sum and its normal p
# without continuity correction (wilcox.test(exact = FALSE, correct =
# FALSE): the differences hold no ties); friedman.test of the complete rows.
#
# The count lines of gap: the cases each entry used, as R's complete.cases
# of the entry's variables, and the EM's cases used (a value in some
# variable), deleted (none) and with missing data.
#
# Value texts: labels holds one variable per power of ten from 1e-6 to
# 1e15, four cases each: 1.25 p, p + 0.005, 1.2345678912 p and its neighbour
# 1.2345678913 p (p the power); the texts of its frequency table's distinct
# values by the documented rule: two decimals where their text reads back
# as the value to within four units of its last place and no neighbour
# reads the same, else the fewest significant digits (six or more) that
# read back so and tell it from its neighbours. lone holds 1234567.8912
# three times and 1234567.8913, and a lone 20000000.004 beside 5 and 7.
# xlab: a cross-tabulation whose columns are 1.0000001 and 1.0000002 (no
# value label): their texts the shortest of six or more digits that read
# back as the value.
#
# Figures: zero, y on x whose standardized coefficient rounds to -0.000 in
# three decimals; tol, x2 = 2 x1 (x2 fails the tolerance test in a
# hierarchical regression); small, y on x scaled by 1e6 (B and its s.e. near
# 1e-6 in four significant digits).
# Run from the repository root:  Rscript tests/gen/statlib_cases_ref.R
folder <- "tests/data/statlib"
M <- 1e35
w <- function(d, name) {
  d[is.na(d)] <- M
  out <- file(file.path(folder, paste0("cases_", name, ".csv")), "w")
  writeLines(paste(names(d), collapse = ","), out)
  for (i in seq_len(nrow(d)))
    writeLines(paste(sprintf("%.17g", unlist(d[i, ])), collapse = ","), out)
  close(out)
}
ref <- file(file.path(folder, "cases_ref.txt"), "w")
put <- function(key, value) writeLines(sprintf("%s %s", key, value), ref)
f3 <- function(x) sprintf("%.3f", x)
f4 <- function(x) sprintf("%.4f", x)

set.seed(169)
base <- data.frame(y = round(rnorm(12, 10, 2), 1), g = rep(1:2, each = 6),
                   x1 = round(rnorm(12, 5), 3), x2 = round(rnorm(12, 5), 3),
                   x3 = round(rnorm(12, 5), 3), h = rep(1:3, 4))
patterns <- list(full = list(y = integer(0), x1 = integer(0), x2 = integer(0), x3 = integer(0)),
                 one = list(y = 2, x1 = 2, x2 = integer(0), x3 = integer(0)),
                 both = list(y = c(2, 11), x1 = 2, x2 = 5, x3 = integer(0)),
                 same = list(y = c(3, 9), x1 = 3, x2 = 3, x3 = integer(0)),
                 three = list(y = c(1, 8, 12), x1 = 2, x2 = 5, x3 = 9))
pairs <- list(c("x1", "x2"), c("x1", "x3"), c("x2", "x3"))
for (p in names(patterns)) {
  d <- base
  for (v in names(patterns[[p]])) d[[v]][patterns[[p]][[v]]] <- NA
  w(d, p)
  a <- d$y[d$g == 1]; b <- d$y[d$g == 2]
  tm <- t.test(a, b, paired = TRUE)
  put(paste0(p, "_match_used"), sum(!is.na(a - b)))
  put(paste0(p, "_match_out"), sum(is.na(a - b)))
  put(paste0(p, "_match_mean"), f3(tm$estimate))
  put(paste0(p, "_match_t"), f3(tm$statistic))
  put(paste0(p, "_match_df"), tm$parameter)
  put(paste0(p, "_match_p"), f3(tm$p.value))
  tp <- t.test(d$x1, d$x2, paired = TRUE)
  put(paste0(p, "_pair_used"), sum(complete.cases(d[, c("x1", "x2")])))
  put(paste0(p, "_pair_out"), sum(!complete.cases(d[, c("x1", "x2")])))
  put(paste0(p, "_pair_t"), f3(tp$statistic))
  put(paste0(p, "_pair_df"), tp$parameter)
  x <- as.matrix(d[, c("x1", "x2", "x3")])
  listwise <- complete.cases(x)
  for (mode in c("pair", "list")) {
    for (q in pairs) {
      # column minus row: the earlier variable less the later
      keep <- if (mode == "list") listwise else complete.cases(d[, q])
      diff <- d[[q[1]]][keep] - d[[q[2]]][keep]
      key <- paste(p, mode, q[1], q[2], sep = "_")
      nz <- diff[diff != 0]
      stopifnot(!anyDuplicated(abs(nz)))
      put(paste0(key, "_pairs"), sum(keep))
      put(paste0(key, "_nonzero"), length(nz))
      put(paste0(key, "_sign_p"), f4(binom.test(sum(nz > 0), length(nz))$p.value))
      V <- sum(rank(abs(nz))[nz > 0])
      put(paste0(key, "_wilcoxon_t"), f3(min(V, length(nz) * (length(nz) + 1) / 2 - V)))
      put(paste0(key, "_wilcoxon_p"), f4(wilcox.test(d[[q[1]]][keep], d[[q[2]]][keep], paired = TRUE,
                                                     exact = FALSE, correct = FALSE)$p.value))
    }
  }
  fr <- friedman.test(x[listwise, ])
  put(paste0(p, "_friedman_n"), sum(listwise))
  put(paste0(p, "_friedman"), f4(fr$statistic))
  put(paste0(p, "_friedman_p"), f4(fr$p.value))
}

# the count lines of gap (three and a case without any value)
d <- base
for (v in names(patterns$three)) d[[v]][patterns$three[[v]]] <- NA
gap <- rbind(d, NA)
w(gap, "gap")
cc <- function(vars) sum(complete.cases(gap[, vars]))
put("gap_cases", nrow(gap))
put("gap_ct2_used", cc(c("g", "h")))
put("gap_reg_used", cc(c("y", "x1", "x2")))
put("gap_corr_used", cc(c("x1", "x2", "x3")))
put("gap_np_used", cc(c("x1", "x2", "x3")))
# pairwise: every case with a value in some variable of the list
put("gap_npp_used", sum(rowSums(!is.na(gap[, c("x1", "x2", "x3")])) > 0))
put("gap_an1_used", cc(c("y", "h")))
# the diagnosis: every case of the file, as given
put("gap_mdiag_used", nrow(gap))
em <- gap[, c("y", "x1", "x2", "x3")]
anyValue <- rowSums(!is.na(em)) > 0
put("gap_em_used", sum(anyValue))
put("gap_em_deleted", sum(!anyValue))
put("gap_em_missing", sum(anyValue & !complete.cases(em)))
# the missingness correlations of three's h (never missing) and y
ind <- suppressWarnings(cor(is.na(d[, c("y", "h")])))
put("three_mdiag_h_h", f3(ind["h", "h"]))
put("three_mdiag_h_y", ifelse(is.na(ind["h", "y"]), "NA", f3(ind["h", "y"])))
put("three_mdiag_y_y", f3(ind["y", "y"]))

# value texts by the documented rule
holds <- function(text, v) {
  r <- as.numeric(text)
  r == v || abs(r - v) <= 4 * .Machine$double.eps * abs(v)
}
g <- function(v, p) sprintf("%.*g", p, v)
valueTexts <- function(values) {
  u <- sort(unique(values))
  two <- function(v) holds(sprintf("%.2f", v), v)
  sapply(seq_along(u), function(k) {
    v <- u[k]
    twin <- function(i) i >= 1 && i <= length(u) && i != k && two(u[i]) &&
      sprintf("%.2f", u[i]) == sprintf("%.2f", v)
    if (two(v) && !twin(k - 1) && !twin(k + 1)) return(sprintf("%.2f", v))
    for (p in 6:17) {
      t <- g(v, p)
      if (holds(t, v) && (k == 1 || g(u[k - 1], p) != t) && (k == length(u) || g(u[k + 1], p) != t))
        return(t)
    }
    g(v, 17)
  })
}
labels <- list()
for (e in -6:15) {
  p <- 10^e
  labels[[sprintf("m%d", e + 6)]] <- c(1.25 * p, 1.25 * p + 0.005, 1.2345678912 * p, 1.2345678913 * p)
}
labels <- as.data.frame(labels)
w(labels, "labels")
lone <- data.frame(a = c(1234567.8912, 1234567.8912, 1234567.8912, 1234567.8913),
                   b = c(20000000.004, 5, 7, 5))
w(lone, "lone")
texts <- file(file.path(folder, "cases_texts.txt"), "w")
for (d in list(list("labels", labels), list("lone", lone)))
  for (v in names(d[[2]]))
    writeLines(paste(d[[1]], v, paste(valueTexts(d[[2]][[v]]), collapse = " ")), texts)
close(texts)
shortest <- function(v) { for (p in 6:17) if (as.numeric(g(v, p)) == v) return(g(v, p)); g(v, 17) }
xlab <- data.frame(r = rep(1:2, 4), c = rep(c(1.0000001, 1.0000002), each = 4))
w(xlab, "xlab")
put("xlab_c1", shortest(1.0000001))
put("xlab_c2", shortest(1.0000002))

# a standardized coefficient of -0.0002: the XML's Beta reads 0.000
x <- c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)
# y symmetric about the middle of x but for 0.002 in its last case
y <- c(5.1, 7.9, 3.2, 6.4, 5.5, 5.5, 6.4, 3.2, 7.9, 5.098)
zero <- data.frame(y = y, x = x)
w(zero, "zero")
fit <- lm(y ~ x, zero)
put("zero_beta", f3(coef(fit)[2] * sd(x) / sd(y)))
put("zero_b", sprintf("%.3e", coef(fit)[2]))
# x2 = 2 x1: x2 fails the tolerance test
tol <- data.frame(y = c(3, 5, 4, 8, 7, 9, 6, 10), x1 = c(1, 2, 3, 4, 5, 6, 7, 8))
tol$x2 <- 2 * tol$x1
tol$x3 <- c(2, 1, 4, 3, 6, 5, 8, 9)
w(tol, "tol")
# x scaled by 1e6: B and its standard error near 1e-6
small <- data.frame(y = round(2 + 3 * x + rnorm(10), 2), x = x * 1e6)
w(small, "small")
fs <- summary(lm(y ~ x, small))$coefficients
put("small_b", sprintf("%.3e", fs[2, 1]))
put("small_se", sprintf("%.3e", fs[2, 2]))
close(ref)
