# mml_multilevel_scores_ref.R: the person scores of two-level models, found
# independently of the program in base R.
#
# The model as the user docs state it (docs/model-file.md, Multilevel
# models): THETA = B0 + B1 x1 + ... + D1 e with Bq = Gq0 + Gq1 w1 + ... + Aq uq
# where the equation has a U term, u and e independent standard normal, D1
# = 1. A person's trait is then normal with mean sum_q x_q (Gq0 + Gq1 w1 +
# ...) (x_0 = 1) and variance 1 + sum_q (Aq x_q)^2: the prior of the
# person's scores (docs/outputs.md, Person scores). On that prior, with the
# estimates of the maximum (multilevel_fit.R):
#   EAP, its s.e.  mean and SD of the posterior on the 15 nodes
#                  mean + SD (-4 + 8 (k-1)/14), weights the normal density;
#   MAP, its s.e.  the maximum of log L + log prior, 1/sqrt(information +
#                  1/variance);
#   ML, its s.e.   the maximum of log L, 1/sqrt(information), NA where the
#                  responses are all 0 or all 1 (no maximum: a bound).
# P(1 | T) = 1 / (1 + exp(-(a T + B))), item 1 at a = 1, B = 0.
#
# Run from the repository root: Rscript tests/gen/mml_multilevel_scores_ref.R
# Writes tests/e2e/multilevel_scores/scores_ref.txt: one line per model and
# distinct pair of responses and ITEM7 value: model, responses, ITEM7, and
# the six figures above.

source("tests/gen/multilevel_fit.R")

ex <- do.call(rbind, lapply(strsplit(readLines("examples/multilevel.dat"), ""),
                            function(ch) as.integer(ch[1:7])))
y <- ex[, 1:6]; x <- ex[, 7, drop = FALSE]
J <- ncol(y)
randm <- function(xcol = NULL, w = integer()) list(x = xcol, w = w, random = TRUE)

scores <- function(name, coefs) {
  f <- fit_model(y, x, x, coefs, 15)
  par <- f$par
  a <- c(1, par[1:(J - 1)]); B <- c(0, par[J - 1 + 1:(J - 1)])
  p <- 2 * (J - 1)
  npar_g <- sapply(coefs, function(cf) 1 + length(cf$w))
  G <- lapply(seq_along(coefs), function(d) par[p + sum(npar_g[seq_len(d - 1)]) + seq_len(npar_g[d])])
  A <- par[p + sum(npar_g) + seq_len(sum(sapply(coefs, function(cf) cf$random)))]
  key <- unique(cbind(y, x))
  nodes <- -4 + (0:14) * 8 / 14
  out <- character()
  for (i in seq_len(nrow(key))) {
    u <- key[i, 1:J]; w <- key[i, J + 1]
    mu <- 0; v <- 1; r <- 0
    for (d in seq_along(coefs)) {
      cf <- coefs[[d]]
      xd <- if (is.null(cf$x)) 1 else w
      mu <- mu + xd * (G[[d]][1] + if (length(cf$w)) sum(G[[d]][-1] * w) else 0)
      if (cf$random) { r <- r + 1; v <- v + (A[r] * xd)^2 }
    }
    sd <- sqrt(v)
    logl <- function(t) sum(dbinom(u, 1, plogis(a * t + B), log = TRUE))
    info <- function(t) { P <- plogis(a * t + B); sum(a^2 * P * (1 - P)) }
    th <- mu + sd * nodes
    post <- sapply(th, function(t) exp(logl(t))) * dnorm(nodes)
    eap <- sum(th * post) / sum(post)
    eap_se <- sqrt(sum((th - eap)^2 * post) / sum(post))
    map <- optimize(function(t) logl(t) + dnorm(t, mu, sd, log = TRUE), c(mu - 8 * sd, mu + 8 * sd),
                    maximum = TRUE, tol = 1e-12)$maximum
    map_se <- 1 / sqrt(info(map) + 1 / v)
    ml <- NA; ml_se <- NA
    if (sum(u) > 0 && sum(u) < J) {
      ml <- optimize(logl, c(mu - 4 * sd, mu + 4 * sd), maximum = TRUE, tol = 1e-12)$maximum
      ml_se <- 1 / sqrt(info(ml))
    }
    out <- c(out, sprintf("%s %s %d %.6f %.6f %.6f %.6f %s %s", name, paste(u, collapse = ""), w,
                          eap, eap_se, map, map_se,
                          if (is.na(ml)) "NA" else sprintf("%.6f", ml),
                          if (is.na(ml_se)) "NA" else sprintf("%.6f", ml_se)))
  }
  cat(name, sprintf("-2 log L %.4f;", f$value), paste(sprintf("%s=%.4f", names(f$est), f$est)), "\n")
  out
}

# THETA=B0+D1; B0=G00+G01*ITEM7+U0; (ITEM7 the cluster covariate)
level2 <- scores("level2", list(randm(NULL, 1)))
# THETA=B0+B1*ITEM7+D1; B0=G00+U0; B1=G10+U1; (ITEM7 a level-1 covariate
# with a random slope: the prior's variance differs with ITEM7)
slope <- scores("slope", list(randm(), randm(1)))
dir.create("tests/e2e/multilevel_scores", showWarnings = FALSE, recursive = TRUE)
writeLines(c("# model responses ITEM7 eap se map se ml se (tests/gen/mml_multilevel_scores_ref.R)",
             level2, slope), "tests/e2e/multilevel_scores/scores_ref.txt")
