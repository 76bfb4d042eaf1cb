// Tests of the optimizer-vector transform.
#include "estimation/xtoxd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class XtoxdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(XtoxdTest, LatentCorrelationsFromTheFactor) {
  struct Case {
    int32_t D;
    int32_t NGRP;
    std::vector<double> X;  // factor entries, codes 1.. in RPATMX order (2,1), (3,1), (3,2)
    std::vector<double> want;
  };
  const double a = 0.2, b = -0.5, c = 0.7;
  const Case cases[] = {
      {2, 1, {0.2}, {0.2 / std::sqrt(1.04)}},
      {3,
       1,
       {a, b, c},
       {a / std::sqrt(1 + a * a), b / std::sqrt(1 + b * b + c * c),
        (c + a * b) / std::sqrt((1 + a * a) * (1 + b * b + c * c))}},
      {2, 2, {0.2}, {0.2}},  // several groups: copied unchanged
  };
  for (const Case& k : cases) {
    SetUp();
    FACINF.FACTORS = k.D;
    FACINF.VARFORM = 1;
    GRPCOM.NGRP = k.NGRP;
    PARVAL.NFRCE = int32_t(k.X.size());
    auto& R = PATTERN_MATRIX.RPATMX;
    R[0] = -1, R[1] = 1, R[2] = -1;
    if (k.D == 3) R[3] = 2, R[4] = 3, R[5] = -1;
    std::vector<double> XD(k.X.size());
    XTOXD(k.X, XD);
    for (std::size_t i = 0; i < XD.size(); ++i)
      EXPECT_NEAR(XD[i], k.want[i], 1e-15) << "D=" << k.D << " entry " << i + 1;
  }
}

TEST_F(XtoxdTest, CovariancesAreBoundedByTheVariancesNotByOne) {
  // Two dimensions: code 1 the factor entry of (2,1), the variances free
  // (code 2), fixed (FXCE) or 1; the entry is the correlation of the factor
  // times sqrt(V1 V2), beyond 1 where the variances allow.
  struct Case {
    int32_t v1, v2;  // diagonal codes
    std::vector<double> X;
    double want;
  };
  const double r = 3.0 / std::sqrt(10.0);  // L = 3
  const Case cases[] = {
      {-1, -1, {3.0}, r},
      {-1, 2, {3.0, 2.25}, r * 1.5},
      {2, 3, {3.0, 0.25, 9.0}, r * 1.5},
      {-2, -1, {3.0}, r * 2.0},  // FXCE(1) = 4
  };
  for (const Case& k : cases) {
    SetUp();
    FACINF.FACTORS = 2;
    FACINF.VARFORM = -1;
    GRPCOM.NGRP = 1;
    PARVAL.NFRCE = int32_t(k.X.size());
    PARVAL.FXCE[0] = 4.0;
    auto& R = PATTERN_MATRIX.RPATMX;
    R[0] = k.v1, R[1] = 1, R[2] = k.v2;
    std::vector<double> XD(k.X.size());
    XTOXD(k.X, XD);
    EXPECT_NEAR(XD[0], k.want, 1e-15) << k.v1 << " " << k.v2;
    for (std::size_t i = 1; i < XD.size(); ++i) EXPECT_EQ(XD[i], k.X[i]);
  }
}

TEST_F(XtoxdTest, GradedThresholdsAreRunningSums) {
  // Item 1 graded of four categories with thresholds in slots 3, 4, 5
  // (MAXCAT 4); item 2 graded of three categories with slot 3 fixed at 1
  // (code -1) and slot 4 free.
  RUNOPT.MAXCAT = 4;
  FACINF.FACTORS = 1;
  DATDES.IVB = 2;
  GRPCOM.NGRP = 1;
  ITEM_CATEGORY_TABLE.JPTYPE[0] = 4;
  ITEM_CATEGORY_TABLE.JPTYPE[1] = 4;
  ITEM_CATEGORY_TABLE.JITEMC[0] = 4;
  ITEM_CATEGORY_TABLE.JITEMC[1] = 3;
  PATTERN_MATRIX.at(1, 3) = 1, PATTERN_MATRIX.at(1, 4) = 2, PATTERN_MATRIX.at(1, 5) = 3;
  PATTERN_MATRIX.at(1, 7) = 4;  // a slope: copied
  PATTERN_MATRIX.at(2, 3) = -1, PATTERN_MATRIX.at(2, 4) = 5;
  PARVAL.NFRCE = 5;
  const std::vector<double> X = {0.5, 0.3, 0.2, 1.7, 0.4};
  std::vector<double> XD(5);
  XTOXD(X, XD);
  EXPECT_DOUBLE_EQ(XD[0], 0.5);
  EXPECT_DOUBLE_EQ(XD[1], 0.8);
  EXPECT_DOUBLE_EQ(XD[2], 1.0);
  EXPECT_EQ(XD[3], 1.7);
  EXPECT_DOUBLE_EQ(XD[4], 1.4);
}

// Free thresholds next to fixed ones and to another item's: item 1 of six
// categories, slots 3 free (code 1), 4 fixed at 0.5, 5 and 6 free (2, 3),
// 7 fixed at 2; item 2 of four categories, slots 3 free (4), 4 item 1's
// slot 5 (code 2), 5 free (5). Anywhere within the bounds the thresholds
// of every row rise at least 0.01 apart, the map's start and the entries
// of a model vector (moved into the room left) keep that, and the
// gradient through the map is that of central differences.
TEST_F(XtoxdTest, GradedThresholdsKeepTheirOrderAgainstFixedAndSharedOnes) {
  RUNOPT.MAXCAT = 6;
  FACINF.FACTORS = 1;
  DATDES.IVB = 2;
  GRPCOM.NGRP = 1;
  ITEM_CATEGORY_TABLE.JPTYPE[0] = ITEM_CATEGORY_TABLE.JPTYPE[1] = 4;
  ITEM_CATEGORY_TABLE.JITEMC[0] = 6;
  ITEM_CATEGORY_TABLE.JITEMC[1] = 4;
  PARVAL.NFXCE = 2;
  PARVAL.FXCE[0] = 0.5, PARVAL.FXCE[1] = 2.0;
  const int32_t row1[] = {1, -2, 2, 3, -3}, row2[] = {4, 2, 5};
  for (int32_t s = 3; s <= 7; ++s) PATTERN_MATRIX.at(1, s) = row1[s - 3];
  for (int32_t s = 3; s <= 5; ++s) PATTERN_MATRIX.at(2, s) = row2[s - 3];
  PARVAL.NFRCE = 5;
  const auto value = [](std::span<const double> XD, int32_t u) {
    return u >= 1 ? XD[std::size_t(u - 1)] : PARVAL.FXCE[std::size_t(-u - 2)];
  };
  const auto ordered = [&](std::span<const double> XD) {
    for (int32_t s = 4; s <= 7; ++s)
      if (value(XD, row1[s - 3]) - value(XD, row1[s - 4]) < THRESHOLD_GAP - 1e-12) return false;
    for (int32_t s = 4; s <= 5; ++s)
      if (value(XD, row2[s - 3]) - value(XD, row2[s - 4]) < THRESHOLD_GAP - 1e-12) return false;
    return true;
  };
  const auto& steps = threshold_plan().steps;
  ASSERT_EQ(steps.size(), 5u);
  std::vector<double> L(5, -HUGE_VAL), U(5, HUGE_VAL);
  std::vector<int32_t> NBD(5, 0);
  for (const ThresholdStep& S : steps)
    threshold_bounds(S, L[std::size_t(S.v - 1)], U[std::size_t(S.v - 1)], NBD[std::size_t(S.v - 1)]);
  EXPECT_EQ(NBD, (std::vector<int32_t>{1, 2, 2, 1, 1}));
  // The start.
  std::vector<double> X(5, 0.2), OPT(5, 0.2);
  for (const ThresholdStep& S : steps) {
    OPT[std::size_t(S.v - 1)] = threshold_start(S, 0.2);
    X[std::size_t(S.v - 1)] = threshold_value(S, OPT[std::size_t(S.v - 1)], X);
  }
  EXPECT_TRUE(ordered(X));
  EXPECT_NEAR(X[1], 1.0, 1e-12);  // evenly between 0.5 and 2
  EXPECT_NEAR(X[2], 1.5, 1e-12);
  // Points within the bounds, their gradient, and the way back.
  const double c[] = {0.3, -1.1, 0.7, 2.0, -0.4};
  const auto F = [&](std::span<const double> o) {
    std::vector<double> xd(5);
    XTOXD(o, xd);
    double f = 0.0;
    for (int32_t i = 0; i < 5; ++i) f += c[i] * xd[std::size_t(i)] * xd[std::size_t(i)];
    return f;
  };
  const std::vector<std::vector<double>> points = {
      {3.0, 0.0, 1.0, 0.01, 5.0}, {0.3, 0.7, 0.2, 2.5, 0.01}, {0.01, 0.9, 0.0, 0.4, 0.9}};
  for (const auto& o : points) {
    std::vector<double> xd(5);
    XTOXD(o, xd);
    EXPECT_TRUE(ordered(xd));
    std::vector<double> g(5);
    for (int32_t i = 0; i < 5; ++i) g[std::size_t(i)] = 2.0 * c[i] * xd[std::size_t(i)];
    thresholds_gradient(o, xd, g);
    for (std::size_t i = 0; i < 5; ++i) {
      std::vector<double> p = o, m = o;
      p[i] += 1e-6;
      m[i] -= 1e-6;
      EXPECT_NEAR(g[i], (F(p) - F(m)) / 2e-6, 1e-6) << "entry " << i;
    }
    std::vector<double> back(5), model = xd;
    thresholds_to_optimizer(model, back);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(back[i], o[i], 1e-9) << "entry " << i;
  }
  // A model vector out of order moves into the room its neighbours leave.
  std::vector<double> model = {0.9, 3.0, 2.5, 0.0, 0.0}, entries(5);
  thresholds_to_optimizer(model, entries);
  EXPECT_TRUE(ordered(model));
}

// Every free item slot's start beyond its range moves to the nearer end,
// noted once for each code by its statement's name; a start within the
// range, or no start (NaN), stays. One item of three categories on two
// traits: slots 3-4 intercepts, 5-6 slopes, 7-8 nominal slopes (8 a
// nominal item's S1, or a rating-scale item's location, an intercept's
// range); a later group's row named with its group. A dichotomous or
// graded item's intercept slot holds the threshold b = -B: its note names
// the intercept B as a statement writes it.
TEST_F(XtoxdTest, ItemStartsMoveIntoTheRangeTheEstimatorsLeave) {
  struct Case {
    const char* what;
    int32_t slot, group, type;
    double start, want;
    const char* note;  // the note's first line, or nullptr
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case kCases[] = {
      {"a slope of 1E10", 5, 1, 0, 1.0e10, 10.0, " *** NOTE *** THE START OF $1A1 (1E+10) IS MOVED TO 10.000:"},
      {"a second slope of -50", 6, 1, 0, -50.0, -10.0, " *** NOTE *** THE START OF $1A2 (-50) IS MOVED TO -10.000:"},
      {"a slope of 9.5 stays", 5, 1, 0, 9.5, 9.5, nullptr},
      {"an intercept of -1E3", 3, 1, 0, -1.0e3, -30.0, " *** NOTE *** THE START OF $1B1 (-1000) IS MOVED TO -30.000:"},
      {"a threshold of 25 stays", 4, 1, 0, 25.0, 25.0, nullptr},
      {"a nominal slope of 1E38", 7, 1, 0, 1.0e38, 10.0, " *** NOTE *** THE START OF $1S0 (1E+38) IS MOVED TO 10.000:"},
      {"a location of 40", 8, 1, 3, 40.0, 30.0, " *** NOTE *** THE START OF $1S1 (40) IS MOVED TO 30.000:"},
      {"a nominal item's S1 of 30", 8, 1, 5, 30.0, 10.0, " *** NOTE *** THE START OF $1S1 (30) IS MOVED TO 10.000:"},
      {"a nominal item's S1 of -1E38", 8, 1, 5, -1.0e38, -10.0, " *** NOTE *** THE START OF $1S1 (-1E+38) IS MOVED TO -10.000:"},
      {"a graded threshold of -1E3", 3, 1, 4, -1.0e3, -30.0, " *** NOTE *** THE START OF $1B1 (1000) IS MOVED TO 30.000:"},
      {"a 2PL threshold of 50", 3, 1, 12, 50.0, 30.0, " *** NOTE *** THE START OF $1B1 (-50) IS MOVED TO -30.000:"},
      {"group 2's slope of -1E38", 5, 2, 0, -1.0e38, -10.0, " *** NOTE *** THE START OF G2$1A1 (-1E+38) IS MOVED TO -10.000:"},
      {"no start", 5, 1, 0, nan, nan, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    reset_option_blocks();
    reset_model_records();
    reset_moved_start_notes();
    rt::open_memory(UNIT_LISTING);
    RUNOPT.MAXCAT = 2;
    FACINF.FACTORS = 2;
    DATDES.IVB = 1;
    GRPCOM.NGRP = c.group;
    PARVAL.NFRCE = 1;
    PATTERN_MATRIX.at(c.group, c.slot) = 1;
    ITEM_CATEGORY_TABLE.JPTYPE[0] = c.type;
    std::vector<double> X = {c.start};
    for (int start = 0; start < 2; ++start) {  // a second start notes nothing more
      X[0] = c.start;
      item_starts(X);
    }
    if (std::isnan(c.want))
      EXPECT_TRUE(std::isnan(X[0]));
    else
      EXPECT_EQ(X[0], c.want);
    std::vector<std::string> notes;
    std::istringstream listing(rt::contents(UNIT_LISTING));
    for (std::string line; std::getline(listing, line);)
      if (line.find("*** NOTE ***") != std::string::npos) notes.push_back(line);
    EXPECT_EQ(notes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
    rt::close(UNIT_LISTING);
  }
  reset_moved_start_notes();
}

}  // namespace
}  // namespace pellam
