// Tests of the penalty weights and the change of the objective scale.
#include "DONLP2/o8sce.h"

#include <gtest/gtest.h>

#include <cmath>

#include "DONLP2/o8_test_support.h"

namespace pellam {
namespace {

class O8SCETest : public O8Test {
 protected:
  // N variables, two inequalities with weight 1 at a feasible reference
  // point equal to the current one, ETA 0.
  void state(int32_t n, double u1, double u2) {
    reset_donlp2_records();
    problem(n, 0, 2);
    O8.U[1] = u1, O8.U[2] = u2;
    O8.RESVAL[1] = O8.RESREF[1] = 0.0;
    O8.RESVAL[2] = O8.RESREF[2] = 0.5;
    O8.ACTFLAG[1] = 1, O8.ACTFLAG[2] = 0;
    O8.FX = O8.FXST = 3.0;
  }
};

TEST_F(O8SCETest, WeightsFollowTheMultipliers) {
  // U = 0: demand 0.1 < 0.5, so the active restriction may fall to 0.55;
  // the inactive one keeps 1.
  state(30, 0.0, 0.0);
  O8.ITERNO = 9;
  O8SCE();
  EXPECT_EQ(O8.WEIGHT[1], 0.55);
  EXPECT_EQ(O8.WEIGHT[2], 1.0);
  EXPECT_EQ(O8.CLOW, 2);
  EXPECT_EQ(O8.LASTDECW, 9);
  EXPECT_EQ(O8.LASTSCFCHG, 9);
  EXPECT_EQ(O8.ITERINFO(9, 19), 2.0);
  EXPECT_EQ(O8.ITERINFO(9, 20), 1.0);
  // U = 3 raises the weight at once to 6.2.
  state(30, 3.0, 0.0);
  O8.ITERNO = 4;
  O8SCE();
  EXPECT_DOUBLE_EQ(O8.WEIGHT[1], 6.2);
  EXPECT_EQ(O8.LASTINCW, 4);
  EXPECT_EQ(O8.LASTDECW, 0);
  EXPECT_EQ(O8.ITERINFO(4, 20), O8.WEIGHT[1]);
  // Without progress (the merit rose since the reference) no decrease.
  state(30, 0.0, 0.0);
  O8.ITERNO = 9;
  O8.FX = 3.5;
  O8SCE();
  EXPECT_EQ(O8.WEIGHT[1], 1.0);
  EXPECT_EQ(O8.CLOW, 1);
}

// A decrease needs more than max(5, min(20, N div 10)) iterations since the
// last one: 5 at N = 30, 20 at N = 300.
TEST_F(O8SCETest, DecreaseSpacing) {
  struct Case {
    int32_t n, since;
    bool lowered;
  };
  const Case cases[] = {{30, 5, false},  {30, 6, true}, {300, 20, false},
                        {300, 21, true}, {9, 5, false}, {9, 6, true}};
  for (const Case& c : cases) {
    state(c.n, 0.0, 0.0);
    O8.LASTDECW = 7;
    O8.ITERNO = 7 + c.since;
    O8SCE();
    EXPECT_EQ(O8.WEIGHT[1] < 1.0, c.lowered) << c.n << " " << c.since;
  }
}

TEST_F(O8SCETest, ObjectiveScaleChangesOnlyByMoreThanTenfold) {
  struct Case {
    double cand;
    bool made;
  };
  const Case cases[] = {{10.0, false}, {10.5, true}, {0.1, false}, {0.09, true}};
  for (const Case& c : cases) {
    reset_donlp2_records();
    problem(2, 0, 1);
    O8.QNMAT(1, 2) = 0.5;
    O8.QNSCALE = 1.0;
    O8.SCF = 1.0, O8.FXST = 2.0, O8.FX = 1.0, O8.PSIST = O8.PSI = 0.25, O8.U[1] = 4.0;
    O8.ITERNO = 10, O8.LASTSCFCHG = 6;
    EXPECT_EQ(rescale_objective(c.cand), c.made) << c.cand;
    if (!c.made) {
      EXPECT_EQ(O8.SCF, 1.0);
      continue;
    }
    const double root = std::sqrt(c.cand);
    EXPECT_EQ(O8.SCF, c.cand);
    EXPECT_EQ(O8.CLOW, 2);
    EXPECT_EQ(O8.LASTSCFCHG, 10);
    EXPECT_DOUBLE_EQ(O8.U[1], 4.0 * c.cand);
    EXPECT_DOUBLE_EQ(O8.PSI, 0.25 * c.cand);
    EXPECT_DOUBLE_EQ(O8.QNMAT(1, 1), root);
    EXPECT_DOUBLE_EQ(O8.QNMAT(1, 2), 0.5 * root);
    EXPECT_DOUBLE_EQ(O8.QNSCALE, root);
  }
  // In a full-QP step the ratio becomes SCF0 and the new SCF is recorded.
  reset_donlp2_records();
  problem(2, 0, 1);
  O8.SCF = 4.0, O8.FXST = 2.0, O8.FX = 1.0, O8.ITERNO = 10;
  O8.SILENT = false;
  CTLCOM.print_level = 2;
  EXPECT_TRUE(rescale_objective(0.2, true));
  EXPECT_EQ(O8.SCF0, 0.05);
  EXPECT_EQ(O8.ITERINFO(10, 15), 0.2);
  EXPECT_NE(msg().find("RESCALING OF OBJECTIVE FUNCTION SCF="), std::string::npos);
  // Too soon after the last change.
  reset_donlp2_records();
  problem(2, 0, 1);
  O8.SCF = 1.0, O8.FXST = 2.0, O8.FX = 1.0;
  O8.ITERNO = 10, O8.LASTSCFCHG = 7;
  EXPECT_FALSE(rescale_objective(100.0));
}

}  // namespace
}  // namespace pellam
