#include "model/pscores.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/units.h"
#include "data/casewords.h"
#include "model/model_test_support.h"
#include "model/pfuncab.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using namespace test;

class PscoresTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    NCOVT = 0;
  }
  void TearDown() override {
    rt::close(UNIT_PATTERN);
    ModelTest::TearDown();
  }
  // Three items in every group: two dichotomous, one partial credit item
  // with three categories; every group's rows with parameters of their own.
  void model(int32_t groups) {
    layout(3, 1, 3, groups);
    item(1, 1, 2);
    item(2, 12, 2);
    item(3, 2, 3);
    for (int32_t g = 1; g <= groups; ++g) {
      const int32_t r = (g - 1) * 3;
      fix(r + 1, 1, 0);
      put(r + 1, slot_b(1), -0.5 + 0.2 * g);
      fix(r + 1, slot_a(1), -1);
      fix(r + 2, 1, 0);
      put(r + 2, slot_b(1), 0.3);
      put(r + 2, slot_a(1), 1.4);
      put(r + 3, slot_b(1), -0.2 * g);
      put(r + 3, slot_b(2), 0.4);
      put(r + 3, slot_a(1), 0.9);
    }
  }
  // The expected score of pattern-estimate T with group G's rows.
  double expected(int32_t g, double t) const {
    const std::vector<double> th = {t};
    double e = 0.0;
    for (int32_t j = 1; j <= 3; ++j)
      for (int32_t k = 1; k < ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]; ++k)
        e += k * PFUNCAB((g - 1) * 3 + j, X, k, th);
    return e;
  }
};

TEST_F(PscoresTest, PatternsUseTheirGroupsRows) {
  // Groups of 4, 6 and 5 patterns; a parameter of group 2 changes only
  // group 2's expected scores. Missing responses (998, 999) add nothing to
  // the observed score.
  model(3);
  GRPCOM.NPATG[0] = 4;
  GRPCOM.NPATG[1] = 6;
  GRPCOM.NPATG[2] = 5;
  const int32_t n = 15;
  std::vector<int32_t> IY(std::size_t(n) * 4);
  std::vector<double> theta(n), want_o(n);
  for (int32_t p = 1; p <= n; ++p) {
    const int32_t r[3] = {p % 2, p % 3 == 0 ? 998 : 1, p % 5 == 0 ? 999 : p % 3};
    for (int32_t j = 0; j < 3; ++j) IY[std::size_t(j * n + p - 1)] = r[j];
    IY[std::size_t(3 * n + p - 1)] = 1;
    for (int32_t v : r) want_o[std::size_t(p - 1)] += v < 998 ? v : 0;
    theta[std::size_t(p - 1)] = -1.5 + 0.2 * p;
  }
  std::vector<double> O(n), E(n);
  summed_scores(IY, n, X, theta, O, E);
  for (int32_t p = 1; p <= n; ++p) {
    const int32_t g = p <= 4 ? 1 : (p <= 10 ? 2 : 3);
    EXPECT_EQ(O[std::size_t(p - 1)], want_o[std::size_t(p - 1)]) << p;
    EXPECT_DOUBLE_EQ(E[std::size_t(p - 1)], expected(g, theta[std::size_t(p - 1)])) << p;
  }
  const std::vector<double> E0 = E;
  X[std::size_t(PATTERN_MATRIX.at(4, slot_b(1)) - 1)] += 1.0;  // group 2, item 1
  summed_scores(IY, n, X, theta, O, E);
  for (int32_t p = 1; p <= n; ++p) {
    if (p >= 5 && p <= 10)
      EXPECT_LT(E[std::size_t(p - 1)], E0[std::size_t(p - 1)]) << p;
    else
      EXPECT_EQ(E[std::size_t(p - 1)], E0[std::size_t(p - 1)]) << p;
  }
}

TEST_F(PscoresTest, ExpectedScoresOfSingleItems) {
  // A partial credit item at 1/3 per category adds 1; an all-zero pattern
  // has observed score 0 and a positive expected score.
  layout(3, 1, 2, 1);
  item(1, 2, 3);
  put(1, slot_b(1), 0.0);
  put(1, slot_b(2), 0.0);
  fix(1, slot_a(1), -1);
  item(2, 1, 2);
  put(2, slot_b(1), 30.0);  // category 1 at 1/(1+e^30)
  fix(2, slot_a(1), -1);
  const std::vector<int32_t> IY = {0, 0, 1};
  const std::vector<double> theta = {0.0};
  std::vector<double> O(1), E(1);
  summed_scores(IY, 1, X, theta, O, E);
  EXPECT_EQ(O[0], 0.0);
  EXPECT_NEAR(E[0], 1.0 + 1.0 / (1.0 + std::exp(30.0)), 1e-15);
  EXPECT_GT(E[0], 1.0);
  // No room for the observed scores: nothing is written.
  std::vector<double> none;
  E[0] = -1.0;
  summed_scores(IY, 1, X, theta, none, E);
  EXPECT_EQ(E[0], -1.0);
}

TEST_F(PscoresTest, ReadsThePatternFile) {
  // Header of category counts, then per pattern the responses as stored (a
  // three-category item 1 .. 3, lowered on reading) and the frequency.
  model(1);
  DATDES.NNN = 2;
  GRPCOM.NPATG[0] = 2;
  rt::open_memory(UNIT_PATTERN);
  auto record = [](std::vector<int32_t> v) {
    std::vector<std::byte> b(v.size() * 4);
    std::memcpy(b.data(), v.data(), b.size());
    rt::write_record(UNIT_PATTERN, b);
  };
  record({2, 2, 3});
  record({1, 0, 3, 5});
  record({0, 999, 1, 2});
  const std::vector<double> theta = {0.4, -0.7};
  std::vector<double> O(2), E(2);
  PSCORES(X, theta, O, E);
  EXPECT_EQ(O[0], 3.0);
  EXPECT_EQ(O[1], 0.0);
  EXPECT_DOUBLE_EQ(E[0], expected(1, 0.4));
  EXPECT_DOUBLE_EQ(E[1], expected(1, -0.7));
}

}  // namespace
}  // namespace pellam
