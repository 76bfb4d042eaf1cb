// Tests of the final report, iteration output and messages of the solver.
#include "DONLP2/o8fin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "DONLP2/o8_test_support.h"

namespace pellam {
namespace {

std::string stored(const char* name) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/DONLP2/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class O8FINTest : public O8Test {
 protected:
  // The state of tests/gen/donlp2_final_report.f90: 12 steps, OPTITE 0.
  void report_state() {
    problem(3, 1, 2);
    O8.SILENT = false;
    CTLCOM.print_level = 2;
    const double x[] = {1.5, -2.25, 1e-3}, u[] = {4.0, -1.0, 0.5}, res[] = {1e-10, 0.5, -3e-9},
                 rn[] = {1.0, 2.5, 1.0};
    for (int32_t i = 1; i <= 3; ++i) {
      O8.X[i] = x[i - 1];
      O8.U[i] = u[i - 1];
      O8.RESVAL[i] = res[i - 1];
      O8.GRADRESN[i] = rn[i - 1];
      O8.NCEVAL[i] = 4 + i;
      O8.NCGEVAL[i] = i;
    }
    O8.SCF = 2.0, O8.FX = 12.375, O8.GFN = 0.125, O8.B2N = 1.5e-7, O8.UPSI = 2.5e-9;
    O8.RUNTIME = 0.75f, O8.NFEVAL = 17, O8.NGFEVAL = 9;
    O8.ITERNO = 12, O8.OPTITE = 0.0f, O8.FINALTABLE = true;
    for (int32_t i = 1; i <= 12; ++i) {
      auto c = [i](int32_t col) -> double& { return O8.ITERINFO(i, col); };
      c(1) = i, c(2) = 10.0 + i, c(3) = 2.0, c(4) = 0.5 * i, c(5) = 1e-3 / i, c(9) = i % 3;
      c(10) = -1, c(11) = -0.25, c(13) = 10.0 * i, c(14) = 100.0 * i, c(18) = 1, c(19) = 1;
      c(21) = 1.0, c(22) = 2, c(27) = 2, c(28) = 0.3, c(29) = 1;
    }
    O8.ITERINFO(4, 10) = 1, O8.ITERINFO(4, 30) = 2, O8.ITERINFO(4, 31) = 10;
    O8.ITERINFO(4, 32) = 3.5e-4;
    O8.ITERINFO(1, 27) = -1, O8.ITERINFO(5, 27) = -1;
    O8.ITERINFO(2, 27) = 1, O8.ITERINFO(2, 29) = 0;
    O8.ITERINFO(3, 27) = 1, O8.ITERINFO(3, 29) = 0.5;
    O8.ITERINFO(10, 14) = 0, O8.ITERINFO(11, 14) = 0;
  }
};

// Protocol byte for byte against gfortran: 12 steps ending with OPTITE 0
// report 11 steps and table rows 1..11; the Hessian condition comes from
// the nearest earlier nonzero row; U is divided by SCF.
TEST_F(O8FINTest, FinalReportProtocol) {
  report_state();
  O8FIN();
  EXPECT_EQ(prot(), stored("final_report.txt"));
  EXPECT_EQ(O8.ITERNO, 11);
  EXPECT_EQ(O8.U[1], 2.0);
  EXPECT_TRUE(msg().empty());
}

TEST_F(O8FINTest, SwitchesAndUndefinedReason) {
  // OPTITE outside -10..7.
  report_state();
  O8.OPTITE = 8.0f;
  O8FIN();
  EXPECT_TRUE(has(prot(), "\n VARIABLE OPTITE UNDEFINED ON EXIT" + std::string(29, ' ') + "\n"));
  EXPECT_EQ(O8.ITERNO, 12);
  EXPECT_EQ(o8_reason_text(-10.0f).substr(0, 20), "CONSTRAINT EVALUATIO");
  EXPECT_EQ(o8_reason_text(-11.0f).substr(0, 8), "VARIABLE");

  // OPTITE -3 at print level 0: only the per-iteration table, forced on.
  rt::open_memory(10);
  report_state();
  O8.OPTITE = -3.0f;
  O8.FINALTABLE = false;
  CTLCOM.print_level = 0;
  O8FIN();
  EXPECT_TRUE(O8.FINALTABLE);
  EXPECT_EQ(prot().substr(0, 9), "   1  FX=");
  EXPECT_FALSE(has(prot(), "TERMINATION"));
  EXPECT_TRUE(has(prot(), "\n  12  FX="));

  // SILENT: nothing, and the table switched off.
  rt::open_memory(10);
  report_state();
  O8.SILENT = true;
  O8.OPTITE = -3.0f;
  O8FIN();
  EXPECT_TRUE(prot().empty());
  EXPECT_EQ(O8.U[1], 2.0);

  // No restrictions: no multiplier table, no evaluation pairs.
  rt::open_memory(10);
  report_state();
  O8.NRESTR = 0;
  O8FIN();
  EXPECT_TRUE(has(prot(), "OPTIMAL SOLUTION"));
  EXPECT_FALSE(has(prot(), "MULTIPLIERS"));
  EXPECT_FALSE(has(prot(), "EVALUATIONS OF RESTRICTIONS"));
}

// ECHOSCREEN copies the report to the screen, with the problem and its
// parameters in front and the condition of row ITERNO itself.
TEST_F(O8FINTest, ScreenCopy) {
  report_state();
  O8.ECHOSCREEN = true;
  O8.XSTART[1] = 0.5;
  testing::internal::CaptureStdout();
  O8FIN();
  const std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has(screen,
                  "\n     N=         3    NH=         1    NG=         2\n\n  EPSX=0.1000D-04"
                  " SIGSM=0.1517D-07\n\nSTARTVALUE\n 0.50000000D+00  0.00000000D+00 "
                  " 0.00000000D+00\n"))
      << screen;
  EXPECT_TRUE(has(screen, "\n  NRE=         4 ANAL=         T\n")) << screen;
  EXPECT_FALSE(has(screen, "TAUBND="));
  EXPECT_TRUE(has(screen, "\n  MULTIPLIERS ARE RELATIVE TO SCF=1\n"));
  EXPECT_TRUE(has(screen, "LAST ESTIMATE OF COND.NR. OF APPROX.  HESSIAN  0.0000E+00\n")) << screen;
  EXPECT_TRUE(has(screen, "# OF REGULARIZED FULL SQP-STEPS     1\n"));
  EXPECT_FALSE(has(screen, "  FX=")) << "the table goes to the protocol only";
  EXPECT_EQ(prot(), stored("final_report.txt"));
}

TEST_F(O8FINTest, MatrixPrintInBlocksOfFour) {
  O8Mat a;
  a.shape(2, 6);
  for (int32_t j = 1; j <= 6; ++j)
    for (int32_t i = 1; i <= 2; ++i) a(i, j) = i + j / 8.0 - 1.5;
  O8MDRU(a, 2, 6, "GRADIENTS OF CONSTRAINTS", 10, false);
  O8MDRU(a, 2, 6, "GRADIENTS OF CONSTRAINTS", 10, true);
  EXPECT_EQ(prot(), stored("mdru.txt"));
}

TEST_F(O8FINTest, MessagesNeedPrintLevelTwo) {
  problem(2, 0, 0);
  O8.ITERNO = 7;
  CTLCOM.print_level = 1;
  O8MSG(13);
  EXPECT_TRUE(msg().empty());
  CTLCOM.print_level = 2;
  O8MSG(26);
  O8MSG(0);
  EXPECT_TRUE(msg().empty());
  O8MSG(13);
  O8MSG(24);
  O8MSG(5);
  EXPECT_EQ(msg(),
            " STEP=           7\n"
            " STARTVALUE CORRECTED IN ORDER TO FIT BOUNDS\n"
            " STEP           7\n"
            " CURRENT POINT CANNOT BE CHANGED IN CURRENT\n"
            " DIRECTION DUE TO ERROR-MESSAGE FROM FUNCTION\n"
            " EVALUATION\n"
            " QPTERM<0: NO DIR. OF. DESC., TAUQP MAX\n");
  // Message 19 lists the working set of the refused QP step.
  rt::open_memory(20);
  O8QP.DEGRESTR = 12, O8QP.DEGWSLEN = 3, O8QP.DEGRII = 0.5, O8QP.DEGVIOL = 2.0;
  O8QP.DEGWSLIST[1] = 4, O8QP.DEGWSLIST[2] = -9, O8QP.DEGWSLIST[3] = 11;
  O8MSG(19);
  EXPECT_TRUE(has(msg(), "\n WORKING SET\n   4   -9   11\n PRIMAL FEASIBILITY VIOLATION IS="))
      << msg();
}

TEST_F(O8FINTest, IntermediateOutput) {
  problem(2, 0, 1);
  O8.ITERNO = 3;
  O8.X[1] = 1.0, O8.X[2] = -2.0;
  // Nothing without DETAILLOG.
  O8INFO(1);
  EXPECT_TRUE(prot().empty());
  O8.DETAILLOG = true;
  O8INFO(99);  // a case outside 1..22 prints case 1
  const std::string case1 = prot();
  EXPECT_TRUE(has(case1, "\n             3-TH ITERATION STEP\n")) << case1;
  EXPECT_TRUE(has(case1, "\n  X=\n  0.10000D+01 -0.20000D+01\n  VALID PERMUTATION OF X\n"))
      << case1;
  rt::open_memory(10);
  O8INFO(1);
  EXPECT_EQ(prot(), case1);
  // Case 10 with an empty hit list; case 14 after a modified update.
  rt::open_memory(10);
  O8.SIG = 0.5, O8.NFSEARCH = 3;
  O8INFO(10);
  EXPECT_TRUE(has(prot(),
                  "\n SIG= 0.50000D+00  NUM. F-EVALUATIONS 3\n LIST OF INACTIVE HIT "
                  "CONSTRAINTS\n"))
      << prot();
  EXPECT_TRUE(has(prot(), " NONE\n"));
  rt::open_memory(10);
  O8.ITERINFO(3, 27) = 1, O8.ITERINFO(3, 28) = 0.25, O8.ITERINFO(3, 29) = 1.5;
  O8INFO(14);
  EXPECT_EQ(prot(),
            " BFGS-UPDATE AS IN PANTOJA AND MAYNE\n"
            "  TK  =  0.2500000D+00\n"
            " XSIK =  0.1500000D+01\n");
}

// Every case on a state with active restrictions, matrices switched on and
// the screen copy: the screen gets the protocol's lines, without the
// matrices (protocol only) and with the shorter update line of case 14.
TEST_F(O8FINTest, EveryCaseCopiesItsLinesToTheScreen) {
  problem(3, 1, 2);
  O8.DETAILLOG = O8.MATRIXLOG = O8.ECHOSCREEN = true;
  O8.ITERNO = 2, O8.PHASE = 2, O8.NR = 2;
  O8.ACTLIST[0] = 2, O8.ACTLIST[1] = 1, O8.ACTLIST[2] = 3;
  for (int32_t i = 1; i <= 3; ++i) {
    O8.X[i] = O8.D[i] = O8.DD[i] = 0.5 * i;
    O8.U[i] = O8.RESVAL[i] = -0.25 * i;
    O8.GRADRES(i, i) = 1.0;
  }
  O8.HITLIST[0] = 2, O8.HITLIST[1] = 3, O8.HITLIST[2] = 3;
  O8.ITERINFO(2, 27) = 1.0;
  for (int32_t c = 1; c <= 22; ++c) {
    rt::open_memory(10);
    testing::internal::CaptureStdout();
    O8INFO(c);
    const std::string screen = testing::internal::GetCapturedStdout();
    EXPECT_EQ(prot().empty(), c == 6 || c == 22) << c;
    if (c == 14) {
      EXPECT_TRUE(has(screen, " BFGS-UPDATE\n")) << screen;
      EXPECT_TRUE(has(prot(), " BFGS-UPDATE AS IN PANTOJA AND MAYNE\n"));
    } else if (c == 1 || c == 15) {
      EXPECT_EQ(prot().substr(0, screen.size()), screen) << c;
      EXPECT_TRUE(has(prot(), "ROW/COLUMN")) << c;
      EXPECT_FALSE(has(screen, "ROW/COLUMN")) << c;
    } else {
      EXPECT_EQ(prot(), screen) << c;
    }
  }
}

TEST_F(O8FINTest, ShortLineOnTheScreen) {
  problem(2, 0, 0);
  O8.ITERNO = 4, O8.FX = -1.25, O8.UPSI = 0.0, O8.B2N = 3e-4, O8.NR = 2;
  O8.ITERINFO(4, 11) = -0.5, O8.ITERINFO(4, 10) = -1;
  O8.SHORTLOG = true;
  O8.SILENT = false;
  testing::internal::CaptureStdout();
  O8SHMS();
  O8.SILENT = true;
  O8SHMS();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "    4 FX= -0.1250000D+01 UPSI= 0.00D+00 B2N= 0.30D-03 UMI=-0.50D+00 NR   2 SI-1\n");
}

}  // namespace
}  // namespace pellam
