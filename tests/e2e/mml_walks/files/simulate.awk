# simulate.awk: N cases of J items drawn from a normal trait, K = 2 a 2PL
# (responses 0 and 1, slopes 0.7 .. 1.7, difficulties -1.5 .. 1.5), K > 2
# a graded model (categories 1 .. K, slopes 0.8 .. 2.0, ordered
# thresholds). Park-Miller uniforms from SEED, exact in double arithmetic,
# and the trait by Box-Muller, so every awk gives the same file.
#   awk -v seed=S -v N=n -v J=j -v K=k -f simulate.awk > items.dat
function u() {
  x = (16807 * x) % 2147483647
  return x / 2147483647
}
BEGIN {
  x = seed
  for (j = 1; j <= J; j++) {
    if (K == 2) {
      a[j] = 0.7 + u(); b[j, 1] = -1.5 + 3 * u()
    } else {
      a[j] = 0.8 + 1.2 * u(); c = -1.8 + 0.6 * u()
      for (k = 1; k < K; k++) { b[j, k] = c; c += 0.5 + 0.9 * u() }
    }
  }
  for (i = 1; i <= N; i++) {
    t = sqrt(-2 * log(u())) * cos(6.283185307179586 * u())
    s = ""
    for (j = 1; j <= J; j++) {
      v = u(); y = 0
      for (k = 1; k < K; k++) if (v < 1 / (1 + exp(-a[j] * (t - b[j, k])))) y = k
      s = s (K == 2 ? y : y + 1)
    }
    print s
  }
}
