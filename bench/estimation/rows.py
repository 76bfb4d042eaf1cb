"""The rows of the whole-run benchmark (whole_run_cost.sh, cpu_pairs.sh):
`list` prints them with their designs, `make ROW` writes ROW.txt and the
data file of its design (once) into the current folder. GB1E5_SEED, where
set, replaces the seed of gb1e5's data (13): a whole number, or any other
text (Python's random.Random takes both), to see how its end point and
its cost vary with the draw."""
import math, os, random, sys


def logistic(z):
    return 1.0 / (1.0 + math.exp(-z))


def dichotomous(seed, n, J, dims=1, groups=((0.0, 1.0),), cov=None, rho=0.0):
    """J 2PL items, slopes 0.7-1.7 and locations -1.5-1.5 (the design of
    whole_process.sh, whose draws the first design repeats); item j on
    dimension j * dims // J; the cases split evenly over the groups (mean,
    SD), the group code last. COV 'subject': a covariate x in 0..9 adds
    0.06 x to every slope; 'group': a level 1..3 shifts the first third of
    the items' logits by 0.4 (level 2) or -0.4 (level 3); 'two': a level
    1..2 shifts the first third of the items' logits by 0.4 (level 2).
    RHO correlates each later dimension with the first."""
    rng = random.Random(seed)
    a = [0.7 + rng.random() for _ in range(J)]
    b = [-1.5 + 3.0 * rng.random() for _ in range(J)]
    out = []
    for g, (mean, sd) in enumerate(groups):
        for _ in range(n // len(groups)):
            t = [mean + sd * rng.gauss(0.0, 1.0) for _ in range(dims)]
            if rho:
                t[1:] = [rho * t[0] + math.sqrt(1.0 - rho * rho) * u for u in t[1:]]
            x = (rng.randrange(10) if cov == "subject" else rng.randrange(1, 4) if cov == "group"
                 else rng.randrange(1, 3) if cov == "two" else 0)
            row = ""
            for j in range(J):
                slope = a[j] + (0.06 * x if cov == "subject" else 0.0)
                shift = (0.4, -0.4)[x - 2] if cov in ("group", "two") and x >= 2 and j < J // 3 else 0.0
                z = slope * (t[j * dims // J] - b[j]) + shift
                row += "1" if rng.random() < logistic(z) else "0"
            if cov:
                row += str(x)
            if len(groups) > 1:
                row += str(g + 1)
            out.append(row)
    return out


def graded(seed, n, J, K, steepest=2.0):
    """Categories 1..K of J graded items, slopes 0.8-STEEPEST, ordered
    thresholds in -1.8-1.8."""
    rng = random.Random(seed)
    items = []
    for _ in range(J):
        a = 0.8 + (steepest - 0.8) * rng.random()
        items.append((a, sorted(-1.8 + 3.6 * rng.random() for _ in range(K - 1))))
    out = []
    for _ in range(n):
        t = rng.gauss(0.0, 1.0)
        out.append("".join(str(1 + sum(rng.random() < logistic(a * (t - bk)) for bk in bs))
                           for a, bs in items))
    return out


def graded_banded(seed, n, J):
    """Categories 1..5 of J graded items, slopes 0.8-2.2, the four
    thresholds of an item one from each of the bands -2..-1, -0.8..-0.1,
    0.1..0.8 and 1..2; each response from one uniform number against the
    four cumulative probabilities, so that the categories follow the graded
    model itself."""
    rng = random.Random(seed)
    a = [0.8 + 1.4 * rng.random() for _ in range(J)]
    bands = [[lo + (hi - lo) * rng.random() for _ in range(J)]
             for lo, hi in ((-2.0, -1.0), (-0.8, -0.1), (0.1, 0.8), (1.0, 2.0))]
    b = [sorted(band[j] for band in bands) for j in range(J)]
    theta = [rng.gauss(0.0, 1.0) for _ in range(n)]
    columns = []
    for j in range(J):
        column = []
        for t in theta:
            u = rng.random()
            column.append(str(1 + sum(u < logistic(a[j] * (t - bk)) for bk in b[j])))
        columns.append(column)
    return ["".join(row) for row in zip(*columns)]


def hard(seed, n, J):
    """J 2PL items as dichotomous() draws them (slopes 0.7-1.7, locations
    -1.5-1.5) but item 1 steep (slope 8 at location 0.2) and item 2 a step:
    1 exactly where the trait lies above -0.4 (fitted on the default grid,
    a slope of 13.4: the steep-item probes and the step test at work)."""
    rng = random.Random(seed)
    a = [0.7 + rng.random() for _ in range(J)]
    b = [-1.5 + 3.0 * rng.random() for _ in range(J)]
    a[0], b[0] = 8.0, 0.2
    out = []
    for _ in range(n):
        t = rng.gauss(0.0, 1.0)
        row = ""
        for j in range(J):
            if j == 1:
                row += "1" if t > -0.4 else "0"
            else:
                row += "1" if rng.random() < logistic(a[j] * (t - b[j])) else "0"
        out.append(row)
    return out


def seed_of(variable, default):
    """The seed in the environment variable VARIABLE (a whole number, or
    else its text), DEFAULT where it is not set."""
    text = os.environ.get(variable, "")
    if not text:
        return default
    return int(text) if text.lstrip("-").isdigit() else text


TWO = "ITEM1-ITEM20 ON F1; ITEM21-ITEM40 ON F2;"
# design: (cases, variables, model statements, further sections, further
# SPECIFICATION statements, data, methods: l L-BFGS-B, e EM)
DESIGNS = {
    "c2pl": (10**4, 30, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(1, 10**4, 30), "le"),
    "n1e5": (10**5, 30, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(1, 10**5, 30), "le"),
    "n1e6": (10**6, 30, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(1, 10**6, 30), "le"),
    "j10": (10**4, 10, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(14, 10**4, 10), "le"),
    "j100": (10**4, 100, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(2, 10**4, 100), "le"),
    "j200": (10**4, 200, "PARAMETER=2PL; BI=ALL;", "", "", lambda: dichotomous(3, 10**4, 200), "le"),
    "grm": (10**4, 20, "GR=ALL;", "", "", lambda: graded(4, 10**4, 20, 5), "le"),
    "g1e5": (10**5, 20, "GR=ALL;", "", "", lambda: graded(10, 10**5, 20, 5, 2.2), "l"),
    "gb1e5": (10**5, 20, "GR=ALL;", "", "", lambda: graded_banded(seed_of("GB1E5_SEED", 13), 10**5, 20), "l"),
    "md2": (5000, 40, "PARAMETER=2PL; BI=ALL;\n" + TWO, "", "",
            lambda: dichotomous(5, 5000, 40, dims=2), "le"),
    "md20": (10**4, 20, "PARAMETER=2PL; BI=ALL;\nITEM1-ITEM10 ON F1; ITEM11-ITEM20 ON F2;", "", "",
             lambda: dichotomous(11, 10**4, 20, dims=2), "l"),
    "mdc20": (10**4, 20, "PARAMETER=2PL; BI=ALL;\nITEM1-ITEM10 ON F1; ITEM11-ITEM20 ON F2;",
              "/VARIANCES\nF2,F1=0.3*;\n", "", lambda: dichotomous(15, 10**4, 20, dims=2, rho=0.5), "le"),
    "mdc": (5000, 40, "PARAMETER=2PL; BI=ALL;\n" + TWO, "/VARIANCES\nF2,F1=0.3*;\n", "",
            lambda: dichotomous(6, 5000, 40, dims=2), "le"),
    "mg": (10**4, 31, "PARAMETER=2PL; BI=ITEM1-ITEM30;", "/CONSTRAINTS\nGX$XA1; GX$XB1;\n",
           "USE=ITEM1-ITEM31; GROUP=ITEM31;\n",
           lambda: dichotomous(7, 10**4, 30, groups=((0.0, 1.0), (0.5, 1.2))), "l"),
    "gcov": (6000, 21, "PARAMETER=2PL; BI=ITEM1-ITEM20; GC=ITEM21;", "", "",
             lambda: dichotomous(8, 6000, 20, cov="group"), "le"),
    "gc2": (10**4, 11, "PARAMETER=2PL; BI=ITEM1-ITEM10; GC=ITEM11;", "", "",
            lambda: dichotomous(12, 10**4, 10, cov="two"), "e"),
    "sls": (10**4, 30, "PARAMETER=2PL; BI=ALL;", "/STATISTICS\n/CONSTRAINTS\n$1-30A1=1.2*;\n", "",
            lambda: dichotomous(1, 10**4, 30), "le"),
    "scov": (5000, 21, "PARAMETER=2PL; BI=ITEM1-ITEM20; SC=ITEM21;", "", "",
             lambda: dichotomous(9, 5000, 20, cov="subject"), "le"),
    "hard": (10**4, 20, "PARAMETER=2PL; BI=ALL;", "", "", lambda: hard(16, 10**4, 20), "le"),
    "hs": (10**4, 20, "PARAMETER=2PL; BI=ALL;", "/STATISTICS\n/CONSTRAINTS\n$1A1=3*;\n", "",
           lambda: hard(16, 10**4, 20), "le"),
    "p3s": (5000, 15, "PARAMETER=3PL; BI=ALL;", "/STATISTICS\n/CONSTRAINTS\n$1-5A1=1.5*;\n", "",
            lambda: dichotomous(17, 5000, 15), "le"),
    "gcs": (6000, 21, "PARAMETER=2PL; BI=ITEM1-ITEM20; GC=ITEM21;",
            "/STATISTICS\n/CONSTRAINTS\n$1-5A1=1.5*;\n", "",
            lambda: dichotomous(8, 6000, 20, cov="group"), "le"),
    "scs": (5000, 21, "PARAMETER=2PL; BI=ITEM1-ITEM20; SC=ITEM21;",
            "/STATISTICS\n/CONSTRAINTS\n$1-5A1=1.5*;\n", "",
            lambda: dichotomous(9, 5000, 20, cov="subject"), "le"),
}
WHAT = {
    "c2pl": "30 2PL items", "n1e5": "30 2PL items", "n1e6": "30 2PL items",
    "j10": "10 2PL items", "j100": "100 2PL items", "j200": "200 2PL items", "grm": "20 graded items, 5 categories",
    "g1e5": "20 graded items, 5 categories, slopes 0.8-2.2",
    "gb1e5": "20 graded items, 5 categories, slopes 0.8-2.2, banded thresholds",
    "md20": "20 2PL items, two independent dimensions",
    "md2": "40 2PL items, two independent dimensions",
    "mdc": "40 2PL items, two correlated dimensions",
    "mdc20": "20 2PL items, two dimensions correlated 0.5",
    "mg": "30 2PL items, two groups (means and SDs 0/1, 0.5/1.2)",
    "gcov": "20 2PL items, a group covariate of 3 levels",
    "gc2": "10 2PL items, a group covariate of 2 levels",
    "sls": "30 2PL items, slopes started at 1.2",
    "scov": "20 2PL items, a subject covariate 0..9",
    "hard": "20 2PL items, item 1 of slope 8, item 2 a step of the trait",
    "hs": "the items of hard, item 1's slope started at 3",
    "p3s": "15 2PL items fitted as 3PL, slopes of items 1-5 started at 1.5",
    "gcs": "the items of gcov, slopes of items 1-5 started at 1.5",
    "scs": "the items of scov, slopes of items 1-5 started at 1.5",
}


def rows():
    for name, d in DESIGNS.items():
        for m in d[6]:
            yield "%s_%s" % (name, "lb" if m == "l" else "em"), name, d


def make(row):
    for r, name, (n, V, body, extra, spec, data, methods) in rows():
        if r != row:
            continue
        if not os.path.exists(name + ".dat"):
            with open(name + ".dat.part", "w") as f:
                f.write("".join(line + "\n" for line in data()))
            os.rename(name + ".dat.part", name + ".dat")
        with open(row + ".txt", "w") as f:
            f.write("/TITLE\n%s, %d cases\n/SPECIFICATION\n"
                    "DATA='%s.dat'; VARIABLES=%d; CASES=%d; FORMAT='(%dF1.0)';\n%s"
                    "/MODEL\nESTIMATE=MML; %s\n%s/TECHNICAL\nITER=500; OPT=%d;\n/END\n"
                    % (row, n, name, V, n, V, spec, body, extra, 1 if row.endswith("lb") else 2))
        return
    sys.exit("no row " + row)


if sys.argv[1] == "list":
    for r, name, d in rows():
        print("%-8s %7d cases, %s, %s" % (r, d[0], WHAT[name], "L-BFGS-B" if r.endswith("lb") else "EM"))
else:
    make(sys.argv[2])
