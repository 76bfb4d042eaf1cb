# The figures built on the estimates, read by their columns, over cells of
# the model matrix (tests/e2e/likelihood_matrix/matrix.R, whose cells, data,
# model files and formulas this script takes) and cells of its own: item,
# subject and group covariates in several families, one and two groups,
# three traits, mixed families, frequency weights, omitted responses and the
# classical item analysis.
#   Rscript columns.R write          writes the own cells' model files and
#                                    data (after matrix.R write) and runs.tsv
#   Rscript columns.R check RUN...   one line per run: PASS or FAIL
# A run FAILs where
#   - a figure of an estimate table of the listing (every item table with its
#     s.e. lines, the factor block, the DIF table, the classical item
#     analysis) does not end exactly where a heading of the table ends, or
#     two stand under one heading; a subject covariate's effect does not end
#     where its s.e. below it ends, or has fewer decimals than TECHNICAL D;
#     the classical analysis lists a covariate or counts one in N ITEMS;
#   - a row of a table of the outcome report has more or fewer cells than
#     its headings; the report lacks the subject covariates' effects (value
#     and s.e. equal to the listing's, a code in the IRT Model tab) or the
#     group covariate's DIF effects (equal to the listing's);
#   - a cell of the report's intercept tables is not the listing's figure
#     under the same heading of the group's first estimate table, within the
#     report's printed rounding (the thresholds of dichotomous and graded
#     items with the sign changed), or not a dash where the listing has none;
#   - the report's expected score Exp. of a response pattern is not the
#     expected score of the docs (the sum over the test's items of the
#     expected category at the pattern's estimate, under the case's own item
#     curves) at the estimate the report shows (within its rounding), and,
#     where each case is a pattern of its own (covariate models), not the
#     listing's EXP. SCORES of the case; nor is the listing's EXP. SCORES
#     that of the docs at the listing's estimate (0.0006).
invisible(compiler::enableJIT(0))
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
matrix_mode <- "lib"
source(file.path(here, "..", "likelihood_matrix", "matrix.R"))
args <- commandArgs(trailingOnly = TRUE)

# ---- the runs ---------------------------------------------------------------------
# Cells of the matrix taken as they are, and cells of their own: ic (IC=ITEM8),
# gc (GC=ITEM8, three levels), stat (a STATISTICS section), omit (every
# seventh case leaves one item out, code 9, OMITTED=9), est (the scorer).
matrix_runs <- c("2pl_1_sc", "gr_1_sc", "gp_1_sc", "rs_1_sc", "3pl_1_sc", "2pl_2x_sc", "2pl_1_g2_sc",
                 "gr_1_g2_sc", "2pl_3", "gr_bf", "mix7_1", "mix7_2s", "2pl+gp_1_eq", "nr_1_eqfix",
                 "2pl_1_eqfix", "rs_1_w", "gr_2x_g2_w", "nr_1_g2_w")
own_cells <- list()
own <- function(c, ...) { c <- modifyList(c, list(...)); own_cells[[c$name]] <<- c }
mixc <- c("2PL", "2PL", "2PL", "GP", "GP", "GP")
for (f in c("2PL", "GR", "GP", "NR", "RS")) own(cell(paste0(tolower(f), "_1_ic"), f), ic = TRUE)
own(cell("mix_1_ic", mixc), ic = TRUE)
own(cell("2pl_2s_ic", "2PL", "2s"), ic = TRUE)
own(cell("gr_1_g2_ic", "GR", "1", 2, cons = across("GR", "1")), ic = TRUE)
for (f in c("2PL", "GR", "NR")) own(cell(paste0(tolower(f), "_1_gc"), f), gc = TRUE)
own(cell("mix_1_gc", mixc), gc = TRUE)
own(cell("2pl_1_sc_stat", "2PL", sc = TRUE), stat = TRUE)
own(cell("mix7_1_stat", mix7, data = "cat7"), stat = TRUE)
own(cell("gr_1_ic_stat", "GR"), ic = TRUE, stat = TRUE)
own(cell("gr_1_sc_omit", "GR", sc = TRUE), omit = TRUE)
own(cell("2pl_1_omit", "2PL"), omit = TRUE)
# ML and MAP scores with omitted responses: the expected score is over the
# test's items too.
own(cell("2pl_1_omit_ml", "2PL"), omit = TRUE, est = "ML")
own(cell("gr_1_sc_omit_map", "GR", sc = TRUE), omit = TRUE, est = "MAP")
runs <- c(matrix_runs, names(own_cells))
cell_named <- function(n) if (n %in% names(own_cells)) own_cells[[n]] else cells[[n]]
covariate <- function(c) if (isTRUE(c$ic)) "ic" else if (isTRUE(c$gc)) "gc" else if (c$sc) "sc" else ""

own_text <- function(c) {
  t <- model_text(if (isTRUE(c$ic) || isTRUE(c$gc)) modifyList(c, list(sc = TRUE)) else c)
  if (isTRUE(c$ic)) t <- sub("^SC=ITEM8;$", "IC=ITEM8;", t)
  if (isTRUE(c$gc)) t <- sub("^SC=ITEM8;$", "GC=ITEM8;", t)
  sv <- which(t == "/SAVE")
  if (length(sv)) t <- t[-c(sv, sv + 1)]
  if (isTRUE(c$stat)) t <- append(t, "/STATISTICS", which(t == "/TECHNICAL") - 1)
  if (isTRUE(c$omit)) t <- sub("DATA='([a-z0-9]+)\\.dat';", "DATA='\\1o.dat'; OMITTED=9;", t)
  if (!is.null(c$est)) t <- sub("^TRAIT=EAP; DS=YES;$", sprintf("TRAIT=%s; DS=YES;", c$est), t)
  t
}
# The data with omitted responses: case r (every seventh) leaves item
# (r mod 6) + 1 out.
write_omitted <- function(data) {
  x <- readLines(paste0(data, ".dat"))
  for (r in seq(7, length(x), by = 7)) substr(x[r], r %% 6 + 1, r %% 6 + 1) <- "9"
  writeLines(x, paste0(data, "o.dat"))
}

# ---- reading --------------------------------------------------------------------
# X less its first K elements (all of X for K 0).
drop_first <- function(x, k) if (k > 0) x[-seq_len(k)] else x
words_of <- function(line) {
  m <- gregexpr("\\S+", line)[[1]]
  if (m[1] < 0) return(list(w = character(), e = integer()))
  list(w = regmatches(line, list(m))[[1]], e = as.integer(m + attr(m, "match.length") - 1))
}
# The rows below heading line h whose lines match ROW (their first SKIP words
# a head) or SE (SKIP_SE words): each other word ends where a heading of
# the table (after its first HEAD words) ends, one word a heading.
strict_rows <- function(lst, h, head, row, skip, se = NULL, skip_se = 1, what = "") {
  he <- drop_first(words_of(lst[h])$e, head)
  bad <- character(); i <- h + 1
  while (i <= length(lst)) {
    l <- lst[i]
    k <- if (grepl(row, l)) skip else if (!is.null(se) && grepl(se, l)) skip_se else break
    W <- words_of(l); w <- drop_first(W$w, k); e <- drop_first(W$e, k)
    off <- !(e %in% he)
    if (any(off))
      bad <- c(bad, sprintf("%s line %d '%s': '%s' ends at column %d, where no heading ends", what, i,
                            trimws(l), w[off][1], e[off][1]))
    else if (anyDuplicated(e)) bad <- c(bad, sprintf("%s line %d: two figures under one heading", what, i))
    i <- i + 1
  }
  bad
}
listing_columns <- function(lst, c) {
  bad <- character()
  for (h in grep("^    ITEM  NAMES +TYPE", lst))
    bad <- c(bad, strict_rows(lst, h, 3, "^ +[0-9]+  +\\S+ +\\S+ ", 3, "^ +s\\.e\\. ", 1, "estimate table"))
  for (h in grep("FACTOR VARIANCE/COVARIANCE", lst) + 1)
    bad <- c(bad, strict_rows(lst, h, 0, "^        F[0-9]+ ", 1, "^      s\\.e\\.", 1, "factor block"))
  for (h in grep("^    ITEM  NAMES +DIF_B", lst))
    bad <- c(bad, strict_rows(lst, h, 2, "^ {5}[ 0-9]{2}[0-9] +\\S", 2, "^ {18} *\\S", 0, "DIF table"))
  for (h in grep("^ITEM +TRIED", lst))
    bad <- c(bad, strict_rows(lst, h, 0, "^ +[0-9]+ +[0-9]+ ", 0, what = "classical analysis"))
  # A subject covariate's effect: to D decimals, its s.e. in its column.
  for (i in grep("COVAR\\. ", lst)) {
    W <- words_of(lst[i]); v <- W$w[length(W$w)]
    if (!grepl("\\.[0-9]{6}$", v)) bad <- c(bad, sprintf("covariate effect '%s' not to D=6 decimals", v))
    S <- words_of(lst[i + 1])
    if (length(S$w) == 1 && S$e != W$e[length(W$e)])
      bad <- c(bad, sprintf("covariate effect ends at %d, its s.e. at %d", W$e[length(W$e)], S$e))
  }
  # The classical analysis: the items alone.
  h <- grep("^ITEM +TRIED", lst)
  if (length(h)) {
    i <- h + 1; listed <- integer()
    while (nzchar(trimws(lst[i]))) { listed <- c(listed, as.integer(words_of(lst[i])$w[1])); i <- i + 1 }
    n <- num(sub(".*N ITEMS +", "", grep("N ITEMS", lst, value = TRUE)[1]))
    if (length(listed) != c$J || any(listed > c$J) || !identical(n, as.numeric(c$J)))
      bad <- c(bad, sprintf("classical analysis lists items %s, N ITEMS %s, for %d items",
                            paste(listed, collapse = " "), n, c$J))
  }
  bad
}

# The report's tables: per table its class, caption and rows, each row its
# cells (text, th or td, colspan).
html_tables <- function(h) {
  out <- list()
  for (s in grep("<table class=", h)) {
    e <- s + which(grepl("</table>", h[(s + 1):length(h)]))[1]
    body <- h[s:e]
    cls <- sub(".*<table class=\"([^\"]*)\".*", "\\1", h[s])
    cap <- sub(".*<caption>(.*)</caption>.*", "\\1", grep("<caption>", body, value = TRUE)[1])
    rows <- list(); cur <- NULL
    for (l in body) {
      if (grepl("^ *<tr", l)) cur <- list(text = character(), th = logical(), span = integer())
      else if (grepl("^ *</tr>", l)) { rows[[length(rows) + 1]] <- cur; cur <- NULL }
      else if (!is.null(cur) && grepl("^ *<t[dh]", l)) {
        cur$text <- c(cur$text, sub("^ *<t[dh][^>]*>(.*)</t[dh]>.*$", "\\1", l))
        cur$th <- c(cur$th, grepl("^ *<th", l))
        sp <- if (grepl("colspan=", l)) as.integer(sub(".*colspan=\"([0-9]+)\".*", "\\1", l)) else 1L
        cur$span <- c(cur$span, sp)
      }
    }
    out[[length(out) + 1]] <- list(class = cls, caption = cap, rows = rows, at = s)
  }
  out
}
# Every row of a table has as many cells as its heading row before it
# spans.
report_columns <- function(tabs) {
  bad <- character()
  for (t in tabs) {
    width <- NA
    for (r in t$rows) {
      if (!length(r$text)) next
      if (all(r$th)) { width <- sum(r$span); next }
      if (!is.na(width) && length(r$text) != width)
        bad <- c(bad, sprintf("report table '%s': row '%s' has %d cells under %d headings", t$caption,
                              paste(r$text, collapse = " "), length(r$text), width))
    }
  }
  bad
}

# The report's intercept tables against each group's first estimate table
# of the listing, cell by cell: under the heading of the listing's column
# (gamma c_1, B_k, alpha a_d, S_k, a rating scale item's S_S its S_1, a
# covariate by its name) the listing's value within the report's printed
# rounding (a cell without decimals exactly), the thresholds of
# dichotomous and graded items with the sign changed; a dash where the
# listing has none; the s.e. rows likewise, unsigned.
report_estimates <- function(tabs, run, G) {
  bad <- character()
  listing_head <- function(h) {
    h <- sub("^&#947;$", "c_1", h)
    h <- sub("^S<sub>S</sub>$", "S_1", h)
    h <- sub("^&#945;<sub>([0-9]+)</sub>$", "a_\\1", h)
    sub("^([BS])<sub>([0-9]+)</sub>$", "\\1_\\2", h)
  }
  same <- function(txt, want, flip) {
    if (txt == "-") return(is.na(want))
    got <- num(sub("^ +", "", txt))
    if (is.na(got) || is.na(want)) return(FALSE)
    if (flip) got <- -got
    dec <- if (grepl("\\.", txt)) nchar(sub(".*\\.", "", txt)) else NA
    if (is.na(dec)) got == want else abs(got - want) <= 0.5 * 10^-dec + 5e-7 + 1e-9
  }
  for (t in tabs) {
    if (!grepl("^PARAMETERS FOR GROUP|^PARAMETER Estimation", t$caption)) next
    g <- if (grepl("^PARAMETERS FOR GROUP", t$caption))
      as.integer(sub("^PARAMETERS FOR GROUP +([0-9]+):.*", "\\1", t$caption)) else 1L
    if (is.na(g) || g > G) { bad <- c(bad, sprintf("report table '%s': no such group", t$caption)); next }
    rows <- run$tabs[[g]]$first$rows
    heads <- NULL; j <- 0L; before <- length(bad)
    for (r in t$rows) {
      if (!length(r$text)) next
      if (all(r$th)) { heads <- listing_head(r$text[-1]); next }
      se <- r$text[1] == "s.e."
      if (!se) j <- j + 1L
      lr <- rows[[as.character(j)]]
      if (is.null(lr)) { bad <- c(bad, sprintf("report group %d: item %d has no listing row", g, j)); break }
      v <- if (se) lr$se else lr$v
      cells <- r$text[-1]
      for (k in seq_along(cells)) {
        h <- heads[k]
        want <- if (!is.null(v) && h %in% names(v)) v[[h]] else NA
        flip <- !se && grepl("^B_", h) && lr$type %in% c("1PL", "2PL", "3PL", "RASCH", "GRM")
        if (!same(cells[k], want, flip)) {
          bad <- c(bad, sprintf("report group %d item %d%s %s '%s', the listing's %s%s", g, j,
                                if (se) " s.e." else "", h, trimws(cells[k]), format(want, digits = 7),
                                if (flip) " (sign changed)" else ""))
          break
        }
      }
      if (length(bad) > before) break  # the first cell off in a table
    }
  }
  bad
}

# The listing's person rows: case, expected score, trait estimates (in case
# order, over the groups).
listing_persons <- function(lst, D) {
  hs <- grep("SUBJECT +TRIED +SCORES", lst)
  p <- NULL
  for (h in hs) {
    i <- h + 1
    while (i <= length(lst) && grepl("^ +[0-9]+ +[0-9]+ +[0-9]+ ", lst[i])) {
      w <- words_of(lst[i])$w
      th <- num(sub("^[<>]", "", w[5 + 2 * (seq_len(D) - 1) + 1]))
      p <- rbind(p, c(case = num(w[1]), exp = num(w[5]), th))
      i <- i + 1
    }
  }
  p[order(p[, 1]), , drop = FALSE]
}

# The estimates as matrix.R's score check reads them (items, latent values,
# gamma, the item covariate's effects), and the score units.
estimates <- function(c, run) {
  s <- apply_constraints(slots_of(c), c); sv <- s$value
  for (i in which(!s$fixed)) {
    col <- heading(s$p[i]); v <- run$items[[s$g[i]]][[s$j[i]]]
    sv[i] <- if (!is.null(v) && col %in% names(v)) v[[col]] else NA
  }
  lv <- numeric()
  for (nm in latent_names(c)) lv[nm] <- switch(nm, mean2 = run$lat[[2]][["mean"]], sd2 = run$lat[[2]][["sd"]],
    V1 = run$lat[[1]][["S11"]], V2 = run$lat[[1]][["S22"]], C12 = run$lat[[1]][["S21"]],
    gamma = if (is.null(run$gamma)) NA else run$gamma, run$ml[[nm]])
  # The item covariate's effect enters every predictor of the item once,
  # as its intercept does in the dichotomous, graded and nominal families
  # (a theta + B + beta x) and against it in the partial credit and rating
  # scale families (k a theta - B_k + beta x): score_units adds IC<j> x to
  # the intercepts.
  if (isTRUE(c$ic)) for (j in 1:J) { v <- run$items[[1]][[j]]
    sg <- if (fam_of(c, j) %in% c("GP", "PC", "RS")) -1 else 1
    lv[paste0("IC", j)] <- if ("ITEM8" %in% names(v)) sg * v[["ITEM8"]] else NA }
  list(s = s, sv = sv, lv = lv)
}
# The expected score of unit UN's item curves over the box of trait values
# within R of TH (a row per pattern): its least and greatest value at the
# box's corners (the expected score moves with each trait one way).
expected_range <- function(un, TH, r) {
  D <- ncol(TH)
  corners <- as.matrix(expand.grid(rep(list(c(-r, r)), D)))
  E <- sapply(seq_len(nrow(corners)), function(k) unit_expected(un, sweep(TH, 2, corners[k, ], "+")))
  E <- matrix(E, nrow(TH))
  cbind(lo = apply(E, 1, min), hi = apply(E, 1, max))
}

check_run <- function(name) {
  c <- cell_named(name); J <<- c$J
  lst <- readLines(paste0(name, ".out")); h <- readLines(paste0(name, ".html"))
  D <- ncol(loads(c$tr)); cv <- covariate(c)
  msg <- c(listing_columns(lst, c))
  tabs <- html_tables(h)
  msg <- c(msg, report_columns(tabs))
  caps <- vapply(tabs, `[[`, "", "caption")
  # The subject covariate's effect, s.e. and code.
  if (cv == "sc") {
    t <- tabs[which(caps == "SUBJECT COVARIATES")]
    val <- num(sub(".*COVAR\\. +", "", grep("COVAR\\. ", lst, value = TRUE)[1]))
    se <- num(trimws(lst[grep("COVAR\\. ", lst)[1] + 1]))
    if (length(t) != 2) msg <- c(msg, "the report lacks the subject covariate's code or effect")
    else {
      code <- t[[1]]$rows[[2]]$text; eff <- t[[2]]$rows
      if (code[1] != "ITEM8" || is.na(num(code[2])) || num(code[2]) < 1)
        msg <- c(msg, sprintf("the report's code of the subject covariate '%s'", paste(code, collapse = " ")))
      if (!near(num(eff[[2]]$text[2]), val, 6e-4) || !near(num(eff[[3]]$text[2]), se, 6e-4))
        msg <- c(msg, sprintf("the report's subject covariate effect %s (s.e. %s), the listing's %g (%g)",
                              eff[[2]]$text[2], eff[[3]]$text[2], val, se))
    }
  }
  # The group covariate's DIF effects equal the listing's.
  if (cv == "gc") {
    t <- tabs[which(grepl("^DIF FOCAL GROUP", caps))]
    hd <- grep("^    ITEM  NAMES +DIF_B", lst)
    if (length(t) != 2 || !length(hd)) msg <- c(msg, "the report lacks the DIF effects or their codes")
    else {
      rows <- t[[2]]$rows[-1]; k <- 0
      for (i in hd + seq_len(2 * c$J)) {
        W <- words_of(lst[i])$w
        k <- k + 1; got <- num(rows[[k]]$text[-1]); want <- num(drop_first(W, if (grepl("^ {18}", lst[i])) 0 else 2))
        if (length(got) != length(want) || any(abs(got - want) > 6e-4, na.rm = TRUE) ||
            any(is.na(got) != is.na(want))) {
          msg <- c(msg, sprintf("the report's DIF row '%s', the listing's '%s'",
                                paste(rows[[k]]$text, collapse = " "), trimws(lst[i])))
          break
        }
      }
    }
  }
  # Expected scores.
  run <- read_run(c); per <- listing_persons(lst, D)
  msg <- c(msg, report_estimates(tabs, run, c$G))
  if (cv != "gc") {
    e <- estimates(c, run); dat <- read_set(c$data)
    units <- score_units(c, e$s, e$sv, e$lv, dat)
    ER <- rep(NA, nrow(dat$y)); lo <- ER; hi <- ER
    for (un in units) {
      r <- expected_range(un, per[un$rows, 2 + seq_len(D), drop = FALSE], 5e-4)
      lo[un$rows] <- r[, "lo"]; hi[un$rows] <- r[, "hi"]
    }
    off <- which(per[, "exp"] < lo - 6e-4 | per[, "exp"] > hi + 6e-4)
    if (length(off)) msg <- c(msg, sprintf("listing EXP. SCORES of %d cases not the docs' (case %d: %.3f, docs %.3f)",
                                           length(off), off[1], per[off[1], "exp"], (lo[off[1]] + hi[off[1]]) / 2))
  }
  pt <- tabs[which(grepl("^Latent Trait for Group", caps))]
  rep_rows <- list()
  for (g in seq_along(pt)) for (r in pt[[g]]$rows[-(1:2)])
    rep_rows[[length(rep_rows) + 1]] <- list(g = g, v = r$text)
  nrep <- length(rep_rows)
  ivb <- if (length(pt)) pt[[1]]$rows[[1]]$span[1] else NA
  if (!nrep) msg <- c(msg, "the report has no person rows")
  else if (!identical(ivb, as.integer(c$J))) msg <- c(msg, sprintf("the report's pattern has %s columns for %d items", ivb, c$J))
  else {
    th <- t(vapply(rep_rows, function(r) num(sub("^(&lt;|&gt;)", "", r$v[c$J + seq_len(D)])), numeric(D)))
    if (D == 1) th <- matrix(th, ncol = 1)
    ex <- vapply(rep_rows, function(r) num(r$v[length(r$v)]), 0)
    if (cv != "") {
      # each case a pattern of its own, in case order
      # (the report's estimate to 2 decimals, the listing's to 3)
      if (nrep != nrow(per) || any(abs(th - per[, 2 + seq_len(D), drop = FALSE]) > 0.0056, na.rm = TRUE))
        msg <- c(msg, sprintf("the report's %d patterns are not the listing's %d cases", nrep, nrow(per)))
      else {
        off <- which(abs(ex - per[, "exp"]) > 0.0051)
        if (length(off)) msg <- c(msg, sprintf("report Exp. of %d of %d cases not the listing's EXP. SCORES (case %d: %.2f, listing %.3f)",
                                               length(off), nrep, off[1], ex[off[1]], per[off[1], "exp"]))
      }
    }
    if (cv != "gc") {
      # the docs' expected score within the rounding of the report's estimate
      bad <- 0L; first <- NA
      for (un in units) {
        if (cv == "") {
          rows <- which(vapply(rep_rows, `[[`, 0L, "g") == (if (c$G == 1) 1L else dat$g[un$rows[1]]))
        } else rows <- un$rows
        if (!length(rows)) next
        r <- expected_range(un, th[rows, , drop = FALSE], 0.005)
        o <- rows[ex[rows] < r[, "lo"] - 0.0051 | ex[rows] > r[, "hi"] + 0.0051]
        bad <- bad + length(o); if (length(o) && is.na(first)) first <- o[1]
      }
      if (bad) msg <- c(msg, sprintf("report Exp. of %d patterns not the docs' expected score at their estimate (pattern %d: %.2f)",
                                     bad, first, ex[first]))
    }
  }
  if (length(msg)) sprintf("FAIL %s: %s", name, paste(unique(msg), collapse = "; "))
  else sprintf("PASS %s: %d patterns in the report, %d cases", name, nrep, nrow(per))
}

mode <- if (length(args)) args[1] else "check"
if (mode == "write") {
  for (n in names(own_cells)) {
    c <- own_cells[[n]]; J <- c$J
    if (isTRUE(c$omit) && !file.exists(paste0(c$data, "o.dat"))) write_omitted(c$data)
    writeLines(own_text(c), paste0(n, ".txt"))
  }
  writeLines(runs, "runs.tsv")
} else {
  res <- parallel::mclapply(args[-1], function(n)
    tryCatch(check_run(n), error = function(e) sprintf("FAIL %s: the check stopped: %s", n, conditionMessage(e))),
    mc.cores = 2, mc.preschedule = FALSE)
  cat(unlist(res), sep = "\n"); cat("\n")
}
