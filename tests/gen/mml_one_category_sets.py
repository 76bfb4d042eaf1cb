"""The three sets of e2e.mml_one_category_stop: 30 cases of 20 2PL items
(slopes 0.7-1.7, locations -1.5-1.5, a normal trait), with one item (set
u100) or two (set t33) that every case answers alike; with so few cases
some other items' slopes run off too. Set sc: 500 cases of 20 2PL items
whose slopes grow by 0.06 per unit of a subject covariate 0..9 (the last
column), item 17 answered alike. Writes u100.dat, t33.dat and sc.dat into
the folder given (default the case's files/).

The case's iterations_385df57.txt holds the iterations each estimator
(OPT=1, 2, 3, 7; ITER=5000) took on these sets in the build 385df57, as
its listings print them ("ESTIMATION MAY NOT CONVERG AT n ITERATIONS")."""
import math
import os
import random
import sys


def draw(seed, n, J, alike, covariate=False):
    rng = random.Random(seed)
    a = [0.7 + rng.random() for _ in range(J)]
    b = [-1.5 + 3.0 * rng.random() for _ in range(J)]
    rows = []
    for _ in range(n):
        t = rng.gauss(0.0, 1.0)
        x = rng.randrange(10) if covariate else 0
        r = ["1" if rng.random() < 1 / (1 + math.exp(-(a[j] + 0.06 * x) * (t - b[j]))) else "0"
             for j in range(J)]
        for j, v in alike:
            r[j] = v
        rows.append("".join(r) + (str(x) if covariate else ""))
    return rows


def alike_items(seed, J, k):
    """K items (0-based) and the answer every case gives them."""
    rng = random.Random(seed * 7)
    return [(j, "1" if rng.random() < 0.5 else "0") for j in rng.sample(range(J), k)]


SETS = {"u100": (100, 30, 1, False), "t33": (33, 30, 2, False), "sc": (204, 500, 1, True)}

folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "mml_one_category_stop", "files")
for name, (seed, n, k, covariate) in SETS.items():
    with open(os.path.join(folder, name + ".dat"), "w") as f:
        f.write("".join(r + "\n" for r in draw(seed, n, 20, alike_items(seed, 20, k), covariate)))
