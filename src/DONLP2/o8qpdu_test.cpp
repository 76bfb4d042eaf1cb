// Tests of the dual QP solver of the full SQP step: the factor kernels, the
// solver on random relaxed subproblems against quadprog, and the processing
// of its result (optimality exit, restarts, weights, failure path).
#include "DONLP2/o8qpdu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "DONLP2/o8_test_support.h"

namespace pellam {
namespace {

class O8QPDUTest : public O8Test {
 protected:
  // n variables, nh equalities and ng inequalities, all active (equalities
  // first); weights 1, reference point = current point, X far from 0 so that
  // the direction is never shortened.
  static void state(int32_t n, int32_t nh, int32_t ng) {
    problem(n, nh, ng);
    O8.NR = nh + ng;
    O8.ACTLIST[0] = O8.NR;
    for (int32_t j = 1; j <= O8.NR; ++j) O8.ACTLIST[j] = j;
    for (int32_t i = nh + 1; i <= O8.NRESTR; ++i) O8.ACTFLAG[i] = 1;
    O8.NRESTRQP = O8.NRESTR;
    O8.X[1] = 100.0;
    O8.ITERNO = 1;
    O8.TAUQP = 10.0;
  }
  // UPSI and the reference values from RESVAL.
  static void finish_state() {
    O8.UPSI = 0.0;
    for (int32_t i = 1; i <= O8.NRESTR; ++i) {
      O8.RESREF[i] = O8.RESVAL[i];
      O8.UPSI += i <= O8.NH ? std::fabs(O8.RESVAL[i]) : std::max(0.0, -O8.RESVAL[i]);
    }
  }
  static void talk() {
    O8.SILENT = false;
    CTLCOM.print_level = 2;
  }
};

// ---------------------------------------------------------------- kernels

TEST_F(O8QPDUTest, RinvWritesTheInverseTriangleOnly) {
  std::mt19937 gen(5);
  O8Mat A = square(5);
  random_upper(A, 5, gen);
  O8Mat X;
  X.shape(7, 7);
  std::fill(X.a.begin(), X.a.end(), 7.0);
  O8RINV(800, 5, A, 2800, 7, X);
  for (int32_t i = 1; i <= 7; ++i)
    for (int32_t j = 1; j <= 7; ++j)
      if (i < 3 || j < 3 || i > j) {
        EXPECT_EQ(X(i, j), 7.0) << i << "," << j;
      }
  // A times the block (upper triangle) is the identity.
  for (int32_t i = 1; i <= 5; ++i)
    for (int32_t j = 1; j <= 5; ++j) {
      double s = 0.0;
      for (int32_t l = i; l <= j; ++l) s += A(i, l) * X(2 + l, 2 + j);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13);
    }
}

// Random additions and removals keep J J^T = G^-1 and R = the triangle of
// J1^T N, N the normals of the working set in order.
TEST_F(O8QPDUTest, AddAndDropKeepTheFactorisation) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int32_t dim = 8;
  O8Mat A = square(dim);
  random_upper(A, dim, gen);
  o8qp_size(dim, 40);
  O8QPStorage& q = O8QP;
  O8RINV(800, dim, A, 2800, dim, q.JMAT);
  // G^-1 from the start.
  std::vector<double> ginv(dim * dim);
  for (int32_t i = 1; i <= dim; ++i)
    for (int32_t j = 1; j <= dim; ++j) {
      double s = 0.0;
      for (int32_t k = 1; k <= dim; ++k) s += q.JMAT(i, k) * q.JMAT(j, k);
      ginv[(i - 1) * dim + j - 1] = s;
    }
  std::vector<std::vector<double>> normals(41);
  std::vector<double> z(dim + 1);
  int32_t next = 1;
  for (int32_t op = 0; op < 60; ++op) {
    const bool add = q.WSLEN == 0 || (q.WSLEN < dim && u(gen) > -0.2);
    if (add) {
      auto& n = normals[next];
      n.assign(dim + 1, 0.0);
      for (int32_t i = 1; i <= dim; ++i) q.QPNORMAL[i] = n[i] = u(gen);
      O8ZUP(rt::View1<double>(z.data() + 1, dim));
      q.WSLIST[q.WSLEN + 1] = next;
      q.QPMULTNEW[q.WSLEN + 1] = 0.0;
      O8ADCD();
      next = next % 40 + 1;
    } else {
      const int32_t p = 1 + static_cast<int32_t>((u(gen) + 1.0) / 2.0 * q.WSLEN) % q.WSLEN;
      O8DLCD(q.WSLIST, q.WSLIST[p]);
    }
    for (int32_t i = 1; i <= dim; ++i)
      for (int32_t j = 1; j <= dim; ++j) {
        double s = 0.0;
        for (int32_t k = 1; k <= dim; ++k) s += q.JMAT(i, k) * q.JMAT(j, k);
        ASSERT_NEAR(s, ginv[(i - 1) * dim + j - 1], 1e-10) << op;
      }
    double dmax = 0.0, dmin = 1e300;
    for (int32_t i = 1; i <= q.WSLEN; ++i)
      for (int32_t p = 1; p <= q.WSLEN; ++p) {
        double s = 0.0;
        for (int32_t k = 1; k <= dim; ++k) s += q.JMAT(k, i) * normals[q.WSLIST[p]][k];
        ASSERT_NEAR(i <= p ? q.RMAT(i, p) : 0.0, s, 1e-10) << op;
        if (i == p) dmax = std::max(dmax, std::fabs(s)), dmin = std::min(dmin, std::fabs(s));
      }
    if (q.WSLEN > 0) {
      EXPECT_NEAR(q.RDIAGMAX, dmax, 1e-10);
      EXPECT_NEAR(q.RDIAGMIN, dmin, 1e-10);
    }
  }
}

TEST_F(O8QPDUTest, KernelEdgeCases) {
  O8QPStorage& q = O8QP;
  o8qp_size(4, 10);
  for (int32_t i = 1; i <= 4; ++i)
    for (int32_t j = 1; j <= 4; ++j) q.JMAT(i, j) = i * 10 + j;
  const rt::LargeVector<double> j0 = q.JMAT.a;
  // d = (-2, 0, 0, 0): the pairs (0, 0) are skipped and leave columns 3
  // and 4; the last pair keeps the sign of a in R(1, 1).
  q.JTNORMAL = {0.0, -2.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  O8ADCD();
  EXPECT_EQ(q.WSLEN, 1);
  EXPECT_EQ(q.RMAT(1, 1), -2.0);
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(q.JMAT(i, 3), j0[2 * 4 + i - 1]);
    EXPECT_EQ(q.JMAT(i, 4), j0[3 * 4 + i - 1]);
  }
  // Removing the last entry: empty set, extremes 1 and 1.
  q.WSLIST[1] = 6;
  O8DLCD(q.WSLIST, 6);
  EXPECT_EQ(q.WSLEN, 0);
  EXPECT_EQ(q.RDIAGMAX, 1.0);
  EXPECT_EQ(q.RDIAGMIN, 1.0);
  // With WSLEN + 2 > QPDIM no reflection: J unchanged, column appended.
  q.WSLEN = 3;
  for (int32_t i = 1; i <= 3; ++i) q.RMAT(i, i) = 1.0;
  const rt::LargeVector<double> j1 = q.JMAT.a;
  q.JTNORMAL = {0.0, 1.0, 2.0, 3.0, 4.0, 0.0, 0.0};
  O8ADCD();
  EXPECT_EQ(q.JMAT.a, j1);
  EXPECT_EQ(q.WSLEN, 4);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(q.RMAT(i, 4), i);
  EXPECT_EQ(q.RDIAGMAX, 4.0);
  EXPECT_EQ(q.RDIAGMIN, 1.0);
  // The pending entry moves with its multiplier.
  q.WSLEN = 3;
  q.WSLIST[1] = 1, q.WSLIST[2] = 2, q.WSLIST[3] = 3, q.WSLIST[4] = 99;
  q.QPMULTNEW[1] = 0.5, q.QPMULTNEW[2] = 0.0, q.QPMULTNEW[3] = 1.5, q.QPMULTNEW[4] = 2.5;
  O8DLCD(q.WSLIST, 2);
  EXPECT_EQ(q.WSLEN, 2);
  EXPECT_EQ(q.WSLIST[2], 3);
  EXPECT_EQ(q.WSLIST[3], 99);
  EXPECT_EQ(q.QPMULTNEW[2], 1.5);
  EXPECT_EQ(q.QPMULTNEW[3], 2.5);
  EXPECT_EQ(q.WSLIST[4], 0);
  EXPECT_EQ(q.QPMULTNEW[4], 0.0);
  // An entry not in the set changes nothing.
  O8DLCD(q.WSLIST, 77);
  EXPECT_EQ(q.WSLEN, 2);
}

// ------------------------------------------------------------ the solver

// Random strictly convex relaxed subproblems, half of them with a mean
// diagonal of B other than 1, against quadprog at the final TAUQP.
TEST_F(O8QPDUTest, RandomSubproblemsMatchQuadprog) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/DONLP2/qpdu_ref.txt");
  ASSERT_TRUE(in);
  int ncase = 0;
  in >> ncase;
  ASSERT_GT(ncase, 0);
  int restrictions_seen = 0, mean_not_one = 0;
  for (int c = 1; c <= ncase; ++c) {
    std::string tag;
    int32_t n = 0, nh = 0, ng = 0;
    in >> tag >> n >> nh >> ng;
    ASSERT_EQ(tag, "case");
    reset_donlp2_records();
    state(n, nh, ng);
    const int32_t nr = nh + ng;
    double m = 0.0;
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t i = 1; i <= n; ++i) {
        in >> O8.QNMAT(i, j);
        m += O8.QNMAT(i, j) * O8.QNMAT(i, j);
      }
    if (std::fabs(m / n - 1.0) > 1e-3) ++mean_not_one;
    for (int32_t i = 1; i <= n; ++i) in >> O8.GRADF[i];
    for (int32_t j = 1; j <= nr; ++j)
      for (int32_t i = 1; i <= n; ++i) in >> O8.GRADRES(i, j);
    for (int32_t j = 1; j <= nr; ++j) in >> O8.RESVAL[j];
    in >> O8.SCF;
    finish_state();
    O8QPDU();
    ASSERT_EQ(O8QP.QPTERM, 1) << "case " << c;
    const double tauqp = O8.ITERINFO(1, 31);
    bool matched = false;
    for (int k = 0; k < 4; ++k) {
      double tq = 0.0;
      in >> tq;
      std::vector<double> y(nr + n + 1), uu(nr + 1);
      for (int32_t l = 1; l <= nr + n; ++l) in >> y[l];
      for (int32_t l = 1; l <= nr; ++l) in >> uu[l];
      if (tq != tauqp) continue;
      matched = true;
      EXPECT_EQ(O8.TAUQP, tq);
      for (int32_t l = 1; l <= nr + n; ++l)
        EXPECT_NEAR(O8QP.QPSOL[l], y[l], 1e-8 * std::max(1.0, std::fabs(y[l]))) << c << " y" << l;
      for (int32_t l = 1; l <= n; ++l) EXPECT_NEAR(O8.D[l], y[nr + l], 1e-8) << c;
      for (int32_t l = 1; l <= nr; ++l)
        EXPECT_NEAR(O8.U[l], uu[l], 1e-8 * std::max(1.0, std::fabs(uu[l]))) << c << " u" << l;
    }
    EXPECT_TRUE(matched) << "case " << c << " TAUQP " << tauqp;
    restrictions_seen += nr > 0;
  }
  EXPECT_GT(restrictions_seen, 15);
  EXPECT_GT(mean_not_one, 5);
}

TEST_F(O8QPDUTest, Tolerance) {
  state(3, 0, 5);
  for (int32_t j = 1; j <= 5; ++j) {
    O8.GRADRES(1, j) = 1.0;
    O8.RESVAL[j] = 10.0;
  }
  O8.GRADF[1] = 1.0;
  finish_state();
  O8QPDU();
  EXPECT_EQ(O8QP.QPTOL, (10 * 2.3e-16) * 1000);
  state(3, 0, 0);
  O8.GRADF[1] = 1.0;
  O8QPDU();
  EXPECT_EQ(O8QP.QPTOL, 0.0);
  O8.ANAL = false;
  state(3, 0, 2);
  O8.GRADRES(1, 1) = O8.GRADRES(2, 2) = 1.0;
  O8QPDU();
  EXPECT_EQ(O8QP.QPTOL, 4 * 1e-8);
}

// Without restrictions the direction is -B^-1 SCF GRADF; a small diagonal
// element of the factor is raised to 1e-4 of the largest and stays so.
TEST_F(O8QPDUTest, NoRestrictionsAndRaisedDiagonal) {
  state(2, 0, 0);
  O8.QNMAT(1, 1) = 1.0;
  O8.QNMAT(2, 2) = 1e-6;
  O8.GRADF[1] = 2.0, O8.GRADF[2] = 3e-8;
  O8.SCF = 0.5;
  O8QPDU();
  EXPECT_EQ(O8QP.QPTERM, 1);
  EXPECT_EQ(O8.QNMAT(2, 2), 1e-4);
  EXPECT_DOUBLE_EQ(O8.D[1], -1.0);
  EXPECT_DOUBLE_EQ(O8.D[2], -0.5 * 3e-8 / 1e-8);
  EXPECT_EQ(O8.ITERINFO(1, 30), 1.0);
}

// Linearised inequalities met at the unconstrained minimum: nothing is
// added, the slacks stay 0, U = 0 and no message is written.
TEST_F(O8QPDUTest, SatisfiedRestrictionsAddNothing) {
  state(3, 0, 4);
  talk();
  for (int32_t j = 1; j <= 4; ++j) {
    O8.GRADRES(j % 3 + 1, j) = 1.0;
    O8.RESVAL[j] = 5.0 + j;
  }
  O8.GRADF[1] = 1.0, O8.GRADF[2] = -1.0;
  finish_state();
  O8QPDU();
  EXPECT_EQ(O8QP.QPTERM, 1);
  EXPECT_EQ(O8QP.WSLEN, 4);
  for (int32_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(O8QP.QPSOL[j], 0.0);
    EXPECT_EQ(O8QP.QPMULT[j], 10.0);
    EXPECT_EQ(O8.U[j], 0.0);
  }
  EXPECT_EQ(O8.D[1], -1.0);
  EXPECT_EQ(msg(), "");
}

// A zero gradient among the active restrictions: message 8, its slack left
// out of the slack test (with it the test would fail and TAUQP grow).
TEST_F(O8QPDUTest, ZeroGradientIsLeftOutOfTheSlackTest) {
  state(2, 0, 2);
  talk();
  O8.GRADRES(1, 1) = 1.0;
  O8.RESVAL[1] = 5.0;
  O8.RESVAL[2] = -0.5;  // gradient 0
  O8.GRADF[1] = 1.0;
  finish_state();
  O8QPDU();
  EXPECT_NE(msg().find("SOME CONSTRAINT HAS GRADIENT EQUAL TO ZERO"), std::string::npos);
  EXPECT_EQ(O8QP.GRADNZ[2], 0.0);
  EXPECT_EQ(O8QP.QPTERM, 1);
  EXPECT_EQ(O8.TAUQP, 10.0);
  EXPECT_DOUBLE_EQ(O8.SLACKSUM, 0.5);
  EXPECT_DOUBLE_EQ(O8QP.RESSLACK[2], 0.5);
}

// ------------------------------------------------ processing of the result

// A feasible stationary point: the optimality exit, D = 0, weights kept.
TEST_F(O8QPDUTest, OptimalityExit) {
  state(2, 0, 1);
  O8.GRADRES(1, 1) = 1.0;
  O8.RESVAL[1] = 0.0;
  O8.GRADF[1] = 1.0;
  O8.WEIGHT[1] = 3.0;
  finish_state();
  O8QPDU();
  EXPECT_EQ(O8.OPTITE, 3.0f);
  EXPECT_EQ(O8QP.QPTERM, 1);
  EXPECT_EQ(O8.D[1], 0.0);
  EXPECT_EQ(O8.DNORM, 0.0);
  EXPECT_EQ(O8.DIRDER, 0.0);
  EXPECT_EQ(O8.WEIGHT[1], 3.0);
  EXPECT_NEAR(O8.U[1], 1.0, 1e-14);
  EXPECT_NEAR(O8.B2N, 0.0, 1e-14);
}

// A solution leaning on its slack fails the slack test: from TAUQP 1e7 the
// QP is solved again at 1e8; from 1e8 it ends with -1 and message 5.
TEST_F(O8QPDUTest, SlackTestRestartsUpToTheLargestPenalty) {
  for (double start : {1e7, 1e8}) {
    reset_donlp2_records();
    rt::close(20);
    rt::open_memory(20);
    state(1, 0, 1);
    talk();
    O8.GRADRES(1, 1) = 1.0;
    O8.RESVAL[1] = -1.0;
    O8.GRADF[1] = 1e9;
    O8.TAUQP = start;
    finish_state();
    O8QPDU();
    EXPECT_EQ(O8QP.QPTERM, -1) << start;
    EXPECT_EQ(O8.TAUQP, 1e8);
    EXPECT_EQ(O8.ITERINFO(1, 31), 1e8);
    EXPECT_EQ(O8.ITERINFO(1, 30), -1.0);
    EXPECT_EQ(O8.D[1], 0.0);
    EXPECT_EQ(O8.DNORM, 0.0);
    EXPECT_EQ(O8.U[1], 0.0);
    const std::string m = msg();
    EXPECT_NE(m.find("QPTERM<0: NO DIR. OF. DESC., TAUQP MAX"), std::string::npos);
    std::size_t count = 0;
    for (std::size_t p = m.find("NO DECREASE OF WEIGHTS POSSIBLE"); p != std::string::npos;
         p = m.find("NO DECREASE OF WEIGHTS POSSIBLE", p + 1))
      ++count;
    EXPECT_EQ(count, start == 1e7 ? 2u : 1u);
  }
}

// The rules of the weight decrease and of the standard update, one row per
// line of their tables (WEIGHT 1 unless given, TAU 0.1, WEIGHTFAC 2).
TEST_F(O8QPDUTest, WeightRules) {
  struct Row {
    bool equality;
    int32_t actflag;
    double resval, slack, u, decrease, standard;
  };
  const Row rows[] = {
      {false, 0, 0.5, 0.0, 0.0, 0.8, 1.0},    // inactive: 0.8 w; kept
      {false, 1, 0.5, 0.0, 0.3, 0.7, 1.2},    // r >= 0, slack 0: max(m, a); u <= w
      {false, 1, 0.5, 0.2, -0.3, 0.3, 0.3},   // r >= 0, slack > 0: |u|
      {false, 1, -0.5, 0.5, 0.1, 0.55, 1.2},  // r < 0, slack -r: max(m, a)
      {false, 1, -0.5, 0.6, 0.1, 0.1, 0.1},   // r < 0, slack beyond -r: |u|
      {false, 1, 0.0, 0.0, 1.05, 2.2, 2.2},   // u above w: max(w, m)
      {false, 1, 0.0, 0.0, -3.0, 6.1, 1.2},   // signed u below w: w + 2 tau
      {true, 0, 0.3, 0.2, -0.2, 0.5, 1.0},    // equality, slack within |r|: m; max(w, m)
      {true, 0, 0.3, 0.4, -0.2, 0.2, 0.2},    // slack beyond |r|: |u|
      {true, 0, 0.3, 0.0, 1.05, 2.2, 1.2},    // w <= |u| <= w + tau
      {true, 0, 0.3, 0.0, 3.0, 6.1, 6.1},     // |u| beyond: max(w, m)
  };
  state(2, 1, 1);
  O8QP.QPTOL = 1e-12;
  for (const Row& r : rows) {
    const int32_t i = r.equality ? 1 : 2;
    O8.ACTFLAG[2] = r.actflag;
    O8.RESVAL[i] = r.resval;
    O8QP.RESSLACK[i] = r.slack;
    O8.U[i] = r.u;
    O8.WEIGHT[i] = 1.0;
    EXPECT_NEAR(o8_decrease_weight(i), r.decrease, 1e-15) << r.equality << r.resval << r.u;
    EXPECT_NEAR(o8_standard_weight(i), r.standard, 1e-15) << r.equality << r.resval << r.u;
  }
  O8.WEIGHT[2] = 0.1;
  O8.ACTFLAG[2] = 0;
  EXPECT_EQ(o8_decrease_weight(2), 0.1);
}

// A tolerance that lets no primal step through: the dual step empties the
// working set, the next step is infinite (message 20, QPTERM -2); the
// failure path still yields the unconstrained direction, which descends.
TEST_F(O8QPDUTest, InfiniteStepFailurePath) {
  for (double scf : {1.0, 0.0}) {
    reset_donlp2_records();
    rt::close(20);
    rt::open_memory(20);
    state(2, 0, 1);
    talk();
    O8.ANAL = false;
    O8.EPDI = 1e3;
    O8.GRADRES(1, 1) = -1.0;
    O8.RESVAL[1] = -1e10;
    O8.GRADF[1] = 1.0;
    O8.SCF = scf;
    O8.TAUQP = scf == 0.0 ? 1e8 : 10.0;
    finish_state();
    O8QPDU();
    EXPECT_NE(msg().find("DUAL QP SEEMINGLY INFEASIBLE"), std::string::npos);
    if (scf == 1.0) {
      EXPECT_EQ(O8QP.QPTERM, -2);
      EXPECT_EQ(O8.ITERINFO(1, 30), -2.0);
      EXPECT_EQ(O8.D[1], -1.0);
      EXPECT_EQ(O8.B2N, 1.0);
      EXPECT_LT(O8.DIRDER, 0.0);
      EXPECT_EQ(O8.WEIGHT[1], 1.2);  // standard rule with U = 0
      EXPECT_EQ(O8.LASTSCFCHG, 1);
      EXPECT_EQ(O8.LASTINCW, 0);
    } else {
      // No descent along D = 0: message 18, then the end at TAUQP 1e8.
      EXPECT_EQ(O8QP.QPTERM, -1);
      EXPECT_EQ(O8.B2N, -1.0);
      EXPECT_NE(msg().find("SINCE NO DIRECTION OF DESCENT HAS BEEN OBTAINED"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace pellam
