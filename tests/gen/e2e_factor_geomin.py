# e2e_factor_geomin.py: the four-factor fixture of tests/e2e/factor_geomin,
# 12 items with four categories, three items on each of four correlated
# factors (loading 0.75, factor correlations 0.3), 800 cases.
#
# Run from the repository root:
#   python3 tests/gen/e2e_factor_geomin.py > tests/e2e/factor_geomin/files/four.dat
import math
import random

rng = random.Random(20261213)
cuts = (-0.8, 0.1, 0.9)
for case in range(800):
    g = rng.gauss(0.0, 1.0)
    f = [math.sqrt(0.3) * g + math.sqrt(0.7) * rng.gauss(0.0, 1.0) for _ in range(4)]
    row = []
    for item in range(12):
        y = 0.75 * f[item // 3] + math.sqrt(1 - 0.75 ** 2) * rng.gauss(0.0, 1.0)
        row.append(str(1 + sum(y > c for c in cuts)))
    print("".join(row))
