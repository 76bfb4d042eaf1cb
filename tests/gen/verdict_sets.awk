# verdict_sets.awk: a clean set of N cases of J items drawn from the model
# named by M with a normal trait:
#   2PL   responses 0/1, slopes 0.7 .. 1.9, difficulties -1.5 .. 1.5;
#   1PL   the same with every slope 1.2;
#   3PL   the 2PL with lower asymptotes 0.1 .. 0.25;
#   3P0   the 2PL with lower asymptotes 0 .. 0.25, items 1, 5, 9, ... none;
#   GR    a graded model, categories 1 .. K, slopes 0.8 .. 2.0, ordered
#         thresholds from -1.8 .. -1.2 in steps of 0.5 .. 1.4;
#   GP    a partial credit model, categories 1 .. K, P(k) proportional to
#         exp(sum of a (theta - b_v), v < k), slopes 0.6 .. 1.6, steps
#         -1.5 .. 1.5.
# T names the trait's shape: N (the default) normal; B bimodal, 30 % of the
# cases about -1.5 and 70 % about 0.7, each normal with SD 0.6 (a third
# uniform picks the mode); S skewed, exp(0.75 z) standardised (a lognormal
# with mean 0 and SD 1, its long tail to the right).
# With A > 0 (a ceiling set) A further rows answer every item in its top
# category, and the N + A rows are shuffled (Fisher-Yates on the same
# uniforms); without A the rows come as drawn.
# Park-Miller uniforms from SEED, exact in double arithmetic, and the trait
# by Box-Muller, so every awk gives the same file.
#   awk -v M=GR -v seed=S -v N=n -v J=j -v K=k [-v A=a] [-v T=B] -f verdict_sets.awk > set.dat
function u() {
  x = (16807 * x) % 2147483647
  return x / 2147483647
}
BEGIN {
  x = seed
  if (M != "GR" && M != "GP") K = 2
  for (j = 1; j <= J; j++) {
    if (M == "GR") {
      a[j] = 0.8 + 1.2 * u(); c = -1.8 + 0.6 * u()
      for (k = 1; k < K; k++) { b[j, k] = c; c += 0.5 + 0.9 * u() }
    } else if (M == "GP") {
      a[j] = 0.6 + u()
      for (k = 1; k < K; k++) b[j, k] = -1.5 + 3 * u()
    } else {
      a[j] = M == "1PL" ? 1.2 : 0.7 + 1.2 * u(); b[j, 1] = -1.5 + 3 * u()
      g[j] = M == "3PL" ? 0.1 + 0.15 * u() : M == "3P0" ? (j % 4 == 1 ? 0 : 0.25 * u()) : 0
    }
  }
  for (i = 1; i <= N; i++) {
    t = sqrt(-2 * log(u())) * cos(6.283185307179586 * u())
    if (T == "B") t = u() < 0.3 ? -1.5 + 0.6 * t : 0.7 + 0.6 * t
    else if (T == "S") t = (exp(0.75 * t) - exp(0.28125)) / sqrt((exp(0.5625) - 1) * exp(0.5625))
    s = ""
    for (j = 1; j <= J; j++) {
      v = u(); y = 0
      if (M == "GP") {
        sum = 1; z = 0; e[0] = 1
        for (k = 1; k < K; k++) { z += a[j] * (t - b[j, k]); e[k] = exp(z); sum += e[k] }
        c = 0
        for (k = 0; k < K; k++) { c += e[k] / sum; if (v > c) y = k + 1 }
        if (y > K - 1) y = K - 1
      } else {
        for (k = 1; k < K; k++)
          if (v < g[j] + (1 - g[j]) / (1 + exp(-a[j] * (t - b[j, k])))) y = k
      }
      s = s (M == "GR" || M == "GP" ? y + 1 : y)
    }
    if (A > 0) row[i] = s
    else print s
  }
  if (A > 0) {
    top = ""
    for (j = 1; j <= J; j++) top = top (M == "GR" || M == "GP" ? K : 1)
    for (i = N + 1; i <= N + A; i++) row[i] = top
    for (i = N + A; i > 1; i--) {
      k = 1 + int(i * u()); if (k > i) k = i
      t = row[i]; row[i] = row[k]; row[k] = t
    }
    for (i = 1; i <= N + A; i++) print row[i]
  }
}
