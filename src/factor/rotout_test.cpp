// Tests of the rotated-solution listing ROTOUT and the loading cutoff
// FACZRO.
#include "factor/rotout.h"

#include <gtest/gtest.h>

#include "factor/factor_fixture_test.h"

namespace pellam {
namespace {

using testref::count_of;

struct Listed {
  std::vector<double> L, W, VP, PHI, PP;
  std::string out;
};

// ROTOUT on the N x F matrix L (by columns) with the records as set.
Listed rotout(std::vector<double> L, int n, int f, int first = 1, int unit = UNIT_LISTING,
              std::vector<double> phi = {}) {
  FACINF.FACTORS = f;
  rt::open_memory(UNIT_LISTING);
  testref::Labels labels(n);
  Listed r;
  r.W.assign(n * f, -1.0);
  r.VP.assign(std::max(n, f), 0.0);
  if (phi.empty()) {
    phi.assign(f * f, 0.0);
    for (int k = 0; k < f; ++k) phi[k * f + k] = 1.0;
  }
  r.PHI = phi;
  r.PP.assign(f * (f + 1) / 2, 0.0);
  std::span<char> flab(labels.text);
  ROTOUT(L, r.W, r.VP, r.PHI, r.PP, labels.text, flab.subspan(2 * n * 32), n, first, unit, false,
         labels.itemno);
  r.L = L;
  r.out = rt::contents(UNIT_LISTING);
  return r;
}

class Rotout : public ::testing::Test {
 protected:
  void SetUp() override { testref::fresh_records(); }
};

TEST_F(Rotout, CutoffAndTargetCases) {
  // Three variables, two factors, by columns.
  const std::vector<double> L = {0.2, 0.5, -0.1, -0.25, 0.3, 0.6};
  struct Case {
    const char* what;
    int rotation, target;
    float loading;
    std::vector<double> want, weights;  // weights empty: not written
  };
  const Case cases[] = {
      // Row 1 lies under the cutoff: its largest (by magnitude, -0.25)
      // stays with its sign; 0.3 equals the cutoff and stays.
      {"cutoff", 0, 0, 0.3f, {0.0, 0.5, 0.0, -0.25, 0.3f, 0.6}, {}},
      {"no cutoff", 0, 0, 0.0f, L, {}},
      {"T0", 0, 1, 0.3f, {0.0, 0.5, 0.0, -0.25, 0.3f, 0.6}, {1, 0, 1, 0, 0, 0}},
      {"T0 without cutoff", 0, 1, 0.0f, L, {0, 0, 0, 0, 0, 0}},
      {"T3", 0, 2, 0.0f, {0.008, 0.125, -0.001, -0.015625, 0.027, 0.216}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testref::fresh_records();
    FACINF.ROTATION = c.rotation;
    FACINF.TARGET = c.target;
    FACINF.LOADING = c.loading;
    std::vector<double> in = L;
    if (c.loading == 0.3f) in[4] = double(0.3f);  // exactly the cutoff
    const Listed r = rotout(in, 3, 2);
    for (int t = 0; t < 6; ++t) EXPECT_NEAR(r.L[t], c.want[t], 1e-15) << t;
    if (!c.weights.empty()) {
      EXPECT_EQ(r.W, c.weights);
    }
    // ROTATION 0: only the closing table, no heading, no sorting.
    EXPECT_EQ(r.out.find("FACTOR LOADINGS FROM"), std::string::npos);
    EXPECT_EQ(count_of(r.out, "VP IS COMPUTED AS THE SUM OF SQUARES"), 1);
    double vp2 = 0;
    for (int i = 3; i < 6; ++i) vp2 += c.want[i] * c.want[i];
    EXPECT_NEAR(r.VP[1], vp2, 1e-15);
  }
  // Equal magnitudes in a row under the cutoff: the last factor stays.
  FACINF.FACTORS = 2;
  FACINF.LOADING = 0.5f;
  std::vector<double> tie = {0.2, -0.2};
  FACZRO(1, tie);
  EXPECT_EQ(tie, (std::vector<double>{0.0, -0.2}));
}

TEST_F(Rotout, SortReflectAndFactorCorrelations) {
  // Factor 2 has the larger VP and a negative largest loading.
  const std::vector<double> L = {0.5, 0.4, 0.1, 0.2, -0.9, 0.7};
  const std::vector<double> phi = {4.0, 1.0, 1.0, 1.0};  // unstandardised
  FACINF.ROTATION = 4;
  Listed r = rotout(L, 3, 2, 1, UNIT_LISTING, phi);
  EXPECT_EQ(r.L, (std::vector<double>{-0.2, 0.9, -0.7, 0.5, 0.4, 0.1}));
  EXPECT_EQ(r.PHI, (std::vector<double>{1.0, -1.0, -1.0, 4.0}));
  EXPECT_EQ(r.PP, (std::vector<double>{1.0, -0.5, 1.0}));
  EXPECT_NE(r.out.find(" FACTOR LOADINGS FROM ORTHOBLIQUE ROTATION"), std::string::npos);
  EXPECT_NE(r.out.find(" FACTOR CORRELATIONS FOR ROTATED FACTORS\n ---"), std::string::npos);
  EXPECT_NE(r.out.find("\n     F2            -0.500      1.000\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("THE VP IS THE VARIANCE EXPLAINED"), std::string::npos);
  // The same with print unit 0: the same numbers, nothing listed.
  Listed q = rotout(L, 3, 2, 1, 0, phi);
  EXPECT_EQ(q.L, r.L);
  EXPECT_EQ(q.PP, r.PP);
  EXPECT_EQ(q.out, "");
  // Orthogonal: no correlations; equal VP keep their order; the lower-
  // triangular rotation keeps its order; the target stage is oblique.
  struct Case {
    int rotation, first;
    std::vector<double> in, want;
  };
  const Case cases[] = {
      {1, 1, {0.6, 0.0, 0.0, -0.6}, {0.6, 0.0, 0.0, 0.6}},
      {1, 1, {0.1, 0.0, 0.0, 0.8}, {0.0, 0.8, 0.1, 0.0}},
      {12, 1, {0.1, 0.0, 0.0, 0.8}, {0.1, 0.0, 0.0, 0.8}},
  };
  for (const Case& c : cases) {
    FACINF.ROTATION = c.rotation;
    Listed s = rotout(c.in, 2, 2, c.first);
    EXPECT_EQ(s.L, c.want) << c.rotation;
    EXPECT_EQ(s.out.find("FACTOR CORRELATIONS"), std::string::npos);
    EXPECT_NE(s.out.find("THE VP IS THE VARIANCE EXPLAINED BY THE FACTOR."), std::string::npos);
  }
  FACINF.ROTATION = 1;
  FACINF.TARGET = 2;
  Listed t = rotout({0.6, 0.0, 0.0, 0.8}, 2, 2, 0);
  EXPECT_NE(t.out.find(" FACTOR LOADINGS FROM OBLIQUE TARGET ROTATION"), std::string::npos);
  EXPECT_NE(t.out.find("FACTOR CORRELATIONS"), std::string::npos);
  EXPECT_NE(t.out.find("THIS MATRIX IS USED TO BUILD THE FACTOR MODEL"), std::string::npos);
}

TEST_F(Rotout, ManyFactorsLabelTheirCorrelations) {
  // Twelve factors: labels F1 .. F12 on the correlation blocks.
  const int f = 12, n = 12;
  std::vector<double> L(n * f, 0.0);
  for (int k = 0; k < f; ++k) L[k * n + k] = 1.0 - 0.01 * k;
  FACINF.ROTATION = 5;
  Listed r = rotout(L, n, f);
  EXPECT_NE(r.out.find("\n     F12   "), std::string::npos);
  EXPECT_NE(r.out.find("   F10"), std::string::npos);
}

}  // namespace
}  // namespace pellam
