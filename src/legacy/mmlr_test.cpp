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

// The start values count only a response of 1 as correct: a missing code (9)
// gives the start values of a 0 and not those of a 1. With a single node of
// positive weight every scoring step has a zero determinant, and every item
// keeps the first values, B 0 and A 1.
TEST_F(MmlrTest, StartValues) {
  const auto start = [&](int32_t missing, bool one_node) {
    SetUp();
    dichotomous(3);
    grid(9, 4.0);
    if (one_node)
      for (int32_t q = 1; q <= 9; ++q)
        if (q != 5) QUADGR.QWGT[std::size_t(q - 1)] = 0.0;
    for (int32_t j = 1; j <= 3; ++j) {
      put(j, 3, 0.0);
      put(j, 5, 1.0);
    }
    rows = {{1, 1, 0, 5}, {0, missing, 0, 7}, {1, 0, 1, 4}};
    rows.insert(rows.end(), {{0, 1, 1, 3}, {1, 1, 1, 6}, {missing, 0, 1, 2}});
    write_patterns();
    PARVAL.DSCALE = 1.0;
    CTLCOM.print_level = 1;
    TECOPT.NEWTON = 3;
    TECOPT.IGRADN = 1;
    TECOPT.ITENOR = 1;
    const std::string out = mmlr();
    const std::size_t at = out.find(" PARAMETER ESTIMATES\n", out.find("INITIAL PARAMETER VALUE"));
    EXPECT_NE(at, std::string::npos) << out;
    const std::string line =
        at == std::string::npos ? "" : out.substr(at + 21, out.find('\n', at + 21) - at - 21);
    TearDown();
    return line;
  };
  const std::string as0 = start(0, false), as1 = start(1, false), as9 = start(9, false);
  EXPECT_EQ(as9, as0);
  EXPECT_NE(as9, as1);
  const std::vector<double> first{0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  EXPECT_EQ(start(9, true), rt::format("(8(1X,D14.4))", {std::span<const double>(first)}));
}

}  // namespace
}  // namespace pellam::test
