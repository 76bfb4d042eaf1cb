// Tests of the constraint check before stepping.
#include "legacy/prestp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Runs the constraint check on small problems and looks at the corrected parameters, the status
// values, the error count and the listing. The fixture gives each test fresh option blocks and a
// listing held in memory, and run() supplies the arrays and packed row offsets that the routine
// expects from its caller. The cases cover clamping alone, residuals small enough to leave,
// constraints that can be met and one that cannot.
class PrestpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ERRCODE is only ever incremented by the routine, so the exact counts tested below need a
    // fresh start.
    reset_option_blocks();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_option_blocks();
  }
  // One call on NP parameters and the constraints CMAT (NP x NC) x = RHS.
  struct Run {
    std::vector<double> PVAL, DX, CRES, RES;
    std::vector<int32_t> INN;
    int32_t NT = 0, NT1 = 0, NTRI = 0;
    bool FLAG = false;
    float CTOL = 0.0f;
  };
  static Run run(std::vector<double> x, std::vector<float> lo, std::vector<float> hi,
                 std::vector<float> C, std::vector<float> rhs, float ctol) {
    const int32_t NP = int32_t(x.size()), NC = int32_t(rhs.size());
    Run r;
    r.PVAL = std::move(x);
    r.CTOL = ctol;
    // This equals NT1, the longest length INN and IDX need; the other vectors share it for
    // simplicity.
    const std::size_t n1 = std::size_t(NP + NC + 1);
    std::vector<double> CC(std::size_t((NP + 1) * (NP + 2) / 2)), SWORK(8 * n1);
    r.DX.assign(n1, 0.0);
    r.CRES.assign(n1, 0.0);
    // RES keeps one element even when there are no constraints.
    r.RES.assign(std::size_t(std::max(NC, 1)), 0.0);
    r.INN.assign(n1, 0);
    std::vector<int32_t> IDX(n1);
    // Offsets of the packed rows: 0, 1, 3, 6 and so on.
    for (std::size_t i = 1; i <= n1; ++i) IDX[i - 1] = int32_t(i * (i - 1) / 2);
    PRESTP(CC, C, rhs, r.PVAL, lo, hi, r.DX, r.INN, IDX, r.CRES, SWORK, r.RES, NP, NC, r.NT,
           r.NT1, r.NTRI, r.FLAG, r.CTOL);
    return r;
  }
};

TEST_F(PrestpTest, NoConstraintsOnlyClamps) {
  const Run r = run({-2.0, 0.5, 3.0}, {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, {}, {}, 0.0f);
  EXPECT_EQ(r.PVAL, (std::vector<double>{-1.0, 0.5, 1.0}));
  EXPECT_EQ(r.INN, (std::vector<int32_t>{20, 20, 20, 30}));
  EXPECT_TRUE(r.FLAG);
  EXPECT_EQ(r.CTOL, 0.001f);
  EXPECT_EQ(r.NT, 3);
  EXPECT_EQ(r.NT1, 4);
  // NT1 is 4, so the triangle has 4 * 5 / 2 = 10 elements.
  EXPECT_EQ(r.NTRI, 10);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

TEST_F(PrestpTest, ResidualsWithinToleranceChangeNothing) {
  // x1 + x2 = 3.0005 at (1, 2): within 0.001, whatever CTOL
  const Run r = run({1.0, 2.0}, {-9.0f, -9.0f}, {9.0f, 9.0f}, {1.0f, 1.0f}, {3.0005f}, 1e-12f);
  EXPECT_EQ(r.PVAL, (std::vector<double>{1.0, 2.0}));
  EXPECT_TRUE(r.FLAG);
  // A nonzero CTOL is kept. The squared residual, about 2.5e-7, is far above it, yet nothing is
  // reported because the routine returns first.
  EXPECT_EQ(r.CTOL, 1e-12f);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

TEST_F(PrestpTest, ConsistentConstraintsAreImposed) {
  // x1 + x2 + x3 = 1 and x1 - x3 = 0.5 from (1, 1, 1): two constraints on three
  const std::vector<float> C = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, -1.0f};
  // The start misses by -2 and 0.5, a sum of squares of 4.25, so the correction has to run.
  const Run r = run({1.0, 1.0, 1.0}, {-10.0f, -10.0f, -10.0f}, {10.0f, 10.0f, 10.0f}, C,
                    {1.0f, 0.5f}, 0.0f);
  const double r1 = 1.0 - (r.PVAL[0] + r.PVAL[1] + r.PVAL[2]);
  const double r2 = 0.5 - (r.PVAL[0] - r.PVAL[2]);
  // The same measure the routine compares with CTOL, which has come back as 0.001.
  EXPECT_LE(r1 * r1 + r2 * r2, double(r.CTOL));
  EXPECT_TRUE(r.FLAG);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

TEST_F(PrestpTest, ImpossibleConstraintIsReported) {
  // x1 + x2 = 10 with both in [0, 1]
  const Run r = run({0.5, 0.5}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {10.0f}, 0.0f);
  // Within the bounds the sum reaches at most 2, which leaves a residual of 8 and a sum of squares
  // of 64.
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  const std::string out = rt::contents(UNIT_LISTING);
  // Searching backwards from position 0 makes this a test that the listing starts with the error
  // line.
  EXPECT_EQ(out.rfind(" *** ERROR *** KOV CANNOT IMPOSE CONSTRAINTS FOR THE FOLLOWING PARAMETERS:\n", 0),
            0u)
      << out;
  EXPECT_NE(out.find("     P( 1 )     P( 1 ) ="), std::string::npos) << out;
  EXPECT_NE(out.find("PMIN = 0.00000E+00     PMAX = 0.10000E+01"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("-MATRIX C'C HAS THE FOLLOWING RESULT:\n")) << out;
  // The bounds must hold after DX is added, even when the constraint fails.
  for (const double p : r.PVAL) {
    EXPECT_GE(p, 0.0);
    EXPECT_LE(p, 1.0);
  }
}

}  // namespace
}  // namespace pellam
