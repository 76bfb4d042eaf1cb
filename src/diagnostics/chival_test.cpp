// Tests of the step row writer and the fit prediction: every row form, the
// stopping words and the degrees-of-freedom budget.
#include "diagnostics/chival.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/units.h"
#include "diagnostics/lmcomn.h"
#include "numerics/gratio.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// CHIVAL and LMPRED work on the global LMCOMN and the listing unit, so the fixture resets the
// record on both sides of a test and captures the listing in memory.
class ChivalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_lmcomn();
    // Opening the unit again starts an empty listing, which is why tests call SetUp between their
    // parts.
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_lmcomn();
  }
};

TEST_F(ChivalTest, EveryRowForm) {
  // A(KPOS) = -0.5 with LMN 10: chi-square 5.0 on 2 degrees of freedom.
  const std::vector<double> A = {1.0, 2.0, -0.5};
  double p2 = 0.0;
  // The expected probability comes from the same routine CHIVAL uses, so the comparison is about
  // the row's layout and not about SA01AD's accuracy.
  SA01AD(5.0, 2, p2);
  // countdown is the starting value of CHIVAL_SAVED.W: -1 keeps the prediction off, 2 turns it on.
  struct Case {
    const char* name;
    int32_t mode, flag, directn, number, countdown;
    const char* fmt;
  };
  const Case cases[] = {
      {"LM", 4, 0, 0, 0, -1, "(1X,I4,2X,A12,I4,F10.3,3X,I4,6X,F5.3,7X,F11.3,7X,F5.3)"},
      {"LM, hierarchy", 4, 1, 0, 0, -1, "(8X,I4,2X,A12,I4,F10.3,3X,I4,13X,F11.3)"},
      {"other", 2, 0, 0, 0, -1, "(1X,I4,3X,A12,F11.3,3X,I4,6X,F5.3,7X,F11.3,7X,F5.3)"},
      {"other, number", 2, 0, 0, 3, -1, "(1X,I4,I4,',',A12,F11.3,I6,F11.3,F18.3,F12.3)"},
      {"other, hierarchy", 2, 1, 0, 0, -1, "(8X,I4,3X,A12,F11.3,3X,I4,13X,F11.3)"},
      {"other, hierarchy, number", 2, 1, 0, 3, -1, "(8X,I4,I4,',',A12,F11.3,I6,F24.3)"},
      {"predicted fit", 2, 0, 0, 0, 2, "(1X,I4,5X,A12,F9.3,I6,F6.3,F9.3,F6.3,I6,F6.3,F7.3,F6.3)"},
      {"predicted fit, number", 2, 0, 0, 3, 2,
       "(1X,I4,I4,',',A12,F9.3,I6,F6.3,F9.3,F6.3,I6,F6.3,F7.3,F6.3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own empty listing, since the whole contents are compared with one row.
    SetUp();
    LMCOMN.LMN = 10.0f;
    // LMDFB 1 plus step 1 gives the 2 degrees of freedom of the expected rows.
    LMCOMN.LMDFB = 1;
    CHIVAL_SAVED.W = c.countdown;
    int32_t status = 0, mode = c.mode;
    // Longer than the 12 characters a row takes, so the cut is exercised: the row gets the 11
    // visible characters and one blank.
    const std::string_view label = "G2_ITEM3_A1                     ";
    CHIVAL(A, 1, 7, status, 3, label, 1.5, 0.22, c.directn, 0.05f, mode, c.flag, c.number);
    // A remainder of 0 would turn the status to 9, so the reset LMNVAR and LMNPAR must not balance
    // here.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LMCOMN.LMDFC, 2);
    // 2 falls to 1, while -1 stays as it is.
    EXPECT_EQ(CHIVAL_SAVED.W, c.countdown >= 0 ? c.countdown - 1 : c.countdown);
    const std::string_view lab = label.substr(0, 12);
    const double p = c.flag == 0 ? p2 : 1.0;
    double pw = 0.0;
    // The degrees of freedom are the countdown before the call, 2, not the lowered value.
    SA01AD(1.5, 2, pw);
    std::string want;
    const std::string_view f = c.fmt;
    // This chain picks the value list in step with CHIVAL's own choice of form: MODE 4 first, then
    // the countdown, then FLAG and NUMBER. A new form needs a branch here as well as a table
    // entry.
    if (c.mode == 4 && c.flag == 0)
      want = rt::format(f, {1, lab, 7, 5.0, 2, p, 1.5, 0.22});
    else if (c.mode == 4)
      want = rt::format(f, {1, lab, 7, 5.0, 2, 1.5});
    else if (c.countdown >= 1 && c.number >= 1)
      want = rt::format(f, {1, 3, lab, 5.0, 2, p, 1.5, 0.22, 2, pw, 99.999, 9.999});
    else if (c.countdown >= 1)
      want = rt::format(f, {1, lab, 5.0, 2, p, 1.5, 0.22, 2, pw, 99.999, 9.999});
    else if (c.flag == 0 && c.number >= 1)
      want = rt::format(f, {1, 3, lab, 5.0, 2, p, 1.5, 0.22});
    else if (c.flag == 0)
      want = rt::format(f, {1, lab, 5.0, 2, p, 1.5, 0.22});
    else if (c.number >= 1)
      want = rt::format(f, {1, 3, lab, 5.0, 2, 1.5});
    else
      want = rt::format(f, {1, lab, 5.0, 2, 1.5});
    std::string got = rt::contents(UNIT_LISTING);
    // One trailing newline is dropped from either side, so the comparison does not depend on which
    // of them ends the record.
    if (!got.empty() && got.back() == '\n') got.pop_back();
    if (!want.empty() && want.back() == '\n') want.pop_back();
    EXPECT_EQ(got, want);
  }
}

TEST_F(ChivalTest, StoppingWordsAndBudget) {
  // With LMN 2 the criterion -3.0 gives a chi-square of 6.0.
  const std::vector<double> A = {-3.0};
  LMCOMN.LMN = 2.0f;
  {
    SCOPED_TRACE("a remainder of exactly 0 writes the row and sets 9");
    LMCOMN.LMNVAR = 3;  // 6 - 4 - 2 = 0
    LMCOMN.LMNPAR = 4;
    LMCOMN.LMDFB = 1;
    int32_t status = 0, mode = 4;
    CHIVAL(A, 1, 1, status, 1, "P", 6.0, 0.01, 0, 0.05f, mode, 0, 0);
    EXPECT_EQ(status, 9);
    EXPECT_NE(rt::contents(UNIT_LISTING), "");
  }
  {
    SCOPED_TRACE("the Wald rule: no row, status 8, at step 1 mode 9");
    SetUp();
    LMCOMN.LMN = 2.0f;
    // At step 2 the probability of 6.0 on 2 degrees of freedom is exp(-3) = 0.0498, just below the
    // level. A third degree would give about 0.11 and no stop, so LMDFB has to start at 0.
    for (const int32_t step : {1, 2}) {
      int32_t status = 0, mode = 1;
      CHIVAL(A, step, 1, status, 1, "P", 6.0, 0.01, -1, 0.05f, mode, 0, 0);
      EXPECT_EQ(status, 8);
      EXPECT_EQ(mode, step == 1 ? 9 : 1);
    }
    // Checked after both steps, so neither of them may have written a row.
    EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  }
  {
    SCOPED_TRACE("a positive criterion gets probability 1");
    SetUp();
    LMCOMN.LMN = 1.0f;
    // 0.5 with LMN 1 gives a chi-square of -0.5, well under the -0.001 limit.
    const std::vector<double> B = {0.5};
    int32_t status = 0, mode = 4;
    CHIVAL(B, 1, 1, status, 1, "P", 0.0, 1.0, 0, 0.05f, mode, 0, 0);
    EXPECT_NE(rt::contents(UNIT_LISTING).find("  1.000"), std::string::npos);
  }
}

TEST_F(ChivalTest, FitPrediction) {
  double cfi = 0.0, rmsea = 0.0;
  LMCOMN.LMRFAC = 1.0;
  LMCOMN.LMN = 501.0f;
  // d = 30 and e = 10, so RMSEA is the root of (3 - 1) / 501. LMNCB is not set here, hence the CFI
  // mark 9.999.
  LMCOMN.LMCHIM = 30.0;
  LMCOMN.LMDFM = 10.0;
  LMPRED(0.0, 0, cfi, rmsea);
  EXPECT_NEAR(rmsea, std::sqrt(2.0 / 501.0), 1e-15);
  EXPECT_NEAR(rmsea, 0.0632, 5e-5);
  EXPECT_EQ(cfi, 9.999);
  // Now d = 5 is smaller than e = 10, and the root would be of a negative number.
  LMCOMN.LMCHIM = 5.0;
  LMPRED(0.0, 0, cfi, rmsea);
  EXPECT_EQ(rmsea, 99.999);
  // With no fit stored, both results must be their marks and not the outcome of a division by
  // zero.
  reset_lmcomn();
  LMPRED(0.0, 0, cfi, rmsea);
  EXPECT_EQ(rmsea, 99.999);
  EXPECT_EQ(cfi, 9.999);
}

}  // namespace
}  // namespace pellam
