#!/usr/bin/env python3
"""Simulates the data of the example analyses (fixed seeds, Python standard
library only). The generating values are stated in each model file's TITLE
and below.

  simulate.py [--out FOLDER] [--seed SEED] [NAME ...]

writes the data sets NAME (all when none is named) into FOLDER (default: the
folder of this script). SEED replaces the fixed seed of each data set, to
draw further samples of the same design. Every data set is one text file of fixed columns,
one case a line; theta ~ N(0, 1) unless said otherwise, and
P(x = 1) = 1 / (1 + exp(-a (theta - b))) is the two-parameter logistic
model, Phi the standard normal distribution function.

  example.dat    1000 cases x 15 binary items, 2PL: a_j = 0.8 + 0.1 (j - 1),
                 b_j = -1.75 + 0.25 (j - 1).
  graded.dat     1200 cases x 8 items with four categories, graded response
                 model: P(x >= k) = 1 / (1 + exp(-a (theta - b_k))),
                 a_j = 1.0 + 0.2 (j - 1), b = (-1.5, 0, 1.5) + 0.1 (j - 4.5).
  factor.dat     800 cases x 8 items with five categories: two correlated
                 factors (r = 0.4), items 1-4 on F1 and 5-8 on F2 with
                 loading 0.7, responses cut at -1.5, -0.5, 0.5, 1.5.
  dif.dat        2 x 600 cases x 10 binary items and the group code (1, 2),
                 a = 1, b_j = -1.8 + 0.4 (j - 1); item 4 is 0.8 harder in
                 group 2 (b_4 = 0.6 there); theta ~ N(0, 1) in both groups.
  groups.dat     2 x 600 cases x 8 binary items and the group code (1, 2),
                 2PL: a_j = 0.8 + 0.15 (j - 1), b_j = -1.4 + 0.4 (j - 1) in both
                 groups; theta ~ N(0, 1) in group 1, N(0.5, 1.2^2) in group 2.
  scores.dat     1000 cases x 12 binary items, 2PL: a_j = 0.7 + 0.1 (j - 1),
                 b_j = -1.65 + 0.3 (j - 1); the generating theta of the case
                 follows in columns 13-19 (F7.3).
  covariate.dat  1000 cases x 8 binary items and a 0/1 covariate x (half of
                 the cases each): the logit of item j is
                 a_j theta + B_j + beta_j x with a_j = 1.2, B_j = 0.5 - 0.2 (j - 1),
                 beta_j = 0.6 for items 1-4 and 0 for items 5-8.
  multilevel.dat 60 clusters of 12 cases, 6 binary items, a cluster
                 covariate w (0/1, clusters alternating) and the cluster
                 code: theta = 0.3 + 0.5 w + 0.7 u + e with u (per cluster)
                 and e (per case) ~ N(0, 1); logit a_j theta + B_j with
                 item 1 a = 1, B = 0 and a = (1, 1.3, 0.9, 1.5, 1.1, 1.4),
                 B = (0, 0.5, -0.4, 0.2, -0.8, 0.9).
  mcem.dat       1500 cases x 8 binary items, normal-ogive model
                 P(x = 1) = Phi(lambda_j theta - tau_j) with
                 lambda_j = 0.5 + 0.1 (j - 1), tau_j = -0.7 + 0.2 (j - 1).
  mcmc.dat       1000 cases x 10 binary items, normal-ogive model
                 P(x = 1) = Phi(a_j (theta - b_j)) with a_j = 0.6 + 0.1 (j - 1),
                 b_j = -1.2 + 0.25 (j - 1).
  classes.dat    900 cases x 6 binary items and the generating class
                 (column 7): three latent classes with proportions 0.5, 0.3,
                 0.2 and P(x = 1) 0.85 (class 1), 0.15 (class 2) on every
                 item; class 3: 0.85 on items 1-3, 0.15 on items 4-6.
  mokken.dat     600 cases x 10 binary items: items 1-5 measure theta1,
                 items 6-10 an independent theta2, 2PL with a = 2 and
                 b = -1, -0.5, 0, 0.5, 1 within each set.
  formx.csv,     two 20-item forms on different scales, written as
  formy.csv      parameter files (name, b, a). The six anchors X15-X20 of
                 form X are the items Y1-Y6 of form Y put on form X's
                 scale: b_X = (b_Y - 0.3) / 1.2, a_X = 1.2 a_Y, so the
                 constants that take form X to form Y's scale are A = 1.2,
                 B = 0.3.
  bootstrap.dat  500 cases x 6 binary items, 2PL: a_j = 0.8 + 0.2 (j - 1),
                 b_j = -1 + 0.4 (j - 1).
  survey.zuv     a ZUV data file for the statistics library (TabulonExample.java):
                 200 cases of id, group (1, 2 alternating), anxiety ~ N(0, 1)
                 and score = 40 + 5 group + 3 anxiety + e, e ~ N(0, 8^2).
"""
import math
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def logistic(z):
    return 1.0 / (1.0 + math.exp(-z))


def phi(z):
    return 0.5 * math.erfc(-z / math.sqrt(2.0))


def binary(rng, p):
    return 1 if rng.random() < p else 0


def one_trait(rng, cases, probabilities):
    """CASES rows of binary responses: theta ~ N(0, 1) per case, then one
    draw per item with the probabilities PROBABILITIES(theta)."""
    rows = []
    for _ in range(cases):
        t = rng.gauss(0.0, 1.0)
        rows.append([binary(rng, p) for p in probabilities(t)])
    return rows


def write(folder, name, rows):
    with open(os.path.join(folder, name), "w", newline="\n") as f:
        for r in rows:
            f.write("".join(str(v) for v in r) + "\n")


def two_pl(seed=1):
    a = [0.8 + 0.1 * j for j in range(15)]
    b = [-1.75 + 0.25 * j for j in range(15)]
    return one_trait(random.Random(seed), 1000,
                     lambda t: [logistic(a[j] * (t - b[j])) for j in range(15)])


def graded(seed=4711):
    rng = random.Random(seed)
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
    return rows


def factor(seed=99):
    rng = random.Random(seed)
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
    return rows


def dif(seed=2024):
    rng = random.Random(seed)
    rows = []
    for group in (1, 2):
        b = [-1.8 + 0.4 * j for j in range(10)]
        if group == 2:
            b[3] += 0.8
        for _ in range(600):
            t = rng.gauss(0.0, 1.0)
            rows.append([binary(rng, logistic(t - b[j])) for j in range(10)] + [group])
    return rows


def groups(seed=5150):
    rng = random.Random(seed)
    a = [0.8 + 0.15 * j for j in range(8)]
    b = [-1.4 + 0.4 * j for j in range(8)]
    rows = []
    for group, mean, sd in ((1, 0.0, 1.0), (2, 0.5, 1.2)):
        for _ in range(600):
            t = rng.gauss(mean, sd)
            rows.append([binary(rng, logistic(a[j] * (t - b[j]))) for j in range(8)] + [group])
    return rows


def scores(seed=4):
    rng = random.Random(seed)
    a = [0.7 + 0.1 * j for j in range(12)]
    b = [-1.65 + 0.3 * j for j in range(12)]
    rows = []
    for _ in range(1000):
        t = rng.gauss(0.0, 1.0)
        rows.append([binary(rng, logistic(a[j] * (t - b[j]))) for j in range(12)] + ["%7.3f" % t])
    return rows


def covariate(seed=57):
    rng = random.Random(seed)
    B = [0.5 - 0.2 * j for j in range(8)]
    beta = [0.6 if j < 4 else 0.0 for j in range(8)]
    rows = []
    for i in range(1000):
        x = i % 2
        t = rng.gauss(0.0, 1.0)
        rows.append([binary(rng, logistic(1.2 * t + B[j] + beta[j] * x)) for j in range(8)] + [x])
    return rows


def multilevel(seed=606):
    rng = random.Random(seed)
    a = [1.0, 1.3, 0.9, 1.5, 1.1, 1.4]
    B = [0.0, 0.5, -0.4, 0.2, -0.8, 0.9]
    rows = []
    for c in range(1, 61):
        w = c % 2
        u = rng.gauss(0.0, 1.0)
        for _ in range(12):
            t = 0.3 + 0.5 * w + 0.7 * u + rng.gauss(0.0, 1.0)
            rows.append([binary(rng, logistic(a[j] * t + B[j])) for j in range(6)] + [w, "%2d" % c])
    return rows


def mcem(seed=808):
    lam = [0.5 + 0.1 * j for j in range(8)]
    tau = [-0.7 + 0.2 * j for j in range(8)]
    return one_trait(random.Random(seed), 1500,
                     lambda t: [phi(lam[j] * t - tau[j]) for j in range(8)])


def mcmc(seed=909):
    a = [0.6 + 0.1 * j for j in range(10)]
    b = [-1.2 + 0.25 * j for j in range(10)]
    return one_trait(random.Random(seed), 1000,
                     lambda t: [phi(a[j] * (t - b[j])) for j in range(10)])


def classes(seed=77):
    rng = random.Random(seed)
    prob = [[0.85] * 6, [0.15] * 6, [0.85] * 3 + [0.15] * 3]
    rows = []
    for _ in range(900):
        u = rng.random()
        c = 0 if u < 0.5 else 1 if u < 0.8 else 2
        rows.append([binary(rng, prob[c][j]) for j in range(6)] + [c + 1])
    return rows


def mokken(seed=4242):
    rng = random.Random(seed)
    b = [-1.0, -0.5, 0.0, 0.5, 1.0]
    rows = []
    for _ in range(600):
        t1 = rng.gauss(0.0, 1.0)
        t2 = rng.gauss(0.0, 1.0)
        rows.append([binary(rng, logistic(2.0 * ((t1 if j < 5 else t2) - b[j % 5])))
                     for j in range(10)])
    return rows


def forms():
    """Form Y's items 1-6 are form X's anchors 15-20 on Y's scale."""
    A, B = 1.2, 0.3
    by = [-1.5 + 0.15 * j for j in range(20)]
    ay = [0.8 + 0.05 * j for j in range(20)]
    bx = [-1.2 + 0.12 * j for j in range(14)] + [(by[k] - B) / A for k in range(6)]
    ax = [1.0 + 0.04 * j for j in range(14)] + [A * ay[k] for k in range(6)]
    x = ["ITEMNAME,BETA(B),ALPHA"] + ["X%d,%.8f,%.8f" % (j + 1, bx[j], ax[j]) for j in range(20)]
    y = ["ITEMNAME,BETA(B),ALPHA"] + ["Y%d,%.8f,%.8f" % (j + 1, by[j], ay[j]) for j in range(20)]
    return x, y


def zuv(columns):
    """A ZUV data file of numeric columns, [(name, values)], as bytes: the
    176-byte header, the 33-byte names, the section marker and per variable
    a 48-byte descriptor (no missing codes) followed by its doubles."""
    cases = len(columns[0][1])
    head = bytearray(176)
    head[78:87] = b"KOVZHDWIN"
    head[90:97] = b"KOVW701"
    struct.pack_into("<iiii", head, 116, 2, len(columns), cases, cases)
    out = bytes(head)
    for name, _ in columns:
        out += name.encode("ascii").ljust(33, b"\0")
    out += b"$$&&$$&&"
    for _, values in columns:
        out += struct.pack("<hhiii4d", 4, 0, 0, 8, 0, 0.0, 0.0, 0.0, 0.0)
        out += struct.pack("<%dd" % cases, *values)
    return out


def survey(seed=2718):
    rng = random.Random(seed)
    cols = {"id": [], "group": [], "anxiety": [], "score": []}
    for i in range(200):
        group = 1 + i % 2
        anxiety = round(rng.gauss(0.0, 1.0), 2)
        score = round(40.0 + 5.0 * group + 3.0 * anxiety + rng.gauss(0.0, 8.0), 1)
        for name, v in (("id", i + 1), ("group", group), ("anxiety", anxiety), ("score", score)):
            cols[name].append(float(v))
    return zuv([(name, cols[name]) for name in ("id", "group", "anxiety", "score")])


def bootstrap(seed=1357):
    a = [0.8 + 0.2 * j for j in range(6)]
    b = [-1.0 + 0.4 * j for j in range(6)]
    return one_trait(random.Random(seed), 500,
                     lambda t: [logistic(a[j] * (t - b[j])) for j in range(6)])


DATA = {
    "example": ("example.dat", two_pl),
    "graded": ("graded.dat", graded),
    "factor": ("factor.dat", factor),
    "dif": ("dif.dat", dif),
    "groups": ("groups.dat", groups),
    "scores": ("scores.dat", scores),
    "covariate": ("covariate.dat", covariate),
    "multilevel": ("multilevel.dat", multilevel),
    "mcem": ("mcem.dat", mcem),
    "mcmc": ("mcmc.dat", mcmc),
    "classes": ("classes.dat", classes),
    "mokken": ("mokken.dat", mokken),
    "bootstrap": ("bootstrap.dat", bootstrap),
    "survey": ("survey.zuv", survey),
}


def main(argv):
    folder = HERE
    seed = None
    while len(argv) >= 2 and argv[0] in ("--out", "--seed"):
        if argv[0] == "--out":
            folder = argv[1]
        else:
            seed = int(argv[1])
        argv = argv[2:]
    names = argv or list(DATA) + ["equate"]
    for name in names:
        if name == "equate":
            x, y = forms()
            write(folder, "formx.csv", [[line] for line in x])
            write(folder, "formy.csv", [[line] for line in y])
        elif name in DATA:
            file, make = DATA[name]
            data = make() if seed is None else make(seed)
            if isinstance(data, bytes):
                with open(os.path.join(folder, file), "wb") as f:
                    f.write(data)
            else:
                write(folder, file, data)
        else:
            sys.exit("simulate.py: no data set " + name)


if __name__ == "__main__":
    main(sys.argv[1:])
