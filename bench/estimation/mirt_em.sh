#!/bin/bash
# mirt_em.sh: the EM rows side by side with mirt's EM fit call on one core:
# per row the processor seconds of pellam's whole process (user + system)
# and of mirt's fit call alone (system.time of mirt(), the data read and the
# package loaded before it), interleaved in PAIRS pairs (default 3) on core
# CORE (default 3), their medians and ratio, and the cycles of each.
#   bench/estimation/mirt_em.sh [-c CORE] [-p PAIRS] [-o OLD_BIN] BIN [ROWS]
# With -o an older build runs in each round too (its seconds, cycles and
# its ratio to mirt beside the new build's).
# ROWS: EM rows of rows.py (default j10_em,c2pl_em,j100_em,j200_em,grm_em,
# md2_em,mdc20_em). mirt runs the same model on the same data: 15 nodes
# from -4 to 4 (pellam's default grid), method EM, one thread (no cluster,
# OPENBLAS_NUM_THREADS=1), its own stop rule (TOL 1E-4), NCYCLES 500.
# Needs R with mirt; the work folder is named in the first line.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CORE=3
PAIRS=3
OLD=""
while getopts "c:p:o:" opt; do
  case $opt in
    c) CORE=$OPTARG ;;
    p) PAIRS=$OPTARG ;;
    o) OLD=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
BIN=$(cd "$(dirname "${1:?the pellam binary}")" && pwd)/$(basename "$1")
ROWS=${2:-j10_em,c2pl_em,j100_em,j200_em,grm_em,md2_em,mdc20_em}
Rscript -e 'library(mirt)' >/dev/null 2>&1 || { echo "mirt_em.sh: R's mirt is not installed" >&2; exit 77; }
WORK=$(mktemp -d /tmp/mirt_em.XXXXXX)
echo "work folder $WORK"
cd "$WORK"
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
cat >fit.R <<'RS'
suppressMessages(library(mirt))
a <- commandArgs(TRUE)
row <- a[1]
txt <- readLines(paste0(row, ".txt"))
data <- sub(".*DATA='([^']*)'.*", "\\1", grep("DATA=", txt, value = TRUE))
V <- as.integer(sub(".*VARIABLES=([0-9]+);.*", "\\1", grep("VARIABLES=", txt, value = TRUE)))
d <- do.call(rbind, lapply(strsplit(readLines(data), ""), as.integer))[, seq_len(V)]
colnames(d) <- paste0("I", seq_len(V))
graded <- any(grepl("GR=", txt))
two <- grep("ON F2", txt, value = TRUE)
model <- 1
if (length(two)) {
  r <- as.integer(regmatches(two, gregexpr("[0-9]+", two))[[1]])
  model <- sprintf("F1 = %d-%d\nF2 = %d-%d", r[1], r[2], r[4], r[5])
  if (any(grepl("VARIANCES", txt))) model <- paste0(model, "\nCOV = F1*F2")
  model <- mirt.model(model)
}
t <- system.time(m <- mirt(d, model, itemtype = if (graded) "graded" else "2PL", method = "EM",
                           quadpts = 15, TOL = 1e-4, verbose = FALSE,
                           technical = list(NCYCLES = 500, theta_lim = c(-4, 4))))
cat(sprintf("%.4f %d %.4f\n", t[["user.self"]] + t[["sys.self"]], extract.mirt(m, "iterations"),
            -2 * extract.mirt(m, "logLik")))
RS
median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
printf '%-9s %9s %9s %7s %7s %7s %12s %12s %9s %7s %7s\n' row "pellam s" "mirt s" ratio cycles "mirt c" \
  "pellam -2LL" "mirt -2LL" "old s" "old/m" "old c"
for row in ${ROWS//,/ }; do
  python3 "$HERE/rows.py" make "$row"
  : >"$row.p"
  : >"$row.m"
  : >"$row.o"
  for ((k = 0; k <= PAIRS; ++k)); do
    /usr/bin/time -f "%U %S" -o "$row.time" taskset -c "$CORE" "$BIN" IN="$row.txt" OUT="$row.out" LEN=400000000 >/dev/null 2>&1 || true
    taskset -c "$CORE" Rscript fit.R "$row" >"$row.mfit"
    if [[ -n $OLD ]]; then
      /usr/bin/time -f "%U %S" -o "$row.otime" taskset -c "$CORE" "$OLD" IN="$row.txt" OUT="$row.old.out" LEN=400000000 >/dev/null 2>&1 || true
      ((k > 0)) && awk '{print $1 + $2}' "$row.otime" >>"$row.o"
    fi
    if ((k > 0)); then
      awk '{print $1 + $2}' "$row.time" >>"$row.p"
      awk '{print $1}' "$row.mfit" >>"$row.m"
    fi
  done
  ps=$(median <"$row.p")
  ms=$(median <"$row.m")
  its=$(sed -n 's/^  ESTIMATION .* AT *\([0-9]*\) ITERATIONS.*/\1/p' "$row.out" | tail -1)
  m2ll=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ {v = $NF} END {print v}' "$row.out")
  read -r _ mits mll <"$row.mfit"
  os=- oits=-
  if [[ -n $OLD ]]; then
    os=$(median <"$row.o")
    oits=$(sed -n 's/^  ESTIMATION .* AT *\([0-9]*\) ITERATIONS.*/\1/p' "$row.old.out" | tail -1)
  fi
  awk -v r="$row" -v p="$ps" -v m="$ms" -v i="$its" -v mi="$mits" -v l="$m2ll" -v ml="$mll" \
    -v o="$os" -v oi="$oits" 'BEGIN {
      printf "%-9s %9.3f %9.3f %7.3f %7s %7s %12s %12.3f", r, p, m, p / m, i, mi, l, ml
      if (o == "-") printf " %9s %7s %7s\n", "-", "-", "-"
      else printf " %9.3f %7.3f %7s\n", o, o / m, oi
    }'
done
