# recompute.awk: -2 log L of a data file from the general estimate table of
# a listing, by the formula that the listing's closing note states for the
# family (awk -v family=F -f recompute.awk LISTING DATA).
#   binary   P(1) = c_1 + (1 - c_1)/(1 + exp(-(a theta + B_1))) (c_1 = 0
#            without the column), P(0) = (1 - c_1)/(1 + exp(a theta + B_1))
#   gpcm     P(k) = exp(k a theta - B(k)) / sum_m exp(m a theta - B(m))
#   rating   P(k) = exp(k (theta - S_1) - B(k)) / sum_m ..., the slope 1
#   graded   P(X >= k) = 1/(1 + exp(-(a theta + B(k))))
#   nominal  P(k) = exp(S(k) theta + B(k)) / sum_m ...
# B(0) = S(0) = 0; no floor, no cap. The trait is integrated on the
# program's grid: 15 nodes on -4..4, weights exp(-x^2/2)/2.5066282749176025
# times the spacing, normalised to sum 1. A data line holds one
# digit per item: 0/1 for binary items, categories 1..K for the others.
FNR == 1 { file++ }
file == 1 && /LOGISTIC METRIC/ { table = 1; next }
file == 1 && table && /ITEM  NAMES/ {
  for (f = 4; f <= NF; f++) col[$f] = f
  next
}
file == 1 && table && /FACTOR VARIANCE/ { table = 0 }
file == 1 && table && $2 ~ /^ITEM[0-9]+$/ {
  j = $1; J = j > J ? j : J
  for (name in col) v[j, name] = $(col[name])
  next
}
file == 2 {
  n++
  for (j = 1; j <= J; j++) y[n, j] = substr($0, j, 1) + 0
}
function floor(p) { return p < 2.2250738585072014e-308 ? 2.2250738585072014e-308 : p }
function prob(j, x, r,    e, c, k, z, s, den, p1, p2) {
  if (family == "binary") {
    c = ("c_1" in col) ? v[j, "c_1"] : 0
    z = v[j, "a_1"] * x + v[j, "B_1"]
    return floor(r == 1 ? c + (1 - c) / (1 + exp(-z)) : (1 - c) / (1 + exp(z)))
  }
  if (family == "graded") {
    k = r - 1  # category 0..K-1
    p1 = k == 0 ? 1 : 1 / (1 + exp(-(v[j, "a_1"] * x + v[j, "B_" k])))
    p2 = k == K - 1 ? 0 : 1 / (1 + exp(-(v[j, "a_1"] * x + v[j, "B_" (k + 1)])))
    return floor(p1 - p2)
  }
  den = 0
  for (k = 0; k < K; k++) {
    if (k == 0) z = 0
    else if (family == "gpcm") z = k * v[j, "a_1"] * x - v[j, "B_" k]
    else if (family == "rating") z = k * (x - v[j, "S_1"]) - v[j, "B_" k]
    else z = v[j, "S_" k] * x + v[j, "B_" k]
    s[k] = exp(z)
    den += s[k]
  }
  return floor(s[r - 1] / den)
}
END {
  K = family == "binary" ? 2 : 3
  h = 8 / 14
  total = 0
  sw = 0
  for (q = 0; q < 15; q++) {
    x = -4 + q * h
    sw += exp(-x * x / 2) / 2.5066282749176025 * h
  }
  for (i = 1; i <= n; i++) {
    L = 0
    for (q = 0; q < 15; q++) {
      x = -4 + q * h
      w = exp(-x * x / 2) / 2.5066282749176025 * h / sw
      for (j = 1; j <= J; j++) w *= prob(j, x, y[i, j])
      L += w
    }
    total += log(L)
  }
  printf "%.4f\n", -2 * total
}
