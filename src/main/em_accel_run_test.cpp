// em_accel_run_test.cpp: the extrapolated EM cycles against the plain ones
// over the cells of EM's models, each run from its model file up to the
// MML driver, which then estimates the model twice: with the cycles plain
// and extrapolated. The extrapolation reaches the plain cycles' maximum
// (-2 log L within 0.01, or lower) with the same verdict and no more cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "estimation/em_accel.h"
#include "estimation/gmmlirt.h"
#include "main/irt.h"
#include "main/records.h"
#include "runtime/rt.h"

namespace pellam {
namespace em_accel_cells {

namespace fs = std::filesystem;

// The entries of kCells are aggregates filled in member order, so one trailing true sets heavy and
// two set heavy and plain. A new member belongs at the end, with a default, or the existing
// entries change meaning.
struct Cell {
  const char* name;
  const char* data;   // e2e case whose files the model reads
  const char* model;  // the model file
  bool heavy = false;  // too slow under the sanitizers
  bool plain = false;  // cycles that run plain (a Ramsay curve)
};
// Google Test finds this overload through the argument's namespace and prints the cell's name
// where it would otherwise dump the bytes of the struct.
void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }

#if defined(__SANITIZE_ADDRESS__)
// A constant, not a conditional block around the test, keeps the heavy cells compiled in both
// builds and lets them report as skipped.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// What one estimation gave: -2 log L, the estimates, the cycles and the
// verdict of the listing (C converged, M may not).
struct Fit {
  // The defaults mark what a run never delivered: if the estimation step is not reached, m2ll
  // stays NaN, and if the listing holds no verdict line, cycles stays -1. The test asserts on both
  // for the plain fit before it compares anything.
  double m2ll = NAN;
  std::vector<double> x;
  int cycles = -1;
  char verdict = '-';
};

// A file that cannot be opened gives an empty string, in which run_model then finds no verdict.
std::string read_text(const std::string& name) {
  std::ifstream f(name);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Runs the cell's model file through IRT with a callback as its estimator. The callback takes -2
// log L and the estimates straight from GMMLIRT, while the cycles and the verdict are parsed from
// the listing afterwards. Records are reset before and after, so the second fit of a cell does not
// start from the first one's state.
Fit run_model(const Cell& c, bool accelerate) {
  const fs::path from = fs::path(PELLAM_SOURCE_DIR) / "tests/e2e" / c.data / "files";
  // The files go into the working directory under their bare names, as the DATA statements refer
  // to them. Overwriting is needed because each cell that is not skipped runs twice and several
  // cases have their own items.dat.
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file())
      fs::copy_file(e.path(), e.path().filename(), fs::copy_options::overwrite_existing);
  // The stream is a temporary, so the model file is flushed and closed at the end of this
  // statement, before rt::open reads it.
  std::ofstream("em_accel.txt") << c.model;
  reset_records();
  Fit fit;
  const MmlEstimator step = [&](std::span<char> labels, std::span<const int32_t> items,
                                std::span<int32_t> IY, std::span<double> X, std::span<double> WORK,
                                std::span<const int32_t>, std::span<double>,
                                std::span<double> COV) {
    // Sets the use flag of each item row of each group; the floor of 1 covers a group count of 0.
    // With 2 groups of 10 items, rows 1 to 20 are set.
    for (int32_t r = 1; r <= std::max(GRPCOM.NGRP, 1) * DATDES.IVB; ++r)
      PARMAP.IUSE[std::size_t(r - 1)] = 1;
    std::vector<double> FVAL(2, 0.0);
    // EM_ACCELERATE is a global, so it is changed only around this one call and put back to true
    // at once. TearDown sets it again in case the call is left by an exception.
    EM_ACCELERATE = accelerate;
    const bool done = GMMLIRT(labels, items, IY, X, WORK, {}, FVAL, COV);
    EM_ACCELERATE = true;
    fit.m2ll = FVAL[1];
    // Only the first PARVAL.NFRCE entries of X are copied; these are the estimates the test
    // compares between the two fits.
    fit.x.assign(X.begin(), X.begin() + PARVAL.NFRCE);
    return done;
  };
  EXPECT_EQ(rt::open(UNIT_MODEL, "em_accel.txt", rt::Status::Old), 0);
  EXPECT_EQ(rt::open(UNIT_LISTING, "em_accel.out", rt::Status::Replace), 0);
  std::vector<int32_t> iw(4000000, 0);
  // The length of cw is repeated as a literal in the IRT call below, so the two numbers must
  // change together.
  std::vector<char> cw(200000, '\0');
  // What the run prints is captured and dropped, which leaves the test's own summary line
  // readable. The capture has to be ended before the next run starts another.
  testing::internal::CaptureStdout();
  IRT(iw, cw, int32_t(iw.size()), 200000, {}, step);
  testing::internal::GetCapturedStdout();
  // The units are closed before the listing is read back, so that its last lines are in the file.
  rt::close_all();
  reset_records();
  const std::string text = read_text("em_accel.out");
  // The phrases must match the listing letter for letter, CONVERG included. Should both occur, the
  // second one searched for decides.
  for (const std::string line : {"  ESTIMATION CONVERGED AT", "  ESTIMATION MAY NOT CONVERG AT"}) {
    const std::size_t at = text.find(line);
    if (at == std::string::npos) continue;
    // The cycle count is read from the six characters after the phrase: stoi skips leading blanks,
    // so "    39" gives 39, and it throws if no number is there.
    fit.cycles = std::stoi(text.substr(at + line.size(), 6));
    // Index 13 is the first letter after "  ESTIMATION " (two blanks, ten letters, one blank): C
    // of CONVERGED or M of MAY.
    fit.verdict = line[13] == 'C' ? 'C' : 'M';
  }
  return fit;
}

class EmAcceleration : public ::testing::TestWithParam<Cell> {
 protected:
  // Runs after a failed assertion too, so a cell that stops early leaves no open unit, filled
  // record or changed switch to the next one.
  void TearDown() override {
    rt::close_all();
    reset_records();
    EM_ACCELERATE = true;
  }
};

TEST_P(EmAcceleration, ReachesThePlainMaximumInNoMoreCycles) {
  const Cell& c = GetParam();
  if (c.heavy && kSanitized) GTEST_SKIP() << "Release only: the smaller cells run the same code";
  const Fit plain = run_model(c, false);
  const Fit fast = run_model(c, true);
  ASSERT_TRUE(std::isfinite(plain.m2ll)) << c.name;
  ASSERT_GT(plain.cycles, 0) << c.name;
  // The bound is one-sided because a better maximum is welcome, and a NaN from the extrapolated
  // run fails it, since any comparison with NaN is false.
  EXPECT_LE(fast.m2ll, plain.m2ll + 0.01) << c.name;
  EXPECT_EQ(fast.verdict, plain.verdict) << c.name;
  // Fewer cycles where EM extrapolates them, the same where it does not.
  if (c.plain)
    EXPECT_EQ(fast.cycles, plain.cycles) << c.name;
  else
    EXPECT_LT(fast.cycles, plain.cycles) << c.name;
  // This has to stop the test on a mismatch, because the loop below indexes both vectors by the
  // plain fit's size.
  ASSERT_EQ(fast.x.size(), plain.x.size());
  // The same maximum: each estimate within 0.01 or 1 % of its size (where
  // the likelihood has a maximum: a run that may not converge can end
  // anywhere along its ridge).
  if (plain.verdict == 'C') {
    // The tolerance turns relative above a size of 1: an estimate of 2.5 may differ by 0.025, one
    // of 0.3 by 0.01.
    for (std::size_t i = 0; i < plain.x.size(); ++i)
      EXPECT_NEAR(fast.x[i], plain.x[i], std::max(0.01, 0.01 * std::fabs(plain.x[i])))
          << c.name << " parameter " << i + 1;
  }
  std::printf("%-12s plain %12.4f %4d %c   extrapolated %12.4f %4d %c\n", c.name, plain.m2ll,
              plain.cycles, plain.verdict, fast.m2ll, fast.cycles, fast.verdict);
}

// The pieces join as adjacent string literals, so the argument must be a literal and end in a
// newline, or /MODEL would not start its own line. The text stops inside the /MODEL paragraph,
// which each entry continues with its own statements.
#define HEAD(items) "/TITLE\nEM cell\n/SPECIFICATION\n" items "/MODEL\nESTIMATE=MML; "
const Cell kCells[] = {
    {"2pl", "mml_2pl_em",
     HEAD("DATA='items.dat'; VARIABLES=10; CASES=1000; FORMAT='(10F1.0)';\n")
     "PARAMETER=2PL; BI=ALL;\n/TECHNICAL\nITER=2000; OPT=2;\n/END\n"},
    {"2pl_conv1", "mml_2pl_em",
     HEAD("DATA='items.dat'; VARIABLES=10; CASES=1000; FORMAT='(10F1.0)';\n")
     "PARAMETER=2PL; BI=ALL;\n/TECHNICAL\nITER=2000; OPT=2; CM=C1; CONV=0.0001;\n/END\n"},
    {"2pl_conv3", "mml_2pl_em",
     HEAD("DATA='items.dat'; VARIABLES=10; CASES=1000; FORMAT='(10F1.0)';\n")
     "PARAMETER=2PL; BI=ALL;\n/TECHNICAL\nITER=2000; OPT=2; CM=C3; CONV=0.01;\n/END\n"},
    {"fixed", "mml_2pl_em",
     HEAD("DATA='items.dat'; VARIABLES=10; CASES=1000; FORMAT='(10F1.0)';\n")
     "PARAMETER=2PL; BI=ALL;\n/CONSTRAINTS\n$1A1=1.0; $2B1=0.5; $3-4A1=1.2;\n"
     "/TECHNICAL\nITER=2000; OPT=2;\n/END\n"},
    {"3pl", "mml_no_maximum",
     HEAD("DATA='guess.dat'; VARIABLES=8; CASES=1000; FORMAT='(8F1.0)';\n")
     "PARAMETER=3PL; BI=ALL;\n/TECHNICAL\nITER=500; OPT=2;\n/END\n"},
    // Extrapolated iterations whose gains alternate (a step taken whole,
    // then one that fails): 39 cycles where the plain cycles took 34
    // (tests/gen/em_3pl_sweep_data.py).
    {"3pl_alternating", "em_3pl_sweep",
     HEAD("DATA='p03.dat'; VARIABLES=12; CASES=1500; FORMAT='(12F1.0)';\n")
     "PARAMETER=3PL; BI=ALL;\n/TECHNICAL\nOPT=2;\n/END\n"},
    {"graded", "mml_graded_em",
     HEAD("DATA='items.dat'; VARIABLES=6; CASES=800; FORMAT='(6F1.0)';\n")
     "GR=ALL;\n/TECHNICAL\nITER=2000; OPT=2; CONV=0.00001;\n/END\n"},
    // Thresholds on their bound 0.01 apart: the end-point test goes on six
    // times from points at the maximum (tests/gen/em_tied_thresholds_data.R).
    {"graded_tied", "mml_graded_em",
     HEAD("DATA='tied.dat'; VARIABLES=6; CASES=600; FORMAT='(6F1.0)';\n")
     "GR=ALL;\n/TECHNICAL\nOPT=2;\n/END\n"},
    {"nominal", "mml_graded_em",
     HEAD("DATA='items.dat'; VARIABLES=6; CASES=800; FORMAT='(6F1.0)';\n")
     "NR=ALL;\n/TECHNICAL\nITER=2000; OPT=2;\n/END\n"},
    {"gpcm", "documented_behaviour",
     HEAD("DATA='rare.dat'; VARIABLES=5; CASES=600; FORMAT='(5F1.0)'; OMITTED=0;\nMISSING=SKIP;\n")
     "GP=ALL;\n/TECHNICAL\nITER=1000; OPT=2;\n/END\n"},
    {"two_traits", "mml_correlated",
     HEAD("DATA='items.dat'; VARIABLES=12; CASES=1000; FORMAT='(12F1.0)';\n")
     "PARAMETER=2PL; BI=ALL; ITEM1-ITEM6 ON F1; ITEM7-ITEM12 ON F2;\n"
     "/TECHNICAL\nOPT=2; ITER=500;\n/END\n",
     true},
    {"correlated", "mml_correlated",
     HEAD("DATA='items.dat'; VARIABLES=12; CASES=1000; FORMAT='(12F1.0)';\n")
     "PARAMETER=2PL; BI=ALL; ITEM1-ITEM6 ON F1; ITEM7-ITEM12 ON F2;\n/VARIANCES\nF2,F1=0.3*;\n"
     "/TECHNICAL\nOPT=2; ITER=500;\n/END\n",
     true},
    {"correlated_conv1", "mml_correlated",
     HEAD("DATA='items.dat'; VARIABLES=12; CASES=1000; FORMAT='(12F1.0)';\n")
     "PARAMETER=2PL; BI=ALL; ITEM1-ITEM6 ON F1; ITEM7-ITEM12 ON F2;\n/VARIANCES\nF2,F1=0.3*;\n"
     "/TECHNICAL\nOPT=2; ITER=500; CM=C1; CONV=0.0001;\n/END\n",
     true},
    {"covariate", "mml_2pl_cov_em",
     HEAD("DATA='items.dat'; VARIABLES=7; CASES=600; FORMAT='(7F1.0)';\nUSE=ITEM1-ITEM7;\n")
     "PARAMETER=2PL; BI=ITEM1-ITEM7; IC=ITEM7;\n/TECHNICAL\nITER=2000; OPT=2;\n/END\n"},
    {"group_cov", "mml_2pl_gcov",
     HEAD("DATA='items.dat'; VARIABLES=7; CASES=600; FORMAT='(7F1.0)';\n")
     "PARAMETER=2PL; BI=ITEM1-ITEM6; GC=ITEM7;\n/TECHNICAL\nITER=2000; OPT=2; CONV=0.00001;\n/END\n"},
    {"group_cov_fixed", "mml_2pl_gcov",
     HEAD("DATA='items.dat'; VARIABLES=7; CASES=600; FORMAT='(7F1.0)';\n")
     "PARAMETER=2PL; BI=ITEM1-ITEM6; GC=ITEM7;\n/CONSTRAINTS\n$1A1=1.0; $2B1=0.2;\n"
     "/TECHNICAL\nITER=2000; OPT=2; CONV=0.00001;\n/END\n"},
    {"group_cov_conv1", "mml_2pl_gcov",
     HEAD("DATA='items.dat'; VARIABLES=7; CASES=600; FORMAT='(7F1.0)';\n")
     "PARAMETER=2PL; BI=ITEM1-ITEM6; GC=ITEM7;\n/TECHNICAL\nITER=2000; OPT=2; CM=C1; "
     "CONV=0.0001;\n/END\n"},
    {"subject_cov", "mml_2pl_scov",
     HEAD("DATA='items.dat'; VARIABLES=9; CASES=800; FORMAT='(9F1.0)';\n")
     "PARAMETER=2PL; BI=ITEM1-ITEM8; SC=ITEM9;\n/TECHNICAL\nITER=2000; OPT=2; CONV=0.00001;\n"
     "/END\n"},
    {"subject_cov_3pl", "mml_2pl_scov",
     HEAD("DATA='items.dat'; VARIABLES=9; CASES=800; FORMAT='(9F1.0)';\n")
     "PARAMETER=3PL; BI=ITEM1-ITEM8; SC=ITEM9;\n/TECHNICAL\nITER=2000; OPT=2;\n/END\n"},
    {"adaptive", "mml_correlated",
     HEAD("DATA='items.dat'; VARIABLES=12; CASES=1000; FORMAT='(12F1.0)';\n")
     "PARAMETER=2PL; BI=ALL; ITEM1-ITEM6 ON F1; ITEM7-ITEM12 ON F2;\n"
     "/TECHNICAL\nOPT=2; ADAPTIVE=YES; ITER=500;\n/END\n",
     true},
    {"adaptive_3pl", "mml_no_maximum",
     HEAD("DATA='guess.dat'; VARIABLES=8; CASES=1000; FORMAT='(8F1.0)';\n")
     "PARAMETER=3PL; BI=ALL; ITEM1-ITEM4 ON F1; ITEM5-ITEM8 ON F2;\n"
     "/TECHNICAL\nOPT=2; ADAPTIVE=YES; ITER=500;\n/END\n",
     true},
    {"ramsay", "mml_ramsay",
     HEAD("DATA='items.dat'; VARIABLES=10; CASES=1000; FORMAT='(10F1.0)';\n")
     "PARAMETER=2PL; BSPLINE=3; KNOTS=12; BI=ALL;\n/TECHNICAL\nOPT=2; ITER=5000;\n/END\n",
     true, true},
    {"ramsay_fixed", "mml_ramsay",
     HEAD("DATA='items.dat'; VARIABLES=10; CASES=1000; FORMAT='(10F1.0)';\n")
     "PARAMETER=2PL; BSPLINE=2; KNOTS=8; BI=ALL;\n/CONSTRAINTS\n$1A1=1.0;\n"
     "/TECHNICAL\nOPT=2; ITER=5000; CONV=0.00001;\n/END\n",
     true, true},
};
#undef HEAD

// The cell names become test name suffixes, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cells, EmAcceleration, ::testing::ValuesIn(kCells),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace em_accel_cells
}  // namespace pellam
