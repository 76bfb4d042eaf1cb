#!/usr/bin/python3
# Mean and variance of truncated normals, from scipy.stats.truncnorm (Debian
# python3-scipy), for the truncated-moment tests of the Monte Carlo EM core.
# Columns: code (0 y<=a, 1 y>a, 2 a<y<=b), mu, sigma, standardised a and b,
# mean, variance. Run: /usr/bin/python3 tests/gen/mcem_truncnorm.py >
# tests/data/MCEM/truncnorm.txt
import numpy as np
from scipy.stats import truncnorm

locs = [(0.0, 1.0), (1.5, 0.7), (-2.0, 2.5)]
ones = [-30, -12, -8.3, -5, -2, -0.5, 0, 0.7, 3, 5, 8, 8.3, 12, 20, 30]
pairs = [(-30, -29), (-12, -10), (-8.5, -8.3), (-2, -1), (-1, 1), (0, 0.5), (-30, 30),
         (1, 3), (5, 6), (8.3, 9), (8.5, 8.6), (10, 12), (20, 21), (29, 30)]
print("# code mu sigma a b mean variance")
for mu, sd in locs:
    for a in ones:
        for code, lo, hi in ((0, -np.inf, a), (1, a, np.inf)):
            m, v = truncnorm.stats(lo, hi, loc=mu, scale=sd, moments="mv")
            print(f"{code} {mu!r} {sd!r} {a!r} 0 {float(m)!r} {float(v)!r}")
    for a, b in pairs:
        m, v = truncnorm.stats(a, b, loc=mu, scale=sd, moments="mv")
        print(f"2 {mu!r} {sd!r} {a!r} {b!r} {float(m)!r} {float(v)!r}")
