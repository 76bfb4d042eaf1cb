# two_group_set.awk: a clean two-group set of J 2PL items, the same items in
# both groups: slopes 0.7 .. 1.9, difficulties -1.5 .. 1.5,
# P(1 | theta) = 1 / (1 + exp(-a (theta - b))). Group 1 has N cases with a
# standard normal trait, group 2 N cases with mean MU and SD SD. A line
# is the J responses (0/1) and the group code (1 or 2).
# Park-Miller uniforms from SEED, exact in double arithmetic, and the trait
# by Box-Muller, so every awk gives the same file.
#   awk -v seed=S -v N=n -v J=j -v MU=m -v SD=s -f two_group_set.awk > set.dat
function u() {
  x = (16807 * x) % 2147483647
  return x / 2147483647
}
BEGIN {
  x = seed
  for (j = 1; j <= J; j++) { a[j] = 0.7 + 1.2 * u(); b[j] = -1.5 + 3 * u() }
  for (g = 1; g <= 2; g++)
    for (i = 1; i <= N; i++) {
      t = sqrt(-2 * log(u())) * cos(6.283185307179586 * u())
      if (g == 2) t = MU + SD * t
      s = ""
      for (j = 1; j <= J; j++) s = s (u() < 1 / (1 + exp(-a[j] * (t - b[j]))) ? 1 : 0)
      print s g
    }
}
