// Tests of the generalized Cauchy point and the heap of breakpoints.
#include "optim/cauchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pellam {
namespace {

// Empty memory (THETA = 1): the model along the path is
// g'(x - X) + |x - X|^2 / 2.
TEST(CAUCHY, EmptyMemoryCases) {
  // nseg and status are the expected NSEG and VARSTAT on return; want is the expected XCAND.
  struct Case {
    const char* what;
    std::vector<double> x, g, l, u;
    std::vector<int32_t> nbd;
    std::vector<double> want;
    int32_t nseg;
    std::vector<int32_t> status;
  };
  // In the fourth case D = (1, 1, -3), so f1 = -11 and f2 = 11. The first variable stops at 0.25,
  // leaving f1 = -7.5 and f2 = 10; a further 0.75 brings the path to 1 and XCAND to (0.25, 1, -3).
  const Case kCases[] = {
      {"minimiser before the first breakpoint",
       {0, 0},
       {1, 2},
       {-5, -5},
       {5, 5},
       {2, 2},
       {-1, -2},
       1,
       {0, 0}},
      {"one variable fixed, then the minimiser",
       {0, 0},
       {1, 2},
       {-0.5, -10},
       {10, 10},
       {2, 2},
       {-0.5, -2},
       2,
       {1, 0}},
      {"every variable reaches a bound",
       {0, 0},
       {1, 2},
       {-0.1, -0.1},
       {1, 1},
       {2, 2},
       {-0.1, -0.1},
       2,
       {1, 1}},
      {"upper bounds and an unbounded variable",
       {0, 0, 0},
       {-1, -1, 3},
       {0, 0, 0},
       {0.25, 9, 0},
       {3, 2, 0},
       {0.25, 1, -3},
       2,
       {2, 0, -1}},
      {"fixed and at-bound variables stay",
       {1, 2, 0},
       {1, -1, 1},
       {1, 0, 0},
       {1, 2, 5},
       {2, 2, 1},
       {1, 2, 0},
       0,
       {3, 2, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const int32_t n = static_cast<int32_t>(c.x.size()), m = 2;
    std::vector<int32_t> chg(n), status(n);
    // Sets the entry status CAUCHY relies on: -1 without bounds, 3 when both bounds leave no room,
    // 0 otherwise.
    for (int32_t i = 0; i < n; ++i)
      status[i] = c.nbd[i] == 0 ? -1 : (c.nbd[i] == 2 && c.u[i] <= c.l[i] ? 3 : 0);
    std::vector<double> t(n), d(n), xcand(n), ymat(n * m), smat(n * m), sy(m * m), wt(m * m),
        p(2 * m), cw(2 * m), wbp(2 * m), v(2 * m);
    // The last case has no moving variable, so CAUCHY returns early and the 0 set here is what it
    // expects.
    int32_t nseg = 0, info = 0;
    // NPAIR 0 leaves the matrices unused, PRTLEV -1 silences the output, and PGNORM only has to be
    // positive to get past the stationary point return.
    CAUCHY(n, c.x, c.l, c.u, c.nbd, c.g, chg, status, t, d, xcand, m, ymat, smat, sy, wt, 1.0, 0, 1,
           p, cw, wbp, v, nseg, {}, {}, -1, 1.0, info, 2.220446049250313E-16);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(xcand, c.want);
    EXPECT_EQ(nseg, c.nseg);
    EXPECT_EQ(status, c.status);
  }
}

TEST(HPSOLB, TakesOutBreakpointsInIncreasingOrder) {
  // The value 3 appears twice, so ties are covered.
  std::vector<double> t = {5, 3, 9, 1, 3, 7, 2, 8, 0.5, 6};
  std::vector<int32_t> order(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) order[i] = static_cast<int32_t>(i + 1);
  const std::vector<double> t0 = t;
  std::vector<double> out;
  // Pass 0 builds the heap; each later call has one member fewer and a nonzero flag, the same
  // pattern as in CAUCHY.
  for (int32_t n = static_cast<int32_t>(t.size()), pass = 0; n >= 1; --n, ++pass) {
    HPSOLB(n, t, order, pass);
    out.push_back(t[n - 1]);
    EXPECT_EQ(t0[order[n - 1] - 1], t[n - 1]);  // the index travels with its value
  }
  std::vector<double> sorted = t0;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(out, sorted);
}

}  // namespace
}  // namespace pellam
