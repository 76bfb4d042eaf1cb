#!/usr/bin/env python3
"""Simulates the data of the example analyses (fixed seeds; run from any
folder, writes beside this script). The generating values are stated in each
model file's TITLE.

  example.dat  1000 cases x 15 binary items, two-parameter logistic model:
               P(x = 1) = 1 / (1 + exp(-a (theta - b))), theta ~ N(0, 1),
               a_j = 0.8 + 0.1 (j - 1), b_j = -1.75 + 0.25 (j - 1).
  graded.dat   1200 cases x 8 items with four categories, graded response
               model: P(x >= k) = 1 / (1 + exp(-a (theta - b_k))),
               a_j = 1.0 + 0.2 (j - 1), b = (-1.5, 0, 1.5) + 0.1 (j - 4.5).
  factor.dat   800 cases x 8 items with five categories: two correlated
               factors (r = 0.4), items 1-4 on F1 and 5-8 on F2 with
               loading 0.7, responses cut at -1.5, -0.5, 0.5, 1.5.
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def logistic(z):
    return 1.0 / (1.0 + math.exp(-z))


def write(name, rows):
    with open(os.path.join(HERE, name), "w") as f:
        for r in rows:
            f.write("".join(str(v) for v in r) + "\n")


def two_pl():
    rng = random.Random(1)
    a = [0.8 + 0.1 * j for j in range(15)]
    b = [-1.75 + 0.25 * j for j in range(15)]
    rows = []
    for _ in range(1000):
        t = rng.gauss(0.0, 1.0)
        rows.append([1 if rng.random() < logistic(a[j] * (t - b[j])) else 0 for j in range(15)])
    write("example.dat", rows)


def graded():
    rng = random.Random(4711)
    rows = []
    for _ in range(1200):
        t = rng.gauss(0.0, 1.0)
        row = []
        for j in range(8):
            a = 1.0 + 0.2 * j
            shift = 0.1 * (j + 1 - 4.5)
            u = rng.random()
            x = 0
            for bk in (-1.5 + shift, 0.0 + shift, 1.5 + shift):
                if u < logistic(a * (t - bk)):
                    x += 1
            row.append(x + 1)
        rows.append(row)
    write("graded.dat", rows)


def factor():
    rng = random.Random(99)
    cuts = (-1.5, -0.5, 0.5, 1.5)
    rows = []
    for _ in range(800):
        f1 = rng.gauss(0.0, 1.0)
        f2 = 0.4 * f1 + math.sqrt(1 - 0.16) * rng.gauss(0.0, 1.0)
        row = []
        for j in range(8):
            f = f1 if j < 4 else f2
            y = 0.7 * f + math.sqrt(1 - 0.49) * rng.gauss(0.0, 1.0)
            row.append(1 + sum(1 for c in cuts if y > c))
        rows.append(row)
    write("factor.dat", rows)


if __name__ == "__main__":
    two_pl()
    graded()
    factor()
