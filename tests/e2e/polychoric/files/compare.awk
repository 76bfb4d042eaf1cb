# compare.awk: checks a correlation-stage listing against reference figures
# (tests/gen/e2e_polychoric.R). Reads the reference file first, then the
# listing; prints what disagrees and exits 1 on any disagreement.
#   awk -v tol=0.002 -v matrix='TETROCHORIC CORRELATION' -f compare.awk ref listing
FNR == NR {
  if ($1 == "freq") for (k = 3; k <= NF; ++k) wantf[++nwf] = $k
  if ($1 == "thr") for (k = 3; k <= NF; ++k) wantt[$2, k - 2] = $k
  if ($1 == "cor") for (k = 3; k <= NF; ++k) wantc[$2, k - 2] = $k
  if ($1 == "thr") nthr = $2
  next
}
/INFORMATION ON DISCRETE VARIABLES/ { sect = "freq"; next }
/IN CALCULATING POLYCHORIC|RESULTS OF POLYCHORIC|TETROCHORIC CORRELATION/ { sect = "" }
/AVERAGE THRESHOLDS/ { sect = "thr"; next }
index($0, matrix) { sect = "mat"; next }
/today is/ { sect = "" }
sect == "freq" && NF >= 3 && $NF ~ /^[0-9.]+$/ { gotf[++ngf] = $(NF - 1) }
sect == "thr" && NF >= 3 { v = $1; for (k = 3; k <= NF; ++k) gott[v, k - 2] = $k; gotthr[v] = 1 }
sect == "mat" && NF > 0 {
  if ($0 ~ /^                /) { nc = NF; for (k = 1; k <= NF; ++k) col[k] = substr($k, 5) + 0; next }
  row = substr($1, 5) + 0
  for (k = 2; k <= NF; ++k) { gotc[row, col[k - 1]] = $k; ++ncells }
}
function check(what, got, want) {
  if (got == "" || (got - want > tol) || (want - got > tol)) { print what ": " got " against " want; bad = 1 }
}
END {
  if (nwf > 0) {
    if (ngf != nwf) { print "frequencies: " ngf " against " nwf; bad = 1 }
    for (k = 1; k <= nwf; ++k) if (gotf[k] != wantf[k]) { print "frequency " k ": " gotf[k] " against " wantf[k]; bad = 1 }
  }
  for (key in wantt) { split(key, ij, SUBSEP); check("threshold " ij[1] "," ij[2], gott[ij[1], ij[2]], wantt[key]) }
  for (key in wantc) { split(key, ij, SUBSEP); check("correlation " ij[1] "," ij[2], gotc[ij[1], ij[2]], wantc[key]) }
  if (ncells == 0) { print "no matrix"; bad = 1 }
  exit bad
}
