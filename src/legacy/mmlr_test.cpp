// Tests of the older MML driver on small records (the runs of real model
// files are in main/legacy_run_test.cpp).
#include "legacy/mmlr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "legacy/legacy_test_support.h"

namespace pellam::test {
namespace {

class MmlrTest : public LegacyTest {
 protected:
  void TearDown() override {
    reset_mmlr_saved();
    LegacyTest::TearDown();
  }
  // MMLR on the records as they stand; the listing.
  std::string mmlr() {
    const std::size_t J = std::size_t(DATDES.IVB), n = std::size_t(DATDES.NNN);
    const std::size_t Q = std::size_t(RUNOPT.NQUAD);
    std::vector<int32_t> IYr(n * (J + 1)), ITEMNO(J), ICOLX(J, 0);
    std::vector<char> NAMES(8 * J, 'N');
    std::vector<double> ITAB(J, 1.0), LQ(n * Q), PMARG(n), RJQ(J * Q), NJQ(J * Q), PW(J), COL(J);
    std::vector<double> B(J), A(J), WK(std::size_t(PARVAL.NFRCE)), Xv(3 * J);
    for (std::size_t j = 0; j < J; ++j) ITEMNO[j] = int32_t(j + 1);
    MMLR(IYr, ITEMNO, LQ, PMARG, RJQ, NJQ, PW, B, COL, A, NAMES, ITAB, ICOLX, WK, Xv, {});
    EXPECT_EQ(IYr, IY);
    return listing();
  }
};

// A location that no response depends on (its slope fixed at 0) leaves the
// Hessian singular: one warning line, no standard-error line, no NaN; a
// plot file that cannot be written is named and never reported as written.
TEST_F(MmlrTest, SingularHessianAndUnwritablePlotFile) {
  dichotomous(3);
  grid(9, 4.0);
  put(1, 3, 0.0);
  fix(1, 5, 0);
  for (int32_t j = 2; j <= 3; ++j) {
    put(j, 3, 0.0);
    put(j, 5, 1.0);
  }
  rows = {{1, 1, 0, 5}, {0, 0, 0, 7}, {1, 0, 1, 4}, {0, 1, 1, 3}, {1, 1, 1, 6}, {0, 1, 0, 2}};
  write_patterns();
  PARVAL.DSCALE = 1.0;
  TECOPT.NEWTON = 3;
  TECOPT.IGRADN = 1;
  TECOPT.ITENOR = 100;
  RUNOPT.PLOTREQ = 1;
  std::filesystem::create_directories("a_folder");
  PLTNAM = "a_folder";
  const std::string out = mmlr();
  EXPECT_NE(out.find("THE HESSIAN COULD NOT BE INVERTED: NO STANDARD ERRORS"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("@\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
  EXPECT_NE(out.find(" *** ERROR *** THE FILE a_folder COULD NOT BE WRITTEN"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("PLOT FILE WRITTEN"), std::string::npos);
  EXPECT_NE(out.find("PARAMETER ESTIMATES -- MML/EM (LOGISTIC MODEL)"), std::string::npos);
  EXPECT_EQ(PARVAL.DSCALE, double(1.7f));
  // the parameter count of the criteria is NFRCE (5), the sample 27 cases
  const std::size_t at = out.find("-2 LOG LIKELIHOOD FUNCTION");
  ASSERT_NE(at, std::string::npos);
  const double m2 = std::stod(out.substr(at + 26, 15));
  const double aic = std::stod(out.substr(out.find("ITEM AIC   ") + 11, 15));
  const double bic = std::stod(out.substr(out.find("ITEM BIC   ") + 11, 15));
  EXPECT_NEAR(aic - m2, 10.0, 1.5e-3);
  EXPECT_NEAR(bic - m2, 5.0 * std::log(27.0), 2e-3);
}

}  // namespace
}  // namespace pellam::test
