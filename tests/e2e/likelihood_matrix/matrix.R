# The model matrix, computed independently of the program.
#   Rscript matrix.R write   writes the data sets, one model file per cell
#                            (<cell>.txt) and cells.tsv (cell, expected
#                            outcome, refusal text), and the MAP and ML
#                            runs of score_cells (<cell>-map.txt, ...)
#   Rscript matrix.R check   reads each run's listing and SAVE file and prints
#                            one line per cell: PASS or FAIL with the figures
#   Rscript matrix.R scores  reads the MAP and ML runs named (scores.tsv) and
#                            prints one line per run: PASS or FAIL
# The model of every cell is stated once, in the list `cells` below: the model
# file is written from it, and the likelihood and the count of free
# parameters are computed from it with the formulas of the user docs
# (docs/model-file.md, docs/outputs.md): the families' category
# probabilities, the grid (points on -range .. range, weights the normal
# density normalised to 1), later groups' traits as mean + SD x node, free
# variances as scaled nodes, correlated traits weighted by the bivariate
# normal density, subject covariates adding gamma x to every slope the item
# has (not to one fixed at 0, as those of traits its lists do not name), the
# multilevel trait B0 + B1 x + D1 with B0 = G00 + G01 w + U0 (D1 and U0 each
# standard normal on the grid, U0 scaled by its SD), frequency weights
# counting each row that many times.
# Compiling the functions on first use costs more than it saves in these
# vectorised computations (each forked worker would compile them again).
invisible(compiler::enableJIT(0))
args <- commandArgs(trailingOnly = TRUE)
# A script that sources this file for its functions sets matrix_mode "lib".
mode <- if (exists("matrix_mode")) matrix_mode else if (length(args)) args[1] else "check"
K <- 4                           # categories of the polytomous items
J <- 6                           # items

# ---- the cells ------------------------------------------------------------
# fam: 1PL 2PL 3PL RASCH GR GP PC RS NR, or one of them per item (a model
# of several families; data "mixd": items 1-3 binary, 4-6 of four
# categories); tr: "1", "2s" (items 1-3 on F1, 4-6
# on F2), "2x" (items 1-4 on F1, 3-6 on F2); G: groups; data: poly, bin,
# poolp, poolb (frequency-weighted patterns), ml (multilevel set);
# cons: CONSTRAINTS statements; var: VARIANCES statements; sc: a subject
# covariate; ml: "l2" (B0=G00+G01*ITEM7+U0) or "l1" (THETA=B0+B1*ITEM7+D1);
# q: TECHNICAL grid; opt: TECHNICAL OPT (the estimator; 0 the default);
# refuse: text the refusal holds; trait: EAP scores (TRAIT=EAP; DS=YES;),
# on by default; cats: each item's categories (data "cat7": 2, 2, 3, 5, 7,
# 7); decl: categories declared as (k) per item (NA: counted from the data);
# empty: per item the category (from 0) that no case gives (NA none; by
# default the categories declared beyond those counted). Data "polyb",
# "polym": poly with ITEM6 coded from 1 with its lowest, or its middle
# (third), category of five never given; "polyall": every item of poly
# coded from 1, the highest of five never given.
# tr also "3" (nine items, three on each trait; data "tri") and "bf" (a
# general trait and two specific ones). Every cell asks for standard errors.
cell <- function(name, fam, tr = "1", G = 1, data = NULL, cons = character(),
                 var = character(), sc = FALSE, ml = "", q = c(4, 15), refuse = "", items = 6,
                 maximise = FALSE, opt = 0, trait = TRUE, cats = NULL, decl = NULL,
                 empty = NULL) {
  binary <- fam %in% c("1PL", "2PL", "3PL", "RASCH")
  if (is.null(data)) data <- if (all(binary)) "bin" else if (!any(binary)) "poly" else "mixd"
  if (is.null(cats)) cats <- rep(if (data == "cat7") 0 else K, items)
  if (data == "cat7") cats <- c(2, 2, 3, 5, 7, 7)
  seen <- cats
  if (!is.null(decl)) cats <- ifelse(is.na(decl), cats, decl)
  if (is.null(decl)) decl <- rep(NA, items)
  if (is.null(empty)) empty <- ifelse(!is.na(decl) & decl > seen, seen, NA)
  list(name = name, fam = fam, tr = tr, G = G, data = data, cons = cons, var = var,
       sc = sc, ml = ml, q = q, refuse = refuse, J = items,
       maximise = maximise, opt = opt, trait = trait && refuse == "", cats = cats, decl = decl, seen = seen,
       empty = empty)
}
# Equalities across groups of every parameter an item of the family has on
# its traits (the slopes named on the traits the factor lists give).
across <- function(fam, tr) {
  sl <- switch(tr, "1" = "GX$XA1;", "2s" = "GX$1-3A1; GX$4-6A2;", "2x" = "GX$1-4A1; GX$3-6A2;")
  switch(fam,
    "1PL" = , "2PL" = c(sl, "GX$XB1;"),
    "3PL" = c(sl, "GX$XB1;", "GX$XC1;"),
    "RASCH" = "GX$XB1;",
    "GR" = , "GP" = , "PC" = c(sl, "GX$XB1;", "GX$XB2;", "GX$XB3;"),
    "RS" = c("GX$XS1;", "GX$XB1;", "GX$XB2;"),
    "NR" = c("GX$XB1;", "GX$XB2;", "GX$XB3;", "GX$XS1;", "GX$XS2;", "GX$XS3;"))
}
pcm_slopes <- function(tr) switch(tr, "1" = "$1-5A1=$2-6A1;", "2s" = "$1-2A1=$2-3A1; $4-5A2=$5-6A2;",
                                  "2x" = "$1-3A1=$2-4A1; $3-5A2=$4-6A2;")
cells <- list()
add <- function(...) cells[[length(cells) + 1]] <<- cell(...)
for (fam in c("1PL", "2PL", "3PL", "GR", "GP", "PC", "RS", "NR")) {
  for (tr in c("1", "2s", "2x")) {
    for (G in 1:2) {
      nm <- paste0(tolower(fam), "_", tr, "_g", G)
      cons <- if (fam == "PC") pcm_slopes(tr) else character()
      if (G == 2) cons <- c(cons, across(fam, tr))
      var <- character()
      if (tr != "1" && G == 1) var <- if (fam %in% c("GP", "3PL")) c("F1=1;", "F1,F2=0;") else "F1,F2=*;"
      refuse <- if (fam == "NR" && tr != "1") "NRM CAN ONLY BE  APPLIED TO UNIDIMENSIONAL MODEL" else ""
      add(nm, fam, tr, G, cons = cons, var = var, refuse = refuse)
    }
  }
}
# Shaping statements with several families.
add("2pl_1_eqfix", "2PL", cons = c("$1A1=$2A1;", "$3B1=0.5;", "$4A1=1.2;"))
add("gr_1_eqfix", "GR", cons = c("$1A1=$2A1=$3A1;", "$4B2=0.5;"))
# A fixed graded intercept away from the free estimate (0.72), yet between
# its neighbours' (2.13, -0.65).
add("gr_1_fixfar", "GR", cons = "$4B2=-0.5;")
# Graded intercepts fixed in other places, with free ones on both sides or
# above and below, under every estimator: each free one keeps its order
# against the fixed ones (and against another item's it is made equal to);
# fixed ones that leave no room between them are refused. maxima.tsv holds
# each cell's maximum from an independent maximisation
# (tests/gen/likelihood_matrix_graded_maxima.R).
add("gr_1_fix3", "GR", cons = "$4B3=-0.3;")
add("gr_1_fix23_sqp", "GR", cons = c("$4B2=0.5;", "$4B3=-0.5;"), opt = 7)
add("gr_1_fix2_em", "GR", cons = "$4B2=0.5;", opt = 2)
add("gr_1_fix3_uncmin", "GR", cons = "$4B3=-0.3;", opt = 3)
add("gr_1_eqitem", "GR", cons = "$4B1=$5B2;")
add("gr_1_g2_fix3", "GR", "1", 2, cons = "G2$4B3=-0.3;")
add("gr_1_g2_fix2", "GR", "1", 2, cons = c("GX$XA1;", "GX$XB1;", "GX$XB3;", "G2$4B2=0.5;"))
add("gr_1_fixnoroom", "GR", cons = c("$4B1=0.5;", "$4B3=0.495;"),
    refuse = "ITEM4 B3 (0.49500) IS NOT AT LEAST 0.02 BELOW B1 (0.50000)")
add("gr_1_eqsame", "GR", cons = "$4B1=$4B2;", refuse = "ITEM4 B2 IS MADE EQUAL TO B1")
add("nr_1_eqfix", "NR", cons = c("$1S3=$2S3;", "$5S1=0.5;"))
add("3pl_1_fixc", "3PL", cons = c("$4-6C1=0.0;", "$1C1=$2C1;"))
add("gr_1_var", "GR", cons = "$1A1=1.0;", var = "F1=*;")
add("rasch_1_var", "RASCH", var = "F1=*;")
add("rs_1_var", "RS", var = "F1=*;")
add("1pl_1_var", "1PL", var = "F1=*;", refuse = "The variance of F1 cannot be estimated")
add("gp_2s_var", "GP", "2s", cons = c("$1A1=1.0;", "$4A2=1.0;"), var = c("F1=*;", "F2=*;", "F1,F2=*;"))
add("2pl_1_sc", "2PL", sc = TRUE)
add("1pl_1_sc", "1PL", sc = TRUE)
add("rs_1_sc", "RS", sc = TRUE)
add("3pl_1_sc", "3PL", sc = TRUE)
add("2pl_2x_sc", "2PL", "2x", sc = TRUE)
add("2pl_2x_sc_corr", "2PL", "2x", sc = TRUE, var = "F1,F2=*;",
    refuse = "Correlated or Ramsay Curve Model doesn't support covariates!")
add("nr_1_fixvar", "NR", var = "F1=1;")
add("3pl_2s_w", "3PL", "2s", data = "poolb", var = "F1,F2=*;")
add("gr_1_sc", "GR", sc = TRUE)
add("gp_1_sc", "GP", sc = TRUE)
add("2pl_2s_g2_dif", "2PL", "2s", 2, cons = c("GX$2-3A1; GX$4-6A2;", "GX$2-6B1;", "G2$1A1=G1$1A1;"))
add("gr_1_g2_dif", "GR", "1", 2, cons = c("GX$2-6A1;", "GX$XB1;", "GX$XB2;", "GX$XB3;"))
add("2pl_1_q", "2PL", q = c(5, 21))
add("gr_2x_q", "GR", "2x", var = "F1,F2=*;", q = c(3, 9))
add("2pl_1_w", "2PL", data = "poolb")
add("1pl_1_w", "1PL", data = "poolb")
add("gr_2x_w", "GR", "2x", data = "poolp", var = "F1,F2=*;")
add("gp_1_g2_w", "GP", "1", 2, data = "poolp", cons = across("GP", "1"))
add("nr_1_g2_w", "NR", "1", 2, data = "poolp", cons = across("NR", "1"))
add("rs_1_w", "RS", data = "poolp")
add("pc_2s_w", "PC", "2s", data = "poolp", cons = pcm_slopes("2s"), var = "F1,F2=*;")
add("2pl_ml_l2", "2PL", data = "ml", ml = "l2", cons = c("$1A1=1.0;", "$1B1=0.0;"), trait = FALSE)
add("rasch_ml_l2", "RASCH", data = "ml", ml = "l2", cons = "$1B1=0.0;", trait = FALSE)
add("2pl_ml_l1", "2PL", data = "ml", ml = "l1", cons = c("$1A1=1.0;", "$1B1=0.0;"), trait = FALSE)
add("rasch_ml_l1", "RASCH", data = "ml", ml = "l1", cons = "$1B1=0.0;", trait = FALSE)
# Guessing on LSAT6 (mirt's table), near a flat ridge of the likelihood.
add("3pl_lsat", "3PL", data = "lsat", items = 5, maximise = TRUE)
add("2pl_lsat", "2PL", data = "lsat", items = 5, maximise = TRUE)
add("3pl_ml_l2", "3PL", data = "ml", ml = "l2", cons = c("$1A1=1.0;", "$1B1=0.0;"), trait = FALSE)
# An equality that names slopes the factor lists fix at 0 keeps them at 0.
add("2pl_2s_eq0", "2PL", "2s", cons = "$1A2=$2A2;", var = "F1,F2=*;")
add("2pl_2s_g2_eq0", "2PL", "2s", 2, cons = c("GX$XA1;", "GX$XA2;", "GX$XB1;"))
add("gr_2x_g2_eq0", "GR", "2x", 2, cons = c("GX$XA1;", "GX$XA2;", "GX$XB1;", "GX$XB2;", "GX$XB3;"))
# Several families in one model: equalities of parameters held alike are
# fitted as written; one of a dichotomous or graded item's intercept (held
# as its threshold -B) with a parameter held as listed is refused.
mix <- c("2PL", "2PL", "2PL", "GP", "GP", "GP")
add("2pl+gp_1_eq", mix, cons = c("$1A1=$4A1;", "$2B1=$3B1;", "$5B1=$6B1;", "$5B3=$4A1;"))
add("2pl+gp_1_g2_eq", mix, "1", 2, cons = c(across("2PL", "1"), "G2$5B1=G1$6B1;", "G2$1A1=G1$4A1;"))
add("2pl+gp_2s_eq", mix, "2s", cons = c("$2A1=$5A2;", "$1B1=$2B1;"), var = "F1,F2=*;")
add("2pl+gp_1_eqsign", mix, cons = "$1B1=$4B1;", refuse = "WHICH THE LISTING WOULD SHOW WITH OPPOSITE SIGNS")
add("2pl+gp_1_g2_eqsign", mix, "1", 2, cons = c(across("2PL", "1"), "G2$4B2=G1$3B1;"),
    refuse = "WHICH THE LISTING WOULD SHOW WITH OPPOSITE SIGNS")
add("gr+nr_1_eqsign", c("GR", "GR", "GR", "NR", "NR", "NR"), data = "poly", cons = "$4B1=$1B1;",
    refuse = "WHICH THE LISTING WOULD SHOW WITH OPPOSITE SIGNS")
add("gr+gp_2x_eqsign", c("GR", "GR", "GR", "GP", "GP", "GP"), "2x", data = "poly", cons = "$3B2=$4A2;",
    var = "F1,F2=*;", refuse = "WHICH THE LISTING WOULD SHOW WITH OPPOSITE SIGNS")
# A 3PL whose maximum has one item steep and every lower asymptote at its
# bound 0 (ltm's Abortion, examples/abortion.dat), on coarse and fine
# grids under every estimator: the probes of the end-point test try only
# points of the model, and every estimator ends at the maximum
# (maxima.tsv: tests/gen/start_verdicts_probes_ref.R).
for (q in list(c(3, 6), c(4, 9), c(4, 12))) for (opt in c(1, 2, 3, 7))
  add(sprintf("3pl_abort_q%g_%d_opt%d", q[1], q[2], opt), "3PL", data = "abort", items = 4,
      q = q, opt = opt, maximise = TRUE)
# Statements combined, and models of more traits and more categories.
add("2pl_3", "2PL", "3", data = "tri", items = 9, q = c(4, 7))
add("gr_bf", "GR", "bf", q = c(4, 7))
mix7 <- c("2PL", "2PL", "GR", "GP", "GR", "GP")
add("mix7_1", mix7, data = "cat7")
add("mix7_2s", mix7, "2s", data = "cat7", var = "F1,F2=*;")
# ITEM6 declared of five categories; its code 4 never occurs.
add("gr_1_decl5", "GR", decl = c(NA, NA, NA, NA, NA, 5))
# A declared category no case gives at the low end, in the middle and at the
# top, of every family whose intercepts carry it, under every estimator and
# with two groups: the intercept that carries its probability runs off (the
# likelihood has no maximum, and the listing says which: MAY NOT, naming
# the item, the category and the intercept, whose s.e. is a dash) but for a
# graded middle category, whose two thresholds meet at their least gap (a
# bound: CONVERGED). The listing's -2 log L is no higher than the supremum
# an independent maximisation finds (maxima.tsv).
d6 <- c(NA, NA, NA, NA, NA, 5)
for (opt in c(2, 3, 7)) add(sprintf("gr_1_decl5_opt%d", opt), "GR", decl = d6, opt = opt)
add("gr_1_decl5_low", "GR", data = "polyb", decl = d6, empty = c(NA, NA, NA, NA, NA, 0))
add("gr_1_decl5_mid", "GR", data = "polym", decl = d6, empty = c(NA, NA, NA, NA, NA, 2))
add("gr_1_g2_decl5", "GR", "1", 2, decl = d6, cons = across("GR", "1"), opt = 7)
for (f in c("GP", "NR")) {
  add(sprintf("%s_1_decl5", tolower(f)), f, decl = d6)
  add(sprintf("%s_1_decl5_low", tolower(f)), f, data = "polyb", decl = d6, empty = c(NA, NA, NA, NA, NA, 0))
  add(sprintf("%s_1_decl5_mid", tolower(f)), f, data = "polym", decl = d6, empty = c(NA, NA, NA, NA, NA, 2))
}
add("gp_1_decl5_mid_opt3", "GP", data = "polym", decl = d6, empty = c(NA, NA, NA, NA, NA, 2), opt = 3)
add("rs_1_decl5", "RS", data = "polyall", decl = rep(5, 6))
add("rs_1_decl5_opt7", "RS", data = "polyall", decl = rep(5, 6), opt = 7)
add("2pl_1_g2_sc", "2PL", "1", 2, sc = TRUE, cons = across("2PL", "1"))
add("gr_1_g2_sc", "GR", "1", 2, sc = TRUE, cons = across("GR", "1"))
add("2pl_2s_g2_w", "2PL", "2s", 2, data = "poolb", cons = across("2PL", "2s"))
add("gr_2x_g2_w", "GR", "2x", 2, data = "poolp", cons = across("GR", "2x"))
# Scores of multilevel models.
add("2pl_ml_l2_eap", "2PL", data = "ml", ml = "l2", cons = c("$1A1=1.0;", "$1B1=0.0;"))
add("rasch_ml_l1_eap", "RASCH", data = "ml", ml = "l1", cons = "$1B1=0.0;")
names(cells) <- vapply(cells, `[[`, "", "name")
# The family of item j of cell c, and its number of categories.
fam_of <- function(c, j) if (length(c$fam) == 1) c$fam else c$fam[j]
ncat <- function(c, j) if (fam_of(c, j) %in% c("1PL", "2PL", "3PL", "RASCH")) 2 else c$cats[j]

loads <- function(tr) switch(tr,
  "1" = matrix(1, J, 1),
  "2s" = cbind(c(1, 1, 1, 0, 0, 0), c(0, 0, 0, 1, 1, 1)),
  "2x" = cbind(c(1, 1, 1, 1, 0, 0), c(0, 0, 1, 1, 1, 1)),
  "3" = kronecker(diag(3), matrix(1, 3, 1)),
  "bf" = cbind(1, c(1, 1, 1, 0, 0, 0), c(0, 0, 0, 1, 1, 1)))

# ---- the data -------------------------------------------------------------
read_set <- function(data) {
  d <- read_set0(data)
  # one id per answer pattern, group, covariate and cluster value
  k <- paste(apply(d$y, 1, paste, collapse = ""), d$g, d$x, if (is.null(d$w)) 0 else d$w)
  d$pid <- match(k, unique(k))
  d
}
read_set0 <- function(data) {
  f <- paste0(data, ".dat")
  if (data == "ml") {
    r <- readLines(f)
    y <- t(sapply(r, function(s) as.integer(strsplit(substr(s, 1, 6), "")[[1]])))
    return(list(y = unname(y), w = as.integer(substr(r, 7, 7)), cl = as.integer(substr(r, 8, 9)),
                g = rep(1L, length(r)), x = rep(0L, length(r)), f = rep(1, length(r))))
  }
  r <- readLines(f)
  y <- t(sapply(r, function(s) as.integer(strsplit(substr(s, 1, J), "")[[1]])))
  # the data sets coded from 1
  if (data %in% c("polyb", "polym")) y[, 6] <- y[, 6] - 1L
  if (data == "polyall") y <- y - 1L
  if (data %in% c("lsat", "abort")) return(list(y = unname(y), g = rep(1L, length(r)), x = rep(0L, length(r)),
                                  f = rep(1, length(r))))
  g <- as.integer(substr(r, J + 1, J + 1))
  if (startsWith(data, "pool")) {
    list(y = unname(y), g = g, x = rep(0L, length(r)), f = as.numeric(substr(r, J + 2, J + 4)))
  } else {
    list(y = unname(y), g = g, x = as.integer(substr(r, J + 2, J + 2)), f = rep(1, length(r)))
  }
}

write_data <- function() {
  tf <- readLines("twofactor.dat")[1:600]
  g <- rep(1:2, each = 300)
  x <- seq_along(tf) %% 3
  poly <- paste0(substr(tf, 1, 3), substr(tf, 5, 7), g, x)
  writeLines(poly, "poly.dat")
  # ITEM6 coded from 1 with its lowest category of five never given (codes
  # 2-5), or its third (codes 1, 2, 4, 5); every item coded from 1 (1-4).
  y6 <- as.integer(substr(poly, 6, 6))
  writeLines(paste0(substr(poly, 1, 5), y6 + 2L, substr(poly, 7, 8)), "polyb.dat")
  writeLines(paste0(substr(poly, 1, 5), y6 + 1L + (y6 >= 2), substr(poly, 7, 8)), "polym.dat")
  writeLines(vapply(poly, function(r) {
    d <- as.integer(strsplit(substr(r, 1, 6), "")[[1]]) + 1L
    paste0(paste(d, collapse = ""), substr(r, 7, 8)) }, "", USE.NAMES = FALSE), "polyall.dat")
  # Binary items with guessing on two correlated traits, group 2 shifted.
  set.seed(161)
  n <- 600
  z1 <- rnorm(n); z2 <- 0.5 * z1 + sqrt(0.75) * rnorm(n)
  sh <- ifelse(g == 2, 0.3, 0)
  th <- cbind(z1 + sh, z2 + sh)
  a <- loads("2x") * c(1.6, 1.3, 1.2, 0.9, 1.5, 1.4)
  a[3, 2] <- 0.4; a[4, 1] <- 0.5
  B <- c(-0.5, 0.4, 0.2, -0.3, 0.6, -0.8)
  cc <- c(0.2, 0.15, 0.25, 0, 0, 0)
  p <- sweep(plogis(sweep(th %*% t(a), 2, B, "+")), 2, 1 - cc, "*")
  p <- sweep(p, 2, cc, "+")
  yb <- matrix(as.integer(runif(n * J) < p), n, J)
  writeLines(paste0(apply(yb, 1, paste, collapse = ""), g, x), "bin.dat")
  pool <- function(rows, out) {
    key <- substr(rows, 1, 7)
    tab <- table(factor(key, levels = unique(key)))
    writeLines(sprintf("%s%3d", names(tab), as.integer(tab)), out)
  }
  writeLines(paste0(substr(readLines("bin.dat"), 1, 3), substr(poly, 4, 8)), "mixd.dat")
  pool(poly, "poolp.dat")
  pool(readLines("bin.dat"), "poolb.dat")
  # Nine binary items, three on each of three correlated traits.
  set.seed(168)
  R <- matrix(0.3, 3, 3); diag(R) <- 1
  th <- matrix(rnorm(n * 3), n) %*% chol(R)
  a <- kronecker(diag(3), matrix(1, 3, 1)) * c(1.5, 1.1, 0.8, 1.7, 1.2, 0.9, 1.4, 1.0, 1.3)
  B <- c(-1, 0, 1, 0.5, -0.5, 0, 1.2, 0.2, -0.8)
  yt <- matrix(as.integer(runif(n * 9) < plogis(sweep(th %*% t(a), 2, B, "+"))), n, 9)
  writeLines(paste0(apply(yt, 1, paste, collapse = ""), 1, 0), "tri.dat")
  # Items of 2, 2, 3, 5, 7 and 7 categories (graded, codes 0 ..), group 2
  # shifted, the covariate 0-2.
  th <- rnorm(n) + ifelse(g == 2, 0.4, 0)
  yc <- sapply(c(2, 2, 3, 5, 7, 7), function(k) {
    cut <- seq(-1.6, 1.6, length.out = k - 1) + runif(1, -0.3, 0.3)
    rowSums(plogis(outer(1.4 * th, cut, "-")) > runif(n))
  })
  writeLines(paste0(apply(yc, 1, paste, collapse = ""), g, x), "cat7.dat")
}

model_text <- function(c) {
  fam <- c$fam
  if (c$data == "ml") {
    spec <- "DATA='ml.dat'; VARIABLES=8; CASES=720; FORMAT='(7F1.0,F2.0)'; CL=ITEM8;"
  } else if (c$data == "lsat") {
    spec <- "DATA='lsat.dat'; VARIABLES=5; CASES=1000; FORMAT='(5F1.0)';"
  } else if (c$data == "abort") {
    spec <- "DATA='abort.dat'; VARIABLES=4; CASES=379; FORMAT='(4F1.0)';"
  } else {
    nrow <- length(readLines(paste0(c$data, ".dat")))
    wt <- startsWith(c$data, "pool")
    spec <- sprintf("DATA='%s.dat'; VARIABLES=%d; CASES=%d; FORMAT='(%s)';", c$data, J + 2, nrow,
                    if (wt) sprintf("%dF1.0,F3.0", J + 1) else sprintf("%dF1.0", J + 2))
    use <- sprintf("USE=ITEM1-ITEM%d", J)
    if (c$sc) use <- sprintf("%s,ITEM%d", use, J + 2)
    if (c$G == 2) use <- sprintf("%s,ITEM%d; GROUP=ITEM%d", use, J + 1, J + 1)
    else if (wt) use <- sprintf("%s,ITEM%d", use, J + 1)
    spec <- c(spec, paste0(use, ";"))
    if (wt) spec <- c(spec, sprintf("CLUSTER=ITEM%d;", J + 2))
  }
  # each run of items of one family (and declared categories)
  fams <- if (length(fam) == 1) rep(fam, J) else fam
  runs <- rle(paste(fams, c$decl)); last <- cumsum(runs$lengths); first <- last - runs$lengths + 1
  famst <- character()
  for (r in seq_along(runs$values)) {
    f <- fams[first[r]]; k <- c$decl[first[r]]
    items <- paste0(if (is.na(k)) "" else sprintf("(%d)", k),
                    if (first[r] == last[r]) sprintf("ITEM%d;", first[r]) else sprintf("ITEM%d-ITEM%d;", first[r], last[r]))
    famst <- c(famst, switch(f,
      "1PL" = , "2PL" = , "3PL" = , "RASCH" = sprintf("PARAMETER=%s; BI=%s", f, items),
      "GR" = paste0("GR=", items), "GP" = , "PC" = paste0("GP=", items), "RS" = paste0("RS=", items),
      "NR" = paste0("NR=", items)))
  }
  mod <- c("ESTIMATE=MML;", famst)
  if (c$tr == "2s") mod <- c(mod, "ITEM1-ITEM3 ON F1;", "ITEM4-ITEM6 ON F2;")
  if (c$tr == "2x") mod <- c(mod, "ITEM1-ITEM4 ON F1;", "ITEM3-ITEM6 ON F2;")
  if (c$tr == "3") mod <- c(mod, "ITEM1-ITEM3 ON F1;", "ITEM4-ITEM6 ON F2;", "ITEM7-ITEM9 ON F3;")
  if (c$tr == "bf") mod <- c(mod, "ITEM1-ITEM6 ON F1;", "ITEM1-ITEM3 ON F2;", "ITEM4-ITEM6 ON F3;")
  if (c$sc) mod <- c(mod, "SC=ITEM8;")
  if (c$ml == "l2") mod <- c(mod, "THETA=B0+D1;", "B0=G00+G01*ITEM7+U0;")
  if (c$ml == "l1") mod <- c(mod, "THETA=B0+B1*ITEM7+D1;", "B0=G00+U0;")
  # EAP scores, their table and the hand-off file
  if (c$trait) mod <- c(mod, "TRAIT=EAP; DS=YES;")
  out <- c("/TITLE", paste("cell", c$name), "/SPECIFICATION", spec, "/MODEL", mod)
  if (length(c$var)) out <- c(out, "/VARIANCES", c$var)
  if (length(c$cons)) out <- c(out, "/CONSTRAINTS", c$cons)
  out <- c(out, "/TECHNICAL", paste0("ITER=1000; D=6; SE=YES;", if (c$opt > 0) sprintf(" OPT=%d;", c$opt) else ""),
           sprintf("Q=(%g,%d);", c$q[1], c$q[2]),
           "/SAVE", sprintf("FILE='%s.par'; CONTENT=PARA; TYPE=TEXT;", c$name), "/END")
  out
}

# ---- the parameter layout of the stated model --------------------------------
# One row per slot (group, item, parameter); equal slots share a class;
# a class is free or fixed at a value.
slots_of <- function(c) {
  L <- loads(c$tr); D <- ncol(L)
  rows <- list()
  for (g in seq_len(c$G)) for (j in 1:J) {
    fam <- fam_of(c, j)
    add1 <- function(p, fixed, value) rows[[length(rows) + 1]] <<-
      data.frame(g = g, j = j, p = p, fixed = fixed, value = value, stringsAsFactors = FALSE)
    for (d in 1:D) {
      if (fam %in% c("NR")) next
      if (fam == "RS" || fam == "RASCH") add1(paste0("A", d), TRUE, L[j, d])
      else if (L[j, d] == 0) add1(paste0("A", d), TRUE, 0)
      else add1(paste0("A", d), FALSE, NA)
    }
    Kj <- ncat(c, j)
    for (k in 1:(Kj - 1)) add1(paste0("B", k), fam == "RS" && k == Kj - 1, if (fam == "RS" && k == Kj - 1) 0 else NA)
    if (fam == "3PL") add1("C1", FALSE, NA)
    if (fam == "RS") add1("S1", FALSE, NA)
    if (fam == "NR") for (k in 1:(Kj - 1)) add1(paste0("S", k), FALSE, NA)
  }
  s <- do.call(rbind, rows)
  s$cls <- seq_len(nrow(s))
  s$key <- paste(s$g, s$j, s$p)
  s
}
# Union of classes; a fixed class absorbs a free one (its value holds).
unite <- function(s, i, k) {
  a <- s$cls[i]; b <- s$cls[k]
  if (a == b) return(s)
  fa <- s$fixed[s$cls == a][1]; fb <- s$fixed[s$cls == b][1]
  va <- s$value[s$cls == a][1]; vb <- s$value[s$cls == b][1]
  if (fa && fb && abs(va - vb) > 1e-9) stop("equality of different fixed values")
  fx <- fa || fb; v <- if (fa) va else vb
  m <- s$cls %in% c(a, b)
  s$cls[m] <- a; s$fixed[m] <- fx; s$value[m] <- if (fx) v else NA
  s
}
token_slots <- function(tok, G) {
  m <- regmatches(tok, regexec("^(G(X|[0-9]+))?\\$(X|[0-9]+(-[0-9]+)?)([ABCS][0-9]+)$", tok))[[1]]
  if (!length(m)) stop("token ", tok)
  gs <- if (m[2] == "") 1 else if (m[3] == "X") seq_len(G) else as.integer(m[3])
  items <- if (m[4] == "X") 1:J else {
    r <- as.integer(strsplit(m[4], "-")[[1]]); r[1]:r[length(r)] }
  list(gs = gs, items = items, p = m[6], gx = m[3] == "X")
}
apply_constraints <- function(s, c) {
  fam <- vapply(s$j, function(j) fam_of(c, j), "")
  # The model's own equalities: one slope of a 1PL model, the shared thresholds of rating-scale items.
  for (g in seq_len(c$G)) {
    if (any(fam == "1PL")) { i <- which(s$g == g & grepl("^A", s$p) & !s$fixed & fam == "1PL")
      for (k in i[-1]) s <- unite(s, i[1], k) }
    if (any(fam == "RS")) for (k in 1:(max(c$cats) - 2)) { i <- which(s$g == g & s$p == paste0("B", k) & fam == "RS")
      for (kk in i[-1]) s <- unite(s, i[1], kk) }
  }
  stm <- unlist(strsplit(gsub(" ", "", paste(c$cons, collapse = "")), ";"))
  for (st in stm[nzchar(stm)]) {
    parts <- strsplit(st, "=")[[1]]
    val <- NA
    if (!grepl("\\$", parts[length(parts)])) { val <- as.numeric(parts[length(parts)]); parts <- parts[-length(parts)] }
    toks <- lapply(parts, token_slots, G = c$G)
    # A value is the parameter as the listing gives it (B the intercept of
    # a theta + B in every family).
    if (length(toks) == 1 && toks[[1]]$gx && is.na(val)) {
      for (j in toks[[1]]$items) { i <- which(s$j == j & s$p == toks[[1]]$p)
        for (k in i[-1]) s <- unite(s, i[1], k) }
      next
    }
    n <- length(toks[[1]]$items)
    for (q in seq_len(n)) {
      idx <- unlist(lapply(toks, function(t) which(s$g %in% t$gs & s$j == t$items[q] & s$p == t$p)))
      if (!is.na(val)) { m2 <- s$key %in% s$key[idx]
        # a fixed value fixes the slots named (each leaves its class)
        s$cls[m2] <- max(s$cls) + seq_len(sum(m2)); s$fixed[m2] <- TRUE; s$value[m2] <- val }
      for (k in idx[-1]) s <- unite(s, idx[1], k)
    }
  }
  s
}
latent_names <- function(c) {
  nm <- character()
  if (c$G == 2) nm <- c(nm, "mean2", "sd2")
  for (v in c$var) {
    if (grepl("^F([0-9])=\\*;$", v)) nm <- c(nm, paste0("V", sub("^F([0-9]).*", "\\1", v)))
    if (v == "F1,F2=*;") nm <- c(nm, "C12")
  }
  if (c$sc) nm <- c(nm, "gamma")
  if (c$ml == "l2") nm <- c(nm, "G00", "G01", "U0")
  if (c$ml == "l1") nm <- c(nm, "G00", "B1", "U0")
  nm
}

# ---- the likelihood ------------------------------------------------------------
grid1 <- function(q) { z <- seq(-q[1], q[1], length.out = q[2]); w <- dnorm(z); list(z = z, w = w / sum(w)) }

item_probs <- function(fam, TH, a, B, cc, S, K = length(B) + 1) {
  # TH: nodes x traits; returns nodes x K (or 2) probabilities
  eta <- drop(TH %*% a)
  switch(fam,
    "1PL" = , "2PL" = , "3PL" = , "RASCH" = {
      p <- plogis(eta + B[1]); if (fam == "3PL") p <- cc + (1 - cc) * p; cbind(1 - p, p) },
    "GR" = {
      cum <- cbind(1, sapply(1:(K - 1), function(k) plogis(eta + B[k])), 0)
      cum[, 1:K] - cum[, 2:(K + 1)] },
    "GP" = , "PC" = {
      num <- sapply(0:(K - 1), function(k) k * eta - c(0, B)[k + 1])
      e <- exp(num - apply(num, 1, max)); e / rowSums(e) },
    "RS" = {
      num <- sapply(0:(K - 1), function(k) k * (eta - S[1]) - c(0, B)[k + 1])
      e <- exp(num - apply(num, 1, max)); e / rowSums(e) },
    "NR" = {
      num <- sapply(0:(K - 1), function(k) c(0, S)[k + 1] * TH[, 1] + c(0, B)[k + 1])
      e <- exp(num - apply(num, 1, max)); e / rowSums(e) })
}

# Each item's parameters in group g: family, slopes (has: the traits it
# has a slope on, a covariate's gamma x joining those), intercepts,
# asymptote, category slopes or rating-scale location.
group_items <- function(c, s, sv, g, D) lapply(1:J, function(j) {
  pr <- function(p) { i <- which(s$g == g & s$j == j & s$p == p); if (length(i)) sv[i] else NA }
  fj <- fam_of(c, j); Kj <- ncat(c, j)
  a <- if (fj == "NR") rep(0, D) else sapply(seq_len(D), function(d) pr(paste0("A", d)))
  has <- sapply(seq_len(D), function(d) {
    i <- which(s$g == g & s$j == j & s$p == paste0("A", d))
    length(i) == 1 && !(s$fixed[i] && s$value[i] == 0) })
  list(f = fj, a = a, has = has, B = sapply(1:(Kj - 1), function(k) pr(paste0("B", k))),
       S = if (fj == "NR") sapply(1:(Kj - 1), function(k) pr(paste0("S", k))) else pr("S1"),
       C = pr("C1"))
})

# -2 log L of cell c with slot values sv (a vector over the rows of s) and
# latent values lv (named). With scores = TRUE, a list of it and every data
# row's EAP score and posterior SD on each trait (the multilevel trait B0 +
# B1 x + D1): the posterior over the same grid under the same prior.
# keep: an environment that holds each item's log-likelihood matrices at
# one point; a later call at the same latent values recomputes only the
# items whose parameters differ from it (the numerical Hessian's points).
m2ll <- function(c, s, sv, lv, dat, scores = FALSE, keep = NULL) {
  reuse <- !is.null(keep) && !is.null(keep$lv) && identical(keep$lv, lv)
  if (!is.null(keep) && !reuse) { keep$lv <- lv; keep$par <- list(); keep$LL <- list(); keep$sum <- list() }
  D <- ncol(loads(c$tr)); g1 <- grid1(c$q)
  Dg <- if (c$ml == "") D else 2
  Z <- as.matrix(expand.grid(rep(list(g1$z), Dg)))
  W <- Reduce(function(u, v) as.vector(outer(u, v)), rep(list(g1$w), Dg))
  total <- 0
  if (c$G == 1) dat$g[] <- 1L
  eap <- matrix(NA, nrow(dat$y), D); psd <- eap
  for (g in seq_len(c$G)) {
    rows <- which(dat$g == g)
    TH <- Z; w <- W
    if (c$ml == "") {
      if (D == 2) {
        v <- c(if ("V1" %in% names(lv)) lv[["V1"]] else 1, if ("V2" %in% names(lv)) lv[["V2"]] else 1)
        r <- if ("C12" %in% names(lv)) lv[["C12"]] / sqrt(v[1] * v[2]) else 0
        w <- exp(-(Z[, 1]^2 - 2 * r * Z[, 1] * Z[, 2] + Z[, 2]^2) / (2 * (1 - r^2))); w <- w / sum(w)
        TH <- sweep(Z, 2, sqrt(v), "*")
      } else if ("V1" %in% names(lv)) TH <- Z * sqrt(lv[["V1"]])
      if (g == 2) TH <- lv[["mean2"]] + lv[["sd2"]] * TH
    }
    par <- group_items(c, s, sv, g, D)
    # subpopulations of equal covariate values
    if (c$ml != "") sub <- paste(dat$w[rows]) else sub <- paste(if (c$sc) dat$x[rows] else 0)
    for (u in unique(sub)) {
      rr <- rows[sub == u]
      if (c$ml != "") {
        wv <- as.numeric(u)
        mu <- lv[["G00"]] + if (c$ml == "l2") lv[["G01"]] * wv else lv[["B1"]] * wv
        THu <- matrix(mu + Z[, 1] + lv[["U0"]] * Z[, 2])
      } else THu <- TH
      gam <- if (c$sc) lv[["gamma"]] * as.numeric(u) else 0
      # each answer pattern once, with the sum of its rows' weights
      key <- if (is.null(dat$pid)) rr else dat$pid[rr]
      once <- !duplicated(key); ra <- rr; rr <- rr[once]
      fu <- rowsum(dat$f[ra], key, reorder = FALSE)[, 1]
      item_ll <- function(j) {
        pj <- par[[j]]
        a <- if (pj$f == "NR") pj$a else pj$a + gam * pj$has
        P <- item_probs(pj$f, THu, a, pj$B, pj$C, pj$S)
        t(log(pmax(P, .Machine$double.xmin)))[dat$y[rr, j] + 1, , drop = FALSE]
      }
      ku <- paste(g, u)
      if (reuse) {
        LL <- keep$sum[[ku]]
        for (j in 1:J) if (!identical(par[[j]], keep$par[[g]][[j]])) LL <- LL - keep$LL[[ku]][[j]] + item_ll(j)
      } else {
        LL <- matrix(0, length(rr), nrow(THu)); lj <- list()
        for (j in 1:J) { lj[[j]] <- item_ll(j); LL <- LL + lj[[j]] }
        if (!is.null(keep)) { keep$LL[[ku]] <- lj; keep$sum[[ku]] <- LL; keep$par[[g]] <- par }
      }
      mx <- LL[cbind(seq_len(nrow(LL)), max.col(LL, "first"))]
      E <- exp(LL - mx)
      li <- mx + log(drop(E %*% w))
      total <- total + sum(fu * li)
      if (scores) {
        po <- sweep(E, 2, w, "*"); po <- po / rowSums(po)
        m1 <- po %*% THu; m2 <- po %*% THu^2
        back <- match(key, key[once])
        eap[ra, ] <- m1[back, ]; psd[ra, ] <- sqrt(pmax(m2 - m1^2, 0))[back, ]
      }
    }
  }
  if (scores) list(m2ll = -2 * total, eap = eap, se = psd) else -2 * total
}

# ---- reading the run --------------------------------------------------------------
num <- function(x) suppressWarnings(as.numeric(x))
# An estimate table read by its headings: the heading at line h of lst gives
# each column the characters from the end of the heading before it to its
# own end, and a word of a row belongs to the column its last character is
# in. Per item (by its number): $v the row's words by heading ("-" as NA),
# $dash the headings with a dash, $se the s.e. line's words alike. $bad
# tells of words under no heading or two words under one.
read_table <- function(lst, h) {
  hd <- gregexpr("\\S+", lst[h])[[1]]
  name <- regmatches(lst[h], list(hd))[[1]]
  ends <- hd + attr(hd, "match.length") - 1
  words <- function(line, skip) {
    m <- gregexpr("\\S+", line)[[1]]
    w <- regmatches(line, list(m))[[1]]
    e <- m + attr(m, "match.length") - 1
    w <- w[-seq_len(skip)]; e <- e[-seq_len(skip)]
    col <- findInterval(e - 1, ends) + 1      # the column whose end is at or after the word's end
    bad <- character()
    if (any(col > length(name))) bad <- sprintf("'%s' beyond the last heading", w[col > length(name)])
    if (any(col <= 3)) bad <- c(bad, sprintf("'%s' under %s", w[col <= 3], name[pmin(col[col <= 3], 3)]))
    ok <- col > 3 & col <= length(name)
    if (anyDuplicated(col[ok])) bad <- c(bad, sprintf("two words under %s", name[col[ok][duplicated(col[ok])][1]]))
    v <- num(w[ok]); names(v) <- name[col[ok]]
    list(v = v, dash = name[col[ok]][w[ok] == "-"], bad = bad)
  }
  rows <- list(); bad <- character(); i <- h + 1
  repeat {
    if (grepl("^ +[0-9]+  +\\S+ +\\S+ ", lst[i])) {
      r <- words(lst[i], 3); it <- as.integer(strsplit(trimws(lst[i]), " +")[[1]][1])
      rows[[as.character(it)]] <- list(v = r$v, dash = r$dash, type = strsplit(trimws(lst[i]), " +")[[1]][3])
      if (length(r$bad)) bad <- c(bad, sprintf("item %d: %s", it, r$bad))
    } else if (grepl("^ +s\\.e\\. ", lst[i]) && length(rows)) {
      r <- words(lst[i], 1); rows[[length(rows)]]$se <- r$v
      if (length(r$bad)) bad <- c(bad, sprintf("s.e. of item %s: %s", names(rows)[length(rows)], r$bad))
    } else break
    i <- i + 1
  }
  list(head = name[-(1:3)], rows = rows, bad = bad, end = i)
}
read_run <- function(c) {
  lst <- readLines(paste0(c$name, ".out"))
  fig <- function(re) num(sub(re, "", grep(re, lst, value = TRUE)[1]))
  out <- list(m2ll = fig("^ *-2 LOG LIKELIHOOD FUNCTION +"), aic = fig("^ *ITEM AIC +"),
              bic = fig("^ *ITEM BIC +"), npar = fig("^ *NUMBER OF FREE PARAMETERS +"),
              converged = any(grepl("ESTIMATION CONVERGED AT", lst)),
              n = fig("^ *VALID SAMPLE SIZE +"))
  # each group's estimate tables (read by their headings), its latent
  # block, mean and SD
  starts <- if (c$G == 1) grep("LOGISTIC METRIC", lst)[1] else grep("^   GROUP +[0-9]+: N=", lst)
  out$items <- list(); out$lat <- list(); out$tabs <- list()
  for (g in seq_len(c$G)) {
    nx <- if (g < c$G) starts[g + 1] else grep("^   MEAN ", lst)[g]
    hs <- starts[g] - 1 + grep("^    ITEM  NAMES +TYPE", lst[starts[g]:nx])
    h <- hs[1]
    tabs <- list(first = read_table(lst, h))
    for (k in hs[-1]) {
      above <- lst[k - 1:3]; above <- above[nzchar(trimws(above))][1]
      kind <- if (grepl("GPCM INTERSECTION", above)) "inter" else if (grepl("CATEGORY BOUNDARY", above)) "bound"
        else if (grepl("CATEGORY INTERCEPTS", above)) "centred" else if (grepl("b_1", lst[k])) "b" else paste0("other", k)
      tabs[[kind]] <- read_table(lst, k)
    }
    out$tabs[[g]] <- tabs
    out$items[[g]] <- lapply(seq_len(J), function(j) tabs$first$rows[[as.character(j)]]$v)
    nx <- if (g < c$G) starts[g + 1] else length(lst)
    seg <- lst[h:nx]
    lat <- c(mean = num(sub(".*MEAN +", "", grep("^   MEAN ", seg, value = TRUE)[1])),
             sd = num(sub(".*DEVIATION +", "", grep("^   STANDARD DEVIATION", seg, value = TRUE)[1])))
    fb <- grep("FACTOR VARIANCE/COVARIANCE", seg)[1]
    fv <- if (is.na(fb)) character() else seg[fb + 1 + seq_len(6)]
    fv <- fv[grepl("^        F[0-9] ", fv)]
    for (r in fv) { f <- strsplit(trimws(r), " +")[[1]]; d <- as.integer(sub("F", "", f[1]))
      for (e in seq_len(length(f) - 1)) lat[sprintf("S%d%d", d, e)] <- num(f[e + 1])
      # the s.e. line below the row
      sl <- seg[which(seg == r)[1] + 1]
      if (grepl("^ +s\\.e\\. ", sl)) { f2 <- strsplit(trimws(sl), " +")[[1]][-1]
        for (e in seq_along(f2)) lat[sprintf("se_S%d%d", d, e)] <- num(f2[e]) } }
    out$lat[[g]] <- lat
  }
  cv <- grep("COVAR\\. ", lst, value = TRUE)
  if (length(cv)) out$gamma <- num(sub(".*COVAR\\. +", "", cv[1]))
  if (c$ml != "") {
    p <- readLines(paste0(c$name, ".par"))
    h <- grep("^ +1 +[0-9]+ +[0-9]+ *$", p)
    hd <- num(strsplit(trimws(p[h[length(h)]]), " +")[[1]])
    l1 <- num(strsplit(trimws(p[h[length(h)] + 1]), " +")[[1]])
    l2 <- num(strsplit(trimws(p[h[length(h)] + 2]), " +")[[1]])
    u0 <- num(trimws(p[h[length(h)] + 2 + hd[2]]))
    out$ml <- c(G00 = l2[1], G01 = if (length(l2) > 1) l2[2] else NA, B1 = if (hd[2] > 1) l1[2] else NA, U0 = u0)
  }
  out
}

# The SAVE file (TYPE=TEXT) holds the listing's fit figures and group 1's
# item values in the documented form: dichotomous and graded items their
# thresholds -B_k, partial credit items the intersections (B(k) - B(k-1))
# over the slope (over the length of the slopes with several traits),
# rating scale and nominal items the listing's B_k; the slopes, NA on a trait
# the item is not on and for rating scale and nominal items; the guessing
# when any item has one; a rating scale item's location, a nominal item's
# category slopes.
save_check <- function(c, s, sv, run) {
  p <- readLines(paste0(c$name, ".par"))
  fit <- num(strsplit(trimws(p[2]), " +")[[1]])
  msg <- character()
  if (length(fit) != 3 || max(abs(fit - c(run$m2ll, run$aic, run$bic))) > 0.0015)
    msg <- sprintf("SAVE file's fit line '%s'", trimws(p[2]))
  L <- loads(c$tr); D <- ncol(L)
  first <- 3 + ceiling(J / 100)
  for (j in 1:J) {
    fam <- fam_of(c, j); K <- ncat(c, j)
    f <- num(strsplit(trimws(p[first + j - 1]), " +")[[1]])
    v <- function(pp) { i <- which(s$g == 1 & s$j == j & s$p == pp); if (length(i)) sv[i] else NA }
    a <- sapply(1:D, function(d) v(paste0("A", d)))
    slopes <- ifelse(L[j, ] == 0 | fam %in% c("RS", "NR"), NA, a)
    want <- switch(fam,
      "1PL" = , "2PL" = , "3PL" = , "RASCH" = c(-v("B1"), slopes, if (fam == "3PL") v("C1")),
      "GR" = c(-sapply(1:(K - 1), function(k) v(paste0("B", k))), slopes),
      "GP" = , "PC" = { B <- c(0, sapply(1:(K - 1), function(k) v(paste0("B", k))))
        c(diff(B) / sqrt(sum(a[L[j, ] != 0]^2)), slopes) },
      "RS" = c(sapply(1:(K - 1), function(k) v(paste0("B", k))), slopes, v("S1")),
      "NR" = c(sapply(1:(K - 1), function(k) v(paste0("B", k))), slopes,
               sapply(1:(K - 1), function(k) v(paste0("S", k)))))
    got <- f[-(1:2)]
    ok <- length(got) == length(want) && all(is.na(got) == is.na(want)) &&
      all(abs(got - want) <= 2e-4 * pmax(1, abs(want)), na.rm = TRUE)
    if (!ok) { msg <- c(msg, sprintf("SAVE file's item %d: %s, listing %s", j, paste(f[-(1:2)], collapse = " "),
                                     paste(signif(want, 6), collapse = " "))); break }
  }
  msg
}

# ---- the figures built on the estimates ------------------------------------------
# The heading of slot parameter p ("A1" -> "a_1").
heading <- function(p) { h <- sub("^([ABCS])([0-9]+)$", "\\1_\\2", p); h <- sub("^A_", "a_", h); sub("^C_", "c_", h) }
near <- function(got, want, tol) !is.na(got) && abs(got - want) <= tol
# Every estimate table, read by its headings: each value stands under the
# heading of what it holds. First table: the model's parameters (fixed ones
# as fixed, or a dash), a dash or nothing under the headings of parameters
# the item does not have, the loadings f_d = (a_d SD / 1.7) / sqrt(1 + sum
# (a_e SD / 1.7)^2) and a partial credit item's Location (the mean of its
# B(k)); its s.e. line has words only under the parameters the item has.
# The b table: b_k = -B_k / a (with several traits over sqrt(sum a_d^2)) for
# dichotomous and graded items, their a, c and f as in the first table; a
# partial credit row there holds its steps or dashes. The intersection table:
# the steps (B(k) - B(k-1)) / a and their mean. The nominal items' boundary
# table: S(k) - S(k-1) and -(B(k) - B(k-1)) / (S(k) - S(k-1)); their last
# table B(k) and S(k) centred over the K categories (B(0) = S(0) = 0).
table_check <- function(c, s, sv, lv, run) {
  msg <- character()
  L <- loads(c$tr); D <- ncol(L)
  sdv <- if (D == 1 && "V1" %in% names(lv)) sqrt(lv[["V1"]]) else 1
  for (g in seq_len(c$G)) {
    tabs <- run$tabs[[g]]; gl <- if (c$G > 1) sprintf("group %d ", g) else ""
    for (tn in names(tabs)) if (length(tabs[[tn]]$bad))
      msg <- c(msg, sprintf("%s%s table: %s", gl, tn, paste(tabs[[tn]]$bad, collapse = ", ")))
    for (j in 1:J) {
      fam <- fam_of(c, j); Kj <- ncat(c, j)
      ii <- which(s$g == g & s$j == j)
      par <- setNames(sv[ii], heading(s$p[ii])); fixed <- setNames(s$fixed[ii], heading(s$p[ii]))
      a <- sapply(1:D, function(d) { x <- par[paste0("a_", d)]; if (is.na(x) || fam == "NR") 0 else x })
      if (fam %in% c("RS", "NR")) a[] <- if (fam == "RS") L[j, ] else 0
      B <- sapply(seq_len(Kj - 1), function(k) par[[paste0("B_", k)]])
      first <- tabs$first$rows[[as.character(j)]]
      if (is.null(first)) { msg <- c(msg, sprintf("%sitem %d: no row", gl, j)); next }
      say <- function(tn, h, got, want)
        msg <<- c(msg, sprintf("%s%s table, item %d: %s under %s, %s holds %s", gl, tn, j,
                               if (is.na(got)) "-" else format(got), h, h, format(signif(want, 7))))
      tol <- function(want, den = 1) 2e-6 * (1 + abs(want)) / min(1, abs(den))
      for (h in tabs$first$head) {
        got <- if (h %in% names(first$v)) first$v[[h]] else NA
        present <- h %in% names(first$v); dash <- h %in% first$dash
        if (h %in% names(par)) {
          if (fixed[[h]] && dash && (par[[h]] == 0 || fam == "RS")) next
          if (!near(got, par[[h]], 5e-7)) say("first", h, got, par[[h]])
        } else if (grepl("^f_[0-9]+$", h)) {
          d <- as.integer(sub("f_", "", h)); z <- a * sdv / 1.7
          want <- if (fam == "NR" || a[d] == 0) NA else z[d] / sqrt(1 + sum(z^2))
          if (present && !dash && (is.na(want) || !near(got, want, tol(want)))) say("first", h, got, want)
        } else if (h == "Location") {
          want <- if (fam %in% c("GP", "PC")) mean(B) else NA
          if (!is.na(want) && !near(got, want, tol(want))) say("first", h, got, want)
          if (is.na(want) && present && !dash) say("first", h, got, want)
        } else if (present && !dash) say("first", h, got, NA)
      }
      # A graded intercept the least gap (0.01) below its neighbour lies at
      # the bound of its range: it has no s.e. (a dash).
      if (fam == "GR" && Kj > 2) for (k in 2:(Kj - 1)) {
        h <- paste0("B_", k)
        if (is.finite(B[k]) && abs(B[k - 1] - B[k] - 0.01) < 1e-6 && !is.null(first$se) &&
            !is.na(first$se[h]) && !fixed[[h]])
          msg <- c(msg, sprintf("%sfirst table, item %d: %s at its bound (0.01 below B_%d) has the s.e. %s",
                                gl, j, h, k - 1, first$se[[h]]))
      }
      # The intercept that carries a category no case gave has no s.e.:
      # it runs off (a graded item's first or last threshold, a partial
      # credit or nominal item's B_k of category k, B_1 of category 0, a
      # rating scale item's shared thresholds, the last fixed), or lies at
      # a bound (a graded middle category: the later of its two thresholds).
      for (k in empty_intercepts(fam, Kj, c$empty[j])) {
        h <- paste0("B_", k)
        if (!is.null(first$se) && !is.na(first$se[h]))
          msg <- c(msg, sprintf("%sfirst table, item %d: %s, the intercept of category %d that no case gave, is %s with the s.e. %s",
                                gl, j, h, k + 1, format(first$v[[h]]), first$se[[h]]))
      }
      # s.e. words only under the parameters the item has
      if (!is.null(first$se)) for (h in names(first$se)) {
        if (!(h %in% names(par)) && !is.na(first$se[[h]]))
          msg <- c(msg, sprintf("%sfirst table, item %d: an s.e. %s under %s, which the item does not have", gl, j, first$se[[h]], h))
      }
      den <- sqrt(sum(a^2)); if (D == 1) den <- a[1]
      bt <- tabs[["b"]]
      if (!is.null(bt) && !is.null(r <- bt$rows[[as.character(j)]])) {
        for (h in bt$head) {
          got <- if (h %in% names(r$v)) r$v[[h]] else NA; dash <- h %in% r$dash
          if (grepl("^b_[0-9]+$", h)) {
            k <- as.integer(sub("b_", "", h))
            if (fam %in% c("1PL", "2PL", "3PL", "RASCH", "GR")) {
              want <- if (k <= Kj - 1) -B[k] / den else NA
              if (is.na(want)) { if (!dash && !is.na(got)) say("b", h, got, want) }
              else if (!near(got, want, tol(want, den))) say("b", h, got, want)
            } else if (!dash && h %in% names(r$v)) {
              want <- if (fam %in% c("GP", "PC") && k <= Kj - 1) (B[k] - c(0, B)[k]) / den else NA
              if (is.na(want) || !near(got, want, tol(want, den))) say("b", h, got, want)
            }
          } else {
            want <- if (h %in% names(first$v)) first$v[[h]] else NA
            if (!identical(is.na(got), is.na(want)) || (!is.na(got) && got != want)) say("b", h, got, want)
          }
        }
      }
      it <- tabs[["inter"]]
      if (fam %in% c("GP", "PC") && !is.null(it)) {
        r <- it$rows[[as.character(j)]]
        if (is.null(r)) msg <- c(msg, sprintf("%sintersection table: no item %d", gl, j))
        else {
          st <- diff(c(0, B)) / sqrt(sum(a^2))
          for (k in seq_along(st)) { h <- paste0("B_", k); got <- r$v[h]
            if (!near(got, st[k], tol(st[k], den))) say("intersection", h, got, st[k]) }
          if ("Location" %in% it$head && !near(r$v["Location"], mean(st), tol(mean(st), den)))
            say("intersection", "Location", r$v["Location"], mean(st))
        }
      }
      if (fam == "NR") {
        S <- sapply(seq_len(Kj - 1), function(k) par[[paste0("S_", k)]])
        r <- tabs[["bound"]]$rows[[as.character(j)]]
        if (!is.null(r)) {
          dS <- diff(c(0, S)); bb <- -diff(c(0, B)) / dS
          for (k in seq_along(dS)) {
            if (!near(r$v[paste0("S_", k)], dS[k], tol(dS[k]))) say("boundary", paste0("S_", k), r$v[paste0("S_", k)], dS[k])
            if (!near(r$v[paste0("B_", k)], bb[k], tol(bb[k], dS[k]))) say("boundary", paste0("B_", k), r$v[paste0("B_", k)], bb[k])
          }
        }
        r <- tabs[["centred"]]$rows[[as.character(j)]]
        if (!is.null(r)) {
          cb <- c(0, B) - mean(c(0, B)); cs <- c(0, S) - mean(c(0, S))
          for (k in seq_along(cb)) {
            if (!near(r$v[paste0("B_", k)], cb[k], tol(cb[k]))) say("centred", paste0("B_", k), r$v[paste0("B_", k)], cb[k])
            if (!near(r$v[paste0("S_", k)], cs[k], tol(cs[k]))) say("centred", paste0("S_", k), r$v[paste0("S_", k)], cs[k])
          }
        }
      }
    }
  }
  if (length(msg) > 4) msg <- c(msg[1:4], sprintf("and %d more", length(msg) - 4))
  msg
}

# The standard errors: the square roots of the diagonal of the inverse of
# the Hessian of the stated model's -log L over its free parameters (each
# class of equal parameters one, the latent ones of latent_names), taken
# numerically at the listed estimates; a lower asymptote held at a bound of
# its range (listed with a dash) is left out. Each free item parameter's
# s.e. in the first table, and those of the variances and covariances,
# equal them within 1 % + 0.0005. The Hessian is first taken by forward
# differences (step 1E-4); where an s.e. disagrees, again by a second-order
# scheme (step 1E-3), which the nearly flat likelihoods of guessing
# parameters need. A listing without standard errors ("THE HESSIAN COULD NOT
# BE INVERTED") is right only where this Hessian is not positive definite.
hessian <- function(f, x, second) {
  p <- length(x); pts <- list(x)
  step <- function(i, j, a, b, h) { y <- x; y[i] <- y[i] + a * h; y[j] <- y[j] + b * h; y }
  # H_ij = (f(+i+j) + f(-i-j) - f(+i) - f(-i) - f(+j) - f(-j) + 2 f) / (2 h^2)
  central <- function(h) {
    pts <- list(x)
    for (i in 1:p) { pts[[length(pts) + 1]] <- step(i, i, 1, 0, h); pts[[length(pts) + 1]] <- step(i, i, -1, 0, h) }
    for (i in 1:p) for (j in i:p) { pts[[length(pts) + 1]] <- step(i, j, 1, 1, h); pts[[length(pts) + 1]] <- step(i, j, -1, -1, h) }
    fv <- vapply(pts, f, 0); f0 <- fv[1]; fp <- fv[2 * (1:p)]; fm <- fv[2 * (1:p) + 1]
    H <- matrix(0, p, p); q <- 1 + 2 * p
    for (i in 1:p) for (j in i:p) {
      H[i, j] <- H[j, i] <- (fv[q + 1] + fv[q + 2] - fp[i] - fm[i] - fp[j] - fm[j] + 2 * f0) / (2 * h^2); q <- q + 2 }
    H
  }
  if (identical(second, "extrapolated")) {
    # The central form's error of order h^2 taken out (Richardson): where
    # the Hessian is all but singular (an asymptote on a ridge) the plain
    # forms' errors move the smallest eigenvalue by several per cent.
    return((4 * central(5e-4) - central(1e-3)) / 3)
  }
  if (!second) {
    h <- 1e-4
    for (i in 1:p) pts[[length(pts) + 1]] <- step(i, i, 1, 0, h)
    for (i in 1:p) for (j in i:p) pts[[length(pts) + 1]] <- step(i, j, 1, 1, h)
    fv <- vapply(pts, f, 0); f0 <- fv[1]; f1 <- fv[1 + 1:p]; H <- matrix(0, p, p); q <- 1 + p
    for (i in 1:p) for (j in i:p) { q <- q + 1; H[i, j] <- H[j, i] <- (fv[q] - f1[i] - f1[j] + f0) / h^2 }
    return(H)
  }
  central(1e-3)
}
# Free graded thresholds the least gap (0.01) below the one before them of
# the same item and group, held at that bound: they move with that one
# (its class "lead"), as the docs' ranges give it. One row per such class.
least_gaps <- function(c, s, sv) {
  out <- data.frame(cls = integer(), lead = integer())
  for (i in which(!s$fixed & grepl("^B[0-9]+$", s$p))) {
    k <- as.integer(substring(s$p[i], 2)); if (k < 2 || fam_of(c, s$j[i]) != "GR") next
    b <- which(s$g == s$g[i] & s$j == s$j[i] & s$p == paste0("B", k - 1))
    if (length(b) && is.finite(sv[i]) && abs(sv[b] - sv[i] - 0.01) < 1e-6 && s$cls[b] != s$cls[i])
      out <- rbind(out, data.frame(cls = s$cls[i], lead = s$cls[b]))
  }
  unique(out)
}
# The slot values SV with those thresholds on their bound below their lead.
on_gaps <- function(sv, s, gaps) {
  for (r in seq_len(nrow(gaps))) sv[s$cls == gaps$cls[r]] <- sv[s$cls == gaps$lead[r]][1] - 0.01
  sv
}

se_check <- function(c, s, sv, lv, dat, run, cl) {
  lse <- sapply(cl, function(k) {
    for (i in which(s$cls == k)) {
      r <- run$tabs[[s$g[i]]]$first$rows[[as.character(s$j[i])]]; h <- heading(s$p[i])
      if (!is.null(r$se) && h %in% names(r$se)) return(r$se[[h]])
    }
    NA })
  # a lower asymptote the listing holds at a bound: a dash for its s.e., its
  # value within 0.001 of 0 or of 0.99
  bound <- sapply(seq_along(cl), function(q) { k <- cl[q]; x <- sv[s$cls == k][1]; p <- s$p[s$cls == k][1]
    !is.finite(x) || (p == "C1" && is.na(lse[q]) && (x <= 0.001 || x >= 0.989)) })
  gaps <- least_gaps(c, s, sv)
  bound <- bound | cl %in% gaps$cls
  free <- cl[!bound]
  pv <- c(sapply(free, function(k) sv[s$cls == k][1]), lv)
  memo <- new.env()
  f_at <- function(x) { sv2 <- sv; for (q in seq_along(free)) sv2[s$cls == free[q]] <- x[q]
    sv2 <- on_gaps(sv2, s, gaps)
    lv2 <- lv; if (length(lv)) lv2[] <- x[length(free) + seq_along(lv)]; m2ll(c, s, sv2, lv2, dat, keep = memo) / 2 }
  compare <- function(second) {
    H <- hessian(f_at, pv, second)
    ev <- eigen(H, symmetric = TRUE, only.values = TRUE)$values
    if (all(is.na(lse[!bound]))) {
      m <- if (min(ev) > 0) sprintf("no s.e. in the listing, where the Hessian is positive definite (smallest eigenvalue %.3g)", min(ev))
        else character()
      attr(m, "worst") <- 0; return(m)
    }
    if (min(ev) <= 0) { m <- "the stated model's Hessian is not positive definite"; attr(m, "worst") <- Inf; return(m) }
    se <- sqrt(diag(solve(H)))
    bad <- character(); worst <- 0
    for (q in seq_along(free)) {
      got <- lse[!bound][q]; want <- se[q]
      if (!is.na(got)) worst <- max(worst, abs(got - want) / want)
      if (is.na(got) || abs(got - want) > 0.01 * want + 5e-4)
        bad <- c(bad, sprintf("%s %s, Hessian %.6f", s$key[s$cls == free[q]][1], if (is.na(got)) "-" else format(got), want))
    }
    for (q in which(bound & !is.na(lse))) bad <- c(bad, sprintf("%s at its bound has s.e. %s", s$key[s$cls == cl[q]][1], lse[q]))
    for (n in intersect(names(lv), c("V1", "V2", "C12"))) {
      nm <- switch(n, V1 = "se_S11", V2 = "se_S22", C12 = "se_S21")
      got <- run$lat[[1]][nm]; want <- se[length(free) + which(names(lv) == n)]
      if (is.na(got) || abs(got - want) > 0.01 * want + 5e-4)
        bad <- c(bad, sprintf("%s %s, Hessian %.6f", n, format(got), want))
    }
    m <- if (length(bad)) sprintf("%d of %d s.e.: %s", length(bad), length(free), paste(head(bad, 4), collapse = ", "))
      else character()
    attr(m, "worst") <- worst
    m
  }
  msg <- compare(FALSE)
  if (length(msg)) msg <- compare(TRUE)
  if (length(msg)) msg <- compare("extrapolated")
  attr(msg, "n") <- length(free)
  msg
}

# The scores file (<cell>_theta.dat) and the hand-off file (<cell>.kdf, the
# SCORE2KDF.TMP of the run): every case's EAP score and its S.E. on each
# trait equal the posterior mean and SD over the program's grid under the
# model's prior (m2ll's; in a multilevel model each case's prior, normal at
# its covariates, on the grid moved to its mean and SD, as the docs state
# it, where the likelihood integrates two standard normal grids), within
# 0.0005 (a subject covariate's effect, rounded in the listing, taken at the
# best value within 0.005 of it).
eap_check <- function(c, s, sv, lv, dat) {
  f <- paste0(c$name, "_theta.dat")
  if (!file.exists(f)) return("no scores file")
  th <- read.table(f, header = TRUE, sep = "\t", strip.white = TRUE)
  ref <- if (c$ml != "") moved_grid_eap(c, s, sv, lv, dat) else m2ll(c, s, sv, lv, dat, scores = TRUE)
  e <- ref$eap; se <- ref$se
  if (nrow(th) != nrow(e) && nrow(th) == sum(dat$f)) { e <- e[rep(seq_len(nrow(e)), dat$f), , drop = FALSE]
    se <- se[rep(seq_len(nrow(se)), dat$f), , drop = FALSE] }
  if (nrow(th) != nrow(e)) return(sprintf("scores file of %d rows, %d cases", nrow(th), nrow(e)))
  tol <- 5e-4
  msg <- character()
  for (d in seq_len(ncol(e))) {
    tc <- if (d == 1) "THETA" else paste0("THETA", d); sc <- if (d == 1) "STDERR" else paste0("STDERR", d)
    if (!all(c(tc, sc) %in% names(th))) { msg <- c(msg, sprintf("no %s, %s in the scores file", tc, sc)); next }
    de <- abs(th[[tc]] - e[, d]); ds <- abs(th[[sc]] - se[, d])
    if (any(!(de <= tol))) { i <- which(!(de <= tol))[1]
      msg <- c(msg, sprintf("%d %s off, case %d %s, posterior mean %.5f", sum(!(de <= tol)), tc, i, th[[tc]][i], e[i, d])) }
    if (any(!(ds <= tol))) { i <- which(!(ds <= tol))[1]
      msg <- c(msg, sprintf("%d %s off, case %d %s, posterior SD %.5f", sum(!(ds <= tol)), sc, i, th[[sc]][i], se[i, d])) }
  }
  k <- paste0(c$name, ".kdf")
  if (!file.exists(k)) msg <- c(msg, "no hand-off file")
  else {
    x <- readBin(k, "double", n = file.size(k) / 8)
    if (length(x) != 5 * nrow(th)) msg <- c(msg, sprintf("hand-off file of %d doubles for %d cases", length(x), nrow(th)))
    else {
      m <- matrix(x, ncol = 5, byrow = TRUE)
      if (max(abs(m[, 3] - th$THETA), abs(m[, 4] - th$STDERR)) > 1e-4)
        msg <- c(msg, "the hand-off file's scores are not the scores file's")
    }
  }
  msg
}

# The intercepts (their k of B_k) that carry the probability of category e
# (from 0) of an item of K categories of family fam, as the docs give them.
empty_intercepts <- function(fam, K, e) {
  if (is.na(e)) return(integer())
  switch(fam,
    "GR" = if (e == 0) 1 else if (e == K - 1) K - 1 else e + 1,
    "GP" = , "PC" = , "NR" = max(e, 1),
    "RS" = if (e == 0) 1 else if (e == K - 1) K - 2 else e,
    integer())
}
# The verdict on a cell with a category no case gave: a graded middle
# category's thresholds held at their least gap converge; any other runs
# its intercept off, which the listing names.
empty_verdict <- function(c, run) {
  j <- which(!is.na(c$empty))
  if (!length(j)) return(character())
  j <- j[1]; fam <- fam_of(c, j); K <- c$cats[j]; e <- c$empty[j]
  if (fam == "GR" && e > 0 && e < K - 1) {
    if (!run$converged) return(sprintf("a graded middle category held at the least gap, yet not CONVERGED"))
    return(character())
  }
  lst <- readLines(paste0(c$name, ".out"))
  want <- sprintf("SOLVER STOPPED: CATEGORY %d OF ITEM %d IS GIVEN BY NO CASE%s: ITS INTERCEPT B_%d ",
                  e + 1, j, if (c$G > 1) " OF GROUP 1" else "", empty_intercepts(fam, K, e))
  if (run$converged || !any(startsWith(trimws(lst), trimws(want))))
    return(sprintf("no verdict '%s...' (%s)", trimws(want),
                   if (run$converged) "CONVERGED" else grep("SOLVER STOPPED", lst, value = TRUE)[1]))
  line <- sprintf("THE INTERCEPT B_%d OF ITEM %d RUNS OFF (NO CASE GIVES ITS CATEGORY %d): IT HAS NO STANDARD ERROR",
                  empty_intercepts(fam, K, e), j, e + 1)
  if (!(line %in% trimws(lst))) return(sprintf("no line '%s'", line))
  character()
}

check_cell <- function(c) {
  dat <- read_set(c$data)
  s <- apply_constraints(slots_of(c), c)
  run <- read_run(c)
  # slot values: fixed ones the stated model's, free ones the listing's
  sv <- s$value
  miss <- character()
  for (i in which(!s$fixed)) {
    v <- run$items[[s$g[i]]][[s$j[i]]]
    col <- sub("^([ABCS])([0-9]+)$", "\\1_\\2", s$p[i]); col <- sub("^A_", "a_", col); col <- sub("^C_", "c_", col)
    x <- if (!is.null(v) && col %in% names(v)) v[[col]] else NA
    # a graded intercept of a declared category no case gave, at its bound
    if (is.na(x) && !is.na(c$decl[s$j[i]]) && !is.null(v) && col %in% names(v) &&
        startsWith(col, "B_")) x <- -Inf
    if (is.na(x)) miss <- c(miss, s$key[i])
    sv[i] <- x
  }
  ln <- latent_names(c); lv <- numeric()
  for (n in ln) lv[n] <- switch(n, mean2 = run$lat[[2]][["mean"]], sd2 = run$lat[[2]][["sd"]],
    V1 = run$lat[[1]][["S11"]], V2 = run$lat[[1]][["S22"]], C12 = run$lat[[1]][["S21"]],
    gamma = if (is.null(run$gamma)) NA else run$gamma, run$ml[[n]])
  if (anyNA(lv)) miss <- c(miss, names(lv)[is.na(lv)])
  if (length(miss)) return(sprintf("FAIL %s: [table] no estimate under its heading for %s%s", c$name,
                                   paste(miss, collapse = " "), paste0("; ", table_check(c, s, sv, lv, run), collapse = "")))
  # free classes: their members must be listed equal
  cl <- unique(s$cls[!s$fixed])
  spread <- max(0, sapply(cl, function(k) diff(range(sv[s$cls == k]))))
  np <- length(cl) + length(lv)
  ntot <- sum(dat$f)
  f0 <- m2ll(c, s, sv, lv, dat)
  # The covariate effect is rounded in the listing: take the best value
  # within 0.005 of it.
  if (c$sc) {
    o <- optimize(function(gm) { l2 <- lv; l2["gamma"] <- gm; m2ll(c, s, sv, l2, dat) },
                  lv[["gamma"]] + c(-0.005, 0.005))
    lv["gamma"] <- o$minimum; f0 <- o$objective
  }
  aic <- f0 + 2 * np; bic <- f0 + np * log(ntot)
  msg <- character()
  if (abs(run$m2ll - f0) > 0.01) msg <- c(msg, sprintf("-2 log L %.3f, stated model %.3f", run$m2ll, f0))
  if (run$npar != np) msg <- c(msg, sprintf("parameters %d, stated model %d", run$npar, np))
  if (abs(run$aic - aic) > 0.01) msg <- c(msg, sprintf("AIC %.3f, stated model %.3f", run$aic, aic))
  if (abs(run$bic - bic) > 0.01) msg <- c(msg, sprintf("BIC %.3f, stated model %.3f", run$bic, bic))
  if (spread > 2e-6) msg <- c(msg, sprintf("equal parameters listed apart by %.6f", spread))
  msg <- c(msg, save_check(c, s, sv, run), empty_verdict(c, run))
  gmax <- NA
  if (run$converged && !length(msg)) {
    # The numerical gradient of the stated model's -2 log L at the estimates,
    # and the fall of -2 log L one Newton step along each free parameter
    # could give: a maximum leaves none above 0.0005 (the listing's 6 decimals
    # leave about 1E-9, its means' and SDs' 4 about 1E-6).
    h <- 1e-3; worst <- 0; wname <- ""
    # (a graded threshold at its least gap moves with the one before it)
    gaps <- least_gaps(c, s, sv)
    pv <- c(sapply(cl, function(k) sv[s$cls == k][1]), lv)
    pn <- c(paste0("class ", cl, " (", sapply(cl, function(k) s$key[s$cls == k][1]), ")"), names(lv))
    f_at <- function(x) { sv2 <- sv; for (q in seq_along(cl)) sv2[s$cls == cl[q]] <- x[q]
      sv2 <- on_gaps(sv2, s, gaps)
      lv2 <- lv; if (length(lv)) lv2[] <- x[length(cl) + seq_along(lv)]; m2ll(c, s, sv2, lv2, dat) }
    for (q in seq_along(pv)) {
      if (pn[q] == "gamma" || (q <= length(cl) && cl[q] %in% gaps$cls)) next
      xp <- pv; xm <- pv; xp[q] <- pv[q] + h; xm[q] <- pv[q] - h
      lo <- if (grepl(" C1\\)$", pn[q])) 0 else -Inf
      if (xm[q] < lo) next
      fp <- f_at(xp); fm <- f_at(xm)
      gr <- (fp - fm) / (2 * h); cu <- (fp + fm - 2 * f0) / h^2
      if (grepl(" C1\\)$", pn[q]) && pv[q] <= 1e-6 && gr > 0) next   # held at its bound
      fall <- if (cu > 0) gr^2 / (2 * cu) else Inf
      if (fall > worst) { worst <- fall; wname <- sprintf("%s (gradient %.4f)", pn[q], gr) }
    }
    if (worst > 0.0005) msg <- c(msg, sprintf("CONVERGED, but one step along %s lowers -2 log L by %.4f", wname, worst))
    gmax <- worst
    if (c$maximise && !length(msg)) {
      # An independent maximisation from the estimates (L-BFGS-B of R, the
      # lower asymptotes within 0 to 0.99) reaches no lower -2 log L by more
      # than the verdict's tolerance, 0.01 (on LSAT6's 3PL the likelihood
      # is all but flat along item 5's asymptote: -2 log L falls 0.007
      # from 0.29 down to 0).
      bound <- ifelse(grepl(" C1\\)$", pn), 0, -Inf)
      o <- optim(pv, f_at, method = "L-BFGS-B", lower = bound,
                 upper = ifelse(grepl(" C1\\)$", pn), 0.99, Inf),
                 control = list(factr = 1e2, pgtol = 0, maxit = 500))
      if (o$value < f0 - 0.01)
        msg <- c(msg, sprintf("CONVERGED at %.3f, but an independent maximisation reaches %.3f", f0, o$value))
    }
  }
  # The maximum an independent maximisation found (maxima.tsv): the
  # listing's is no higher (0.01).
  if (!is.null(MAXIMA) && c$name %in% MAXIMA$cell) {
    ref <- MAXIMA$m2ll[MAXIMA$cell == c$name]
    if (f0 > ref + 0.01) msg <- c(msg, sprintf("-2 log L %.3f above the independent maximum %.3f", f0, ref))
  }
  tag <- function(t, m) if (length(m)) paste0("[", t, "] ", m) else character()
  tm <- table_check(c, s, sv, lv, run)
  # The inverse Hessian is a standard error only at a maximum: where the
  # listing says the estimation may not have converged (a slope running off),
  # its s.e. are not compared.
  sm <- if (run$converged) se_check(c, s, sv, lv, dat, run, cl)
    else structure(character(), n = 0L, worst = 0)
  em <- if (c$trait) eap_check(c, s, sv, lv, dat) else character()
  all <- c(tag("fit", msg), tag("table", tm), tag("se", sm), tag("eap", em))
  if (length(all)) sprintf("FAIL %s: %s", c$name, paste(all, collapse = "; "))
  else sprintf("PASS %s: -2 log L %.3f, %d parameters%s, %d s.e. (within %.2f %%)%s", c$name, f0, np,
               if (run$converged) sprintf(", largest fall of one step %.1e", gmax)
               else " (not converged: no gradient or s.e. test)", attr(sm, "n"), 100 * attr(sm, "worst"),
               if (c$trait) sprintf(", %d EAP scores", nrow(dat$y)) else "")
}

# ---- MAP and ML scores ------------------------------------------------------------
# Cells scored again by MAP and by ML (<cell>-map.txt, <cell>-ml.txt: the
# cell's model with TRAIT=MAP or ML): every covariate cell (subject
# covariates, multilevel) and a sample of the others (families, groups, two
# traits, free variances, weights).
score_cells <- c("2pl_1_sc", "1pl_1_sc", "rs_1_sc", "3pl_1_sc", "gr_1_sc", "gp_1_sc", "2pl_2x_sc",
                 "2pl_1_g2_sc", "gr_1_g2_sc", "2pl_ml_l2_eap", "rasch_ml_l1_eap",
                 "2pl_1_g1", "3pl_1_g2", "gr_1_g1", "gp_1_g2", "pc_1_g1", "rs_1_var", "nr_1_g1",
                 "2pl_2s_g1", "gr_2x_g2", "2pl_1_w", "gr_2x_w", "mix7_1")
# Item covariates (IC=ITEM8: every item's predictor shifted by beta_j x,
# each graded intercept alike), scored by EAP, MAP and ML: their fit and
# scores are computed here alone.
ic_cells <- lapply(list(cell("2pl_1_ic", "2PL"), cell("gr_1_ic", "GR")), function(c) { c$ic <- TRUE; c })
names(ic_cells) <- vapply(ic_cells, `[[`, "", "name")
score_runs <- c(names(ic_cells), as.vector(outer(c(score_cells, names(ic_cells)), c("map", "ml"), paste, sep = "-")))
cell_of <- function(run_name) c(cells, ic_cells)[[sub("-(map|ml)$", "", run_name)]]
score_model_text <- function(c, est) {
  t <- if (isTRUE(c$ic)) sub("^SC=ITEM8;$", "IC=ITEM8;", model_text(modifyList(c, list(sc = TRUE))))
    else model_text(c)
  t <- sub("^TRAIT=EAP; DS=YES;$", sprintf("TRAIT=%s; DS=YES;", est), t)
  sv <- which(t == "/SAVE")
  t[-c(sv, sv + 1)]
}

# The units of cases that share a prior and item curves (group and
# covariate value): the rows, the prior's mean vector and covariance, the
# subject covariate's gamma x, the group's items (item covariates'
# beta_j x, lv's IC<j>, in their intercepts). The prior is the group's
# latent normal (its mean and SD, the traits' variances and correlation);
# in a multilevel model the case's own, N(B0 + B1 x, 1 + U0^2) at its
# covariates.
score_units <- function(c, s, sv, lv, dat) {
  D <- ncol(loads(c$tr))
  if (c$G == 1) dat$g[] <- 1L
  units <- list()
  for (g in seq_len(c$G)) {
    rows <- which(dat$g == g)
    v <- c(if ("V1" %in% names(lv)) lv[["V1"]] else 1, if ("V2" %in% names(lv)) lv[["V2"]] else 1)[seq_len(D)]
    R <- diag(D)
    if ("C12" %in% names(lv)) R[1, 2] <- R[2, 1] <- lv[["C12"]] / sqrt(v[1] * v[2])
    m <- if (g == 2) lv[["mean2"]] else 0; sg <- if (g == 2) lv[["sd2"]] else 1
    Sigma <- sg^2 * diag(sqrt(v), D) %*% R %*% diag(sqrt(v), D)
    par <- group_items(c, s, sv, g, D)
    sub <- if (c$ml != "") dat$w[rows] else if (c$sc || isTRUE(c$ic)) dat$x[rows] else rep(0, length(rows))
    for (u in unique(sub)) {
      mu <- rep(m, D); S <- Sigma
      if (c$ml != "") {
        mu <- lv[["G00"]] + if (c$ml == "l2") lv[["G01"]] * u else lv[["B1"]] * u
        S <- matrix(1 + lv[["U0"]]^2)
      }
      pu <- par
      if (isTRUE(c$ic)) for (j in seq_along(pu)) pu[[j]]$B <- pu[[j]]$B + lv[[paste0("IC", j)]] * u
      units[[length(units) + 1]] <- list(rows = rows[sub == u], mu = mu, S = S, par = pu,
                                         gam = if (c$sc) lv[["gamma"]] * u else 0)
    }
  }
  units
}
# Log-likelihoods of the answers y (cases x items) of a unit: at every row
# of TH for every case (cases x points), or, with each = TRUE, at the
# case's own row of TH.
unit_ll <- function(un, y, TH, each = FALSE) {
  LL <- if (each) numeric(nrow(y)) else matrix(0, nrow(y), nrow(TH))
  for (j in seq_along(un$par)) {
    pj <- un$par[[j]]
    a <- if (pj$f == "NR") pj$a else pj$a + un$gam * pj$has
    lp <- log(pmax(item_probs(pj$f, TH, a, pj$B, pj$C, pj$S), .Machine$double.xmin))
    LL <- LL + if (each) lp[cbind(seq_len(nrow(y)), y[, j] + 1)] else t(lp)[y[, j] + 1, , drop = FALSE]
  }
  LL
}
# Every case's expected score at the traits TH (cases x traits): the sum
# over the items of the expected category (counted from 0).
unit_expected <- function(un, TH) {
  e <- numeric(nrow(TH))
  for (j in seq_along(un$par)) {
    pj <- un$par[[j]]
    a <- if (pj$f == "NR") pj$a else pj$a + un$gam * pj$has
    P <- item_probs(pj$f, TH, a, pj$B, pj$C, pj$S)
    e <- e + drop(P %*% (seq_len(ncol(P)) - 1))
  }
  e
}

# EAP scores of one trait (a multilevel model, item covariates): each
# case's posterior on the grid moved to its prior's mean and SD (mean + SD
# x node, weights the normal density); and -2 log L on that grid (the
# model's where the prior is the group's: item covariates).
moved_grid_eap <- function(c, s, sv, lv, dat) {
  g1 <- grid1(c$q)
  eap <- matrix(NA, nrow(dat$y), 1); psd <- eap; total <- 0
  for (un in score_units(c, s, sv, lv, dat)) {
    TH <- matrix(un$mu + sqrt(un$S[1, 1]) * g1$z)
    LL <- unit_ll(un, dat$y[un$rows, , drop = FALSE], TH)
    mx <- apply(LL, 1, max); po <- exp(LL - mx) %*% diag(g1$w)
    total <- total + sum(dat$f[un$rows] * (mx + log(rowSums(po)))); po <- po / rowSums(po)
    m1 <- drop(po %*% TH); eap[un$rows, 1] <- m1
    psd[un$rows, 1] <- sqrt(pmax(drop(po %*% TH^2) - m1^2, 0))
  }
  list(eap = eap, se = psd, m2ll = -2 * total)
}

# The ML or MAP score of every case and its S.E., found by R: the maximum of
# log L (MAP: plus the log prior) over the scoring range, the prior's mean
# plus and minus the quadrature range times each trait's SD; the S.E. the
# square roots of the diagonal of the inverse of the negative second
# derivatives there (numerical, step 1E-4). An ML maximum at an end of the
# range, the likelihood not falling towards it, is a bound: the end, no
# S.E. One trait: the largest of 801 points, then a golden-section search
# between its neighbours; several: L-BFGS-B of R from the largest of 41 x
# 41 points.
mode_scores <- function(c, s, sv, lv, dat, map) {
  D <- ncol(loads(c$tr)); n <- nrow(dat$y)
  est <- matrix(NA, n, D); se <- est; bound <- matrix(FALSE, n, D)
  for (un in score_units(c, s, sv, lv, dat)) {
    # each answer pattern of the unit once
    all <- un$rows; un$rows <- all[!duplicated(dat$pid[all])]
    back <- un$rows[match(dat$pid[all], dat$pid[un$rows])]
    y <- dat$y[un$rows, , drop = FALSE]
    Si <- solve(un$S); sdk <- sqrt(diag(un$S))
    lo <- un$mu - c$q[1] * sdk; hi <- un$mu + c$q[1] * sdk
    lprior <- function(TH) if (map) -0.5 * rowSums((sweep(TH, 2, un$mu) %*% Si) * sweep(TH, 2, un$mu)) else 0
    f_each <- function(TH) unit_ll(un, y, TH, each = TRUE) + lprior(TH)
    if (D == 1) {
      z <- seq(lo, hi, length.out = 801); step <- z[2] - z[1]
      FF <- unit_ll(un, y, matrix(z))
      if (map) FF <- sweep(FF, 2, lprior(matrix(z)), "+")
      i <- max.col(FF, "first")
      a <- pmax(z[i] - step, lo); b <- pmin(z[i] + step, hi)
      r <- (sqrt(5) - 1) / 2
      for (it in 1:60) {
        x1 <- b - r * (b - a); x2 <- a + r * (b - a)
        up <- f_each(matrix(x1)) < f_each(matrix(x2))
        a <- ifelse(up, x1, a); b <- ifelse(up, b, x2)
      }
      t <- (a + b) / 2; ft <- f_each(matrix(t))
      if (!map) {
        flo <- f_each(matrix(rep(lo, nrow(y)))); fhi <- f_each(matrix(rep(hi, nrow(y))))
        atlo <- flo >= ft - 1e-12 & flo >= fhi; athi <- fhi >= ft - 1e-12 & !atlo
        t[atlo] <- lo; t[athi] <- hi; bound[un$rows, 1] <- atlo | athi
      }
      h <- 1e-4
      cu <- -(f_each(matrix(t + h)) - 2 * f_each(matrix(t)) + f_each(matrix(t - h))) / h^2
      est[un$rows, 1] <- t
      se[un$rows, 1] <- ifelse(cu > 0 & !bound[un$rows, 1], 1 / sqrt(cu), NA)
    } else {
      g <- as.matrix(expand.grid(lapply(1:D, function(k) seq(lo[k], hi[k], length.out = 41))))
      FF <- unit_ll(un, y, g)
      if (map) FF <- sweep(FF, 2, lprior(g), "+")
      i <- max.col(FF, "first")
      for (q in seq_len(nrow(y))) {
        # (two rows: item_probs takes a matrix of points)
        yq <- y[c(q, q), , drop = FALSE]
        fq <- function(x) { TH <- matrix(x, 2, D, byrow = TRUE); (unit_ll(un, yq, TH, each = TRUE) + lprior(TH))[1] }
        o <- optim(g[i[q], ], function(x) -fq(x), method = "L-BFGS-B", lower = lo, upper = hi,
                   control = list(factr = 1e5, pgtol = 0, maxit = 1000))
        x <- o$par
        if (!map) { bq <- x <= lo + 1e-6 | x >= hi - 1e-6; x[bq & x <= lo + 1e-6] <- lo[bq & x <= lo + 1e-6]
          x[bq & x >= hi - 1e-6] <- hi[bq & x >= hi - 1e-6]; bound[un$rows[q], ] <- bq }
        est[un$rows[q], ] <- x
        if (any(bound[un$rows[q], ])) next
        H <- -hessian(fq, x, TRUE)
        if (all(eigen(H, symmetric = TRUE, only.values = TRUE)$values > 0))
          se[un$rows[q], ] <- sqrt(diag(solve(H)))
      }
    }
    est[all, ] <- est[back, ]; se[all, ] <- se[back, ]; bound[all, ] <- bound[back, ]
  }
  list(est = est, se = se, bound = bound)
}

# A cell's MAP or ML run (<cell>-map, <cell>-ml): its -2 log L is the EAP
# run's; its scores file holds every case's score and S.E. as R finds them
# (0.0005; a covariate effect, rounded in the listing, taken at the best
# value within 0.005 of it, as for the -2 log L), a bound as the end
# with the S.E. NA, and the expected score the sum of the expected
# categories at the listed score (0.0005); the hand-off file holds the
# scores file's figures.
score_check <- function(run_name) {
  c <- cell_of(run_name); map <- endsWith(run_name, "-map"); eap <- run_name == c$name
  dat <- read_set(c$data); s <- apply_constraints(slots_of(c), c); run <- read_run(c)
  sv <- s$value
  for (i in which(!s$fixed)) {
    col <- heading(s$p[i]); v <- run$items[[s$g[i]]][[s$j[i]]]
    sv[i] <- if (!is.null(v) && col %in% names(v)) v[[col]] else NA
  }
  lv <- numeric()
  for (nm in latent_names(c)) lv[nm] <- switch(nm, mean2 = run$lat[[2]][["mean"]], sd2 = run$lat[[2]][["sd"]],
    V1 = run$lat[[1]][["S11"]], V2 = run$lat[[1]][["S22"]], C12 = run$lat[[1]][["S21"]],
    gamma = if (is.null(run$gamma)) NA else run$gamma, run$ml[[nm]])
  # an item covariate's effects, under its name's heading
  if (isTRUE(c$ic)) for (j in 1:J) { v <- run$items[[1]][[j]]
    lv[paste0("IC", j)] <- if ("ITEM8" %in% names(v)) v[["ITEM8"]] else NA }
  if (isTRUE(c$ic) && length(run$tabs[[1]]$first$bad))
    return(sprintf("FAIL %s: [scores] first table: %s", run_name, paste(head(run$tabs[[1]]$first$bad, 4), collapse = ", ")))
  if (anyNA(sv) || anyNA(lv)) return(sprintf("FAIL %s: [scores] the EAP run's estimates are not all listed", run_name))
  if (c$sc) lv["gamma"] <- optimize(function(gm) { l2 <- lv; l2["gamma"] <- gm; m2ll(c, s, sv, l2, dat) },
                                    lv[["gamma"]] + c(-0.005, 0.005))$minimum
  msg <- character()
  lst <- readLines(paste0(run_name, ".out"))
  fit <- num(sub("^ *-2 LOG LIKELIHOOD FUNCTION +", "", grep("^ *-2 LOG LIKELIHOOD FUNCTION", lst, value = TRUE)[1]))
  if (eap) {
    ref <- moved_grid_eap(c, s, sv, lv, dat)
    if (!isTRUE(abs(fit - ref$m2ll) <= 0.01)) msg <- c(msg, sprintf("-2 log L %s, stated model %.3f", fit, ref$m2ll))
    ref <- list(est = ref$eap, se = ref$se, bound = matrix(FALSE, nrow(ref$eap), 1))
  } else {
    if (!isTRUE(abs(fit - run$m2ll) <= 1e-3)) msg <- c(msg, sprintf("-2 log L %s, the EAP run's %.3f", fit, run$m2ll))
    ref <- mode_scores(c, s, sv, lv, dat, map)
  }
  f <- paste0(run_name, "_theta.dat")
  if (!file.exists(f)) return(sprintf("FAIL %s: [scores] no scores file", run_name))
  th <- read.table(f, header = TRUE, sep = "\t", strip.white = TRUE)
  D <- ncol(ref$est); rep_rows <- seq_len(nrow(ref$est))
  if (nrow(th) != nrow(ref$est) && nrow(th) == sum(dat$f)) rep_rows <- rep(rep_rows, dat$f)
  if (nrow(th) != length(rep_rows)) return(sprintf("FAIL %s: [scores] scores file of %d rows, %d cases", run_name, nrow(th), length(rep_rows)))
  est <- ref$est[rep_rows, , drop = FALSE]; se <- ref$se[rep_rows, , drop = FALSE]; bound <- ref$bound[rep_rows, , drop = FALSE]
  worst <- c(theta = 0, se = 0, e = 0)
  for (d in seq_len(D)) {
    tc <- if (d == 1) "THETA" else paste0("THETA", d); sc <- if (d == 1) "STDERR" else paste0("STDERR", d)
    if (!all(c(tc, sc) %in% names(th))) { msg <- c(msg, sprintf("no %s, %s in the scores file", tc, sc)); next }
    de <- abs(th[[tc]] - est[, d])
    anyb <- apply(bound, 1, any)
    ds <- ifelse(anyb, 0, abs(th[[sc]] - se[, d]))
    ds[!anyb & is.na(se[, d]) != is.na(th[[sc]])] <- Inf
    ds[bound[, d] & !is.na(th[[sc]])] <- Inf
    worst["theta"] <- max(worst["theta"], de); worst["se"] <- max(worst["se"], ds, na.rm = TRUE)
    if (any(!(de <= 5e-4))) { i <- which(!(de <= 5e-4))[1]
      msg <- c(msg, sprintf("%d %s off, case %d %s, R %.5f%s", sum(!(de <= 5e-4)), tc, i, th[[tc]][i], est[i, d],
                            if (bound[i, d]) " (a bound)" else "")) }
    if (any(!(ds <= 5e-4), na.rm = TRUE)) { i <- which(!(ds <= 5e-4))[1]
      msg <- c(msg, sprintf("%d %s off, case %d %s, R %s", sum(!(ds <= 5e-4), na.rm = TRUE), sc, i, th[[sc]][i],
                            if (bound[i, d]) "NA (a bound)" else sprintf("%.5f", se[i, d]))) }
  }
  # the expected score at the listed score, under the case's own items
  E <- numeric(nrow(dat$y))
  TH <- as.matrix(th[, grep("^THETA[0-9]*$", names(th)), drop = FALSE])
  first <- match(seq_len(nrow(dat$y)), rep_rows)
  for (un in score_units(c, s, sv, lv, dat)) E[un$rows] <- unit_expected(un, TH[first[un$rows], , drop = FALSE])
  de <- abs(th$E_SCORES - E[rep_rows]); worst["e"] <- max(de)
  if (any(!(de <= 5e-4))) { i <- which(!(de <= 5e-4))[1]
    msg <- c(msg, sprintf("%d E_SCORES off, case %d %s, R %.5f", sum(!(de <= 5e-4)), i, th$E_SCORES[i], E[rep_rows][i])) }
  k <- paste0(run_name, ".kdf")
  if (!file.exists(k)) msg <- c(msg, "no hand-off file") else {
    x <- readBin(k, "double", n = file.size(k) / 8)
    m <- if (length(x) == 5 * nrow(th)) matrix(x, ncol = 5, byrow = TRUE) else NULL
    if (is.null(m) || max(abs(m[, 2:3] - cbind(th$E_SCORES, th$THETA))) > 1e-4 ||
        any(is.na(m[, 4]) != is.na(th$STDERR)) || max(abs(m[, 4] - th$STDERR), 0, na.rm = TRUE) > 1e-4)
      msg <- c(msg, "the hand-off file's scores are not the scores file's")
  }
  if (length(msg)) sprintf("FAIL %s: [scores] %s", run_name, paste(msg, collapse = "; "))
  else sprintf("PASS %s: %d cases (%d bounds), largest gaps: score %.1e, S.E. %.1e, expected score %.1e",
               run_name, nrow(th), sum(apply(bound, 1, any)), worst["theta"], worst["se"], worst["e"])
}

MAXIMA <- NULL
if (mode == "check") {
  here <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
  f <- file.path(dirname(here), "maxima.tsv")
  if (file.exists(f)) MAXIMA <- read.delim(f, comment.char = "#")
}
if (mode == "lib") {
} else if (mode == "write") {
  write_data()
  file.copy("multilevel.dat", "ml.dat", overwrite = TRUE)
  file.copy("lsat6.dat", "lsat.dat", overwrite = TRUE)
  file.copy("abortion.dat", "abort.dat", overwrite = TRUE)
  for (c in cells) { J <- c$J; writeLines(model_text(c), paste0(c$name, ".txt")) }
  writeLines(sprintf("%s\t%s", names(cells), vapply(cells, function(c) c$refuse, "")), "cells.tsv")
  for (r in score_runs) { c <- cell_of(r); J <- c$J
    writeLines(score_model_text(c, if (r == c$name) "EAP" else toupper(sub(".*-", "", r))), paste0(r, ".txt")) }
  writeLines(score_runs, "scores.tsv")
} else if (mode == "scores") {
  res <- parallel::mclapply(args[-1], function(n) {
    J <<- cell_of(n)$J
    tryCatch(score_check(n), error = function(e) sprintf("FAIL %s: the check stopped: %s", n, conditionMessage(e)))
  }, mc.cores = 2, mc.preschedule = FALSE)
  cat(unlist(res), sep = "\n"); cat("\n")
} else {
  only <- if (length(args) > 1) args[-1] else names(cells)
  only <- only[!vapply(cells[only], function(c) nzchar(c$refuse), TRUE)]
  # two cells at a time (the numerical Hessians take most of the time)
  res <- parallel::mclapply(only, function(n) {
    c <- cells[[n]]
    J <<- c$J
    tryCatch(check_cell(c), error = function(e) sprintf("FAIL %s: the check stopped: %s", n, conditionMessage(e)))
  }, mc.cores = 2, mc.preschedule = FALSE)
  cat(unlist(res), sep = "\n"); cat("\n")
}
