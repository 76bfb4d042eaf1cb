# em_sweeps_data.py: the generated data sets of the end-to-end case
# em_sweeps (tests/e2e/em_sweeps/files/*.dat): two traits of correlation r,
# items 1-6 reading the first and 7-12 the second, slopes uniform on
# 0.8..2.0 and locations on -1.5..1.5; 2PL responses, or for g70 graded of
# three categories (locations -0.6 and +0.6 about the item's). Python's
# own generator from a fixed seed per set, so the files are made again bit
# for bit. Run from the repository root: python3 tests/gen/em_sweeps_data.py
import math
import random

OUT = "tests/e2e/em_sweeps/files/"


def gen(name, r, n, seed, graded=False):
    rnd = random.Random(seed)
    a = [rnd.uniform(0.8, 2.0) for _ in range(12)]
    b = [rnd.uniform(-1.5, 1.5) for _ in range(12)]
    lines = []
    for _ in range(n):
        z1 = rnd.gauss(0, 1)
        z2 = rnd.gauss(0, 1)
        t1 = z1
        t2 = r * z1 + math.sqrt(max(0.0, 1 - r * r)) * z2
        row = ""
        for j in range(12):
            t = t1 if j < 6 else t2
            if graded:
                p1 = 1 / (1 + math.exp(-a[j] * (t - b[j] + 0.6)))
                p2 = 1 / (1 + math.exp(-a[j] * (t - b[j] - 0.6)))
                u = rnd.random()
                row += "2" if u < p2 else ("1" if u < p1 else "0")
            else:
                p = 1 / (1 + math.exp(-a[j] * (t - b[j])))
                row += "1" if rnd.random() < p else "0"
        lines.append(row)
    with open(OUT + name + ".dat", "w") as f:
        f.write("\n".join(lines) + "\n")


# name, r, cases, seed: |r| 0.9 to 1 (1 beyond the working limit of 0.999),
# and the sets that ADAPTIVE=YES fits with a free correlation.
SETS = [("c90", 0.90, 1000, 11), ("c95", 0.95, 500, 12), ("c97", 0.97, 2000, 13),
        ("c99", 0.99, 1000, 14), ("c995", 0.995, 1000, 15), ("c100", 1.0, 1000, 16),
        ("m95", -0.95, 1000, 17), ("m99", -0.99, 500, 18), ("m100", -1.0, 2000, 19),
        ("a60", 0.6, 1000, 21), ("a95", 0.95, 1000, 22)]
for s in SETS:
    gen(*s)
gen("g70", 0.7, 1000, 23, graded=True)
