"""The data of e2e.mml_2d_subject_covariate: 200 cases of 20 2PL items on
one normal trait, slopes 0.6-2.0 and locations -1.8-1.8, every slope grown
by gamma = -0.144 per unit of a subject covariate 0..9 (the last column).
The case fits two traits (items 1-10 and 11-20). Writes items.dat into the
folder given (default the case's files/)."""
import math
import os
import random
import sys

rng = random.Random(7 * 7919)
J, N = 20, 200
gamma = rng.uniform(-0.15, 0.15)
a = [0.6 + 1.4 * rng.random() for _ in range(J)]
b = [-1.8 + 3.6 * rng.random() for _ in range(J)]
rows = []
for _ in range(N):
    w = rng.randint(0, 9)
    t = rng.gauss(0, 1)
    r = ["1" if rng.random() < 1 / (1 + math.exp(-(a[j] + gamma * w) * (t - b[j]))) else "0"
         for j in range(J)]
    rows.append("".join(r) + str(w))
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "mml_2d_subject_covariate", "files")
with open(os.path.join(folder, "items.dat"), "w") as f:
    f.write("".join(r + "\n" for r in rows))
