# Degenerate data for the statistics library's entries, and R's figures of
# them (tests/statlib/checks/undefined_matrix.sh). Columns y, x1, x2, g2
# (two groups of 6), g3 (three groups), c1, c2:
#   const    y constant;
#   perfect  y = 1 + 2 x1 exactly (in two decimals): a perfect fit;
#   big      y, x1, x2 near 1e308 (their sums of squares beyond the double
#            range); bigm the same with y missing in case 1;
#   two      two cases;
#   zerodf   g3 one case a group (no error degrees of freedom), g2 a group
#            of one case.
# The figures: F and p of the analyses of variance of big's y, which do not
# depend on the scale (R's aov of y / 1e300), and its standard deviations
# (R's sd of the values / 1e300, times 1e300), beyond which R's own
# overflow.
# Divisors made 0 or tiny (the divisor table of checks/undefined_matrix.sh),
# on g2's two groups of 6 and the same c1, c2 as const:
#   tied     y = x1 = x2: every difference 0, every case ties its values;
#   near     y constant but for 1e-6 in one case, x1 = y but for -1e-6 in
#            another, x2 = y but for 1e-6 in a third: tie factors, variances
#            and counts of non-zero differences tiny but not 0;
#   pair1    x1 present in cases 1-6, x2 in 6-12: one case in common;
#   pair2    x1 in cases 1-7, x2 in 6-12: two cases in common;
#   tiny     y, x1, x2 near 1e-308 (their covariances underflow to 0).
# R's figures of them follow in degenerate_ref.txt as "key value" lines.
# wide: y near 1e9, x1 near 1e15, x2 near 1e20 (figures wider than their
# columns), g2, g3, c1, c2 as const.
# The general linear model y ~ g3 + x1 (sum-to-zero contrasts) of near and
# wide, and of two more (drawn last): year, x1 = 2000 plus a spread below 1
# (a covariate of a large mean for its spread), and fine, y = 1000 + 3 x1
# and a noise of 1e-6 (a residual sum of squares tiny beside y's squares,
# not beside its spread). R's figures come from lm on y and x1 less round
# constants (1e9, 1e15, 2000, 1000: exact in double), which changes the
# intercept only: lm's QR on y near 1e9 itself keeps some seven digits
# fewer, and its tolerance leaves out an x1 near 1e15 or 5 + 1e-6 that
# has a spread about its mean. The intercept is then put back at x1 = 0.
# Run from the repository root:  Rscript tests/gen/statlib_degenerate_ref.R
set.seed(5)
folder <- "tests/data/statlib"
w <- function(d, name)
  write.csv(d, file.path(folder, paste0("degenerate_", name, ".csv")), row.names = FALSE,
            quote = FALSE)
mk <- function(y, x1, x2, g2, g3, c1, c2) data.frame(y, x1, x2, g2, g3, c1, c2)
w(mk(c(5, 7), c(1, 2), c(2, 5), c(1, 2), c(1, 2), c(1, 2), c(1, 2)), "two")
n <- 12; x1 <- round(rnorm(n), 2); x2 <- round(rnorm(n), 2)
g2 <- rep(1:2, each = 6); g3 <- rep(1:3, 4); c1 <- sample(1:2, n, TRUE); c2 <- sample(1:3, n, TRUE)
w(mk(rep(5, n), x1, x2, g2, g3, rep(1, n), c2), "const")
y <- round(rnorm(n, 10), 2)  # drawn as the user's fixtures draw it, unused
w(mk(round(1 + 2 * x1, 2), x1, x2, g2, g3, c1, c2), "perfect")
w(mk(round(rnorm(10, 10), 2), round(rnorm(10), 2), round(rnorm(10), 2), c(1, rep(2, 9)), 1:10,
     c(1, rep(2, 9)), c(1, 2, 3, 1, 2, 3, 1, 2, 3, 1)), "zerodf")
big <- c(1e308, 1.5e308, -1e308, 1.7e308, 0.9e308, -1.2e308, 1.1e308, 1.3e308, -0.5e308,
         1.6e308, 1.4e308, -1.7e308)
d <- mk(big, rev(big), big / 2 + 1e307, g2, g3, c1, c2)
w(d, "big")
# big with its first y missing (the marker 1e35), for the imputations
m <- d; m$y[1] <- 1e35
w(m, "bigm")

out <- file(file.path(folder, "degenerate_ref.txt"), "w")
writeLines("# figures of degenerate_big.csv (tests/gen/statlib_degenerate_ref.R)", out)
s <- d; s$y <- s$y / 1e300
a1 <- summary(aov(y ~ factor(g3), s))[[1]]
writeLines(sprintf("an1 %s %.3f %.3f", "g3", a1$"F value"[1], a1$"Pr(>F)"[1]), out)
a2 <- summary(aov(y ~ factor(g2) * factor(g3), s))[[1]]
for (r in 1:3) writeLines(sprintf("an2 %d %.3f %.3f", r, a2$"F value"[r], a2$"Pr(>F)"[r]), out)
# skewness and kurtosis as moment ratios (e1071's type 1), of the scaled values
for (v in c("y", "x1", "x2")) {
  x <- d[[v]] / 1e300
  m2 <- mean((x - mean(x))^2)
  writeLines(sprintf("sd %s %.6e %.3f %.3f", v, sd(x) * 1e300, mean((x - mean(x))^3) / m2^1.5,
                     mean((x - mean(x))^4) / m2^2 - 3), out)
}

# the divisor table's fixtures and R's figures of them
const <- read.csv(file.path(folder, "degenerate_const.csv"))
cg <- const$g2
v <- round(rnorm(n), 2)
w(mk(v, v, v, cg, g3, const$c1, const$c2), "tied")
ny <- rep(5, n); ny[12] <- 5 + 1e-6
nx1 <- ny; nx1[1] <- 5 - 1e-6
nx2 <- ny; nx2[2] <- 5 + 1e-6
near <- mk(ny, nx1, nx2, cg, g3, const$c1, const$c2)
w(near, "near")
py <- round(rnorm(n), 2); p1 <- round(rnorm(n), 2); p2 <- round(rnorm(n), 2)
q1 <- p1; q1[7:12] <- 1e35; q2 <- p2; q2[1:5] <- 1e35
w(mk(py, q1, q2, cg, g3, const$c1, const$c2), "pair1")
r1 <- p1; r1[8:12] <- 1e35
w(mk(py, r1, q2, cg, g3, const$c1, const$c2), "pair2")
ty <- round(rnorm(n), 2); tx1 <- round(ty + rnorm(n), 2); tx2 <- round(ty + rnorm(n), 2)
tiny <- mk(ty * 1e-308, tx1 * 1e-308, tx2 * 1e-308, cg, g3, const$c1, const$c2)
w(tiny, "tiny")
wy <- round(1e9 + rnorm(n), 3); wx1 <- round(1e15 + 1e3 * rnorm(n)); wx2 <- 1e20 * (1 + rnorm(n) / 10)
w(mk(wy, wx1, signif(wx2, 8), cg, g3, const$c1, const$c2), "wide")
put <- function(key, value) writeLines(sprintf("%s %s", key, value), out)
# Kruskal-Wallis of near's y by g2, and Dunn's z of its two groups
k <- kruskal.test(y ~ g2, near)
put("near_kw_h", sprintf("%.4f", k$statistic))
put("near_kw_p", sprintf("%.4f", k$p.value))
rk <- rank(near$y); N <- n; Tt <- sum(table(near$y)^3 - table(near$y))
se <- sqrt((N * (N + 1) / 12 - Tt / (12 * (N - 1))) * (1 / 6 + 1 / 6))
put("near_dunn_z", sprintf("%.3f", (mean(rk[cg == 1]) - mean(rk[cg == 2])) / se))
# Friedman of near's y, x1, x2
f <- friedman.test(as.matrix(near[, c("y", "x1", "x2")]))
put("near_friedman", sprintf("%.4f", f$statistic))
put("near_friedman_p", sprintf("%.4f", f$p.value))
# one non-zero difference: binom.test(1, 1) and the signed-rank test's p
put("near_sign_p", sprintf("%.4f", binom.test(sum(near$x1 != near$y) - 1 + 1, 1)$p.value))
put("near_wilcoxon_p", sprintf("%.4f", suppressWarnings(wilcox.test(near$y, near$x1,
    paired = TRUE))$p.value))
# correlations of near (tiny variances) and of tied and pair2
rn <- cor(near[, c("y", "x1", "x2")])
put("near_r_x1_y", sprintf("%.4f", rn[2, 1]))
put("near_eigen1", sprintf("%.3f", eigen(rn)$values[1]))
put("near_stdalpha", sprintf("%.3f", 3 / 2 * (1 - 3 / sum(rn))))
cp <- cov(read.csv(file.path(folder, "degenerate_pair2.csv"), na.strings = "1e+35")[, 1:3],
          use = "pairwise")
put("pair2_cov_x2_x1", sprintf("%.4f", cp[3, 2]))
put("pair2_alpha", sprintf("%.3f", 3 / 2 * (1 - sum(diag(cp)) / sum(cp))))
# near's tiny variances: skewness and kurtosis (moment ratios), the t-tests
# and the one-way analysis of variance
m2 <- mean((ny - mean(ny))^2)
put("near_skew", sprintf("%.3f", mean((ny - mean(ny))^3) / m2^1.5))
put("near_kurt", sprintf("%.3f", mean((ny - mean(ny))^4) / m2^2 - 3))
put("near_t_one", sprintf("%.3f", t.test(ny)$statistic))
tp <- t.test(ny, nx1, paired = TRUE)
put("near_t_pair", sprintf("%.3f", tp$statistic))
put("near_t_pair_p", sprintf("%.3f", tp$p.value))
ti <- t.test(y ~ g2, near, var.equal = TRUE)
put("near_t_ind", sprintf("%.3f", ti$statistic))
put("near_t_ind_p", sprintf("%.3f", ti$p.value))
a <- summary(aov(y ~ factor(g3), near))[[1]]
put("near_an1_f", sprintf("%.3f", a$"F value"[1]))
put("near_an1_p", sprintf("%.3f", a$"Pr(>F)"[1]))
# Spearman's rho and Kendall's tau of near's x1 and y; the Friedman
# comparison's z of y and x1: the mean ranks' difference over
# sqrt(k (k + 1) / (6 N) times the tie factor)
put("near_rho", sprintf("%.4f", cor(nx1, ny, method = "spearman")))
put("near_tau", sprintf("%.4f", cor(nx1, ny, method = "kendall")))
rr <- t(apply(as.matrix(near[, c("y", "x1", "x2")]), 1, rank))
tie <- sum(apply(as.matrix(near[, c("y", "x1", "x2")]), 1, function(r) sum(table(r)^3 - table(r))))
factor <- 1 - tie / (n * 3 * 8)
put("near_fr_z", sprintf("%.3f", (mean(rr[, 1]) - mean(rr[, 2])) / sqrt(3 * 4 / (6 * n) * factor)))
# alpha of tiny at scale 1 (it does not depend on the scale)
ct <- cov(tiny[, 1:3] * 1e308)
put("tiny_alpha", sprintf("%.3f", 3 / 2 * (1 - sum(diag(ct)) / sum(ct))))
# The two blocks below each draw from the state reached here, so that
# adding to one leaves the other's fixtures as they are.
drawn <- .Random.seed
# the general linear model's figures: Type III F and p (drop1), the error
# sum of squares, the estimates at the origin and the intercept's F; the residual variance's z,
# its maximum-likelihood estimate over its standard error sqrt(2 / n) of it
glm <- function(key, d, ycentre, xcentre) {
  options(contrasts = c("contr.sum", "contr.poly"))
  d$yc <- d$y - ycentre
  d$xc <- d$x1 - xcentre
  fit <- lm(yc ~ factor(g3) + xc, d)
  a <- drop1(fit, test = "F")
  b <- coef(fit)
  put(paste0(key, "_f_g3"), sprintf("%.3f", a["factor(g3)", "F value"]))
  put(paste0(key, "_p_g3"), sprintf("%.3f", a["factor(g3)", "Pr(>F)"]))
  put(paste0(key, "_f_x1"), sprintf("%.3f", a["xc", "F value"]))
  put(paste0(key, "_p_x1"), sprintf("%.3f", a["xc", "Pr(>F)"]))
  put(paste0(key, "_sse"), sprintf("%.3f", sum(residuals(fit)^2)))
  b0 <- b[[1]] + ycentre - xcentre * b[["xc"]]
  put(paste0(key, "_b0"), sprintf("%.3f", b0))
  # the intercept's Type III F (car::Anova's): b0^2 over its variance
  a <- c(1, 0, 0, -xcentre)
  put(paste0(key, "_f_b0"), sprintf("%.3f", b0^2 / drop(t(a) %*% vcov(fit) %*% a)))
  put(paste0(key, "_b_x1"), sprintf("%.3f", b[["xc"]]))
  put(paste0(key, "_var_z"), sprintf("%.3f", sqrt(nrow(d) / 2)))
}
wide <- read.csv(file.path(folder, "degenerate_wide.csv"))
glm("near_glm", near, 5, 5)
glm("wide_glm", wide, 1e9, 1e15)
year <- mk(round(10 + rnorm(n), 2), 2000 + round(runif(n), 2), x2, cg, g3, const$c1, const$c2)
year$y <- round(year$y + 3 * (year$x1 - 2000), 2)
w(year, "year")
fx <- round(rnorm(n), 2)
fine <- mk(1000 + 3 * fx + round(rnorm(n), 2) * 1e-6, fx, x2, cg, g3, const$c1, const$c2)
w(fine, "fine")
glm("year_glm", read.csv(file.path(folder, "degenerate_year.csv")), 0, 2000)
glm("fine_glm", read.csv(file.path(folder, "degenerate_fine.csv")), 1000, 0)
assign(".Random.seed", drawn, envir = globalenv())
# The t-tests, cross-tabulations and missing-data entries (appended: the
# draws above stay as they were). Columns as before:
#   twin   y the same in both g2 groups (matched differences all 0), x1 =
#          y + 3 (paired differences all equal), x2 = y (all 0);
#   xt     c1 by c2 in layers g2: in layer 1 c1 is 1 only (row 2 empty)
#          and c2 never 3 (column 3 empty); in layer 2 every row and
#          column holds cases, a cell one; g3 a layer of one case;
#   mall   x2 missing in every case, y in cases 3 and 8;
#   mconst x1 constant, y missing in cases 3 and 8;
#   mone   y present in cases 1 and 2 only (one case complete with x2
#          missing in case 2);
#   mtwin  x2 = x1 (a singular covariance), y missing in cases 3 and 8;
#   mnear  x1 = 5 + 1e-4 mall's x1 (a tiny variance that R's lm still
#          fits), x2 drawn, y missing in 3 and 8.
tv <- round(rnorm(6), 2)
w(mk(c(tv, tv), c(tv, tv) + 3, c(tv, tv), cg, g3, const$c1, const$c2), "twin")
xc1 <- c(1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 2)
xc2 <- c(1, 2, 1, 2, 2, 1, 3, 1, 2, 3, 3, 1)
xg3 <- c(1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2)
xt <- mk(ty, tx1, tx2, cg, xg3, xc1, xc2)
w(xt, "xt")
M <- 1e35
my <- round(rnorm(n, 10), 2); mx1 <- round(rnorm(n), 2); mx2 <- round(my / 2 + rnorm(n), 2)
ymiss <- my; ymiss[c(3, 8)] <- M
w(mk(ymiss, mx1, rep(M, n), cg, g3, const$c1, const$c2), "mall")
w(mk(ymiss, rep(5, n), mx2, cg, g3, const$c1, const$c2), "mconst")
yone <- rep(M, n); yone[1:2] <- my[1:2]; x2one <- mx2; x2one[2] <- M
w(mk(yone, mx1, x2one, cg, g3, const$c1, const$c2), "mone")
w(mk(ymiss, mx1, mx1, cg, g3, const$c1, const$c2), "mtwin")
w(mk(ymiss, 5 + 1e-4 * mx1, mx2, cg, g3, const$c1, const$c2), "mnear")
# the paired t-test of two cases (one degree of freedom)
tt <- read.csv(file.path(folder, "degenerate_two.csv"))
t2 <- t.test(tt$y, tt$x1, paired = TRUE)
put("two_t_pair", sprintf("%.3f", t2$statistic))
put("two_t_pair_p", sprintf("%.3f", t2$p.value))
# the independent t-test with a group of one case (zerodf's g2): the pooled
# t and p (Welch's test is refused by R: NA)
zd <- read.csv(file.path(folder, "degenerate_zerodf.csv"))
tz <- t.test(y ~ g2, zd, var.equal = TRUE)
put("zerodf_t_ind", sprintf("%.3f", tz$statistic))
put("zerodf_t_ind_p", sprintf("%.3f", tz$p.value))
# Welch's test of near (one group constant, the other of a tiny variance)
tw <- t.test(y ~ g2, near)
put("near_t_welch", sprintf("%.3f", tw$statistic))
put("near_t_welch_df", sprintf("%.1f", tw$parameter))
# the matched test of near: the i-th case of g2 = 1 with the i-th of g2 = 2
tm <- t.test(near$y[cg == 1], near$y[cg == 2], paired = TRUE)
put("near_t_match", sprintf("%.3f", tm$statistic))
put("near_t_match_p", sprintf("%.3f", tm$p.value))
# xt: the two-way test of c1 by c2, each layer's test of its cases
# (layer 1 has one row: R refuses, "at least 2 levels"), the layer's
# percentages of a row of one case, and mutual independence (loglin)
cx <- suppressWarnings(chisq.test(xt$c1, xt$c2, correct = FALSE))
put("xt_pearson", sprintf("%.3f", cx$statistic))
put("xt_pearson_p", sprintf("%.3f", cx$p.value))
put("xt_lr", sprintf("%.3f", 2 * sum(ifelse(cx$observed > 0,
    cx$observed * log(cx$observed / cx$expected), 0))))
l2 <- xt[xt$g2 == 2, ]
c2l <- suppressWarnings(chisq.test(l2$c1, l2$c2, correct = FALSE))
put("xt_layer2_pearson", sprintf("%.3f", c2l$statistic))
put("xt_layer2_p", sprintf("%.3f", c2l$p.value))
put("xt_layer2_rowpct", sprintf("%.2f", 100 * prop.table(table(l2$c1, l2$c2), 1)[2, 1]))
put("xt_layer2_expected", sprintf("%.2f", c2l$expected[2, 1]))
put("xt_layer2_colpct", sprintf("%.2f", 100 * prop.table(table(l2$c1, l2$c2), 2)[1, 2]))
g2l <- xt[xt$g3 == 2, ]
put("xt_g3_layer2_pearson", sprintf("%.3f", suppressWarnings(chisq.test(g2l$c1, g2l$c2,
    correct = FALSE))$statistic))
lg <- loglin(table(xt$c1, xt$c2, xt$g3), list(1, 2, 3), print = FALSE)
put("xt_g3_mutual_pearson", sprintf("%.3f", lg$pearson))
ll <- loglin(table(xt$c1, xt$c2, xt$g2), list(1, 2, 3), print = FALSE, fit = TRUE)
put("xt_mutual_pearson", sprintf("%.3f", ll$pearson))
put("xt_mutual_df", sprintf("%d", ll$df))
put("xt_mutual_p", sprintf("%.3f", pchisq(ll$pearson, ll$df, lower.tail = FALSE)))
# the missing-data diagnosis: the correlation of mone's indicators of y
# (present in 2 cases) and x2 (missing in 1)
mo <- read.csv(file.path(folder, "degenerate_mone.csv"), na.strings = "1e+35")
put("mone_mdiag_r", sprintf("%.4f", cor(!is.na(mo$y), !is.na(mo$x2))))
# the regression imputation's coefficients (R's lm over the complete cases)
mn <- read.csv(file.path(folder, "degenerate_mnear.csv"), na.strings = "1e+35")
put("mnear_b", sprintf("%.3f", coef(lm(y ~ x1, mn))[2]))
mc <- read.csv(file.path(folder, "degenerate_mconst.csv"), na.strings = "1e+35")
put("mconst_b0", sprintf("%.3f", coef(lm(y ~ x1 + x2, mc))[1]))
put("mconst_b2", sprintf("%.3f", coef(lm(y ~ x1 + x2, mc))[3]))
mt <- read.csv(file.path(folder, "degenerate_mtwin.csv"), na.strings = "1e+35")
put("mtwin_b1", sprintf("%.3f", coef(lm(y ~ x1 + x2, mt))[2]))
# EM of mnear's y, x1 (y missing only): the maximum-likelihood mean of y,
# the complete cases' regression at the mean of x1 over all cases
fit <- lm(y ~ x1, mn)
put("mnear_em_mean_y", sprintf("%.4f", coef(fit)[1] + coef(fit)[2] * mean(mn$x1)))
# the regressions: zerodf's y on x1 and x2 (seven residual degrees of
# freedom) and the F-to-enter of its first step; near's, on y, x1 and x2
# less 5 times 1e6 (lm's tolerance would leave out predictors of a spread
# of 1e-6; slopes, R-square, F, p and F-to-enter are the same), and near's
# two-way analysis of variance (balanced: sequential and Type III alike)
zd <- read.csv(file.path(folder, "degenerate_zerodf.csv"))
sz <- summary(lm(y ~ x1 + x2, zd))
put("zerodf_reg_f", sprintf("%.4f", sz$fstatistic[1]))
put("zerodf_reg_p", sprintf("%.4f", pf(sz$fstatistic[1], 2, 7, lower.tail = FALSE)))
put("zerodf_reg_adjr2", sprintf("%.4f", sz$adj.r.squared))
put("zerodf_reg_see", sprintf("%.4f", sz$sigma))
az <- add1(lm(y ~ 1, zd), ~ x1 + x2, test = "F")
put("zerodf_step_f_x1", sprintf("%.3f", az$"F value"[2]))
put("zerodf_step_f_x2", sprintf("%.3f", az$"F value"[3]))
nr <- data.frame(y = (near$y - 5) * 1e6, x1 = (near$x1 - 5) * 1e6, x2 = (near$x2 - 5) * 1e6,
                 g2 = near$g2, g3 = near$g3)
sn <- summary(lm(y ~ x1 + x2, nr))
put("near_reg_r2", sprintf("%.4f", sn$r.squared))
put("near_reg_adjr2", sprintf("%.4f", sn$adj.r.squared))
put("near_reg_f", sprintf("%.4f", sn$fstatistic[1]))
put("near_reg_p", sprintf("%.4f", pf(sn$fstatistic[1], 2, 9, lower.tail = FALSE)))
put("near_reg_b1", sprintf("%.3f", coef(sn)[2, 1]))
put("near_reg_b2", sprintf("%.3f", coef(sn)[3, 1]))
an <- add1(lm(y ~ 1, nr), ~ x1 + x2, test = "F")
put("near_step_f_x1", sprintf("%.3f", an$"F value"[2]))
put("near_step_f_x2", sprintf("%.3f", an$"F value"[3]))
s1 <- summary(lm(y ~ x1, nr))
put("near_step_r2", sprintf("%.4f", s1$r.squared))
put("near_step_f", sprintf("%.4f", s1$fstatistic[1]))
put("near_step_f_x2_next", sprintf("%.3f",
    add1(lm(y ~ x1, nr), ~ x1 + x2, test = "F")$"F value"[2]))
a2n <- summary(aov(y ~ factor(g2) * factor(g3), nr))[[1]]
for (r in 1:3) {
  put(paste0("near_an2_f_", r), sprintf("%.3f", a2n$"F value"[r]))
  put(paste0("near_an2_p_", r), sprintf("%.3f", a2n$"Pr(>F)"[r]))
}
# the skewness and kurtosis (moment ratios) of near's cell g2 = 2, g3 = 3,
# whose two cases are 5 and 5 + 1e-6
cy <- nr$y[nr$g2 == 2 & nr$g3 == 3]; cm2 <- mean((cy - mean(cy))^2)
put("near_an2_cell_skew", sprintf("%.3f", mean((cy - mean(cy))^3) / cm2^1.5))
put("near_an2_cell_kurt", sprintf("%.3f", mean((cy - mean(cy))^4) / cm2^2 - 3))
# two's regression: two cases fit by the constant and one predictor; lm
# keeps the first, x1, and leaves out x2
tw <- read.csv(file.path(folder, "degenerate_two.csv"))
put("two_reg_b1", sprintf("%.3f", coef(lm(y ~ x1 + x2, tw))[["x1"]]))
# a few cases of perfect (the Java calls' case selection): cases 1, 2, 7,
# 8 by g2 (two groups of two; two pairs), the one case of the cell g2 = 1,
# g3 = 2 (case 2); two's mean; mone's y (valid in cases 1 and 2): its mean,
# its regression on x1 over those two cases
pf <- read.csv(file.path(folder, "degenerate_perfect.csv"))
p4 <- pf[c(1, 2, 7, 8), ]
a4 <- summary(aov(y ~ factor(g2), p4))[[1]]
put("perfect_an1s_f", sprintf("%.3f", a4$"F value"[1]))
put("perfect_an1s_p", sprintf("%.3f", a4$"Pr(>F)"[1]))
w4 <- t.test(y ~ g2, p4)
put("perfect_inds_welch_t", sprintf("%.3f", w4$statistic))
put("perfect_inds_welch_df", sprintf("%.1f", w4$parameter))
m4 <- t.test(p4$y[p4$g2 == 1], p4$y[p4$g2 == 2], paired = TRUE)
put("perfect_matchs_t", sprintf("%.3f", m4$statistic))
put("perfect_matchs_df", sprintf("%d", as.integer(m4$parameter)))
put("perfect_matchs_p", sprintf("%.3f", m4$p.value))
put("perfect_y2", sprintf("%.3f", pf$y[2]))
put("two_mean_y", sprintf("%.3f", mean(tw$y)))
mo1 <- read.csv(file.path(folder, "degenerate_mone.csv"), na.strings = "1e+35")
put("mone_mean_y", sprintf("%.4f", mean(mo1$y, na.rm = TRUE)))
put("mone_b0", sprintf("%.3f", coef(lm(y ~ x1, mo1))[[1]]))
put("mone_b1", sprintf("%.3f", coef(lm(y ~ x1, mo1))[[2]]))
# the frequency table of near's y: the one case of 5.000001 in 12
put("near_freq_cell", sprintf("%.2f", 100 * mean(near$y != 5)))
close(out)
