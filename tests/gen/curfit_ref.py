#!/usr/bin/python3
# Reference smoothing splines for src/numerics/CURVE_FIT/curfit_test.cpp,
# computed by an independent FITPACK-based program (SciPy's splrep, which
# calls Dierckx's curfit in double precision). The routine under test fits
# against the index 1..m with unit weights, so the reference does the same.
# Run from the repository root:
#   /usr/bin/python3 tests/gen/curfit_ref.py > tests/data/numerics/curfit_ref.txt
# Block per case: "case <name> iopt k s m", "y" + m values, "tin" + the
# interior knots given (iopt -1 only), then "n", "t", "c" (n values, the last
# k+1 coefficients are 0), "fp", "ier".
import numpy as np
from scipy.interpolate import splrep
import scipy

y = np.array([1.02, 1.61, 2.49, 2.88, 3.41, 3.30, 3.77, 3.52, 3.12, 2.81,
              2.05, 1.77, 1.21, 0.78, 0.92, 0.51, 0.83, 1.18, 1.34, 1.97,
              2.47, 2.40, 2.95, 3.31, 3.12])
m = len(y)
x = np.arange(1, m + 1, dtype=float)
w = np.ones(m)

cases = [
    ("cubic_s2", 0, 3, 2.0, None),
    ("cubic_s0_5", 0, 3, 0.5, None),
    ("quadratic_s1", 0, 2, 1.0, None),
    ("linear_s3", 0, 1, 3.0, None),
    ("quintic_s0_3", 0, 5, 0.3, None),
    ("quintic_s2", 0, 5, 2.0, None),
    ("cubic_s0_1", 0, 3, 0.1, None),
    ("cubic_lsq", -1, 3, 0.0, [5.0, 9.5, 14.0, 19.0]),
]
print("# scipy", scipy.__version__)
for name, iopt, k, s, tin in cases:
    if iopt == -1:
        (t, c, kk), fp, ier, msg = splrep(x, y, w, xb=1.0, xe=float(m), k=k, task=-1,
                                         t=np.array(tin), full_output=True)
    else:
        (t, c, kk), fp, ier, msg = splrep(x, y, w, xb=1.0, xe=float(m), k=k, s=s,
                                         full_output=True)
    print("case", name, iopt, k, repr(s), m)
    print("y", " ".join(repr(float(v)) for v in y))
    if tin is not None:
        print("tin", " ".join(repr(float(v)) for v in tin))
    print("n", len(t))
    print("t", " ".join("%.9g" % v for v in t))
    print("c", " ".join("%.9g" % v for v in c))
    print("fp", "%.9g" % fp)
    print("ier", ier)
