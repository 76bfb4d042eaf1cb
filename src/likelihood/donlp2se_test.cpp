// Tests of the standard errors after estimation: one parameter against its
// Hessian, a failed inversion, the diagnosis blocks, and a 2PL on simulated
// data against an independent maximum-likelihood fit (tests/gen).
#include "likelihood/donlp2se.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/units.h"
#include "likelihood/girthessian.h"
#include "likelihood/kernel_test_support.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

class Donlp2seTest : public KernelTest {
 protected:
  void TearDown() override {
    rt::close(UNIT_LISTING);
    KernelTest::TearDown();
  }
  // A 1PL item pair whose only free parameter is item 1's intercept.
  void one_parameter() {
    grid(9, 2.5);
    layout(2, 1, 2);
    for (int32_t j = 1; j <= 2; ++j) {
      item(j, 1, 2);
      fix(j, 5, -1);
    }
    put(1, 3, 0.3);
    PARVAL.FXCE[0] = -0.4;
    fix(2, 3, -2);
    rows = {{1, 0, 4}, {0, 1, 3}, {1, 1, 5}, {0, 0, 2}};
    finish();
    RUNOPT.JMODEL = 1;
  }
  int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(Donlp2seTest, OneParameterIsTheInverseRootOfItsHessian) {
  one_parameter();
  std::vector<double> H(1);
  std::vector<double> Xh = X;
  GIRTHESALL(1, Xh, H, IY, COV);
  ASSERT_GT(H[0], 0.0);
  const std::vector<double> X0 = X;
  std::vector<double> SE(2, -1.0);
  rt::open_memory(UNIT_LISTING);
  DONLP2SE(X, SE, IY, COV);
  EXPECT_NEAR(SE[0], std::sqrt(1.0 / H[0]), 1e-12);
  EXPECT_EQ(SE[1], -1.0);                     // beyond NFRCE: untouched
  EXPECT_EQ(X, X0);                           // bit for bit
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");  // print level 0

  // One parameter the likelihood does not read: H11 = 0 gives no SE (NaN,
  // printed as a dash), never 0.
  {
    std::vector<double> X1 = {0.7}, SE1 = {-1.0};
    const int32_t code = PATTERN_MATRIX.at(1, 3);
    PATTERN_MATRIX.at(1, 3) = -2;
    DONLP2SE(X1, SE1, IY, COV);
    EXPECT_TRUE(std::isnan(SE1[0])) << SE1[0];
    PATTERN_MATRIX.at(1, 3) = code;
  }
  // A parameter the likelihood does not read: H11 = 0, the inversion fails
  // and no standard error is given, the other parameter's neither.
  X.push_back(0.5);
  PARVAL.NFRCE = 2;
  SE.assign(2, -1.0);
  DONLP2SE(X, SE, IY, COV);
  EXPECT_TRUE(std::isnan(SE[0]) && std::isnan(SE[1])) << SE[0] << " " << SE[1];
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find("HESSIAN "), std::string::npos);
  // One warning for each of the two failed inversions.
  EXPECT_EQ(count(out, " *** WARNING *** THE HESSIAN COULD NOT BE INVERTED: NO STANDARD ERRORS"),
            2);
}

TEST_F(Donlp2seTest, DiagnosisBlocksByPrintLevel) {
  one_parameter();
  std::vector<double> SE(1);
  for (const int32_t level : {1, 2}) {
    SCOPED_TRACE(level);
    CTLCOM.print_level = level;
    rt::open_memory(UNIT_LISTING);
    DONLP2SE(X, SE, IY, COV);
    const std::string out = rt::contents(UNIT_LISTING);
    rt::close(UNIT_LISTING);
    for (const char* t :
         {" ***Debug Output Start***\n", " Final Optimized Parameters:\n", " =Final Gradient=\n",
          " (Analystical Gradient Available)\n", " ***Debug Output End***\n"})
      EXPECT_EQ(count(out, t), 1) << t;
    for (const char* t : {" =Final Hession=\n", " =Inverse Analystical Hessian Matrix=\n",
                          " =Analystical Standard Error=\n", " Inverse Error Status:"})
      EXPECT_EQ(count(out, t), level >= 2 ? 1 : 0) << t;
    // Labels: the dichotomous family's single intercept label, numbered
    // slopes and nominal slopes, right-aligned in 16 columns.
    const auto labels = [](std::initializer_list<std::string> l) {
      std::string s;
      for (const std::string& t : l) s += std::string(16 - t.size(), ' ') + t;
      return s + "\n";
    };
    EXPECT_EQ(count(out, labels({"Gamma_i", "Beta_i", "Alpha_i1", "S_i1"})), 1);
    EXPECT_EQ(count(out, labels({"GammaG_i", "BetaG_i", "AlphaG_i1", "S_G_i1"})), 1);
    EXPECT_EQ(count(out, labels({"InvH_X1"})), level >= 2 ? 1 : 0);
    EXPECT_EQ(count(out, labels({"GammaSE_i", "BetaSE_i", "AlphaSE_i1", "S_SE_i1"})),
              level >= 2 ? 1 : 0);
    // The estimates of item 1: c 0, b_1 0.3, a_1 fixed at 1, s_1 0.
    EXPECT_EQ(count(out, rt::format("(4D16.8)", {0.0, 0.3, 1.0, 0.0}) + "\n"), 1);
  }
}

// tests/gen/likelihood_se_ref.R: patterns, the 2PL maximum, and the
// standard errors from the Hessian of an independent likelihood.
struct Se2pl {
  int32_t J = 0;
  std::vector<double> b, a, seb, sea;
};

class Donlp2seReferenceTest : public Donlp2seTest {
 protected:
  // The set's items as 2PL items, or (GUESS) as 3PL items whose lower
  // asymptote is free at 0, the 2PL maximum then a 3PL point at a bound.
  Se2pl load(bool GUESS) {
    Se2pl r;
    std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/likelihood/se_2pl.txt");
    EXPECT_TRUE(in.good());
    int32_t npat = 0;
    in >> r.J >> npat;
    grid(15, 4.0);
    layout(2, 1, r.J);
    for (int32_t p = 0; p < npat; ++p) {
      std::vector<int32_t> row(static_cast<std::size_t>(r.J) + 1);
      for (auto& v : row) in >> v;
      rows.push_back(row);
    }
    const std::size_t nj = static_cast<std::size_t>(r.J);
    r.b.resize(nj), r.a.resize(nj), r.seb.resize(nj), r.sea.resize(nj);
    for (std::size_t j = 0; j < nj; ++j) in >> r.b[j] >> r.a[j];
    for (std::size_t j = 0; j < nj; ++j) in >> r.seb[j] >> r.sea[j];
    for (int32_t j = 1; j <= r.J; ++j) {
      item(j, GUESS ? 13 : 12, 2);
      if (GUESS) put(j, 1, 0.0);
      put(j, 3, r.b[std::size_t(j - 1)]);
      put(j, 5, r.a[std::size_t(j - 1)]);
    }
    finish();
    return r;
  }
};

TEST_F(Donlp2seReferenceTest, TwoParameterLogisticAgainstAnIndependentFit) {
  const Se2pl r = load(false);
  std::vector<double> SE(X.size());
  DONLP2SE(X, SE, IY, COV);
  for (int32_t j = 0; j < r.J; ++j) {
    EXPECT_NEAR(SE[std::size_t(2 * j)], r.seb[std::size_t(j)], 1e-3 * r.seb[std::size_t(j)])
        << j + 1;
    EXPECT_NEAR(SE[std::size_t(2 * j + 1)], r.sea[std::size_t(j)], 1e-3 * r.sea[std::size_t(j)])
        << j + 1;
  }
}

// The 2PL maximum as a 3PL point whose asymptotes lie at their bound 0:
// the Hessian over all parameters is not positive definite there (the
// likelihood still rises beyond the bound), and with the asymptotes held
// the intercepts and slopes get the 2PL's standard errors, the asymptotes
// none, and the listing says so.
TEST_F(Donlp2seReferenceTest, ParametersHeldAtABoundStayOutOfTheHessian) {
  const Se2pl r = load(true);
  std::vector<int32_t> directions(X.size());
  int32_t k = 0;
  for (int32_t j = 0; j < r.J; ++j) {
    directions[std::size_t(3 * j)] = 0;
    directions[std::size_t(3 * j + 1)] = ++k;
    directions[std::size_t(3 * j + 2)] = ++k;
  }
  std::vector<double> SE(X.size());
  rt::open_memory(UNIT_LISTING);
  DONLP2SE(X, SE, IY, COV);
  EXPECT_NE(rt::contents(UNIT_LISTING).find("THE HESSIAN COULD NOT BE INVERTED"),
            std::string::npos);
  rt::close(UNIT_LISTING);
  rt::open_memory(UNIT_LISTING);
  DONLP2SE(X, SE, IY, COV, directions);
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_EQ(out,
            "\n NOTE: AN ESTIMATE AT A BOUND OF ITS RANGE HAS NO STANDARD ERROR (-); THE\n"
            "       OTHERS COME FROM THE HESSIAN OVER THE PARAMETERS THAT NO BOUND HOLDS\n");
  for (int32_t j = 0; j < r.J; ++j) {
    EXPECT_TRUE(std::isnan(SE[std::size_t(3 * j)])) << j + 1;
    EXPECT_NEAR(SE[std::size_t(3 * j + 1)], r.seb[std::size_t(j)], 1e-3 * r.seb[std::size_t(j)])
        << j + 1;
    EXPECT_NEAR(SE[std::size_t(3 * j + 2)], r.sea[std::size_t(j)], 1e-3 * r.sea[std::size_t(j)])
        << j + 1;
  }
  // Two parameters that share a direction move together (items 1 and 2's
  // intercepts, their difference at a bound): the first gets the standard
  // error of that direction, from the Hessian summed over the two, the
  // later one is held at a bound relative to it and has none; the others
  // theirs from the same matrix, inverted here by Gauss-Jordan steps.
  for (std::size_t i = 4; i < X.size(); ++i)
    if (directions[i] > 0) --directions[i];
  directions[4] = directions[1];
  DONLP2SE(X, SE, IY, COV, directions);
  const std::size_t n = X.size(), m = std::size_t(2 * r.J - 1);
  std::vector<double> H(n * n), Xh = X, R(m * m, 0.0), I(m * m, 0.0);
  GIRTHESALL(PARVAL.NFRCE, Xh, H, IY, COV);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (directions[i] > 0 && directions[j] > 0)
        R[std::size_t(directions[i] - 1) * m + std::size_t(directions[j] - 1)] += H[j * n + i];
  for (std::size_t i = 0; i < m; ++i) I[i * m + i] = 1.0;
  for (std::size_t p = 0; p < m; ++p) {
    const double d = R[p * m + p];
    for (std::size_t j = 0; j < m; ++j) R[p * m + j] /= d, I[p * m + j] /= d;
    for (std::size_t i = 0; i < m; ++i) {
      if (i == p) continue;
      const double f = R[i * m + p];
      for (std::size_t j = 0; j < m; ++j)
        R[i * m + j] -= f * R[p * m + j], I[i * m + j] -= f * I[p * m + j];
    }
  }
  EXPECT_TRUE(std::isnan(SE[4]));
  for (std::size_t i = 0; i < n; ++i) {
    if (directions[i] < 1 || i == 4) continue;
    const std::size_t a = std::size_t(directions[i] - 1);
    EXPECT_NEAR(SE[i], std::sqrt(I[a * m + a]), 1e-9 * SE[i]) << i;
  }
}

}  // namespace
}  // namespace pellam::test
