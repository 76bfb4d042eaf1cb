# The item fit of the model matrix, computed independently of the program
# from the docs' formulas (docs/outputs.md, "The ITEM FITS table" and the
# mean-square infit and outfit), for the cells of matrix.R and the cells of
# item fit below (item, subject and group covariates in several families,
# two groups with a covariate, CLUSTER frequency weights with a covariate).
#   Rscript itemfit.R write        writes the data set and the model file of
#                                  every cell of item fit (fit_<...>.txt) and
#                                  fitcells.tsv
#   Rscript itemfit.R check CELL.. reads each run's listing and scores file
#                                  and prints one line per cell: PASS or FAIL
#                                  (matrix.R's ML and MAP runs of binary
#                                  items, <cell>-ml, <cell>-map: their ITEM
#                                  OUTFIT)
# (matrix.R's functions are sourced; matrix.R write has written its data.)
# Per group (a cell's listing, "ITEM FITS"):
#   - S-X2 and S-G2: the cases of the group with a summed score, classed by
#     it; the expected proportion of category k of item j at summed score s
#     is e_j(s, k) / pi(s), both over the mixture of the group's cases, each
#     on its own prior and under its own item curves (its subject
#     covariate's gamma x on the slopes the item has -- a rating-scale
#     item's trait, a nominal item's category slopes --, its item
#     covariates' beta_j x and its group covariate's level effect shifting
#     every predictor above category 0), each case's summed-score
#     likelihoods by the Lord-Wingersky recursion on the grid of its prior
#     (the group's; a multilevel case's the grid moved to its mean and SD):
#       pi(s)       = mean over cases of sum_q w_q f_q(s)
#       e_j(s, k)   = mean over cases of sum_q w_q f_q^(-j)(s - k) P_jk(q)
#     S-X2 = sum N_s (O - E)^2 / E, S-G2 = 2 sum N_s O ln(O / E) (O > 0),
#     over s = m_j - 1 .. S - m_j + 1 with N_s > 0 and the categories k;
#     DF = those scores times (m_j - 1) less the item's free parameters;
#   - with one trait, YENQ1, BOCK and McKINLEY: the group's cases ordered by
#     their listed scores (the scores file), cut into ten intervals (nine of
#     N div 10 cases); E of category k the mean over the interval's cases of
#     their own item curves at the interval's mean score (Q1, McKinley) or
#     at the score of its case at place n - m div 2 (Bock). An item is not
#     compared where cases whose listed scores lie within 2E-5 of a bound's
#     (their order in the program not told by the file's five decimals, as
#     with patterns of one sufficient statistic) lie on both sides of it
#     and differ in their answer to the item;
# and per item over all groups (MEAN-SQUARE ITEM INFIT & OUTFIT): at every
# case's listed score and under its own item curves, E = sum c P_c, W =
# sum (c - E)^2 P_c, y = u - E; outfit the mean of y^2 / W and infit sum y^2
# / sum W over the cases, a row of frequency f (CLUSTER) counting f times.
# Rounded figures (a subject covariate's gamma, the group covariates'
# effects) are taken at the maximum of the stated model's
# likelihood within their rounding; a cell of item fit also has its -2 log
# L checked, so that its figures are those of the stated model.
invisible(compiler::enableJIT(0))
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])))
matrix_mode <- "lib"
source(file.path(here, "matrix.R"))
args <- commandArgs(trailingOnly = TRUE)
fit_mode <- if (length(args)) args[1] else "check"

# ---- the cells of item fit ---------------------------------------------------
# cov: "ic" (IC=ITEM8: beta_j x in every predictor above category 0), "gc"
# (GC=ITEM8: the effect of item j at level x = 1, 2, level 0 the
# reference), "sc" (SC=ITEM8, as matrix.R's sc); data "poolxb", "poolxp":
# bin and poly pooled by answers, group and covariate, with CLUSTER
# frequency weights.
fit_cell <- function(name, fam, cov, ...) {
  c <- cell(name, fam, sc = cov == "sc", ...)
  c$cov <- cov
  c
}
mixf <- c("2PL", "2PL", "2PL", "GP", "GP", "GP")
fit_cells <- list(
  fit_cell("fit_2pl_1_ic", "2PL", "ic"),
  fit_cell("fit_3pl_1_ic", "3PL", "ic", cons = "$4-6C1=0.0;"),
  fit_cell("fit_gr_1_ic", "GR", "ic"),
  fit_cell("fit_gp_1_ic", "GP", "ic"),
  fit_cell("fit_rs_1_ic", "RS", "ic"),
  fit_cell("fit_nr_1_ic", "NR", "ic"),
  fit_cell("fit_mix_1_ic", mixf, "ic"),
  fit_cell("fit_2pl_2s_ic", "2PL", "ic", tr = "2s"),
  fit_cell("fit_2pl_1_g2_ic", "2PL", "ic", G = 2, cons = across("2PL", "1")),
  fit_cell("fit_gp_1_g2_ic", "GP", "ic", G = 2, cons = across("GP", "1")),
  fit_cell("fit_gr_1_icw", "GR", "ic", data = "poolxp"),
  fit_cell("fit_2pl_1_g2_icw", "2PL", "ic", G = 2, data = "poolxb", cons = across("2PL", "1")),
  fit_cell("fit_2pl_1_gc", "2PL", "gc"),
  fit_cell("fit_gr_1_gc", "GR", "gc"),
  fit_cell("fit_gp_1_gc", "GP", "gc"),
  fit_cell("fit_nr_1_gc", "NR", "gc"),
  fit_cell("fit_mix_1_gc", mixf, "gc"),
  fit_cell("fit_nr_1_sc", "NR", "sc"),
  fit_cell("fit_mix_1_sc", mixf, "sc"),
  fit_cell("fit_2pl_1_scw", "2PL", "sc", data = "poolxb"))
names(fit_cells) <- vapply(fit_cells, `[[`, "", "name")
all_cells <- c(cells, fit_cells)

fit_model_text <- function(c) {
  cv <- if (is.null(c$cov)) "" else c$cov
  pooled <- c$data %in% c("poolxb", "poolxp")
  t <- model_text(modifyList(c, list(sc = cv != "", data = if (pooled) "poly" else c$data)))
  if (cv == "ic") t <- sub("^SC=ITEM8;$", "IC=ITEM8;", t)
  if (cv == "gc") t <- sub("^SC=ITEM8;$", "GC=ITEM8;", t)
  if (pooled) {
    a <- which(t == "/SPECIFICATION"); b <- which(t == "/MODEL")
    use <- "USE=ITEM1-ITEM6,ITEM8"
    use <- if (c$G == 2) paste0(use, ",ITEM7; GROUP=ITEM7;") else paste0(use, ";")
    spec <- c(sprintf("DATA='%s.dat'; VARIABLES=9; CASES=%d; FORMAT='(8F1.0,F3.0)';",
                      c$data, length(readLines(paste0(c$data, ".dat")))), use, "CLUSTER=ITEM9;")
    t <- c(t[1:a], spec, t[b:length(t)])
  }
  # no SAVE file
  sv <- which(t == "/SAVE")
  t[-c(sv, sv + 1)]
}

fit_read_set <- function(data) {
  if (!(data %in% c("poolxb", "poolxp"))) return(read_set(data))
  r <- readLines(paste0(data, ".dat"))
  y <- t(sapply(r, function(s) as.integer(strsplit(substr(s, 1, J), "")[[1]])))
  d <- list(y = unname(y), g = as.integer(substr(r, 7, 7)), x = as.integer(substr(r, 8, 8)),
            f = as.numeric(substr(r, 9, 11)))
  k <- paste(apply(d$y, 1, paste, collapse = ""), d$g, d$x)
  d$pid <- match(k, unique(k))
  d
}

# ---- the stated model at the listed estimates ---------------------------------
# Decimals of a listed number ("0.17" -> 2).
decimals <- function(s) { s <- trimws(s); if (grepl("\\.", s)) nchar(sub(".*\\.", "", s)) else 0 }
# The group covariate's effects (DIF FOCAL GROUP table): GC<j>_<l> for the
# levels l = 1, 2, with their decimals.
read_gc <- function(lst) {
  h <- grep("^ +DIF FOCAL GROUP", lst)[1]
  out <- numeric(); dec <- 6
  if (is.na(h)) return(list(v = out, dec = dec))
  i <- h + 2
  while (i <= length(lst) && grepl("^ +[0-9]+  ITEM", lst[i])) {
    f <- strsplit(trimws(lst[i]), " +")[[1]]
    j <- as.integer(f[1])
    for (l in seq_len(length(f) - 2)) { out[sprintf("GC%d_%d", j, l)] <- num(f[l + 2]); dec <- min(dec, decimals(f[l + 2])) }
    i <- i + 2
  }
  list(v = out, dec = dec)
}
# Slot values (free ones the listing's) and latent values: the group means
# and SDs, variances, gamma, the multilevel coefficients (SAVE file), the
# item covariates' effects IC<j> (the first table's ITEM8 column) and the
# group covariate's GC<j>_<l>. NULL and a reason when one is not listed.
listed_model <- function(c) {
  s <- apply_constraints(slots_of(c), c); run <- read_run(c)
  sv <- s$value
  for (i in which(!s$fixed)) {
    v <- run$items[[s$g[i]]][[s$j[i]]]; col <- heading(s$p[i])
    sv[i] <- if (!is.null(v) && col %in% names(v)) v[[col]] else NA
  }
  lv <- numeric()
  for (nm in latent_names(c)) lv[nm] <- switch(nm, mean2 = run$lat[[2]][["mean"]], sd2 = run$lat[[2]][["sd"]],
    V1 = run$lat[[1]][["S11"]], V2 = run$lat[[1]][["S22"]], C12 = run$lat[[1]][["S21"]],
    gamma = if (is.null(run$gamma)) NA else run$gamma, run$ml[[nm]])
  cv <- if (is.null(c$cov)) "" else c$cov
  rounded <- character(); half <- 0.005
  lst <- readLines(paste0(c$name, ".out"))
  if (c$sc) {
    l <- grep("COVAR\\. ", lst, value = TRUE)[1]
    half <- 0.5 * 10^-decimals(sub(".*COVAR\\. +", "", l)); rounded <- "gamma"
  }
  if (cv == "ic") for (j in 1:J) { v <- run$items[[1]][[j]]
    lv[paste0("IC", j)] <- if ("ITEM8" %in% names(v)) v[["ITEM8"]] else NA }
  if (cv == "gc") {
    gc <- read_gc(lst)
    for (j in 1:J) for (l in 1:2) { k <- sprintf("GC%d_%d", j, l); lv[k] <- if (k %in% names(gc$v)) gc$v[[k]] else NA }
    rounded <- grep("^GC", names(lv), value = TRUE); half <- 0.5 * 10^-gc$dec
  }
  if (anyNA(sv) || anyNA(lv))
    return(list(why = sprintf("not listed: %s", paste(c(s$key[is.na(sv)], names(lv)[is.na(lv)]), collapse = " "))))
  list(s = s, sv = sv, lv = lv, run = run, rounded = rounded, half = half, lst = lst)
}

# The grid of group g's prior (matrix.R's m2ll): points TH (points x traits)
# and weights w (sum 1).
group_grid <- function(c, lv, g) {
  D <- ncol(loads(c$tr)); g1 <- grid1(c$q)
  Z <- as.matrix(expand.grid(rep(list(g1$z), D)))
  w <- Reduce(function(u, v) as.vector(outer(u, v)), rep(list(g1$w), D))
  TH <- Z
  if (D == 2) {
    v <- c(if ("V1" %in% names(lv)) lv[["V1"]] else 1, if ("V2" %in% names(lv)) lv[["V2"]] else 1)
    r <- if ("C12" %in% names(lv)) lv[["C12"]] / sqrt(v[1] * v[2]) else 0
    w <- exp(-(Z[, 1]^2 - 2 * r * Z[, 1] * Z[, 2] + Z[, 2]^2) / (2 * (1 - r^2))); w <- w / sum(w)
    TH <- sweep(Z, 2, sqrt(v), "*")
  } else if ("V1" %in% names(lv)) TH <- Z * sqrt(lv[["V1"]])
  if (g == 2) TH <- lv[["mean2"]] + lv[["sd2"]] * TH
  list(TH = TH, w = w)
}

# Category probabilities (points x K) of an item's parameters pj under the
# covariate terms of a case: gam (gamma x) on the slopes the item has (a
# nominal item's category slopes), shift (beta_j x + the level's effect) in
# every predictor above category 0.
case_probs <- function(pj, TH, gam, shift) {
  a <- if (pj$f == "NR") pj$a else pj$a + gam * pj$has
  S <- if (pj$f == "NR") pj$S + gam else pj$S
  # B enters the dichotomous, graded and nominal predictors with its sign,
  # the partial credit and rating scale ones subtracted
  B <- pj$B + if (pj$f %in% c("GP", "PC", "RS")) -shift else shift
  item_probs(pj$f, TH, a, B, pj$C, S)
}

# The units of cases that share their grid and item curves: per group and
# covariate value (a multilevel case's prior: its level-2 value). Each
# unit: rows, grid TH and w, items, gam and the items' shifts.
fit_units <- function(c, s, sv, lv, dat) {
  D <- ncol(loads(c$tr)); cv <- if (is.null(c$cov)) "" else c$cov
  if (c$G == 1) dat$g[] <- 1L
  units <- list()
  for (g in seq_len(c$G)) {
    rows <- which(dat$g == g)
    gr <- group_grid(c, lv, g)
    par <- group_items(c, s, sv, g, D)
    sub <- if (c$ml != "") dat$w[rows] else if (cv != "" || c$sc) dat$x[rows] else rep(0, length(rows))
    for (u in sort(unique(sub))) {
      TH <- gr$TH; w <- gr$w
      if (c$ml != "") {
        g1 <- grid1(c$q)
        mu <- lv[["G00"]] + if (c$ml == "l2") lv[["G01"]] * u else lv[["B1"]] * u
        TH <- matrix(mu + sqrt(1 + lv[["U0"]]^2) * g1$z); w <- g1$w
      }
      shift <- sapply(1:J, function(j) {
        if (cv == "ic") lv[[paste0("IC", j)]] * u
        else if (cv == "gc" && u >= 1) lv[[sprintf("GC%d_%d", j, u)]] else 0 })
      units[[length(units) + 1]] <- list(g = g, rows = rows[sub == u], TH = TH, w = w, par = par,
                                         gam = if (c$sc) lv[["gamma"]] * u else 0, shift = shift)
    }
  }
  units
}
unit_probs <- function(un) lapply(1:J, function(j) case_probs(un$par[[j]], un$TH, un$gam, un$shift[j]))

# -2 log L on the units' grids (the stated model's where the prior is the
# group's: not multilevel).
units_m2ll <- function(units, dat) {
  total <- 0
  for (un in units) {
    P <- unit_probs(un)
    LL <- matrix(0, length(un$rows), nrow(un$TH))
    for (j in 1:J) LL <- LL + t(log(pmax(P[[j]], .Machine$double.xmin)))[dat$y[un$rows, j] + 1, , drop = FALSE]
    mx <- apply(LL, 1, max)
    total <- total + sum(dat$f[un$rows] * (mx + log(drop(exp(LL - mx) %*% un$w))))
  }
  -2 * total
}

# ---- the figures ---------------------------------------------------------------
# Summed-score distributions (points x (S+1)) of the items 'items' (P a list
# of points x K_j matrices), by the Lord-Wingersky recursion.
lw <- function(P, items, npt) {
  f <- matrix(1, npt, 1)
  for (j in items) {
    K <- ncol(P[[j]]); n <- matrix(0, npt, ncol(f) + K - 1)
    for (k in 1:K) n[, k:(k + ncol(f) - 1)] <- n[, k:(k + ncol(f) - 1)] + f * P[[j]][, k]
    f <- n
  }
  f
}
# S-X2, S-G2 and the score classes of every item of group g.
summed_score_fit <- function(c, units, dat, g) {
  m <- sapply(1:J, function(j) ncat(c, j)); S <- sum(m - 1)
  us <- Filter(function(un) un$g == g, units)
  tot <- sum(sapply(us, function(un) sum(dat$f[un$rows])))
  pis <- numeric(S + 1); e <- lapply(1:J, function(j) matrix(0, S + 1, m[j]))
  for (un in us) {
    share <- sum(dat$f[un$rows]) / tot
    P <- unit_probs(un); npt <- nrow(un$TH)
    pis <- pis + share * drop(un$w %*% lw(P, 1:J, npt))
    for (j in 1:J) {
      r <- lw(P, setdiff(1:J, j), npt)
      for (k in 1:m[j]) e[[j]][k:(k + ncol(r) - 1), k] <- e[[j]][k:(k + ncol(r) - 1), k] +
        share * drop(un$w %*% (r * P[[j]][, k]))
    }
  }
  rows <- unlist(lapply(us, `[[`, "rows"))
  y <- dat$y[rows, , drop = FALSE]; f <- dat$f[rows]; sc <- rowSums(y)
  out <- matrix(NA, J, 3, dimnames = list(NULL, c("sx2", "sg2", "classes")))
  for (j in 1:J) {
    x2 <- 0; g2 <- 0; cl <- 0
    for (s in (m[j] - 1):(S - m[j] + 1)) {
      Ns <- sum(f[sc == s]); if (!(Ns > 0)) next
      cl <- cl + 1
      for (k in 1:m[j]) {
        O <- sum(f[sc == s & y[, j] == k - 1]) / Ns
        E <- e[[j]][s + 1, k]; if (pis[s + 1] > 0) E <- E / pis[s + 1]
        x2 <- x2 + Ns * (O - E)^2 / E
        if (O > 0) g2 <- g2 + 2 * Ns * O * log(O / E)
      }
    }
    out[j, ] <- c(x2, g2, cl)
  }
  out
}
# The listed scores of every data row (the scores file: a row per data row,
# or per case of the expanded rows).
listed_scores <- function(c, dat) {
  th <- read.table(paste0(c$name, "_theta.dat"), header = TRUE, sep = "\t", strip.white = TRUE)
  TH <- as.matrix(th[, grep("^THETA[0-9]*$", names(th)), drop = FALSE])
  if (nrow(TH) == nrow(dat$y)) return(TH)
  if (nrow(TH) == sum(dat$f)) return(TH[match(seq_len(nrow(dat$y)), rep(seq_len(nrow(dat$y)), dat$f)), , drop = FALSE])
  stop(sprintf("scores file of %d rows for %d data rows", nrow(TH), nrow(dat$y)))
}
# The probabilities (cases x K) of item j for the cases 'rows' of unit un
# at their own traits TH (cases x traits).
# (matrix.R's item_probs takes a matrix of two points or more)
own_probs <- function(un, j, TH) {
  n <- nrow(TH)
  if (n < 2) TH <- TH[c(1, 1), , drop = FALSE]
  case_probs(un$par[[j]], TH, un$gam, un$shift[j])[seq_len(n), , drop = FALSE]
}
# YENQ1, BOCK, McKINLEY of every item of group g (NA: not compared, the
# order of the bounds' cases not told).
interval_fit <- function(c, units, dat, g, TH) {
  us <- Filter(function(un) un$g == g, units)
  rows <- unlist(lapply(us, `[[`, "rows")); uof <- rep(seq_along(us), sapply(us, function(un) length(un$rows)))
  keep <- dat$f[rows] > 0; rows <- rows[keep]; uof <- uof[keep]
  o <- order(TH[rows, 1], rows); rows <- rows[o]; uof <- uof[o]
  # the cases in that order (a row of frequency f, f cases)
  cr <- rep(rows, dat$f[rows]); cu <- rep(uof, dat$f[rows]); th <- TH[cr, 1]
  N <- length(cr); m <- N %/% 10
  out <- matrix(NA, J, 3, dimnames = list(NULL, c("q1", "bock", "mck")))
  if (m < 1) return(out)
  grp <- pmin(1 + (seq_len(N) - 1) %/% m, 10)
  b <- (1:9) * m
  # The cases whose listed scores lie within 2E-5 of a bound's (ties, as
  # patterns of the same sufficient statistic have, in an order the file
  # does not tell): an item is not compared where they lie on both sides of
  # the bound and differ in its answer.
  tied <- lapply(b, function(k) {
    if (th[k + 1] - th[k] > 2e-5) return(integer())
    i <- seq_len(N); i[(i <= k & th[k + 1] - th <= 2e-5) | (i > k & th - th[k] <= 2e-5)] })
  ambiguous <- function(j) any(vapply(tied, function(i) length(unique(dat$y[cr[i], j])) > 1, TRUE))
  for (j in 1:J) {
    if (ambiguous(j)) next
    K <- ncat(c, j); st <- c(0, 0, 0)
    for (k in 1:10) {
      i <- which(grp == k); n <- length(i)
      O <- tabulate(dat$y[cr[i], j] + 1, K) / n
      Ebar <- function(t) {
        E <- numeric(K)
        for (q in unique(cu[i])) { ii <- i[cu[i] == q]
          E <- E + length(ii) * own_probs(us[[q]], j, matrix(t, 1, ncol(TH)))[1, ] }
        E / n }
      E <- Ebar(mean(th[i])); Bm <- Ebar(th[i[n - m %/% 2]])
      st <- st + c(sum(n * (O - E)^2 / E), sum(n * (O - Bm)^2 / Bm), 2 * sum(ifelse(O > 0, n * O * log(O / E), 0)))
    }
    out[j, ] <- st
  }
  out
}
# Item infit and outfit over all groups at the listed scores, every data
# row counting its frequency.
mean_squares <- function(c, units, dat, TH) {
  sy <- numeric(J); sz <- numeric(J); sw <- numeric(J); n <- numeric(J)
  for (un in units) {
    r <- un$rows; f <- dat$f[r]
    for (j in 1:J) {
      # the model's probabilities, each at least the smallest normal double
      P <- pmax(own_probs(un, j, TH[r, , drop = FALSE]), .Machine$double.xmin); cat0 <- seq_len(ncol(P)) - 1
      E <- drop(P %*% cat0); W <- rowSums(P * outer(E, cat0, function(e, k) (k - e)^2))
      y <- dat$y[r, j] - E
      sy[j] <- sy[j] + sum(f * y^2); sz[j] <- sz[j] + sum(f * y^2 / W); sw[j] <- sw[j] + sum(f * W); n[j] <- n[j] + sum(f)
    }
  }
  cbind(infit = sy / sw, outfit = sz / n)
}

# ---- the listing ----------------------------------------------------------------
# The ITEM FITS table: per group a matrix of its items' DFS, YENQ1, BOCK,
# McKINLEY, DF, S-X2, S-G2.
read_item_fits <- function(lst) {
  h <- grep("^  ITEM FITS", lst)[1]
  if (is.na(h)) return(NULL)
  out <- vector("list", 9); g <- 1; i <- h + 2
  while (i <= length(lst)) {
    if (grepl("^  GROUP +[0-9]+:", lst[i])) g <- as.integer(sub("^  GROUP +([0-9]+):.*", "\\1", lst[i]))
    else if (grepl("^ +[0-9]+  \\S+ +", lst[i])) {
      f <- strsplit(trimws(lst[i]), " +")[[1]]
      v <- num(f[c(3:7, 8, 10)])
      out[[g]] <- rbind(out[[g]], setNames(v, c("dfs", "q1", "bock", "mck", "df", "sx2", "sg2")))
    } else break
    i <- i + 1
  }
  out
}
read_mean_squares <- function(lst) {
  h <- grep("MEAN-SQUARE ITEM INFIT & OUTFIT", lst)[1]
  if (is.na(h)) return(NULL)
  seg <- lst[h:min(length(lst), h + 60)]
  seg <- seg[seq_len(min(c(which(grepl("STANDARDIZED|person scores|Latent Trait", seg)), length(seg))))]
  vals <- function(tag) num(unlist(lapply(grep(paste0("^  ", tag, " "), seg, value = TRUE),
                                       function(l) strsplit(trimws(l), " +")[[1]][-1])))
  cbind(infit = vals("INFIT"), outfit = vals("OUTFIT"))
}

# The ITEM OUTFIT of an ML or MAP run of binary items: at every case's
# listed score and under its own item curves, Zr = (u - P) / sqrt(W), W =
# P* (1 - P*) with P* = P kept within 0.001 .. 0.999; the mean of Zr^2 over
# the cases, a row of frequency f counting f times.
read_item_outfit <- function(lst) {
  h <- grep("^ +ITEM OUTFIT$", lst)[1]
  if (is.na(h)) return(NULL)
  seg <- lst[(h + 1):min(length(lst), h + 40)]
  v <- character()
  for (l in seg) {
    if (grepl("^ +[0-9.-]+( +[0-9.-]+)* *$", l) && !grepl("^ +[0-9]+ *$", l)) v <- c(v, strsplit(trimws(l), " +")[[1]])
    else if (length(v) && !nzchar(trimws(l))) next
    else if (length(v) && !grepl("ITEM", l)) break
  }
  num(v)
}
outfit_check <- function(run_name, c) {
  dat <- fit_read_set(c$data)
  lm <- listed_model(c)
  if (!is.null(lm$why)) return(sprintf("FAIL %s: [outfit] %s", run_name, lm$why))
  lv <- lm$lv
  if (length(lm$rounded)) {
    at <- function(x) { l2 <- lv; l2[lm$rounded] <- x; units_m2ll(fit_units(c, lm$s, lm$sv, l2, dat), dat) }
    lv[lm$rounded] <- optimize(at, lv[lm$rounded] + c(-1, 1) * lm$half)$minimum
  }
  units <- fit_units(c, lm$s, lm$sv, lv, dat)
  TH <- listed_scores(modifyList(c, list(name = run_name)), dat)
  sz <- numeric(J); n <- numeric(J)
  for (un in units) {
    r <- un$rows; f <- dat$f[r]
    for (j in 1:J) {
      P <- own_probs(un, j, TH[r, , drop = FALSE])[, 2]; Pc <- pmin(pmax(P, 0.001), 0.999)
      z2 <- (dat$y[r, j] - P)^2 / (Pc * (1 - Pc))
      sz[j] <- sz[j] + sum(f * z2); n[j] <- n[j] + sum(f)
    }
  }
  want <- sz / n
  got <- read_item_outfit(readLines(paste0(run_name, ".out")))
  if (length(got) != J) return(sprintf("FAIL %s: [outfit] %d ITEM OUTFIT values for %d items", run_name, length(got), J))
  d <- abs(got - want)
  if (all(d <= 0.0015)) sprintf("PASS %s: ITEM OUTFIT of %d items (largest gap %.4f)", run_name, J, max(d))
  else sprintf("FAIL %s: [outfit] %s", run_name, paste(sprintf("item %d ITEM OUTFIT %s, stated model %.4f",
                                                             which(d > 0.0015), got[d > 0.0015], want[d > 0.0015]), collapse = "; "))
}

# ---- one cell ---------------------------------------------------------------------
fit_check <- function(c) {
  dat <- fit_read_set(c$data)
  lm <- listed_model(c)
  if (!is.null(lm$why)) return(sprintf("FAIL %s: [itemfit] %s", c$name, lm$why))
  s <- lm$s; sv <- lm$sv; lv <- lm$lv; lst <- lm$lst
  msg <- character()
  is_fit <- !is.null(c$cov)
  # rounded figures: at the maximum within their rounding
  if (length(lm$rounded)) {
    at <- function(x) { l2 <- lv; l2[lm$rounded] <- x; units_m2ll(fit_units(c, s, sv, l2, dat), dat) }
    x0 <- lv[lm$rounded]
    if (length(x0) == 1) lv[lm$rounded] <- optimize(at, x0 + c(-1, 1) * lm$half)$minimum
    else lv[lm$rounded] <- optim(x0, at, method = "L-BFGS-B", lower = x0 - lm$half, upper = x0 + lm$half,
                                 control = list(factr = 1e3, pgtol = 0))$par
  }
  units <- fit_units(c, s, sv, lv, dat)
  if (is_fit && c$ml == "") {
    f0 <- units_m2ll(units, dat)
    if (!isTRUE(abs(lm$run$m2ll - f0) <= 0.01)) msg <- c(msg, sprintf("[fit] -2 log L %s, stated model %.3f", lm$run$m2ll, f0))
  }
  fits <- read_item_fits(lst)
  if (is.null(fits)) return(sprintf("FAIL %s: [itemfit] no ITEM FITS table", c$name))
  TH <- listed_scores(c, dat)
  D <- ncol(loads(c$tr)); G <- c$G
  worst <- c(sx2 = 0, int = 0, ms = 0); skipped <- 0; compared <- 0
  for (g in seq_len(G)) {
    lt <- fits[[g]]
    if (is.null(lt) || nrow(lt) != J) { msg <- c(msg, sprintf("[itemfit] group %d: %d rows", g, NROW(lt))); next }
    ss <- summed_score_fit(c, units, dat, g)
    free <- sapply(1:J, function(j) length(unique(s$cls[s$g == g & s$j == j & !s$fixed])))
    df <- ss[, "classes"] * (sapply(1:J, function(j) ncat(c, j)) - 1) - free
    gl <- if (G > 1) sprintf("group %d ", g) else ""
    for (j in 1:J) {
      for (k in c("sx2", "sg2")) {
        d <- abs(lt[j, k] - ss[j, k]); worst["sx2"] <- max(worst["sx2"], d, na.rm = TRUE)
        if (!isTRUE(d <= 0.011)) msg <- c(msg, sprintf("[itemfit] %sitem %d %s %s, stated model %.4f", gl, j,
                                                       toupper(sub("s", "S-", k)), lt[j, k], ss[j, k]))
      }
      if (!isTRUE(lt[j, "df"] == df[j])) msg <- c(msg, sprintf("[itemfit] %sitem %d DF %s, stated model %d", gl, j, lt[j, "df"], df[j]))
      if (!isTRUE(lt[j, "dfs"] == 10 - free[j])) msg <- c(msg, sprintf("[itemfit] %sitem %d DFS %s, stated model %d", gl, j, lt[j, "dfs"], 10 - free[j]))
    }
    if (D == 1 && (c$data %in% c("poolb", "poolp", "poolxb", "poolxp") || nrow(dat$y) >= 20 * G)) {
      it <- interval_fit(c, units, dat, g, TH)
      skipped <- skipped + sum(is.na(it[, 1])); compared <- compared + sum(!is.na(it[, 1]))
      for (j in which(!is.na(it[, 1]))) for (k in c("q1", "bock", "mck")) {
        # (a value far out is listed with fewer decimals)
        d <- abs(lt[j, k] - it[j, k]); worst["int"] <- max(worst["int"], d / (1 + 1e-4 * abs(it[j, k])), na.rm = TRUE)
        if (!isTRUE(d <= 0.02 + 1e-4 * abs(it[j, k])))
          msg <- c(msg, sprintf("[interval] %sitem %d %s %s, stated model %.4f", gl, j,
                                c(q1 = "YENQ1", bock = "BOCK", mck = "McKINLEY")[[k]], lt[j, k], it[j, k]))
      }
    }
  }
  ms <- read_mean_squares(lst)
  if (is.null(ms) || nrow(ms) != J) msg <- c(msg, "[meansq] no item infit and outfit")
  else {
    want <- mean_squares(c, units, dat, TH)
    for (j in 1:J) for (k in c("infit", "outfit")) {
      d <- abs(ms[j, k] - want[j, k]); worst["ms"] <- max(worst["ms"], d, na.rm = TRUE)
      if (!isTRUE(d <= 0.0015)) msg <- c(msg, sprintf("[meansq] item %d %s %s, stated model %.4f", j, toupper(k), ms[j, k], want[j, k]))
    }
  }
  if (length(msg) > 6) msg <- c(msg[1:6], sprintf("and %d more", length(msg) - 6))
  if (length(msg)) sprintf("FAIL %s: %s", c$name, paste(msg, collapse = "; "))
  else sprintf("PASS %s: S-X2, S-G2 and DF of %d items in %d group(s) (largest gap %.4f), interval fits %s, infit and outfit (largest gap %.4f)",
               c$name, J, G, worst["sx2"],
               if (D > 1) "not listed (several traits)" else if (compared == 0) "not compared (ties at the bounds)"
               else sprintf("of %d items (largest gap %.4f)%s", compared, worst["int"],
                            if (skipped) sprintf(", %d with ties at the bounds not compared", skipped) else ""),
               worst["ms"])
}

if (fit_mode == "write") {
  # bin and poly pooled by answers, group and covariate, with frequencies
  for (d in c("bin", "poly")) {
    key <- substr(readLines(paste0(d, ".dat")), 1, 8)
    tab <- table(factor(key, levels = unique(key)))
    writeLines(sprintf("%s%3d", names(tab), as.integer(tab)), sprintf("poolx%s.dat", substr(d, 1, 1)))
  }
  for (c in fit_cells) { J <- c$J; writeLines(fit_model_text(c), paste0(c$name, ".txt")) }
  writeLines(names(fit_cells), "fitcells.tsv")
} else if (fit_mode == "check") {
  # the cells with scores and estimates throughout (no declared category
  # that no case gave)
  # ML and MAP runs (matrix.R's score runs, <cell>-ml, <cell>-map) of binary
  # items: their ITEM OUTFIT; the other score runs are left out.
  runs <- args[-1]
  cell_or_run <- function(n) {
    if (grepl("-(map|ml)$", n)) {
      c <- cell_of(n)
      if (isTRUE(c$ic)) c$cov <- "ic"
      return(if (all(vapply(1:c$J, function(j) fam_of(c, j) %in% c("1PL", "2PL", "3PL", "RASCH"), TRUE))) c)
    }
    # matrix.R's EAP runs of item covariates
    if (n %in% names(ic_cells)) return(modifyList(ic_cells[[n]], list(cov = "ic")))
    all_cells[[n]]
  }
  only <- Filter(function(n) { c <- cell_or_run(n)
    is.null(c) && !grepl("-(map|ml)$", n) || !is.null(c) && c$trait && all(is.na(c$empty)) }, runs)
  res <- parallel::mclapply(only, function(n) {
    c <- cell_or_run(n)
    if (is.null(c)) return(sprintf("FAIL %s: no such cell", n))
    J <<- c$J
    tryCatch(if (grepl("-(map|ml)$", n)) outfit_check(n, c) else fit_check(c),
             error = function(e) sprintf("FAIL %s: [itemfit] the check stopped: %s", n, conditionMessage(e)))
  }, mc.cores = 2, mc.preschedule = FALSE)
  cat(unlist(res), sep = "\n"); cat("\n")
}
