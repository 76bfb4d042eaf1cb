# mml_sparse_categories_data.py: data of the end-to-end case of items whose
# categories are barely or not at all used, simulated from a graded model on
# one normal trait (fixed seed, Python's own generator).
#
#   onecat.dat  1000 cases, 6 items of 4 categories; item 3 answered in
#               category 2 by every case.
#   rare.dat    5000 cases, 6 items of 4 categories; the top category of
#               item 2 used by exactly 2 cases (its other draws of that
#               category moved one down).
#
# Run from the repository root: python3 tests/gen/mml_sparse_categories_data.py
import math
import random

OUT = "tests/e2e/mml_sparse_categories/files/"


def simulate(rng, n, slopes, thresholds):
    rows = []
    for _ in range(n):
        theta = rng.gauss(0.0, 1.0)
        row = []
        for a, b in zip(slopes, thresholds):
            u = rng.random()
            k = 1
            for bk in b:  # P(Y > k) = logistic(a theta - bk)
                if u < 1.0 / (1.0 + math.exp(-(a * theta - bk))):
                    k += 1
            row.append(k)
        rows.append(row)
    return rows


rng = random.Random(20261219)
slopes = [1.0, 1.6, 1.2, 0.8, 1.4, 2.0]
thresholds = [(-1.5, 0.0, 1.4), (-1.0, 0.3, 1.2), (-1.2, -0.2, 1.0),
              (-2.0, -0.4, 1.6), (-0.8, 0.4, 1.8), (-1.4, 0.1, 1.1)]

one = simulate(rng, 1000, slopes, thresholds)
for row in one:
    row[2] = 2
rare = simulate(rng, 5000, slopes, thresholds)
top = [i for i, row in enumerate(rare) if row[1] == 4]
for i in top[2:]:
    rare[i][1] = 3
for name, rows in (("onecat.dat", one), ("rare.dat", rare)):
    with open(OUT + name, "w") as f:
        f.writelines("".join(str(k) for k in row) + "\n" for row in rows)
