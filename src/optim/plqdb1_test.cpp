// Tests of the dual quadratic-programming subproblem of the SQP solver.
#include "optim/plqdb1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "optim/psqp.h"

namespace pellam {
namespace {

// One subproblem with its arrays; B given in full and passed as the matrix
// itself (form 0), so PLQDB1 factorises it first.
struct Qp {
  int32_t nf = 0, nc = 0;
  std::vector<double> B, GF, X, XL, XU, CF, CL, CU, CG;
  std::vector<int32_t> IX, IC;
  // outputs
  std::vector<double> S, G, CZ, CR, CFD, H;
  std::vector<int32_t> ICA;
  int32_t ihform = 0, nfree = 0, iret = 0;
  double unew = 0, gmax = 0;

  // Form 0 takes B; other forms take H as set, the unit matrix when empty.
  void solve(int32_t mstart = 2) {
    if (ihform == 0 || H.empty()) H.assign(nf * (nf + 1) / 2, 0.0);
    for (int32_t i = 1; i <= nf; ++i)
      if (ihform != 0) H[i * (i + 1) / 2 - 1] = 1.0;
    if (ihform == 0) {
      for (int32_t i = 1; i <= nf; ++i)
        for (int32_t j = 1; j <= i; ++j) H[i * (i - 1) / 2 + j - 1] = B[(i - 1) * nf + j - 1];
    }
    S.assign(nf, 0.0);
    G.assign(nf, 0.0);
    CZ.assign(nf, 0.0);
    CR.assign(nf * (nf + 1) / 2, 0.0);
    ICA.assign(nf, 0);
    CFD.assign(nc, 0.0);
    bool bounds = false;
    for (int32_t k : IX) bounds = bounds || k != 0;
    SQPSTA = Sqpsta{};
    PLQDB1(nf, nc, X, IX, XL, XU, CF, CFD, IC, ICA, CL, CU, CG, CR, CZ, G, GF, H, S, mstart,
           bounds ? 2 : 0, nc > 0 ? 2 : 0, ihform, 1e-15, 1e60, 1e-15, 1e-8, unew, gmax, nfree,
           iret);
  }
  // Signed multiplier of each general constraint, then of each bound.
  std::vector<double> multipliers() const {
    std::vector<double> m(nc + nf, 0.0);
    for (int32_t j = 0; j < nf - nfree; ++j) m[ICA[j] < 0 ? nc - ICA[j] - 1 : ICA[j] - 1] = CZ[j];
    return m;
  }
};

template <class T>
void read(std::istream& in, std::vector<T>& v, std::size_t n) {
  v.resize(n);
  for (T& e : v) in >> e;
}

// Solutions and multipliers agree with quadprog::solve.QP on small problems
// with bounds of every side, general constraints and an equality.
TEST(PLQDB1, AgreesWithQuadprog) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/optim/plqdb1_quadprog.txt");
  ASSERT_TRUE(in) << "reference table missing";
  int count = 0;
  for (std::string name; in >> name; ++count) {
    SCOPED_TRACE(name);
    Qp q;
    in >> q.nf >> q.nc;
    read(in, q.B, q.nf * q.nf);
    read(in, q.GF, q.nf);
    read(in, q.X, q.nf);
    read(in, q.IX, q.nf);
    read(in, q.XL, q.nf);
    read(in, q.XU, q.nf);
    read(in, q.IC, q.nc);
    read(in, q.CF, q.nc);
    read(in, q.CL, q.nc);
    read(in, q.CU, q.nc);
    read(in, q.CG, q.nc * q.nf);
    std::vector<double> d, mult;
    read(in, d, q.nf);
    read(in, mult, q.nf + q.nc);
    ASSERT_TRUE(in);
    q.solve();
    EXPECT_EQ(q.iret, 2);
    EXPECT_EQ(q.ihform, 1);
    EXPECT_EQ(SQPSTA.NDC, 1);
    for (int32_t i = 0; i < q.nf; ++i) EXPECT_NEAR(q.S[i], d[i], 1e-12) << i;
    const std::vector<double> m = q.multipliers();
    for (int32_t i = 0; i < q.nf + q.nc; ++i) EXPECT_NEAR(m[i], mult[i], 1e-12) << i;
    // G is the Lagrangian gradient: B S = -G at the solution.
    for (int32_t i = 0; i < q.nf; ++i) {
      double bs = 0;
      for (int32_t j = 0; j < q.nf; ++j) bs += q.B[i * q.nf + j] * q.S[j];
      EXPECT_NEAR(bs, -q.G[i], 1e-12) << i;
    }
    // Active codes are negative, the others positive.
    for (int32_t i = 0; i < q.nf; ++i) EXPECT_EQ(q.IX[i] < 0, m[q.nc + i] != 0.0) << i;
  }
  EXPECT_EQ(count, 4);
}

// One variable, B = 1, GF = -2, X = 0, XU = 1: the upper bound is added with
// multiplier -1 and the second pass returns S = 1, G = -1.
TEST(PLQDB1, OneVariableUpperBound) {
  Qp q;
  q.nf = 1;
  q.GF = {-2};
  q.X = {0};
  q.XL = {0};
  q.XU = {1};
  q.IX = {2};
  q.ihform = 1;
  q.solve();
  EXPECT_EQ(q.iret, 2);
  EXPECT_EQ(q.S[0], 1.0);
  EXPECT_EQ(q.G[0], -1.0);
  EXPECT_EQ(q.CZ[0], -1.0);
  EXPECT_EQ(q.ICA[0], -1);
  EXPECT_EQ(q.IX[0], -2);
  EXPECT_EQ(q.nfree, 0);
  EXPECT_EQ(SQPSTA.NAD, 1);
  EXPECT_EQ(SQPSTA.NRM, 0);
}

// Two variables, B = I. Interior minimiser; a violation within the activity
// tolerance; the forms of H that are refused or cannot add a constraint.
TEST(PLQDB1, FormsToleranceAndInteriorMinimiser) {
  auto two = [] {
    Qp q;
    q.nf = 2;
    q.B = {1, 0, 0, 1};
    q.GF = {-0.5, 0.25};
    q.X = {0, 0};
    q.XL = {-1, -1};
    q.XU = {1, 1};
    q.IX = {3, 3};
    return q;
  };
  Qp q = two();
  q.solve();
  EXPECT_EQ(q.iret, 2);
  EXPECT_EQ(q.nfree, 2);
  EXPECT_EQ(q.S, (std::vector<double>{0.5, -0.25}));
  EXPECT_EQ(q.G, q.GF);
  // Violation of 5e-9 (below 1e-8 times max(|XU|, 1)): not added.
  q = two();
  q.GF = {-(1 + 5e-9), 0};
  q.solve();
  EXPECT_EQ(q.nfree, 2);
  EXPECT_EQ(q.S[0], 1 + 5e-9);
  // Form 5 refused at once; form -1 taken as 1.
  q = two();
  q.ihform = 5;
  q.solve();
  EXPECT_EQ(q.iret, -10);
  q = two();
  q.ihform = -1;
  q.solve();
  EXPECT_EQ(q.ihform, 1);
  EXPECT_EQ(q.iret, 2);
  // Form 10 (taken as an inverse for the direction) cannot add anything.
  q = two();
  q.GF = {-3, 0};
  q.ihform = 10;
  q.solve();
  EXPECT_EQ(q.iret, -1);
}

// The bound that enters first (most violated) is dropped again when the
// general constraint takes over; a violated constraint parallel to an
// active equality cannot be added.
TEST(PLQDB1, DropAndDependence) {
  // B = I, unconstrained d = (0, 3). x2 <= 1 (residual -2) enters first;
  // then (d1 + d2)/4 <= -0.5 (residual -0.5 at (0, 1)) pushes its multiplier
  // to zero: it leaves, and d = (-2.5, 0.5) with multiplier -10.
  Qp q;
  q.nf = 2;
  q.nc = 1;
  q.B = {1, 0, 0, 1};
  q.GF = {0, -3};
  q.X = {0, 0};
  q.IX = {0, 2};
  q.XL = {0, 0};
  q.XU = {0, 1};
  q.IC = {2};
  q.CF = {0};
  q.CL = {0};
  q.CU = {-0.5};
  q.CG = {0.25, 0.25};
  q.solve();
  ASSERT_EQ(q.iret, 2);
  EXPECT_NEAR(q.S[0], -2.5, 1e-14);
  EXPECT_NEAR(q.S[1], 0.5, 1e-14);
  EXPECT_EQ(q.nfree, 1);
  EXPECT_EQ(q.ICA[0], 1);
  EXPECT_NEAR(q.CZ[0], -10.0, 1e-13);
  EXPECT_EQ(q.IX[1], 2);
  EXPECT_EQ(q.IC[0], -2);
  EXPECT_EQ(SQPSTA.NAD, 2);
  EXPECT_EQ(SQPSTA.NRM, 1);
  // Parallel to an active equality: d1 + d2 = 1 and d1 + d2 <= 0.5.
  Qp e;
  e.nf = 2;
  e.nc = 2;
  e.B = {1, 0, 0, 1};
  e.GF = {0, 0};
  e.X = {0, 0};
  e.IX = {0, 0};
  e.XL = e.XU = {0, 0};
  e.IC = {5, 2};
  e.CF = {0, 0};
  e.CL = {1, 0};
  e.CU = {1, 0.5};
  e.CG = {1, 1, 1, 1};
  e.solve();
  EXPECT_EQ(e.iret, -1);
}

TEST(PLQDB1, ReliefAndActivityMarks) {
  std::vector<double> cf = {0, 3};
  const std::vector<int32_t> ic = {3, 5};
  PLREDL(2, cf, ic, std::vector<double>{1, 1}, std::vector<double>{2, 1}, 2);
  EXPECT_DOUBLE_EQ(cf[0], 0.9);
  EXPECT_DOUBLE_EQ(cf[1], 1.2);
  std::vector<int32_t> ix = {3, 1, 2, 0};
  const std::vector<double> x = {2, 1e-9, 5, 0}, xl = {2, 0, 0, 0}, xu = {2, 0, 5, 0};
  int32_t inew = 0;
  for (int32_t i = 1; i <= 4; ++i) PLNEWS(x, ix, xl, xu, 1e-8, i, inew);
  EXPECT_EQ(ix, (std::vector<int32_t>{14, 11, 12, 0}));
  EXPECT_EQ(inew, -3);
}

}  // namespace
}  // namespace pellam
