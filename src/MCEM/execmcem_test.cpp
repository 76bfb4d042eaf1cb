// Tests of the MCEM entry: start values, settings, refusals, the hand-on of
// the estimates and the closing chain, on small pattern tables.
#include "MCEM/execmcem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MCEM/dsmcem.h"
#include "core/model_records.h"
#include "core/units.h"
#include "likelihood/girtfcn.h"
#include "likelihood/likelihood_test_support.h"
#include "numerics/ranlib.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

constexpr double k17 = 1.7000000476837158;

class ExecmcemTest : public LikelihoodTest {
 protected:
  std::vector<int32_t> indx = {1, 2, 3, 4};
  std::string labels = std::string(4 * 32, ' ');
  std::vector<double> work;
  std::vector<double> fval = std::vector<double>(2, -1.0);

  void SetUp() override {
    LikelihoodTest::SetUp();
    reset_ranlib();
    reset_mcem_saved();
    rt::open_memory(UNIT_LISTING);
    grid(15, 4.0);
    TECOPT.ITENOR = 3;
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_mcem_saved();
    LikelihoodTest::TearDown();
  }
  // Four binary items on D factors, thresholds and slopes free; every
  // pattern, item 1 answered 0 by 30 % of the cases.
  void binary_model(int32_t D) {
    layout(2, D, 4);
    for (int32_t j = 1; j <= 4; ++j) {
      item(j, 1, 2);
      put(j, 3, 0.0);
      for (int32_t d = 1; d <= D; ++d) put(j, 4 + d, 1.0);
    }
    rows.clear();
    for (int p = 0; p < 16; ++p) {
      const int x1 = p & 1, x2 = (p >> 1) & 1, x3 = (p >> 2) & 1, x4 = (p >> 3) & 1;
      const int agree = (x2 == x3) + (x3 == x4) + 2 * (x1 == x2);
      rows.push_back({x1, x2, x3, x4, (x1 == 0 ? 3 : 7) * (1 + agree)});
    }
    finish();
    work.assign(1000, -9.0);
  }
  // The first CASES cases of the one-factor set of the core's tests: ten
  // binary items of a normal-ogive factor (tests/gen/mcem_fiml.R), as
  // distinct patterns with their counts.
  void onefactor_model(int32_t cases) {
    layout(2, 1, 10);
    for (int32_t j = 1; j <= 10; ++j) {
      item(j, 1, 2);
      put(j, 3, 0.0);
      put(j, 5, 1.0);
    }
    std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/MCEM/onefactor.dat");
    std::map<std::string, int32_t> count;
    std::string line;
    for (int32_t c = 0; c < cases && std::getline(in, line); ++c) ++count[line.substr(0, 10)];
    rows.clear();
    for (const auto& [pattern, n] : count) {
      std::vector<int32_t> r;
      for (const char ch : pattern) r.push_back(ch - '0');
      r.push_back(n);
      rows.push_back(r);
    }
    finish();
    indx = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    labels = std::string(10 * 32, ' ');
    work.assign(1000, -9.0);
  }
  std::string listing() const { return rt::contents(UNIT_LISTING); }
  // EXECMCEM with the window captured.
  bool run(std::string* window = nullptr) {
    testing::internal::CaptureStdout();
    const bool ok = EXECMCEM(labels, indx, IY, X, {}, work, fval);
    const std::string w = testing::internal::GetCapturedStdout();
    if (window) *window = w;
    return ok;
  }
};

TEST_F(ExecmcemTest, StartValuesByCode) {
  binary_model(1);
  double zeros = 0, all = 0;
  for (const auto& r : rows) {
    all += r[4];
    zeros += r[0] == 0 ? r[4] : 0;
  }
  ASSERT_DOUBLE_EQ(zeros / all, 0.3);
  McemStart st = mcem_start(IY);
  EXPECT_NEAR(st.tau0[0], -0.52440051270804067, 1e-12);
  EXPECT_EQ(st.cases, all);
  EXPECT_EQ(st.lam0, std::vector<double>(4, 0.5));
  EXPECT_EQ(st.estimate_r, 0);  // one factor: nothing to re-estimate

  // fixed loadings by code, R by RPATMX, the loading index
  layout(2, 3, 4);
  PARVAL.FXCE[0] = 0.8;   // code -2
  PARVAL.FXCE[1] = 0.25;  // code -3
  for (int32_t j = 1; j <= 4; ++j) {
    fix(j, 5, j == 1 ? 0 : 7);
    fix(j, 6, j == 1 ? -1 : 8);
    fix(j, 7, j == 1 ? -3 : 9);
  }
  auto& rp = PATTERN_MATRIX.RPATMX;
  rp = {};
  rp[0] = rp[2] = rp[5] = -1;
  rp[1] = 20;  // (2,1) free
  rp[3] = -2;  // (3,1) FXCE(1)
  rp[4] = 0;   // (3,2) zero
  st = mcem_start(IY);
  EXPECT_EQ(st.lam0[0], 0.0);
  EXPECT_EQ(st.lam0[4], 1.0);
  EXPECT_EQ(st.lam0[8], 0.25);
  EXPECT_EQ(st.lam0[1], 0.5);
  EXPECT_EQ(st.lidx[0], 0.0);  // item 1: no free loading, fixed 1, 2, 3
  EXPECT_EQ((std::vector<double>{st.lidx[4], st.lidx[8], st.lidx[12]}),
            (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(st.lidx[1], 3.0);
  EXPECT_EQ(st.r0, (std::vector<double>{1, 0.5, 0.8, 0.5, 1, 0, 0.8, 0, 1}));
  EXPECT_EQ(st.estimate_r, 0);  // partly free
}

TEST_F(ExecmcemTest, ProportionsOverValidResponsesClamped) {
  binary_model(1);
  // item 2 answered 1 by every valid case, missing in one row
  double all = 0, zeros = 0;
  for (auto& r : rows) {
    r[1] = 1;
    all += r[4];
    zeros += r[0] == 0 ? r[4] : 0;
  }
  rows.push_back({0, 999, 1, 1, 50});
  finish();
  const McemStart st = mcem_start(IY);
  EXPECT_DOUBLE_EQ(st.cum[0], (zeros + 50) / (all + 50));
  EXPECT_DOUBLE_EQ(st.cum[1], 0.5 / all);  // held at 0.5/n_j
  EXPECT_TRUE(std::isfinite(st.tau0[1]));
  EXPECT_EQ(st.cases, all + 50);
}

TEST_F(ExecmcemTest, SettingsKappaAndMetric) {
  struct Case {
    int32_t D;
    const char* lines;
  };
  const Case cases[] = {
      {1, " default numbers num_dra=  50\n default numbers indra  =   5\n"
          "                 max_dra= 500\n                  itmax =   3\n"},
      {2, " default numbers num_dra= 100\n default numbers indra  =  10\n"
          "                 max_dra=1000\n                  itmax =   3\n"},
  };
  for (const auto& c : cases) {
    reset_ranlib();
    binary_model(c.D);
    rt::close(UNIT_LISTING);
    rt::open_memory(UNIT_LISTING);
    SETALL(4, 5);
    ASSERT_TRUE(run());
    const std::string out = listing();
    EXPECT_EQ(out.find(c.lines), 0u) << out.substr(0, 200);
    EXPECT_EQ(MCEM_SETTINGS.inner, 3);
    EXPECT_EQ(MCEM_SETTINGS.estimate_r, 0);
    // the same core run by hand, with the same stop rule: thresholds and
    // slopes times 1.7
    SETALL(4, 5);
    const McemStart st = mcem_start(IY);
    std::vector<double> tau(st.tau0.size()), lam(st.lam0.size()), psi(4), R(st.r0.size());
    int32_t iter = 0;
    OgiveScore score(std::span<const double>(QUADGR.QNODE).first(15),
                     std::span<const double>(QUADGR.QWGT).first(15), DATDES.NNN, 4, c.D, 2, IY,
                     st.ncat);
    McemStopRule rule;
    rule.window = MCEM_WINDOW;
    rule.accept = [&](std::span<const double> t, std::span<const double> l,
                      std::span<const double> p, std::span<const double> r) {
      return score.evaluate(t, l, p, r, st.estimate_r == 1) &&
             mcem_score_check(score, st.estimate_r).ratio <= MCEM_SCORE_TOLERANCE;
    };
    rt::open_memory(UNIT_LISTING);
    testing::internal::CaptureStdout();
    DSMCEM(int32_t(st.cases), DATDES.NNN, 4, c.D, 2, IY, st.cum, st.tau0, st.catv, st.ncat,
           st.lam0, st.lidx, st.psi0, st.r0, 50 * c.D, 5 * c.D, 500 * c.D, 3, 3, st.estimate_r,
           rule, tau, lam, psi, R, 3, iter);
    testing::internal::GetCapturedStdout();
    for (int32_t j = 1; j <= 4; ++j) {
      EXPECT_EQ(X[std::size_t(PATTERN_MATRIX.at(j, 3) - 1)], k17 * tau[std::size_t(j - 1)]);
      for (int32_t d = 1; d <= c.D; ++d)
        EXPECT_EQ(X[std::size_t(PATTERN_MATRIX.at(j, 4 + d) - 1)],
                  k17 * lam[std::size_t(d - 1) * 4 + std::size_t(j - 1)]);
    }
    // one kappa line per item: 1 threshold and D loadings
    std::istringstream in(out);
    int kappas = 0;
    for (std::string l; std::getline(in, l);)
      if (l.rfind("kappa", 0) == 0) {
        ++kappas;
        EXPECT_EQ(l.size(), 9 + 8 * (1 + std::size_t(c.D))) << l;
      }
    EXPECT_EQ(kappas, 4);
  }
}

TEST_F(ExecmcemTest, KappaLinesBeyondFiveValues) {
  // Five factors: a threshold and five loadings per item, the sixth value on
  // a continuation line (a coarse grid keeps the likelihood quick).
  grid(3, 4.0);
  binary_model(5);
  ASSERT_TRUE(run());
  std::istringstream in(listing());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  int32_t item = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("kappa", 0) != 0) continue;
    ++item;
    EXPECT_EQ(lines[i].size(), 9u + 5 * 8) << lines[i];
    char want[32];
    std::snprintf(want, sizeof want, "%9s%8.2f", "",
                  X[std::size_t(PATTERN_MATRIX.at(item, 4 + 5) - 1)] / k17);
    EXPECT_EQ(lines[i + 1], want);
  }
  EXPECT_EQ(item, 4);
}

TEST_F(ExecmcemTest, RaschSlopesAndTheLikelihood) {
  // JPTYPE 14 with every slope fixed at 1 (loading 1 of the normal ogive):
  // the likelihood, the tables and what the problem's later phases read all
  // see the slope 1.7 of the logistic metric, and -2 log L is that of the
  // slopes listed; the next call starts again from the model's own codes.
  binary_model(1);
  X.clear();
  for (int32_t j = 1; j <= 4; ++j) {
    item(j, 14, 2);
    PATTERN_MATRIX.at(j, 3) = j;
    X.push_back(0.0);
    fix(j, 5, -1);
  }
  PARVAL.NFRCE = 4;
  PARVAL.NFXCE = 1;
  PARVAL.FXCE[0] = 0.123;
  const auto codes = PATTERN_MATRIX.IPATMX;
  const auto fxce = PARVAL.FXCE;
  ASSERT_TRUE(run());
  const std::string first = listing();
  for (int32_t j = 1; j <= 4; ++j) {
    const int32_t c = PATTERN_MATRIX.at(j, 5);
    ASSERT_LT(c, -1);
    EXPECT_EQ(PARVAL.FXCE[std::size_t(-c - 2)], k17) << j;
  }
  double F = 0;
  GIRTFCNALL(4, X, F, IY, {}, ProbArray{});
  char want[64];
  std::snprintf(want, sizeof want, "  -2 LOG LIKELIHOOD FUNCTION %14.3f", 2 * F);
  EXPECT_NE(first.find(want), std::string::npos) << want;
  EXPECT_EQ(fval, (std::vector<double>{2 * F, 2 * F}));
  // every item row of both tables lists the slope 1.700
  int rows_seen = 0;
  std::istringstream in(first);
  for (std::string line; std::getline(in, line);) {
    if (line.find("  RM  ") == std::string::npos) continue;
    ++rows_seen;
    EXPECT_NE(line.find("     1.700 "), std::string::npos) << line;
  }
  EXPECT_EQ(rows_seen, 8) << first;

  // the next replication: the model's codes back before they are read
  rt::close(UNIT_LISTING);
  rt::open_memory(UNIT_LISTING);
  reset_ranlib();
  ASSERT_TRUE(run());
  EXPECT_EQ(listing(), first);
  // a refused call also puts them back first
  GRPCOM.NGRP = 2;
  EXPECT_FALSE(run());
  EXPECT_EQ(PATTERN_MATRIX.IPATMX, codes);
  EXPECT_EQ(PARVAL.FXCE, fxce);
}

TEST_F(ExecmcemTest, StandardErrorsOnlyWithoutRotation) {
  binary_model(1);
  TECOPT.ARBADF = 1;
  work.assign(1000, -9.0);
  ASSERT_TRUE(run());
  // The table's Hessian is not positive definite here: its line names the
  // iterations that led to it, as the convergence line does.
  EXPECT_NE(listing().find("\n IN ITERATION #  3,MATRIX HESSIAN  MAY NOT BE POSITIVE DEFINITE\n"),
            std::string::npos)
      << listing();
  EXPECT_NE(listing().find("AT    3 ITERATIONS"), std::string::npos) << listing();
  // computed (the Hessian of so small a table may leave them undetermined:
  // NaN, printed as a dash)
  for (int i = 0; i < PARVAL.NFRCE; ++i) {
    const double se = work[std::size_t(i)];
    EXPECT_TRUE(std::isnan(se) || se > 0.0) << i << " " << se;
  }
  work.assign(1000, -9.0);
  FACINF.ROTATION = 1;
  ASSERT_TRUE(run());
  EXPECT_EQ(MCEM_SETTINGS.estimate_r, 0);
  for (int i = 0; i < PARVAL.NFRCE; ++i) EXPECT_EQ(work[std::size_t(i)], -9.0);
}

TEST_F(ExecmcemTest, ScoreCheckTakesTheEstimatedParameters) {
  // Two factors: item 1's second slope fixed at 0, the factor correlation
  // given the next free number. The check names the free parameter of the
  // largest score over root information; a fixed slope never, the
  // correlation only where R is estimated; a score without information
  // (all pattern scores 0) is 0, one with a score but none is infinite.
  binary_model(2);
  fix(1, 6, 0);
  const int32_t rho = PARVAL.NFRCE + 1;
  PATTERN_MATRIX.RPATMX[1] = rho;
  const McemStart st = mcem_start(IY);
  OgiveScore S(std::span<const double>(QUADGR.QNODE).first(15),
               std::span<const double>(QUADGR.QWGT).first(15), DATDES.NNN, 4, 2, 2, IY, st.ncat);
  struct Case {
    const char* what;
    double gtau3, itau3, glam12, glam42, grho;
    int32_t estimate_r, worst;
    double ratio;
  };
  const int32_t tau3 = PATTERN_MATRIX.at(3, 3), lam42 = PATTERN_MATRIX.at(4, 6);
  const Case cases[] = {
      {"threshold", 3.0, 4.0, 0.0, 0.5, 0.0, 0, tau3, 1.5},
      {"slope", 3.0, 4.0, 0.0, 2.0, 0.0, 0, lam42, 2.0},
      {"fixed slope left out", 3.0, 4.0, 50.0, 0.5, 0.0, 0, tau3, 1.5},
      {"correlation not estimated", 3.0, 4.0, 0.0, 0.5, 30.0, 0, tau3, 1.5},
      {"correlation estimated", 3.0, 4.0, 0.0, 0.5, 30.0, 1, rho, 3.0},
      {"no information, no score", 0.0, 0.0, 0.0, 0.5, 0.0, 0, lam42, 0.5},
      {"a score without information", 1e-3, 0.0, 0.0, 0.5, 0.0, 0, tau3, INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto* v : {&S.gtau, &S.glam, &S.gr}) std::fill(v->begin(), v->end(), 0.0);
    for (auto* v : {&S.itau, &S.ilam, &S.ir}) std::fill(v->begin(), v->end(), 1.0);
    S.gtau[2] = c.gtau3;
    S.itau[2] = c.itau3;
    S.glam[4 + 0] = c.glam12;
    S.glam[4 + 3] = c.glam42;
    S.gr[1] = S.gr[2] = c.grho;
    S.ir[1] = S.ir[2] = 100.0;
    const McemScoreCheck got = mcem_score_check(S, c.estimate_r);
    EXPECT_EQ(got.worst, c.worst);
    EXPECT_EQ(got.ratio, c.ratio);
  }
}

TEST_F(ExecmcemTest, ConvergenceLineAndItsReason) {
  // CONVERGED only where the stop rule was met before the limit and the
  // walk from there reached a point that passes the test of the MML
  // drivers; every other end gives MAY NOT with the reason under it. The four-item table of the fixture
  // has no maximum: item 2's loading runs off (the likelihood still rises
  // at 13, where R's optim stops on the flat), which no number of
  // iterations mends.
  struct Case {
    const char* what;
    int32_t cases;         // of the one-factor set, 0 the four-item table
    int32_t itenor;
    int32_t one_category;  // items from 1 to this answered 1 by every case
    const char* line;
    const char* reason;
  };
  const char* limit = "  SOLVER STOPPED: ITERATION LIMIT REACHED: THE SCORE STATISTIC OF PARAMETER ";
  const char* one = "  SOLVER STOPPED: ITEM 1 IS ANSWERED IN ONE CATEGORY ONLY: ITS LIKELIHOOD HAS NO MAXIMUM";
  const Case cases[] = {
      {"clean data", 300, 200, 0, "  ESTIMATION CONVERGED AT", nullptr},
      // the limit set to the iteration where the clean run stopped
      {"the rule met at the last iteration", 300, -1, 0, "  ESTIMATION MAY NOT CONVERG AT",
       "  SOLVER STOPPED: ITERATION LIMIT REACHED (THE STOP RULE WAS MET AT THE LAST ITERATION)"},
      {"iteration limit", 300, 3, 0, "  ESTIMATION MAY NOT CONVERG AT    3 ITERATIONS", limit},
      {"a loading running off", 0, 30, 0, "  ESTIMATION MAY NOT CONVERG AT   30 ITERATIONS", limit},
      {"one item in one category", 300, 30, 1, "  ESTIMATION MAY NOT CONVERG AT   30 ITERATIONS", one},
      {"every item in one category", 300, 30, 10, "  ESTIMATION MAY NOT CONVERG AT   30 ITERATIONS", one},
  };
  int32_t clean_end = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_option_blocks();
    reset_model_records();
    X.clear();
    grid(15, 4.0);
    reset_ranlib();
    if (c.cases > 0)
      onefactor_model(c.cases);
    else
      binary_model(1);
    for (auto& r : rows)
      for (int32_t j = 0; j < c.one_category; ++j) r[std::size_t(j)] = 1;
    finish();
    TECOPT.ITENOR = c.itenor > 0 ? c.itenor : clean_end;
    rt::close(UNIT_LISTING);
    rt::open_memory(UNIT_LISTING);
    ASSERT_TRUE(run());
    const std::string out = listing();
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("  ESTIMATION MAY NOT", 0) == 0 || l.rfind("  ESTIMATION CONVERGED", 0) == 0;
    });
    ASSERT_NE(at, lines.end()) << out;
    EXPECT_EQ(at->rfind(c.line, 0), 0u) << *at << "\n" << (at + 1 != lines.end() ? *(at + 1) : "");
    const bool may_not = at->find("MAY NOT") != std::string::npos;
    EXPECT_EQ(SOLVER_END.converged, may_not ? 0 : 1);
    const std::string next = at + 1 != lines.end() ? *(at + 1) : "";
    EXPECT_EQ(next.rfind("  SOLVER STOPPED: ", 0) == 0, may_not) << next;
    if (c.reason) {
      EXPECT_EQ(next.rfind(c.reason, 0), 0u) << next;
    }
    if (!may_not) {
      // The iteration where the stop rule was met: the count of the line
      // less the iterations of the walk on to the logistic maximum.
      const std::string walk = " THE TABLES: FROM THE MCEM ESTIMATES ON TO THE MAXIMUM OF THE LOGISTIC LIKELIHOOD IN";
      const auto w = std::find_if(lines.begin(), lines.end(),
                                  [&](const std::string& l) { return l.rfind(walk, 0) == 0; });
      ASSERT_NE(w, lines.end()) << out;
      clean_end = std::stoi(at->substr(std::string("  ESTIMATION CONVERGED AT").size())) -
                  std::stoi(w->substr(walk.size()));
    }
  }
  EXPECT_GT(clean_end, MCEM_WINDOW - 1);
}

TEST_F(ExecmcemTest, RefusedModels) {
  struct Case {
    const char* why;
    void (*change)(ExecmcemTest&);
  };
  const Case cases[] = {
      {"ITEM 2 HAS FEWER THAN TWO CATEGORIES", [](ExecmcemTest&) { ITEM_CATEGORY_TABLE.JITEMC[1] = 1; }},
      {"ITEM 3 IS NEITHER DICHOTOMOUS NOR GRADED", [](ExecmcemTest&) { ITEM_CATEGORY_TABLE.JPTYPE[2] = 2; }},
      {"ITEM 1 HAS A GUESSING PARAMETER", [](ExecmcemTest&) { PATTERN_MATRIX.at(1, 1) = 9; }},
      {"ITEM 4 HAS A FIXED THRESHOLD", [](ExecmcemTest&) { PATTERN_MATRIX.at(4, 3) = -1; }},
      {"FREE PARAMETER 2 IS SHARED BY ITEM 1'S SLOPE A_1 AND ITEM 2'S SLOPE A_1 (AN EQUALITY OR A "
       "COMMON SLOPE): MCEM ESTIMATES EACH PARAMETER IN ONE PLACE",
       [](ExecmcemTest&) { PATTERN_MATRIX.at(2, 5) = 2; }},
      {"SEVERAL GROUPS", [](ExecmcemTest&) { GRPCOM.NGRP = 2; }},
      {"MULTILEVEL MODEL", [](ExecmcemTest&) { MLRCOM.MLFLAG = 1; }},
      // grids the likelihood of the fit line cannot integrate: more points
      // than it numbers, a probability table beyond its limit
      {"QUADRATURE GRID OF 15^8 POINTS IS TOO LARGE FOR THE MARGINAL LIKELIHOOD",
       [](ExecmcemTest&) { FACINF.FACTORS = 8; }},
      {"QUADRATURE GRID OF 15^6 POINTS IS TOO LARGE FOR THE MARGINAL LIKELIHOOD",
       [](ExecmcemTest&) { FACINF.FACTORS = 6; }},
  };
  for (const auto& c : cases) {
    reset_option_blocks();
    reset_model_records();
    X.clear();
    grid(15, 4.0);
    binary_model(1);
    c.change(*this);
    rt::close(UNIT_LISTING);
    rt::open_memory(UNIT_LISTING);
    std::string window;
    EXPECT_FALSE(run(&window));
    const std::string line = std::string(" *** ERROR *** MCEM CANNOT ESTIMATE THIS MODEL: ") + c.why;
    EXPECT_EQ(listing(), "\n" + line + "\n");
    EXPECT_EQ(window, line + "\n");
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
  }
  // two factors with their correlation partly free
  MLRCOM.MLFLAG = 0;
  layout(2, 3, 4);
  PATTERN_MATRIX.RPATMX[1] = 30;
  EXPECT_EQ(mcem_model_check(), "FACTOR CORRELATIONS PARTLY FREE");
  // every correlation free under a rotation, which would hold them at
  // their start
  PATTERN_MATRIX.RPATMX[3] = 31;
  PATTERN_MATRIX.RPATMX[4] = 32;
  EXPECT_EQ(mcem_model_check(), "");
  FACINF.ROTATION = 1;
  EXPECT_EQ(mcem_model_check(), "FACTOR CORRELATIONS FREE UNDER A ROTATION");
}

}  // namespace
}  // namespace pellam::test
