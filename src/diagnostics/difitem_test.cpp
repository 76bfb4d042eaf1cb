// Tests of the item DIF table: against a two-group fit in R, the location
// of each item family, the undefined cells, the group counts and the
// matrix print.
#include "diagnostics/difitem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "likelihood/kernel_test_support.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

class DifitemTest : public KernelTest {
 protected:
  std::vector<double> LOC, ADJ, HP, WORK, VAR;
  std::vector<int32_t> INDX;
  std::string LABELS;
  void SetUp() override {
    KernelTest::SetUp();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    KernelTest::TearDown();
  }
  void run() {
    const std::size_t n = X.size(), cells = std::size_t(GRPCOM.NGRP * DATDES.IVB);
    LOC.assign(cells, 0.0);
    ADJ.assign(cells, 0.0);
    VAR.assign(cells, 0.0);
    HP.assign(n * (n + 1) / 2, 0.0);
    WORK.assign(n, 0.0);
    INDX.clear();
    LABELS.clear();
    for (int32_t k = 1; k <= DATDES.IVB; ++k) {
      INDX.push_back(k);
      const std::string l = "ITEM" + std::to_string(k);
      LABELS += l + std::string(32 - l.size(), ' ');
    }
    const std::vector<double> X0 = X;
    DIFITEM(X, LOC, ADJ, HP, WORK, VAR, LABELS, INDX, IY, COV);
    EXPECT_EQ(X, X0);
  }
  std::vector<std::string> listing() const {
    std::istringstream in(rt::contents(UNIT_LISTING));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The table line of item K (the first table unless NTH).
  std::string row(int32_t k, int nth = 1) const {
    const std::string head = "   ITEM" + std::to_string(k) + " ";
    for (const std::string& l : listing())
      if (l.rfind(head, 0) == 0 && --nth == 0) return l;
    return "";
  }
  // The numbers of a table line, a dash read as NaN.
  static std::vector<double> numbers(std::string l) {
    std::replace(l.begin(), l.end(), '(', ' ');
    std::replace(l.begin(), l.end(), ')', ' ');
    std::istringstream in(l.substr(11));
    std::vector<double> v;
    for (std::string w; in >> w;) v.push_back(w == "-" ? NAN : std::stod(w));
    return v;
  }
};

TEST_F(DifitemTest, AgreesWithATwoGroupFitInR) {
  // tests/gen/diagnostics_difitem_ref.R: six 2PL items with common slopes,
  // intercepts per group, group 2's SD free, at R's maximum. Group 2 linked
  // to group 1 on all items but the tested one, on the anchors 1, 3, 4 and
  // 6, and on item 6 alone (whose own DIF is then 0).
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/diagnostics/difitem_ref.txt");
  ASSERT_TRUE(in.good());
  int32_t J = 0, n1 = 0, n2 = 0;
  in >> J >> n1 >> n2;
  std::vector<std::vector<int32_t>> pats(std::size_t(n1 + n2),
                                         std::vector<int32_t>(std::size_t(J) + 1));
  for (auto& r : pats)
    for (auto& v : r) in >> v;
  std::vector<double> x(std::size_t(3 * J + 1));
  for (auto& v : x) in >> v;
  std::vector<std::vector<double>> others(std::size_t(J), std::vector<double>(8)),
      anchored(std::size_t(J), std::vector<double>(3));
  for (auto& w : others)
    for (auto& v : w) in >> v;
  for (auto& w : anchored)
    for (auto& v : w) in >> v;
  double mean = 0.0, sd = 0.0;
  in >> mean >> sd;
  ASSERT_TRUE(in.good());
  struct Case {
    std::vector<int32_t> anchors;
    const char* link;
  };
  const std::vector<Case> cases = {
      {{}, "   GROUP  2 ON THE SCALE OF GROUP 1 BY ALL ITEMS BUT THE ONE IN THE ROW"},
      {{1, 3, 4, 6},
       "   GROUP  2 ON THE SCALE OF GROUP 1 BY THE ANCHOR ITEMS: MEAN   0.293,  S.D.   1.092"},
      {{6}, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchors.size());
    SetUp();
    rows = pats;
    grid(15, 4.0);
    layout(2, 1, J, 2);
    for (int32_t j = 1; j <= J; ++j) {
      item(j, 12, 2);
      const int32_t a = put(j, 5, x[std::size_t(j - 1)]);
      fix(J + j, 5, a);
    }
    for (int32_t g = 0; g < 2; ++g)
      for (int32_t j = 1; j <= J; ++j) put(g * J + j, 3, x[std::size_t((g + 1) * J + j - 1)]);
    GRPCOM.SDCD[1] = param(x.back());
    finish({n1, n2});
    for (int32_t v = 1; v <= J; ++v) DIFANC.ANCHOR[std::size_t(v - 1)] = -1;
    for (const int32_t v : c.anchors) DIFANC.ANCHOR[std::size_t(v - 1)] = v;
    run();
    for (int32_t k = 1; k <= J; ++k) {
      SCOPED_TRACE(k);
      const auto& w = others[std::size_t(k - 1)];
      const std::size_t a1 = std::size_t(2 * (k - 1));
      EXPECT_NEAR(LOC[a1], w[0], 1e-9);
      EXPECT_NEAR(LOC[a1 + 1], w[2], 1e-9);
      EXPECT_NEAR(std::sqrt(VAR[a1]), w[1], 0.02 * w[1]);
      EXPECT_NEAR(std::sqrt(VAR[a1 + 1]), w[3], 0.02 * w[3]);
      const std::vector<double> got = numbers(row(k));
      ASSERT_EQ(got.size(), 8u) << row(k);
      std::vector<double> want = w;
      if (c.anchors.size() == 4)
        std::copy_n(anchored[std::size_t(k - 1)].begin(), 3, want.begin() + 5);
      if (c.anchors.size() == 1) {
        // Linked on item 6 alone: its location difference is the link.
        want[5] = LOC[a1 + 1] + LOC[10] - LOC[11];
        want[6] = std::fabs(want[5] - LOC[a1]);
      }
      EXPECT_NEAR(ADJ[a1 + 1], want[5], 1e-9);
      for (std::size_t col = 0; col < (c.anchors.size() == 1 ? 7u : 8u); ++col) {
        const double tol = col == 7                 ? 0.03 * want[7] + 0.0006
                           : (col == 1 || col == 3) ? 0.006
                                                    : 0.0006;
        EXPECT_NEAR(got[col], want[col], tol) << col;
      }
      if (c.anchors.size() == 1 && k == 6) {
        EXPECT_EQ(got[6], 0.0);
      }
    }
    const auto lines = listing();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   ITEM DIF ANALYSIS"), lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "                            G1                 G2          G1          G2"),
        lines.end());
    if (c.link != nullptr) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.link), lines.end());
    }
  }
  EXPECT_NEAR(mean, 0.293, 5e-4);
  EXPECT_NEAR(sd, 1.092, 5e-4);
}

TEST_F(DifitemTest, LocationsOfEachFamily) {
  // Two groups of three items with equal parameters and responses drawn from
  // them: a 2PL item, a four-category graded item and a Rasch item (slope
  // fixed at 1).
  grid(11, 4.0);
  layout(4, 1, 3, 2);
  item(1, 12, 2);
  item(2, 4, 4);
  item(3, 12, 2);
  const int32_t M = 4;
  for (int32_t g = 0; g < 2; ++g) {
    const int32_t r = g * 3;
    put(r + 1, 3, 0.4);
    put(r + 1, M + 3, 0.8);
    put(r + 2, 3, -1.0);
    put(r + 2, 4, 0.2);
    put(r + 2, 5, 1.3);
    put(r + 2, M + 3, 1.25);
    put(r + 3, 3, -0.3);
    fix(r + 3, M + 3, -1);
  }
  std::normal_distribution<double> Z;
  const auto L = [](double x) { return 1.0 / (1.0 + std::exp(-x)); };
  for (int32_t p = 0; p < 600; ++p) {
    const double t = Z(rng), u = U(rng);
    const int32_t y2 = (u < L(1.25 * t + 1.0)) + (u < L(1.25 * t - 0.2)) + (u < L(1.25 * t - 1.3));
    rows.push_back({U(rng) < L(0.8 * t - 0.4), y2, U(rng) < L(t + 0.3), 1});
  }
  finish({300, 300});
  run();
  const std::vector<double> want = {0.5, (-1.0 + 0.2 + 1.3) / 3 / 1.25, -0.3};
  for (int32_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(LOC[std::size_t(2 * k - 2)], want[std::size_t(k - 1)], 1e-15);
    // Identical estimates, group 2 on the standard scale: DIF and SIB 0.
    const std::vector<double> got = numbers(row(k));
    ASSERT_EQ(got.size(), 8u) << row(k);
    EXPECT_EQ(got[6], 0.0);
    EXPECT_EQ(got[7], 0.0);
    EXPECT_GT(got[1], 0.0);
  }
  // The graded item's squared error is that of its mean threshold over its
  // slope (codes 3, 4, 5 and 6) by the delta method.
  const auto cov = [&](int32_t i, int32_t j) {
    const int32_t hi = std::max(i, j), lo = std::min(i, j);
    return HP[std::size_t(hi * (hi - 1) / 2 + lo - 1)];
  };
  const double grad[4] = {1 / 3.75, 1 / 3.75, 1 / 3.75, -want[1] / 1.25};
  double var = 0.0;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) var += grad[i] * grad[j] * cov(3 + i, 3 + j);
  EXPECT_NEAR(VAR[2], var, 1e-7 * var);
  EXPECT_EQ(rt::contents(UNIT_LISTING).find("POSITIVE"), std::string::npos);

  // A 3PL item: the guessing slot is no intercept and stays out.
  SetUp();
  rows.clear();
  grid(7, 3.0);
  layout(2, 1, 1, 2);
  item(1, 13, 2);
  for (int32_t g = 0; g < 2; ++g) {
    put(g + 1, 1, 0.2);
    put(g + 1, 3, 0.5);
    put(g + 1, 5, 1.1);
  }
  random_rows(20);
  finish({10, 10});
  run();
  EXPECT_DOUBLE_EQ(LOC[0], 0.5 / 1.1);
  EXPECT_DOUBLE_EQ(LOC[1], 0.5 / 1.1);
}

TEST_F(DifitemTest, GroupCountsFailedInversionAndPrintLevel) {
  struct Case {
    const char* name;
    int32_t groups, level;
    bool singular;
  };
  for (const Case c : {Case{"one group", 1, 0, false}, Case{"three groups", 3, 6, false},
                       Case{"singular", 2, 5, true}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    rows.clear();
    grid(9, 3.0);
    layout(2, 1, 2, c.groups);
    for (int32_t g = 0; g < c.groups; ++g)
      for (int32_t j = 1; j <= 2; ++j) {
        item(j, 12, 2);
        put(g * 2 + j, 3, 0.3 * j - 0.2 * g);
        // Slopes of 0 in group 2 of the singular case: its free SD leaves
        // the likelihood unchanged.
        if (c.singular && g == 1)
          fix(g * 2 + j, 5, 0);
        else
          put(g * 2 + j, 5, 1.0);
      }
    if (c.singular) {
      GRPCOM.SDCD[1] = param(1.0);
      DIFANC.ANCHOR[0] = 1;  // an anchor without a location in group 2
    }
    CTLCOM.print_level = c.level;
    random_rows(12 * c.groups);
    std::vector<int32_t> np(std::size_t(c.groups), 12);
    finish(np);
    run();
    const auto lines = listing();
    const auto count = [&](const std::string& s) {
      return std::count(lines.begin(), lines.end(), s);
    };
    EXPECT_EQ(count("   ITEM DIF ANALYSIS"), c.groups - 1);
    if (c.groups == 1) {
      EXPECT_EQ(lines.back(), "   ITEM DIF ANALYSIS NEEDS TWO OR MORE GROUPS: NO TABLE");
    }
    if (c.groups == 3) {
      EXPECT_NE(row(1, 2), "");
      EXPECT_EQ(count(" BEFORE INVERSION"), 1);
      EXPECT_EQ(count(" AFTER INVERSION"), 1);
      EXPECT_EQ(count(" TESTING INVERSION OF H MATRIX OPTION 2"), 1);
    } else {
      EXPECT_EQ(count(" BEFORE INVERSION"), 0);
    }
    if (c.singular) {
      // DPINV's warning; no standard error or SIB from the partly inverted
      // matrix, the zero slope's location, ADJ and DIF undefined, and no
      // link on the anchor.
      EXPECT_NE(rt::contents(UNIT_LISTING).find("HESSIAN"), std::string::npos);
      EXPECT_EQ(count("   GROUP  2 HAS NO ANCHOR ITEM WITH A LOCATION: NO LINK"), 1);
      for (int32_t k = 1; k <= 2; ++k) {
        const std::vector<double> v = numbers(row(k));
        ASSERT_EQ(v.size(), 8u) << row(k);
        EXPECT_TRUE(std::isnan(v[1]) && std::isnan(v[3]) && std::isnan(v[7])) << row(k);
        EXPECT_FALSE(std::isnan(v[0]));
        EXPECT_TRUE(std::isnan(v[2]) && std::isnan(v[5]) && std::isnan(v[6])) << row(k);
      }
    }
  }
}

}  // namespace
}  // namespace pellam::test
