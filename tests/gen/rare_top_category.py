#!/usr/bin/env python3
"""Draws the questionnaire-like set of tests/e2e/documented_behaviour/files/rare.dat:
600 cases of five six-category generalised partial credit items (slopes 2 to
2.8, step locations -1.5, -0.6, 0.3, 1.2 and a top step of 3.4 to 4.6, so
that the top categories are rare: item 2's is chosen once), codes 1 to 6,
a blank (read as 0, the set's OMITTED code) for 8 % of the responses. The
same file every time.
    python3 tests/gen/rare_top_category.py OUT_FILE
"""
import math
import random
import sys

rng = random.Random(1)
items = [(2.0 + 0.2 * j, [-1.5, -0.6, 0.3, 1.2, 3.4 + 0.3 * j]) for j in range(5)]
with open(sys.argv[1], "w") as out:
    for _ in range(600):
        theta = rng.gauss(0, 1)
        row = ""
        for a, steps in items:
            z = [0.0]
            for b in steps:
                z.append(z[-1] + a * (theta - b))
            top = max(z)
            p = [math.exp(v - top) for v in z]
            u = rng.random() * sum(p)
            k = 0
            while u > p[k]:
                u -= p[k]
                k += 1
            row += " " if rng.random() < 0.08 else str(k + 1)
        out.write(row + "\n")
