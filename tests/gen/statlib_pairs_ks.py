"""Adds the Kolmogorov-Smirnov p-values to tests/data/statlib/pairs_ref.txt:
for every "row column lambda value" line written by statlib_pairs_ref.R, a
line "row column ksp value" with scipy.special.kolmogorov(lambda), the
asymptotic two-sample tail (1 - K(lambda)).

Run from the repository root after the R script:
  /usr/bin/python3 tests/gen/statlib_pairs_ks.py
"""
from scipy.special import kolmogorov

PATH = "tests/data/statlib/pairs_ref.txt"
with open(PATH) as f:
    lines = [line.rstrip("\n") for line in f if " ksp " not in line]
added = []
for line in lines:
    row, column, key, value = line.split()
    if key == "lambda":
        added.append(f"{row} {column} ksp {float(kolmogorov(float(value))):.17g}")
with open(PATH, "w") as f:
    f.write("\n".join(lines + added) + "\n")
