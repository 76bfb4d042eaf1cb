# The F to enter of forward stepwise regression against R's add1 (F test),
# on sets whose candidates include exact collinear partners. Each set is
# written to tests/data/statlib/fenter_<set>.csv (y first, then the
# predictors in the order of the call) and stepped forward as the library
# steps (every candidate's F, the largest at or above 3.84 entering, the
# later of equal ones; a candidate aliased with the model, R's NA, fails the
# tolerance test):
#   col     y, x and x2 = 2 x (40 cases): both 216.0845 at the first step;
#   later   a, x, b, x2 = 2 x and x3 = a + x (50 cases): the partners are
#           equal at every step until one of them enters, after which the
#           other (and x3 once a is in) fails the tolerance test;
#   near    x and z = x plus a spread of 3% of x's (1 - R^2 of z on x near
#           1e-3), w (30 cases);
#   tight   y = 3 + 2 x1 - x2 with a noise of 1e-4 (R^2 near 1 - 1e-9), x3
#           (25 cases);
#   scaled  x1 = 1e6 plus a spread of 1, x2 of 1e-6, x3 (35 cases);
#   many    six correlated predictors, x6 = x1 - x2 (60 cases).
# Output: fenter_ref.txt, one line a candidate and step: set, step (from
# 1), name, F (%.15g) or FAILS; fenter_listing.txt, blocks "== <set>" of the
# listing lines in their order (the F-to-enter tables as printed and the
# entered variables).
# Run from the repository root:  Rscript tests/gen/statlib_f_to_enter_ref.R
folder <- "tests/data/statlib"
set.seed(188)
sets <- list()
n <- 40
x <- round(rnorm(n), 3)
sets$col <- data.frame(y = round(2 * x + rnorm(n), 4), x = x, x2 = 2 * x)
n <- 50
a <- round(rnorm(n), 2); x <- round(rnorm(n), 3); b <- round(rnorm(n), 2)
sets$later <- data.frame(y = round(1 + 1.5 * a + 0.8 * x + 0.3 * b + rnorm(n, 0, 1.5), 3),
                         a = a, x = x, b = b, x2 = 2 * x, x3 = a + x)
n <- 30
x <- round(rnorm(n, 5, 2), 3); w <- round(rnorm(n), 3)
z <- round(x + rnorm(n, 0, 0.06), 3)
sets$near <- data.frame(y = round(x + 0.5 * w + rnorm(n, 0, 2), 3), x = x, z = z, w = w)
n <- 25
x1 <- round(rnorm(n), 4); x2 <- round(rnorm(n), 4); x3 <- round(rnorm(n), 4)
sets$tight <- data.frame(y = round(3 + 2 * x1 - x2 + rnorm(n, 0, 1e-4), 7), x1 = x1, x2 = x2,
                         x3 = x3)
n <- 35
s1 <- round(rnorm(n), 3); s2 <- round(rnorm(n), 3); x3 <- round(rnorm(n), 3)
sets$scaled <- data.frame(y = round(s1 - 0.5 * s2 + 0.4 * x3 + rnorm(n), 4), x1 = 1e6 + s1,
                          x2 = s2 * 1e-6, x3 = x3)
n <- 60
z <- matrix(rnorm(n * 5), n) %*% chol(0.4 + 0.6 * diag(5))
m <- round(z, 3)
sets$many <- data.frame(y = round(m %*% c(1, -0.6, 0.4, 0, 0.2) + rnorm(n, 0, 1.2), 3),
                        x1 = m[, 1], x2 = m[, 2], x3 = m[, 3], x4 = m[, 4], x5 = m[, 5],
                        x6 = m[, 1] - m[, 2])

figures <- character()
listing <- character()
for (set in names(sets)) {
  write.csv(sets[[set]], file.path(folder, paste0("fenter_", set, ".csv")), row.names = FALSE,
            quote = FALSE)
  d <- read.csv(file.path(folder, paste0("fenter_", set, ".csv")))
  all <- names(d)[-1]
  listing <- c(listing, paste("==", set))
  cur <- character()
  for (s in seq_along(all)) {
    listing <- c(listing, sprintf("STEP %2d", s))
    if (length(cur)) listing <- c(listing, paste0("VARIABLE ENTERED: ", cur[length(cur)]))
    out <- setdiff(all, cur)
    if (!length(out)) break
    fit <- lm(if (length(cur)) reformulate(cur, "y") else y ~ 1, data = d)
    a1 <- add1(fit, scope = reformulate(all, "y"), test = "F")
    Fs <- a1[out, "F value"]
    aliased <- a1[out, "Df"] == 0 | is.na(Fs)
    # the table's columns: the names' at least 9 wide, the figures' at
    # least 12 and one wider than the widest figure
    nw <- max(9, nchar(out))
    fw <- max(12, nchar(sprintf("%.3f", Fs[!aliased])) + 1)
    listing <- c(listing, sprintf("%-*s%*s", nw, "VARIABLE", fw, "F-TO-ENTER"))
    for (j in seq_along(out)) {
      figures <- c(figures, sprintf("%s %d %s %s", set, s, out[j],
                                    if (aliased[j]) "FAILS" else sprintf("%.15g", Fs[j])))
      listing <- c(listing, if (aliased[j]) sprintf("%*s  FAILS TOLERANCE TEST", nw, out[j])
                            else sprintf("%*s%*.3f", nw, out[j], fw, Fs[j]))
    }
    Fs[aliased] <- -1
    top <- max(Fs)
    if (top < 3.84) {
      listing <- c(listing, "F-levels or tolerance do not allow additional steps.")
      break
    }
    # equal F values (exact partners): the later one enters
    cur <- c(cur, out[max(which(abs(Fs - top) <= 1e-10 * top))])
  }
}
writeLines(figures, file.path(folder, "fenter_ref.txt"))
writeLines(listing, file.path(folder, "fenter_listing.txt"))
