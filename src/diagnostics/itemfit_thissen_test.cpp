// Tests of the summed-score item fit: figures of an independent recursion in
// R, the edge cases of the score range and the grids, the older form.
#include "diagnostics/itemfit_thissen.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "data/casewords.h"
#include "diagnostics/pscore_output.h"
#include "model/model_test_support.h"
#include "model/pfunc.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using namespace test;

class ThissenTest : public ModelTest {
 protected:
  std::vector<int32_t> IY;
  std::array<double, 150> nodes{};

  void SetUp() override {
    ModelTest::SetUp();
    reset_case_words();
    grid(15);
  }
  void TearDown() override {
    rt::close(UNIT_PATTERN);
    reset_case_words();
    ModelTest::TearDown();
  }
  void grid(int32_t Q) {
    RUNOPT.NQUAD = Q;
    const double h = 8.0 / (Q - 1);
    for (int32_t q = 1; q <= Q; ++q) {
      const double x = -4.0 + (q - 1) * h;
      QUADGR.QNODE[std::size_t(q - 1)] = x;
      QUADGR.QWGT[std::size_t(q - 1)] = std::exp(-x * x / 2.0) / 2.5066282749176025 * h;
    }
    nodes = QUADGR.QNODE;
  }
  // Group g's latent mean and SD as free parameters.
  void moments(int32_t g, double mean, double sd) {
    X.push_back(mean);
    GRPCOM.MEANCD[std::size_t(g - 1)] = int32_t(X.size());
    X.push_back(sd);
    GRPCOM.SDCD[std::size_t(g - 1)] = int32_t(X.size());
  }
  void dichotomous_row(int32_t r, double b, double a) {
    fix(r, 1, 0);
    put(r, slot_b(1), b);
    put(r, slot_a(1), a);
  }
  // Rows (responses then frequency) of the groups, by columns.
  void patterns(const std::vector<std::vector<std::vector<int32_t>>>& groups) {
    std::vector<std::vector<int32_t>> all;
    GRPCOM.NGRP = int32_t(groups.size());
    NTOTAL = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      GRPCOM.NPATG[g] = int32_t(groups[g].size());
      for (const auto& r : groups[g]) {
        all.push_back(r);
        NTOTAL += r.back();
      }
    }
    const std::size_t n = all.size(), w = std::size_t(DATDES.IVB) + 1;
    DATDES.NNN = int32_t(n);
    IY.assign(n * w, 0);
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t k = 0; k < w; ++k) IY[k * n + p] = all[p][k];
  }
  // The table on the pattern scratch file (dichotomous items only).
  void write_pattern_file() {
    rt::open_memory(UNIT_PATTERN);
    const auto record = [](const std::vector<int32_t>& v) {
      std::vector<std::byte> b(v.size() * 4);
      std::memcpy(b.data(), v.data(), b.size());
      rt::write_record(UNIT_PATTERN, b);
    };
    const std::size_t n = std::size_t(DATDES.NNN), w = std::size_t(DATDES.IVB) + 1;
    record(std::vector<int32_t>(w - 1, 2));
    for (std::size_t p = 0; p < n; ++p) {
      std::vector<int32_t> row;
      for (std::size_t k = 0; k < w; ++k) row.push_back(IY[k * n + p]);
      record(row);
    }
  }
  // Runs ITEMFITTHISSENP; returns the window text.
  std::string run(std::vector<double>& sx2, std::vector<double>& sg2) {
    write_pattern_file();
    const std::size_t cells = std::size_t(GRPCOM.NGRP) * std::size_t(DATDES.IVB);
    sx2.assign(cells, -1.0);
    sg2.assign(cells, -1.0);
    testing::internal::CaptureStdout();
    ITEMFITTHISSENP(X, sx2, sg2);
    EXPECT_EQ(QUADGR.QNODE, nodes) << "QNODE not restored";
    return testing::internal::GetCapturedStdout();
  }
  // A one-group dichotomous test of IVB items.
  void small_test(int32_t ivb) {
    layout(2, 1, ivb, 1);
    for (int32_t j = 1; j <= ivb; ++j) {
      item(j, 1, 2);
      dichotomous_row(j, -0.5 + 0.3 * j, 0.8 + 0.2 * j);
    }
    moments(1, 0.0, 1.0);
  }
};

TEST_F(ThissenTest, MatchesAnIndependentRecursion) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) +
                   "/tests/data/diagnostics/itemfit_summed_ref.txt");
  ASSERT_TRUE(in) << "reference file missing";
  layout(3, 1, 12, 2);
  std::vector<std::vector<std::vector<int32_t>>> groups(2);
  std::vector<int32_t> sizes(2);
  std::vector<std::vector<double>> want;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "GROUPS") {
      s >> sizes[0] >> sizes[1];
    } else if (tag == "MOMENTS") {
      int32_t g;
      double m, sd;
      s >> g >> m >> sd;
      moments(g, m, sd);
    } else if (tag == "ROW") {
      int32_t g, j, K;
      double a, b;
      s >> g >> j >> K >> a;
      const int32_t r = (g - 1) * 12 + j;
      item(j, K == 2 ? 1 : 4, K);
      fix(r, 1, 0);
      for (int32_t k = 1; k < K; ++k) {
        s >> b;
        put(r, slot_b(k), b);
      }
      put(r, slot_a(1), a);
    } else if (tag == "PATTERN") {
      std::vector<int32_t> row(13);
      for (auto& v : row) s >> v;
      groups[groups[0].size() < std::size_t(sizes[0]) ? 0 : 1].push_back(row);
    } else if (tag == "FIT") {
      int32_t g, j;
      std::vector<double> v(3);
      s >> g >> j >> v[0] >> v[1] >> v[2];
      want.push_back(v);
    }
  }
  ASSERT_EQ(want.size(), 24u);
  patterns(groups);
  std::vector<double> sx2(24, 0.0), sg2(24, 0.0);
  std::vector<int32_t> classes(24, 0);
  summed_score_fit(IY, X, false, sx2, sg2, classes);
  EXPECT_EQ(QUADGR.QNODE, nodes);
  for (int32_t g = 1; g <= 2; ++g)
    for (int32_t j = 1; j <= 12; ++j) {
      const std::size_t c = std::size_t((j - 1) * 2 + g - 1);
      const auto& ref = want[std::size_t((g - 1) * 12 + j - 1)];
      EXPECT_NEAR(sx2[c], ref[0], 1e-9 * ref[0]) << "group " << g << " item " << j;
      EXPECT_NEAR(sg2[c], ref[1], 1e-9 * ref[1]) << "group " << g << " item " << j;
      EXPECT_EQ(summed_score_df(g, j, classes[c]), int32_t(ref[2])) << "group " << g << " item " << j;
    }
}

// The degrees of freedom count the score classes with cases and the item's
// distinct free parameters (a code shared by two slots once, fixed codes
// not at all); too few classes leave none.
// Every case under its own item curves: where all cases share one item
// covariate value x, the population is that of the model whose intercepts
// carry beta_j x (the predictor z - b_1 + beta_j x), whatever the rows'
// order; the statistics differ from those without the covariate.
TEST_F(ThissenTest, OneCovariateValueShiftsEveryCase) {
  const double x = 1.5, beta[4] = {0.6, -0.9, 0.4, 1.1};
  const std::vector<std::vector<int32_t>> rows = {{1, 0, 1, 1, 7}, {0, 0, 1, 0, 5}, {1, 1, 1, 0, 9},
                                                  {0, 1, 0, 0, 4}, {1, 1, 1, 1, 6}, {0, 0, 0, 1, 3},
                                                  {1, 0, 0, 0, 8}};
  std::vector<double> fit[3];
  for (int32_t form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    SetUp();
    small_test(4);
    PatternPriors own;
    if (form == 0) {
      // IC = beta_j x through the item covariate's effects
      COVCOM.NICOVT = 1;
      for (int32_t j = 1; j <= 4; ++j) {
        X.push_back(beta[j - 1]);
        ITEM_CATEGORY_TABLE.at(j, 3) = int32_t(X.size());
      }
      own.ncov = 1;
      own.cov.assign(rows.size(), x);
    } else if (form == 1) {
      // the same predictors without covariates
      for (int32_t j = 1; j <= 4; ++j) put(j, slot_b(1), -0.5 + 0.3 * j - beta[j - 1] * x);
    }
    patterns({rows});
    std::vector<double> sx2(4, 0.0), sg2(4, 0.0);
    summed_score_fit(IY, X, false, sx2, sg2, {}, form == 0 ? &own : nullptr);
    EXPECT_EQ(QUADGR.QNODE, nodes);
    fit[form] = sx2;
    fit[form].insert(fit[form].end(), sg2.begin(), sg2.end());
    TearDown();
  }
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_NEAR(fit[0][k], fit[1][k], 1e-10 * (1.0 + fit[1][k])) << k;
    EXPECT_GT(std::fabs(fit[0][k] - fit[2][k]), 1e-3) << k;
  }
}

TEST_F(ThissenTest, DegreesOfFreedom) {
  layout(3, 2, 3, 2);
  item(1, 1, 2);
  item(2, 4, 3);
  item(3, 4, 3);
  dichotomous_row(1, 0.2, 1.1);                  // b, a: 2
  const int32_t b = put(2, slot_b(1), -0.5);     // b_1 = b_2, a_1, a_2: 3
  fix(2, slot_b(2), b);
  put(2, slot_a(1), 0.9);
  put(2, slot_a(2), 0.3);
  fix(3, slot_b(1), -2);                         // all fixed: 0
  fix(3, slot_a(1), -1);
  dichotomous_row(4, 0.2, 1.1);                  // group 2's row of item 1
  fix(4, slot_a(1), -1);                         // with its slope fixed: 1
  struct Case {
    int32_t g, j, classes, df;
  } const cases[] = {{1, 1, 7, 5}, {1, 2, 7, 11}, {1, 3, 7, 14}, {2, 1, 7, 6},
                     {1, 1, 2, 0}, {1, 2, 1, -1}, {1, 1, 0, -2}, {1, 3, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(summed_score_df(c.g, c.j, c.classes), c.df) << c.g << " " << c.j << " " << c.classes;
}

// Two items: only score 1 enters; the patterns of scores 0 and 2 add
// nothing; at score 1 all answer item 1 correctly, so category 0 (O = 0)
// adds N E_0 to S-X² and nothing to S-G² = 2 N O ln(O / E).
TEST_F(ThissenTest, TwoItemsUseScoreOneOnly) {
  small_test(2);
  patterns({{{1, 0, 6}, {0, 0, 4}, {1, 1, 9}}});
  std::vector<double> sx2, sg2;
  EXPECT_EQ(run(sx2, sg2), "");
  double e10 = 0.0, e01 = 0.0;  // joint weights of (1, 0) and (0, 1) at score 1
  for (int32_t q = 1; q <= 15; ++q) {
    const int32_t G[1] = {q};
    const double w = QUADGR.QWGT[std::size_t(q - 1)];
    e10 += PFUNC(1, X, 1, G) * PFUNC(2, X, 0, G) * w;
    e01 += PFUNC(1, X, 0, G) * PFUNC(2, X, 1, G) * w;
  }
  const double E1 = e10 / (e10 + e01), E0 = e01 / (e10 + e01), N = 6.0;
  EXPECT_NEAR(sx2[0], N * (1 - E1) * (1 - E1) / E1 + N * E0, 1e-12);
  EXPECT_NEAR(sg2[0], 2 * N * std::log(1 / E1), 1e-12);
  // Item 2 at score 1: all in category 0, whose expected proportion is E1.
  EXPECT_NEAR(sx2[1], N * (1 - E1) * (1 - E1) / E1 + N * E0, 1e-12);
  EXPECT_NEAR(sg2[1], 2 * N * std::log(1 / E1), 1e-12);
}

TEST_F(ThissenTest, EdgeCases) {
  std::vector<double> sx2, sg2;
  {
    SCOPED_TRACE("a single item: no score in range");
    small_test(1);
    patterns({{{0, 5}, {1, 7}}});
    EXPECT_EQ(run(sx2, sg2), "");
    EXPECT_EQ(sx2, std::vector<double>(1, 0.0));
    EXPECT_EQ(sg2, std::vector<double>(1, 0.0));
  }
  {
    SCOPED_TRACE("a missing response leaves its pattern out; an empty score adds nothing");
    SetUp();
    small_test(3);
    patterns({{{1, 0, 0, 6}, {0, 1, 1, 5}, {1, 1, 0, 4}}});
    std::vector<double> base_x, base_g;
    run(base_x, base_g);
    SetUp();
    small_test(3);
    patterns({{{1, 0, 0, 6}, {0, 1, 1, 5}, {1, 1, 0, 4}, {998, 1, 1, 9}, {1, 999, 0, 3}}});
    run(sx2, sg2);
    EXPECT_EQ(sx2, base_x);
    EXPECT_EQ(sg2, base_g);
    for (const double v : sx2) EXPECT_GT(v, 0.0);
  }
  {
    // Item 3 all but never right (logit theta - 1000): its expected
    // proportions of a right answer underflow. Without a right answer
    // those cells are empty and add nothing (not 0/0); with one, item 3's
    // statistics are infinite, not sums that leave that cell out.
    SCOPED_TRACE("an expected proportion that underflows");
    for (const bool right : {false, true}) {
      SetUp();
      small_test(3);
      dichotomous_row(3, 1000.0, 1.0);
      std::vector<std::vector<int32_t>> rows = {{1, 0, 0, 6}, {0, 1, 0, 5}, {1, 1, 0, 4}};
      if (right) rows.push_back({0, 0, 1, 2});
      patterns({rows});
      run(sx2, sg2);
      for (std::size_t j = 0; j < 3; ++j) {
        const bool infinite = right && j == 2;
        EXPECT_EQ(sx2[j] == HUGE_VAL, infinite) << j << " " << sx2[j];
        EXPECT_EQ(sg2[j] == HUGE_VAL, infinite) << j << " " << sg2[j];
        if (!infinite) {
          EXPECT_TRUE(std::isfinite(sx2[j]) && std::isfinite(sg2[j])) << j;
        }
      }
    }
  }
  {
    SCOPED_TRACE("no dimension");
    SetUp();
    small_test(3);
    FACINF.FACTORS = 0;
    patterns({{{1, 0, 0, 6}}});
    EXPECT_EQ(run(sx2, sg2), " Dimension Error Detected in Thissen's Item Fit!\n");
    EXPECT_EQ(sx2, std::vector<double>(3, 0.0));
  }
}

// Group 2's nodes are moved by its own mean and SD: with the same rows and
// patterns, group 2 at (0.4, 1.5) gives what one group at (0.4, 1.5) gives,
// in elements (2, j); a Ramsay-curve model ignores the moments.
TEST_F(ThissenTest, GroupGridsAndRamsayCurve) {
  const auto build = [&](int32_t groups) {
    SetUp();
    layout(2, 1, 4, groups);
    for (int32_t g = 1; g <= groups; ++g)
      for (int32_t j = 1; j <= 4; ++j) {
        item(j, 1, 2);
        dichotomous_row((g - 1) * 4 + j, -0.6 + 0.35 * j, 0.9 + 0.1 * j);
      }
  };
  const std::vector<std::vector<int32_t>> rows = {
      {1, 0, 0, 0, 3}, {1, 1, 0, 0, 5}, {0, 1, 1, 0, 4}, {1, 1, 1, 0, 6}, {0, 0, 1, 1, 2}};
  std::vector<double> one_x, one_g, two_x, two_g;
  build(1);
  moments(1, 0.4, 1.5);
  patterns({rows});
  run(one_x, one_g);
  build(2);
  moments(1, 0.0, 1.0);
  moments(2, 0.4, 1.5);
  patterns({rows, rows});
  run(two_x, two_g);
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(two_x[std::size_t(2 * j + 1)], one_x[std::size_t(j)]) << j;
    EXPECT_EQ(two_g[std::size_t(2 * j + 1)], one_g[std::size_t(j)]) << j;
    EXPECT_NE(two_x[std::size_t(2 * j)], one_x[std::size_t(j)]) << j;
  }
  // Ramsay curve: the group moments change nothing.
  std::vector<double> rc1, rg1, rc2, rg2;
  for (const double mean : {0.0, 0.8}) {
    build(1);
    moments(1, mean, 1.0 + mean);
    MLRCOM.BSP = 2;
    MLRCOM.KNOTS = 4;
    for (int32_t i = 0; i < 4; ++i) {
      X.push_back(0.1 * i - 0.2);
      MLRCOM.IKNOTS[std::size_t(i)] = int32_t(X.size());
    }
    patterns({rows});
    run(mean == 0.0 ? rc1 : rc2, mean == 0.0 ? rg1 : rg2);
  }
  EXPECT_EQ(rc1, rc2);
  EXPECT_EQ(rg1, rg2);
  EXPECT_NE(rc1, one_x);
}

// Two dimensions, one group: items on the first dimension only and an
// identity correlation give the one-dimensional values (the second
// dimension's weights cancel in E); a singular correlation matrix computes
// nothing.
TEST_F(ThissenTest, TwoDimensionsOneGroup) {
  const std::vector<std::vector<int32_t>> rows = {
      {1, 0, 0, 3}, {1, 1, 0, 5}, {0, 1, 1, 4}, {1, 1, 1, 6}, {0, 0, 1, 2}};
  const auto build = [&](int32_t D) {
    SetUp();
    layout(2, D, 3, 1);
    for (int32_t j = 1; j <= 3; ++j) {
      item(j, 1, 2);
      dichotomous_row(j, -0.4 + 0.3 * j, 0.8 + 0.2 * j);
      if (D == 2) fix(j, slot_a(2), 0);
    }
    moments(1, 0.0, 1.0);
    patterns({rows});
  };
  std::vector<double> x1, g1, x2, g2;
  build(1);
  run(x1, g1);
  build(2);
  PATTERN_MATRIX.RPATMX[0] = -1;
  PATTERN_MATRIX.RPATMX[1] = 0;
  PATTERN_MATRIX.RPATMX[2] = -1;
  EXPECT_EQ(run(x2, g2), "");
  for (int32_t j = 0; j < 3; ++j) {
    EXPECT_NEAR(x2[std::size_t(j)], x1[std::size_t(j)], 1e-12 * x1[std::size_t(j)]) << j;
    EXPECT_NEAR(g2[std::size_t(j)], g1[std::size_t(j)], 1e-12 * g1[std::size_t(j)]) << j;
  }
  // Correlation 1: singular.
  build(2);
  rt::open_memory(UNIT_LISTING);
  PATTERN_MATRIX.RPATMX[0] = -1;
  PATTERN_MATRIX.RPATMX[1] = -1;
  PATTERN_MATRIX.RPATMX[2] = -1;
  EXPECT_EQ(run(x2, g2),
            " Correlation Matrix Not Positive Definite! Thissen's Item Fit Skipped!\n");
  EXPECT_EQ(x2, std::vector<double>(3, 0.0));
  EXPECT_NE(rt::contents(UNIT_LISTING).find("CORRM"), std::string::npos);
  rt::close(UNIT_LISTING);
}

// Two dimensions in two groups: items on the first dimension only and an
// identity correlation give, group by group, the one-dimensional values of
// the same two groups (group 2 on its own mean and SD, group 1 on the
// unmoved nodes); the second dimension's weights cancel in E.
TEST_F(ThissenTest, TwoDimensionsTwoGroups) {
  const std::vector<std::vector<int32_t>> one = {
      {1, 0, 0, 0, 3}, {1, 1, 0, 0, 5}, {0, 1, 1, 0, 4}, {1, 1, 1, 0, 6}, {0, 0, 1, 1, 2}};
  const std::vector<std::vector<int32_t>> two = {
      {0, 1, 0, 0, 4}, {1, 1, 0, 1, 2}, {1, 0, 1, 0, 5}, {1, 1, 1, 0, 3}, {0, 0, 0, 1, 6}};
  const auto build = [&](int32_t D) {
    SetUp();
    layout(2, D, 4, 2);
    for (int32_t g = 1; g <= 2; ++g)
      for (int32_t j = 1; j <= 4; ++j) {
        const int32_t r = (g - 1) * 4 + j;
        item(j, 1, 2);
        dichotomous_row(r, -0.5 + 0.3 * j, 0.7 + 0.25 * j);
        if (D == 2) fix(r, slot_a(2), 0);
      }
    moments(1, 0.0, 1.0);
    moments(2, 0.6, 1.4);
    patterns({one, two});
  };
  std::vector<double> x1, g1, x2, g2;
  build(1);
  run(x1, g1);
  build(2);
  PATTERN_MATRIX.RPATMX[0] = -1;
  PATTERN_MATRIX.RPATMX[1] = 0;
  PATTERN_MATRIX.RPATMX[2] = -1;
  const std::array<double, MAX_DIMS> scales = NODE_SCALE;
  EXPECT_EQ(run(x2, g2), "");
  EXPECT_EQ(NODE_SCALE, scales) << "node scales not restored";
  ASSERT_EQ(x2.size(), 8u);
  for (std::size_t c = 0; c < 8; ++c) {
    EXPECT_GT(x1[c], 0.0) << c;
    EXPECT_NEAR(x2[c], x1[c], 1e-10 * x1[c]) << c;
    EXPECT_NEAR(g2[c], g1[c], 1e-10 * g1[c]) << c;
  }
}

// 61 nodes; the older form gives the values of the current one on
// dichotomous items.
TEST_F(ThissenTest, SixtyOneNodesAndTheOlderForm) {
  grid(61);
  small_test(5);
  std::vector<std::vector<int32_t>> rows;
  for (int32_t i = 0; i < 32; ++i)
    rows.push_back({i & 1, (i >> 1) & 1, (i >> 2) & 1, (i >> 3) & 1, (i >> 4) & 1, 1 + i % 5});
  patterns({rows});
  std::vector<double> x, g;
  run(x, g);
  std::vector<double> ox(5), og(5);
  write_pattern_file();
  ITEMFITTHISSEN(X, ox, og);
  EXPECT_EQ(QUADGR.QNODE, nodes);
  for (int32_t j = 0; j < 5; ++j) {
    EXPECT_GT(x[std::size_t(j)], 0.0);
    EXPECT_NEAR(ox[std::size_t(j)], x[std::size_t(j)], 1e-12 * x[std::size_t(j)]) << j;
    EXPECT_NEAR(og[std::size_t(j)], g[std::size_t(j)], 1e-12 * g[std::size_t(j)]) << j;
  }
}

}  // namespace
}  // namespace pellam
