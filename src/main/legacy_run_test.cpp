// legacy_run_test.cpp: the older MML driver and the DONLP2 item-response
// problem on the records of real runs. The fixture runs a model file and its
// data through the run sequencer, which calls the test's routine as its MML
// estimation step, with the run's pattern table, parameter room and
// covariates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DONLP2/donlp2.h"
#include "DONLP2/o8.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "estimation/gmmlirt.h"
#include "legacy/irtproblem.h"
#include "legacy/mmlr.h"
#include "likelihood/donlp2se.h"
#include "main/irt.h"
#include "main/records.h"
#include "input/readin.h"
#include "data/openda.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string& name) {
  std::ifstream f(name);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// -2 log L of the reference table (tests/data/estimation/mml_ref.txt).
double mml_reference(const std::string& name) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/estimation/mml_ref.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    std::string n;
    double v = 0.0;
    if (l >> n >> v && n == name) return v;
  }
  ADD_FAILURE() << "no reference " << name;
  return 0.0;
}

// What the estimation step receives from the run.
struct RunRecords {
  std::span<char> labels;
  std::span<const int32_t> items;
  std::span<int32_t> IY;
  std::span<double> X;
  std::span<double> WORK;
  std::span<double> COV;
};

class LegacyRunTest : public ::testing::Test {
 protected:
  void TearDown() override {
    rt::close_all();
    reset_records();
  }
  // Copies the files of end-to-end case CASE here, runs MODEL up to the MML
  // estimator and calls BODY there; the run then goes on as after an
  // estimation that BODY's result says happened. Returns the listing.
  std::string run(const std::string& CASE, const std::string& MODEL,
                  std::function<bool(RunRecords&)> BODY) {
    const fs::path from = fs::path(PELLAM_SOURCE_DIR) / "tests/e2e" / CASE / "files";
    for (const auto& e : fs::directory_iterator(from))
      fs::copy_file(e.path(), e.path().filename(), fs::copy_options::overwrite_existing);
    reset_records();
    bool called = false;
    const MmlEstimator step = [&](std::span<char> labels, std::span<const int32_t> items,
                                  std::span<int32_t> IY, std::span<double> X,
                                  std::span<double> WORK, std::span<const int32_t>,
                                  std::span<double>, std::span<double> COV) {
      called = true;
      // the item rows in use and the identity maps, as the MML driver sets them
      for (int32_t r = 1; r <= std::max(GRPCOM.NGRP, 1) * DATDES.IVB; ++r) PARMAP.IUSE[std::size_t(r - 1)] = 1;
      RunRecords rr{labels, items, IY, X, WORK, COV};
      return BODY(rr);
    };
    EXPECT_EQ(rt::open(UNIT_MODEL, MODEL, rt::Status::Old), 0);
    const std::string out = "legacy_run.out";
    EXPECT_EQ(rt::open(UNIT_LISTING, out, rt::Status::Replace), 0);
    std::vector<int32_t> iw(4000000, 0);
    std::vector<char> cw(200000, '\0');
    IRT(iw, cw, int32_t(iw.size()), 200000, {}, step);
    rt::close_all();
    EXPECT_TRUE(called) << "the run did not reach the estimator";
    return read_text(out);
  }
  // The L-BFGS-B estimation on the same records: X and -2 log L.
  static double lbfgsb(RunRecords& r, std::vector<double>& X) {
    std::vector<double> FVAL(2, 0.0);
    TECOPT.NEWTON = 1;
    TECOPT.ARBADF = 0;
    const int32_t keep = RUNOPT.LTRAIT;
    RUNOPT.LTRAIT = 0;
    EXPECT_TRUE(GMMLIRT(r.labels, r.items, r.IY, r.X, r.WORK, {}, FVAL, r.COV));
    RUNOPT.LTRAIT = keep;
    X.assign(r.X.begin(), r.X.begin() + PARVAL.NFRCE);
    return FVAL[1];
  }
  // MMLR on the run's records: item numbers 1..NITEM, the names of the
  // item labels, a per-item statistic 0.5 + j. SE receives WK(1..NFRCE),
  // B and A the reported values.
  struct MmlrOut {
    std::vector<double> B, A, SE, FRCE;
  };
  static MmlrOut mmlr(RunRecords& r) {
    const std::size_t J = std::size_t(DATDES.IVB), n = std::size_t(DATDES.NNN);
    const std::size_t Q = std::size_t(RUNOPT.NQUAD);
    std::vector<int32_t> ITEMNO(J), ICOLX(J, 0);
    std::vector<char> NAMES(8 * J, ' ');
    std::vector<double> ITAB(J), LQ(n * Q), PMARG(n), RJQ(J * Q), NJQ(J * Q), PW(J), COL(J);
    for (std::size_t j = 0; j < J; ++j) {
      ITEMNO[j] = int32_t(j + 1);
      const std::size_t v = std::size_t(r.items[j] - 1);
      std::copy_n(r.labels.begin() + std::ptrdiff_t(32 * v), 8, NAMES.begin() + std::ptrdiff_t(8 * j));
      ITAB[j] = 0.5 + double(j + 1);
    }
    MmlrOut o;
    o.B.resize(J);
    o.A.resize(J);
    std::vector<double> WK(std::size_t(PARVAL.NFRCE) + 1), X(3 * J + std::size_t(PARVAL.NFRCE));
    MMLR(r.IY, ITEMNO, LQ, PMARG, RJQ, NJQ, PW, o.B, COL, o.A, NAMES, ITAB, ICOLX, WK, X, r.COV);
    o.SE.assign(WK.begin(), WK.begin() + PARVAL.NFRCE);
    o.FRCE.assign(PARVAL.FRCE.begin(), PARVAL.FRCE.begin() + PARVAL.NFRCE);
    return o;
  }
  // The value after LABEL on the first line of TEXT that holds it.
  static double value_after(const std::string& text, const std::string& label, std::size_t from = 0) {
    const std::size_t at = text.find(label, from);
    if (at == std::string::npos) return NAN;
    return std::stod(text.substr(at + label.size(), 20));
  }
  // DONLP2 on the item-response problem: X and -2 log L.
  static double donlp2(RunRecords& r, std::vector<double>& X) {
    reset_donlp2_records();
    IrtProblem problem(r.IY, r.COV);
    O8.problem = &problem;
    X.assign(std::size_t(PARVAL.NFRCE), 0.0);
    double F = 0.0;
    DONLP2(rt::View1<double>(X.data(), X.size()), F);
    O8.problem = nullptr;
    return 2.0 * F;
  }
};

// DONLP2 on the item-response problem, from its start of 0.5 for every
// variable, reaches the maximum of the marginal likelihood that the L-BFGS-B
// estimation reaches on the same records: ten 2PL items of one group and of
// two groups with their own parameters, and six four-category graded items,
// whose start breaks every ordering restriction and whose first feasible
// point has thresholds 0.01 apart, eight five-category items with rare
// extreme categories, where the 0.001 floor binds, and eight 2PL items with a
// subject covariate; at the end every restriction holds.
struct Reached {
  const char* CASE;
  const char* MODEL;
  const char* REFERENCE;  // -2 log L of mml_ref.txt, or none
  std::size_t NG;         // ordering restrictions
  bool HEAVY = false;     // too slow under the sanitizers: Release only
};
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
void PrintTo(const Reached& r, std::ostream* os) { *os << r.CASE; }
class Donlp2Reaches : public LegacyRunTest, public ::testing::WithParamInterface<Reached> {};

TEST_P(Donlp2Reaches, TheMaximumOfLbfgsb) {
  const Reached& c = GetParam();
  if (c.HEAVY && kSanitized) GTEST_SKIP() << "Release only: the smaller cases reach the same code";
  double m2_sqp = 0.0, m2_ref = 0.0;
  std::vector<double> x_sqp, x_ref, g;
  run(c.CASE, c.MODEL, [&](RunRecords& r) {
    m2_sqp = donlp2(r, x_sqp);
    IrtProblem problem(r.IY, r.COV);
    g.resize(std::size_t(O8.NG));
    for (int32_t j = 1; j <= O8.NG; ++j)
      problem.EG(j, rt::View1<double>(x_sqp.data(), x_sqp.size()), g[std::size_t(j - 1)]);
    m2_ref = lbfgsb(r, x_ref);
    return false;
  });
  ASSERT_TRUE(std::isfinite(m2_sqp));
  if (c.REFERENCE) {
    EXPECT_NEAR(m2_sqp, mml_reference(c.REFERENCE), 0.01);
  }
  EXPECT_NEAR(m2_sqp, m2_ref, 0.01);
  ASSERT_EQ(x_sqp.size(), x_ref.size());
  for (std::size_t i = 0; i < x_sqp.size(); ++i)
    EXPECT_NEAR(x_sqp[i], x_ref[i], 1e-3) << "parameter " << i + 1;
  EXPECT_EQ(g.size(), c.NG);
  for (const double v : g) EXPECT_GE(v, -1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    LegacyRun, Donlp2Reaches,
    ::testing::Values(Reached{"mml_2pl", "model.txt", "mml_2pl", 0},
                      Reached{"mml_groups", "groups.txt", nullptr, 0},
                      Reached{"mml_graded", "model.txt", "mml_graded", 12},
                      Reached{"mml_graded_floor", "opt1.txt", "mml_graded_floor", 24, true},
                      Reached{"mml_2pl_scov", "model.txt", "mml_2pl_scov", 0, true}),
    [](const ::testing::TestParamInfo<Reached>& i) {
      return std::string(i.param.CASE).substr(4);  // 2pl, groups, graded, ...
    });

// The older driver with DONLP2: the fit lines over 20 parameters and 1000
// cases, both tables with the standard errors of DONLP2SE, the notes and the
// parameter matrix; DSCALE ends at 1.7, so a second call is titled for the
// normal ogive, and without ARBADF it prints no standard-error line.
TEST_F(LegacyRunTest, MmlrWithDonlp2) {
  MmlrOut first, second;
  std::vector<double> se_check;
  double dscale_after = 0.0;
  const std::string out = run("mml_2pl", "model.txt", [&](RunRecords& r) {
    TECOPT.NEWTON = 1;
    TECOPT.ARBADF = 1;
    first = mmlr(r);
    dscale_after = PARVAL.DSCALE;
    se_check.resize(first.SE.size());
    DONLP2SE(first.FRCE, se_check, r.IY, r.COV);
    TECOPT.ARBADF = 0;
    second = mmlr(r);
    return false;
  });
  EXPECT_EQ(dscale_after, double(1.7f));
  const std::size_t logistic = out.find("PARAMETER ESTIMATES -- MML/EM (LOGISTIC MODEL)");
  const std::size_t normal = out.find("PARAMETER ESTIMATES -- MML/EM (NORMAL OGIVE MODEL)");
  ASSERT_NE(logistic, std::string::npos);
  ASSERT_NE(normal, std::string::npos);
  ASSERT_LT(logistic, normal);
  const double m2 = value_after(out, "-2 LOG LIKELIHOOD FUNCTION", logistic);
  EXPECT_NEAR(m2, mml_reference("mml_2pl"), 0.01);
  EXPECT_NEAR(value_after(out, "ITEM AIC   ", logistic), m2 + 40.0, 1.5e-3);
  EXPECT_NEAR(value_after(out, "ITEM BIC   ", logistic), m2 + 20.0 * std::log(1000.0), 3e-3);
  EXPECT_NEAR(value_after(out, "ITEM CAIC  ", logistic), m2 + 20.0 * std::log(1000.0) + 20.0, 3e-3);
  const std::string part1 = out.substr(logistic, normal - logistic), part2 = out.substr(normal);
  // ten rows in each table, each followed by its standard errors
  const auto count = [](const std::string& t, const std::string& w) {
    int k = 0;
    for (std::size_t at = 0; (at = t.find(w, at)) != std::string::npos; at += w.size()) ++k;
    return k;
  };
  EXPECT_EQ(count(part1, "@\n"), 20);
  EXPECT_EQ(count(part2, "@\n"), 0);
  EXPECT_EQ(count(part1, "-----NORMAL METRIC------"), 1);
  EXPECT_EQ(first.SE, se_check);
  const int32_t kb = PATTERN_MATRIX.at(1, 3), ka = PATTERN_MATRIX.at(1, RUNOPT.MAXCAT + 3);
  EXPECT_NE(part1.find(rt::format("(15X,F16.3,'@',F16.3,'@')",
                                  {se_check[std::size_t(kb - 1)], se_check[std::size_t(ka - 1)]})),
            std::string::npos);
  EXPECT_NE(part1.find("     STANDARD ERRORS ARE FOLLOWED BY A \"@\"\n"), std::string::npos);
  EXPECT_NE(part1.find("    ITEM NAMES    G    L    D\n      ITEM1       0"), std::string::npos)
      << part1;
  for (std::size_t j = 0; j < first.B.size(); ++j) EXPECT_NEAR(second.B[j], first.B[j], 1e-6);
}

// The older driver with the unconstrained minimiser (NEWTON 3, analytic
// gradient): the maximum of its likelihood and the standard errors of the
// numerical Hessian (tests/gen/legacy_mmlr_ref.R), the termination lines,
// and the plot file read back by the data reader.
TEST_F(LegacyRunTest, MmlrWithTheMinimiser) {
  MmlrOut o;
  std::vector<int32_t> kb(10), ka(10);
  const std::string out = run("mml_2pl", "model.txt", [&](RunRecords& r) {
    TECOPT.NEWTON = 3;
    TECOPT.IGRADN = 1;
    RUNOPT.PLOTREQ = 1;
    PLTNAM = "legacy_plot.zuv";
    o = mmlr(r);
    for (int32_t j = 1; j <= 10; ++j) {
      kb[std::size_t(j - 1)] = PATTERN_MATRIX.at(j, 3);
      ka[std::size_t(j - 1)] = PATTERN_MATRIX.at(j, RUNOPT.MAXCAT + 3);
    }
    return false;
  });
  std::ifstream ref(std::string(PELLAM_SOURCE_DIR) + "/tests/data/legacy/mmlr_ref.txt");
  std::string line;
  double m2ref = 0.0;
  std::size_t items = 0;
  while (std::getline(ref, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream l(line);
    if (line.rfind("m2ll", 0) == 0) {
      std::string w;
      l >> w >> m2ref;
      continue;
    }
    int j = 0;
    double b = 0, a = 0, sb = 0, sa = 0;
    l >> j >> b >> a >> sb >> sa;
    const std::size_t k = std::size_t(j - 1);
    EXPECT_NEAR(o.B[k], b, 1e-3) << j;
    EXPECT_NEAR(o.A[k], a, 1e-3) << j;
    EXPECT_NEAR(o.SE[std::size_t(kb[k] - 1)], sb, 1e-2 * sb) << j;
    EXPECT_NEAR(o.SE[std::size_t(ka[k] - 1)], sa, 1e-2 * sa) << j;
    ++items;
  }
  EXPECT_EQ(items, 10u);
  EXPECT_NEAR(value_after(out, "-2 LOG LIKELIHOOD FUNCTION"), m2ref, 0.01);
  EXPECT_NE(out.find(" NUMBER OF ITERATIONS "), std::string::npos);
  EXPECT_NE(out.find("\n optstp\t   "), std::string::npos);
  EXPECT_NE(out.find("\n THERE ARE  10 ITEMS PLOT FILE WRITTEN IN legacy_plot.zuv\n"),
            std::string::npos);

  // The plot file: seven columns of ten rows.
  reset_records();
  READIN_SAVED.GRPNO = 1;  // the first group's data file name
  FILENM[0] = fs::absolute("legacy_plot.zuv").string();
  int32_t type = -2, available = 1000, position = 0;
  std::vector<double> values(200, 0.0);
  std::vector<char> none;
  ASSERT_EQ(rt::open(UNIT_LISTING, "legacy_read.out", rt::Status::Replace), 0);
  OPENDA(type, values, available, false, position, none);
  ASSERT_EQ(type, 0);  // a plot file
  for (std::size_t j = 0; j < 10; ++j) {
    const double s = o.A[j] / double(1.7f);
    EXPECT_EQ(values[j], double(j + 1));
    EXPECT_EQ(values[20 + j], 1.5 + double(j));
    EXPECT_EQ(values[30 + j], std::sqrt(s / (1.0 + s)));
    EXPECT_EQ(values[40 + j], o.B[j] / double(1.7f));
    EXPECT_EQ(values[50 + j], -o.B[j] / o.A[j]);
    EXPECT_EQ(values[60 + j], o.A[j] / double(1.7f));
  }
}

}  // namespace
}  // namespace pellam
