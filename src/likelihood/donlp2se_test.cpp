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

TEST_F(Donlp2seTest, TwoParameterLogisticAgainstAnIndependentFit) {
  // tests/gen/likelihood_se_ref.R: patterns, the maximum, and the standard
  // errors from the Hessian of an independent likelihood.
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/likelihood/se_2pl.txt");
  ASSERT_TRUE(in.good());
  int32_t J = 0, npat = 0;
  in >> J >> npat;
  grid(15, 4.0);
  layout(2, 1, J);
  for (int32_t p = 0; p < npat; ++p) {
    std::vector<int32_t> r(static_cast<std::size_t>(J) + 1);
    for (auto& v : r) in >> v;
    rows.push_back(r);
  }
  const std::size_t nj = static_cast<std::size_t>(J);
  std::vector<double> b(nj), a(nj), seb(nj), sea(nj);
  for (int32_t j = 0; j < J; ++j) in >> b[std::size_t(j)] >> a[std::size_t(j)];
  for (int32_t j = 0; j < J; ++j) in >> seb[std::size_t(j)] >> sea[std::size_t(j)];
  for (int32_t j = 1; j <= J; ++j) {
    item(j, 12, 2);
    put(j, 3, b[std::size_t(j - 1)]);
    put(j, 5, a[std::size_t(j - 1)]);
  }
  finish();
  std::vector<double> SE(X.size());
  DONLP2SE(X, SE, IY, COV);
  for (int32_t j = 0; j < J; ++j) {
    EXPECT_NEAR(SE[std::size_t(2 * j)], seb[std::size_t(j)], 1e-3 * seb[std::size_t(j)]) << j + 1;
    EXPECT_NEAR(SE[std::size_t(2 * j + 1)], sea[std::size_t(j)], 1e-3 * sea[std::size_t(j)])
        << j + 1;
  }
}

}  // namespace
}  // namespace pellam::test
