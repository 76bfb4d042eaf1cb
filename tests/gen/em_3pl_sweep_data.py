# em_3pl_sweep_data.py: generated sets on which EM's extrapolated cycles
# are measured against the plain ones (EM_ACCELERATE false): 3PL items
# (trait standard normal, slopes uniform on 0.8..2.0 with a few steep ones
# on 2.5..4.0, locations on -1.5..1.5, lower asymptotes on 0.10..0.25) and
# graded items of four categories whose thresholds lie 0.01 to 0.04 apart
# (the middle categories all but empty). Python's own generator from a
# fixed seed per set, so the files are made again bit for bit.
# Run from the repository root:
#   python3 tests/gen/em_3pl_sweep_data.py [DIRECTORY]
# (default tests/e2e/em_3pl_sweep/files); it writes NAME.dat for each set
# and sets.tsv: name, family, items, cases.
import math
import os
import random
import sys


def threepl(rnd, n, items, steep):
    a = [rnd.uniform(0.8, 2.0) for _ in range(items)]
    for j in rnd.sample(range(items), steep):
        a[j] = rnd.uniform(2.5, 4.0)
    b = [rnd.uniform(-1.5, 1.5) for _ in range(items)]
    c = [rnd.uniform(0.10, 0.25) for _ in range(items)]
    rows = []
    for _ in range(n):
        t = rnd.gauss(0, 1)
        row = ""
        for j in range(items):
            p = c[j] + (1 - c[j]) / (1 + math.exp(-a[j] * (t - b[j])))
            row += "1" if rnd.random() < p else "0"
        rows.append(row)
    return rows


def graded(rnd, n, items, gap):
    a = [rnd.uniform(0.8, 2.2) for _ in range(items)]
    loc = [rnd.gauss(0, 0.8) for _ in range(items)]
    rows = []
    for _ in range(n):
        t = rnd.gauss(0, 1)
        row = ""
        for j in range(items):
            u = rnd.random()
            k = 1
            for d in (-gap, 0.0, gap):
                k += u < 1 / (1 + math.exp(-a[j] * (t - loc[j] - d)))
            row += str(k)
        rows.append(row)
    return rows


# name, family, items, cases, seed, steep items (3PL) or threshold gap.
SETS = [
    ("p01", "3PL", 10, 1000, 101, 2), ("p02", "3PL", 8, 500, 102, 1),
    ("p03", "3PL", 12, 1500, 103, 3), ("p04", "3PL", 15, 2000, 104, 3),
    ("p05", "3PL", 10, 800, 105, 2), ("p06", "3PL", 9, 1200, 106, 2),
    ("p07", "3PL", 14, 1000, 107, 4), ("p08", "3PL", 11, 600, 108, 2),
    ("p09", "3PL", 13, 2000, 109, 2), ("p10", "3PL", 8, 1000, 110, 3),
    ("p11", "3PL", 10, 1500, 111, 1), ("p12", "3PL", 12, 700, 112, 3),
    ("p13", "3PL", 15, 1000, 113, 2), ("p14", "3PL", 9, 2000, 114, 3),
    ("p15", "3PL", 10, 500, 115, 2), ("p16", "3PL", 11, 1800, 116, 4),
    ("g01", "GR", 6, 600, 201, 0.01), ("g02", "GR", 6, 1000, 202, 0.01),
    ("g03", "GR", 8, 800, 203, 0.02), ("g04", "GR", 6, 1000, 204, 0.02),
    ("g05", "GR", 7, 700, 205, 0.03), ("g06", "GR", 6, 900, 206, 0.04),
    ("g07", "GR", 8, 1000, 207, 0.01), ("g08", "GR", 6, 800, 208, 0.02),
]

out = sys.argv[1] if len(sys.argv) > 1 else "tests/e2e/em_3pl_sweep/files"
os.makedirs(out, exist_ok=True)
with open(os.path.join(out, "sets.tsv"), "w") as t:
    for name, family, items, n, seed, extra in SETS:
        rnd = random.Random(seed)
        rows = threepl(rnd, n, items, extra) if family == "3PL" else graded(rnd, n, items, extra)
        with open(os.path.join(out, name + ".dat"), "w") as f:
            f.write("\n".join(rows) + "\n")
        t.write(f"{name}\t{family}\t{items}\t{n}\n")
