// irtsim_test.cpp: the replication summary: columns and their names, true
// values, the replication line, the information criteria, the closing of the
// files, and GETIVB.
#include "data/irtsim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/simul.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class IrtsimTest : public zuvtest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    PATTERN_MATRIX = PatternMatrixRecord{};
    reset_irtsim_saved();
    reset_simul_saved();
    SIMOPT.SIMPRES = 1;
    SIMOPT.SAVEDATA = 1;
    SIMOPT.REPLICATION = 3;
    rt::open_memory(UNIT_RSUMMARY);
    rt::open_memory(UNIT_SIMDATA);
    // One dichotomous item, M = 2, D = 1: slots 1..5 hold 0, 0, 1, 0, 2.
    RUNOPT.MAXCAT = 2;
    FACINF.FACTORS = 1;
    DATDES.IVB = 1;
    codes(1, {0, 0, 1, 0, 2});
    SIMPAR.TPATMX[2 * 200] = 0.5;  // b_1 of item 1
    SIMPAR.TPATMX[4 * 200] = 1.2;  // a_1 of item 1
    PARVAL.NFRCE = 10;
    NTOTAL = 500;
  }
  static void codes(int32_t item, std::vector<int32_t> slots) {
    for (std::size_t s = 0; s < slots.size(); ++s)
      PATTERN_MATRIX.at(item, int32_t(s + 1)) = slots[s];
  }
  void irtsim(int32_t rep) {
    SIMOPT.REPNO = rep;
    IRTSIM(X, F, SE);
  }
  std::vector<double> X{-0.25, 1.5}, SE{0.125, 0.0625}, F{0.0, 1000.0};
};

TEST_F(IrtsimTest, OneDichotomousItem) {
  irtsim(1);
  EXPECT_EQ(rt::contents(UNIT_RSUMMARY),
            "REPLCTN   -2LOG     AIC       BIC       CAIC      BETA001   B_SE001   ALPA001   "
            "A_SE001 \n"
            "    0.00      0.00      0.00      0.00      0.00      0.50      0.00      1.20      "
            "0.00\n"
            "   0.100000E+01     0.100000E+04     0.102000E+04     0.106215E+04     0.107215E+04  "
            "  -0.250000E+00     0.125000E+00     0.150000E+01     0.625000E-01\n");
  // Later replications add their line only.
  irtsim(2);
  const std::string out = rt::contents(UNIT_RSUMMARY);
  EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1, 18), "   0.200000E+01   ");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4);
}

// A free parameter without a standard error (at a bound of its range, or
// its Hessian not invertible) gets the marker of a fixed one, not NaN.
TEST_F(IrtsimTest, AMissingStandardErrorIsMarked) {
  SE = {std::nan(""), 0.0625};
  irtsim(1);
  const std::string out = rt::contents(UNIT_RSUMMARY);
  EXPECT_NE(out.find("    -0.250000E+00     0.999000E+03     0.150000E+01     0.625000E-01\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("NaN"), std::string::npos);
}

TEST_F(IrtsimTest, InformationCriteria) {
  const FitCriteria f = fit_criteria(1000.0, 10, 500);
  EXPECT_EQ(f.AIC, 1020.0);
  EXPECT_EQ(f.BIC, 1000.0 + std::log(500.0) * 10);
  EXPECT_EQ(f.CAIC, 1000.0 + std::log(500.0) * 10 + 10);
  EXPECT_NEAR(f.BIC, 1062.146081, 5e-7);
  EXPECT_NEAR(f.CAIC, 1072.146081, 5e-7);
}

TEST_F(IrtsimTest, FixedSlotsAndTheirNames) {
  // c fixed at 1, b_1 fixed at FXCE(2) = 0.75, b_2 free, slope fixed at 0.
  RUNOPT.MAXCAT = 3;
  codes(1, {-1, 0, -3, 1, 0, 0});
  PARVAL.FXCE[1] = 0.75;
  SIMPAR.TPATMX[3 * 200] = 2.5;  // b_2, free: its true value is listed
  irtsim(1);
  const std::string out = rt::contents(UNIT_RSUMMARY);
  EXPECT_NE(out.find("CAIC      GAMA001   G_SE001   BETA001   B_SE001   BETA001   B_SE001 \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("      0.00      0.00      0.00      0.00      2.50      0.00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("     0.100000E+01     0.999000E+03     0.750000E+00     0.999000E+03"
                     "    -0.250000E+00     0.125000E+00\n"),
            std::string::npos)
      << out;
}

TEST_F(IrtsimTest, BootstrapKeepsTheCasesOfTheProblem) {
  SIMOPT.SIMTYPE = 2;
  SIMUL_SAVED.source_rows = 500;
  NTOTAL = 80;  // the draw analysed
  irtsim(1);
  EXPECT_NE(rt::contents(UNIT_RSUMMARY).find("0.106215E+04     0.107215E+04"), std::string::npos);
}

TEST_F(IrtsimTest, NothingWithoutSaveAndTheLastReplicationCloses) {
  SIMOPT.SAVEDATA = 0;
  irtsim(1);
  EXPECT_EQ(rt::contents(UNIT_RSUMMARY), "");
  SIMOPT.SAVEDATA = 1;
  irtsim(2);
  EXPECT_TRUE(rt::is_open(UNIT_RSUMMARY));
  irtsim(3);
  EXPECT_FALSE(rt::is_open(UNIT_RSUMMARY));
  EXPECT_FALSE(rt::is_open(UNIT_SIMDATA));
}

TEST_F(IrtsimTest, WideModelsContinueOnTheNextRecord) {
  // 61 items of five coded slots: 5 + 610 columns, past the 600 of a record.
  DATDES.IVB = 61;
  for (int32_t j = 1; j <= 61; ++j) codes(j, {1, -1, 1, 1, 1});
  irtsim(1);
  const std::string out = rt::contents(UNIT_RSUMMARY);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6);
  EXPECT_NE(out.find("A_SE061 \n"), std::string::npos);
}

TEST(GetivbTest, DigitsOfTheItemNumber) {
  struct Case {
    int32_t n, h, t, u;
  };
  for (const Case c :
       {Case{7, 0, 0, 7}, Case{40, 0, 4, 0}, Case{123, 1, 2, 3}, Case{200, 2, 0, 0}}) {
    int32_t h = -1, t = -1, u = -1;
    GETIVB(c.n, h, t, u);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(u, c.u);
  }
}

}  // namespace
}  // namespace pellam
