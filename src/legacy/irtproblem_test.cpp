// Tests of the item-response problem of the DONLP2 solver.
#include "legacy/irtproblem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DONLP2/donlp2.h"
#include "DONLP2/o8.h"
#include "legacy/legacy_test_support.h"

namespace pellam::test {
namespace {

class IrtProblemTest : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    reset_donlp2_records();
    reset_dnpset();
  }
  void TearDown() override {
    O8.problem = nullptr;
    reset_donlp2_records();
    reset_dnpset();
    LegacyTest::TearDown();
  }
};

// A five-category graded item and a dichotomous item with a free lower
// asymptote (MAXCAT 5: slots c 1, thresholds 3..6, slope 8).
TEST_F(IrtProblemTest, ProblemStatement) {
  layout(5, 0, 2);
  item(1, 4, 5);
  item(2, 1, 2);
  for (int32_t s = 3; s <= 6; ++s) put(1, s, 0.0);
  put(1, 8, 1.0);
  const int32_t c = put(2, 1, 0.2);
  put(2, 3, 0.0);
  put(2, 8, 1.0);
  rows = {{0, 1, 1}};
  finish();
  IrtProblem p(IY, {});
  p.SETUP0();
  EXPECT_EQ(FACINF.FACTORS, 1);
  EXPECT_EQ(O8.N, PARVAL.NFRCE);
  EXPECT_EQ(O8.X[1], 0.5);
  EXPECT_EQ(DNPSET.NORDC, 3);
  EXPECT_EQ(DNPSET.ORDSLOT, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(DNPSET.NGUESS, 1);
  EXPECT_EQ(O8.NG, 5);
  EXPECT_EQ(O8.NH, 0);
  EXPECT_EQ(O8.PROTUNIT, UNIT_LISTING);
  // the ordering restrictions start violated, at minus the 4-byte 0.01
  std::vector<double> x(O8.X.begin() + 1, O8.X.begin() + 1 + O8.N);
  rt::View1<double> X1(x.data(), x.size());
  for (int32_t j = 1; j <= 3; ++j) {
    double g = 0.0;
    p.EG(j, X1, g);
    EXPECT_EQ(g, -0.009999999776482582) << j;
  }
  double g = 0.0;
  p.EG(4, X1, g);
  EXPECT_DOUBLE_EQ(g, 0.45);
  p.EG(5, X1, g);
  EXPECT_DOUBLE_EQ(g, 0.45);
  EXPECT_EQ(O8.UNITGRAD(1, 4), 1);
  EXPECT_EQ(O8.UNITGRAD(2, 4), c);
  EXPECT_EQ(O8.UNITGRAD(3, 5), -1);
  EXPECT_EQ(O8.UNITGRAD(1, 1), -1);
  std::vector<double> G(x.size());
  rt::View1<double> G1(G.data(), G.size());
  p.EGRADG(2, X1, G1);
  EXPECT_EQ(G[PATTERN_MATRIX.at(1, 5) - 1], 1.0);
  EXPECT_EQ(G[PATTERN_MATRIX.at(1, 4) - 1], -1.0);

  // A threshold fixed by code 0: the message, and the operand counts as 0.
  fix(1, 5, 0);
  p.EG(2, X1, g);
  EXPECT_EQ(g, 0.0 - 0.5 - 0.009999999776482582);
  EXPECT_NE(listing().find("B variables inside GRM Itemsshould be either free or fixed"),
            std::string::npos)
      << listing();
}

// 101 five-category graded items give 303 ordering restrictions, more than
// the 200 the problem's tables once held: all are stated, the last one on the
// last item's thresholds.
TEST_F(IrtProblemTest, OrderingRestrictionsBeyondTheOldTables) {
  constexpr int32_t J = 101;
  layout(5, 1, J);
  for (int32_t j = 1; j <= J; ++j) {
    item(j, 4, 5);
    for (int32_t s = 3; s <= 6; ++s) put(j, s, 0.0);
    put(j, 8, 1.0);
  }
  rows = {std::vector<int32_t>(std::size_t(J) + 1, 1)};
  finish();
  IrtProblem p(IY, {});
  p.SETUP0();
  EXPECT_EQ(DNPSET.NORDC, 3 * J);
  EXPECT_EQ(O8.NG, 3 * J);
  EXPECT_EQ(DNPSET.ORDITEM.back(), J);
  EXPECT_EQ(DNPSET.ORDSLOT.back(), 3);
  std::vector<double> x(O8.X.begin() + 1, O8.X.begin() + 1 + O8.N);
  rt::View1<double> X1(x.data(), x.size());
  double g = 0.0;
  p.EG(3 * J, X1, g);
  EXPECT_EQ(g, -0.009999999776482582);
  std::vector<double> G(x.size());
  rt::View1<double> G1(G.data(), G.size());
  p.EGRADG(3 * J, X1, G1);
  EXPECT_EQ(G[std::size_t(PATTERN_MATRIX.at(J, 6) - 1)], 1.0);
  EXPECT_EQ(G[std::size_t(PATTERN_MATRIX.at(J, 5) - 1)], -1.0);
  EXPECT_EQ(std::count(G.begin(), G.end(), 0.0), std::ptrdiff_t(G.size()) - 2);
}

// A 3PL item's free asymptote becomes the bounds 0.05 and 0.95 of its
// variable, with DEL0 0.09; the solution stays inside them. SETUP takes the
// run's iteration limit and cuts directions to |x| + 1.
TEST_F(IrtProblemTest, FreeAsymptoteBounds) {
  dichotomous(3);
  grid(9, 4.0);
  int32_t c = 0;
  for (int32_t j = 1; j <= 3; ++j) {
    put(j, 3, 0.0);
    put(j, 5, 1.0);
  }
  c = put(1, 1, 0.2);
  rows = {{1, 1, 0, 5}, {0, 0, 0, 7}, {1, 0, 1, 4}, {0, 1, 1, 3}, {1, 1, 1, 6}, {0, 0, 1, 2}};
  finish();
  TECOPT.ITENOR = 50;
  IrtProblem p(IY, {});
  O8.problem = &p;
  std::vector<double> X(std::size_t(PARVAL.NFRCE));
  double F = 0.0;
  DONLP2(rt::View1<double>(X.data(), X.size()), F);
  EXPECT_EQ(O8.XLOW[std::size_t(c)], 0.05);
  EXPECT_EQ(O8.XUP[std::size_t(c)], 0.95);
  EXPECT_EQ(O8.DEL0, 0.09);
  EXPECT_EQ(O8.ITERMA, 50);
  EXPECT_EQ(O8.CUTFAC, 1.0);
  EXPECT_GE(X[std::size_t(c - 1)], 0.05);
  EXPECT_LE(X[std::size_t(c - 1)], 0.95);
  EXPECT_TRUE(std::isfinite(F));
}

// More free parameters than the solver holds: its stop, before any
// evaluation of the objective.
TEST_F(IrtProblemTest, TooManyVariablesStopTheSolver) {
  dichotomous(1);
  grid(5, 2.0);
  put(1, 3, 0.0);
  put(1, 5, 1.0);
  rows = {{1, 1}};
  finish();
  PARVAL.NFRCE = 801;
  IrtProblem p(IY, {});
  O8.problem = &p;
  std::vector<double> X(801);
  double F = 0.0;
  try {
    DONLP2(rt::View1<double>(X.data(), X.size()), F);
    FAIL() << "no stop";
  } catch (const rt::Stop& s) {
    EXPECT_EQ(s.text, "DONLP2: N TOO LARGE/RECOMPILE");
  }
  EXPECT_EQ(O8.NFEVAL, 0);
}

}  // namespace
}  // namespace pellam::test
