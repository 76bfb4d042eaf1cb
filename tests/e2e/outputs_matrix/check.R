# check.R NAME FAMILY TRAITS FORM: the plot file's text copy NAMEc.dat, the
# item parameter file NAMEp.zuv (FORM zuv) or NAMEp.txt (FORM text) and,
# with one trait, the R script NAMEc.r against the first group's tables of
# the listing NAME.out. FAMILY: DICH (1PL, 2PL, 3PL), GRM, GPCM, RSM, NRM.
# The listing prints three decimals; the files hold more.
args <- commandArgs(TRUE)
name <- args[1]; fam <- args[2]; D <- as.integer(args[3]); form <- args[4]
L <- readLines(paste0(name, ".out"))
fail <- function(...) { cat("FAIL:", name, ..., "\n"); quit(status = 1) }
close_to <- function(got, want, tol, what) {
  got <- as.numeric(got); want <- as.numeric(want)
  bad <- xor(is.na(got), is.na(want)) | (!is.na(want) & !is.na(got) & abs(got - want) > tol)
  if (length(got) != length(want) || any(bad))
    fail(what, ": file", paste(format(got), collapse = " "), "listing",
         paste(format(want), collapse = " "))
}
start <- grep("LOGISTIC METRIC", L)[1]
heads <- grep("^ +ITEM +NAMES +TYPE", L)
heads <- heads[heads > start]
table_at <- function(h) {
  cols <- strsplit(trimws(L[h]), " +")[[1]][-(1:3)]
  rows <- list()
  i <- h + 1
  while (i <= length(L) && nzchar(trimws(L[i]))) {
    tk <- strsplit(trimws(L[i]), " +")[[1]]
    if (grepl("^[0-9]+$", tk[1])) {
      v <- suppressWarnings(as.numeric(tk[-(1:3)]))
      length(v) <- length(cols)
      rows[[length(rows) + 1]] <- v
    }
    i <- i + 1
  }
  m <- do.call(rbind, rows)
  colnames(m) <- cols
  m
}
T1 <- table_at(heads[1])
n <- nrow(T1)
col <- function(T, c) if (c %in% colnames(T)) T[, c] else rep(NA_real_, nrow(T))
K1 <- length(grep("^B_", colnames(T1)))          # category values of the listing
a <- sapply(seq_len(D), function(d) col(T1, paste0("a_", d)))
a <- matrix(a, nrow = n)
B <- matrix(sapply(seq_len(K1), function(k) col(T1, paste0("B_", k))), nrow = n)
len <- sqrt(rowSums(a^2, na.rm = TRUE))
# The places on the trait the plot file holds, and the parameter file's values.
if (fam %in% c("DICH", "GRM")) {
  T2 <- table_at(heads[2])
  place <- matrix(sapply(seq_len(K1), function(k) col(T2, paste0("b_", k))), nrow = n)
  saved <- -B
  tol <- 6e-4
} else if (fam == "GPCM") {
  step <- B - cbind(0, B[, -K1, drop = FALSE])
  if (D == 1) {
    TI <- table_at(heads[heads > grep("GPCM INTERSECTION PARAMETERS", L)[1]][1])
    place <- matrix(sapply(seq_len(K1), function(k) col(TI, paste0("B_", k))), nrow = n)
    tol <- 6e-4
  } else {
    place <- step / len   # no table of the listing: from its rounded figures
    tol <- 2e-2
  }
  saved <- place
} else {
  place <- B
  saved <- B
  tol <- 6e-4
}

# The plot file's text copy.
dat <- read.csv(paste0(name, "c.dat"))
if (ncol(dat) != length(names(dat)) || any(grepl("^X", names(dat))))
  fail("the copy has a column without a name")
for (d in seq_len(D)) close_to(dat[[paste0("ALPHA", d)]], a[, d], 6e-4, paste0("ALPHA", d))
for (k in seq_len(K1)) close_to(dat[[paste0("BETA", k)]], place[, k], tol, paste0("BETA", k))
if ("c_1" %in% colnames(T1)) close_to(dat$GUESSING, T1[, "c_1"], 6e-4, "GUESSING")
if (fam == "RSM") close_to(dat$LOCATION, T1[, "S_1"], 6e-4, "LOCATION")
if (fam == "NRM")
  for (k in seq_len(K1)) close_to(dat[[paste0("CSLOPE", k)]], T1[, paste0("S_", k)], 6e-4, "CSLOPE")

# The item parameter file.
codes <- c(DICH = NA, GRM = 4, GPCM = 2, RSM = 3, NRM = 5)
if (form == "zuv") {
  source("read_zuv.R")  # the reader of docs/outputs.md
  par <- read_zuv(paste0(name, "p.zuv"))
  bname <- function(k) if (K1 == 1) "BETA(B)" else paste0("BETA(B", k, ")")
  aname <- function(d) if (D == 1) "ALPHA" else paste0("ALPHA", d)
  for (k in seq_len(K1)) close_to(par[[bname(k)]], saved[, k], tol, bname(k))
  for (d in seq_len(D)) close_to(par[[aname(d)]], a[, d], 6e-4, aname(d))
  if ("c_1" %in% colnames(T1)) close_to(par$GUESSING, T1[, "c_1"], 6e-4, "GUESSING (saved)")
  if (fam == "RSM") close_to(par$LOCATION, T1[, "S_1"], 6e-4, "LOCATION (saved)")
  if (fam == "NRM")
    for (k in seq_len(K1))
      close_to(par[[paste0("CSLOPE", k)]], T1[, paste0("S_", k)], 6e-4, "CSLOPE (saved)")
  if (!is.na(codes[fam]) && any(par$ITEMTYPE != codes[fam])) fail("ITEMTYPE", par$ITEMTYPE)
} else {
  con <- readLines(paste0(name, "p.txt"))
  dims <- scan(text = con[1], quiet = TRUE)
  lines <- con[3 + seq_len(n)]
  if (any(grepl("\\*", con))) fail("asterisks in the text file")
  for (i in seq_len(n)) {
    v <- scan(text = lines[i], quiet = TRUE, na.strings = "NA")
    K <- v[2]
    got <- v[-(1:2)]
    want <- c(saved[i, seq_len(K - 1)], a[i, ])
    if ("c_1" %in% colnames(T1)) want <- c(want, T1[i, "c_1"])
    if (fam == "RSM") want <- c(want, T1[i, "S_1"])
    if (fam == "NRM") want <- c(want, T1[i, paste0("S_", seq_len(K - 1))])
    close_to(got, want, tol, paste("text line of item", i))
  }
}

# The script's curves against the model's probabilities at the listing's
# figures (one trait).
if (D == 1) {
  here <- getwd()
  source(paste0(name, "c.r"))
  setwd(here)
  th <- theta
  cc <- if ("c_1" %in% colnames(T1)) T1[, "c_1"] else rep(0, n)
  divided <- function(eta) { e <- exp(cbind(0, eta)); e / rowSums(e) }
  for (i in seq_len(n)) {
    K <- ncol(curves[[i]])
    Bi <- B[i, seq_len(K - 1)]
    want <- switch(fam,
      DICH = { p <- cc[i] + (1 - cc[i]) * plogis(a[i, 1] * th + Bi); cbind(1 - p, p) },
      GRM = { up <- cbind(1, sapply(Bi, function(b) plogis(a[i, 1] * th + b)), 0)
              up[, -(K + 1)] - up[, -1] },
      GPCM = divided(sapply(seq_len(K - 1), function(k) k * a[i, 1] * th - Bi[k])),
      RSM = divided(sapply(seq_len(K - 1), function(k) k * (th - T1[i, "S_1"]) - Bi[k])),
      NRM = divided(sapply(seq_len(K - 1), function(k) T1[i, paste0("S_", k)] * th + Bi[k])))
    d <- max(abs(curves[[i]] - want))
    if (!(d < 0.01)) fail("the script's curves of item", i, "differ from the model's by", d)
  }
}
cat("OK", name, "\n")
