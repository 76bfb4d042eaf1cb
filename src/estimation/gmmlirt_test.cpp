// Tests of the MML driver: its window lines, model checks and closing
// sequence on a small 2PL model.
#include "estimation/gmmlirt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "estimation/report_test_support.h"
#include "likelihood/girtfcn.h"
#include "likelihood/likelihood_test_support.h"
#include "optim/psqp.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

class GmmlirtTest : public LikelihoodTest {
 protected:
  std::vector<double> x, work, fval = {-5.0, -5.0};
  std::vector<int32_t> indx = {1, 2, 3};
  std::string labels = std::string(96, ' ');

  void SetUp() override {
    LikelihoodTest::SetUp();
    open_listing();
    grid(15, 4.0);
    FACINF.FACTORS = 1;
    layout(2, 1, 3);
    for (int32_t j = 1; j <= 3; ++j) {
      item(j, 12, 2);
      put(j, 3, 0.0);
      put(j, 5, 1.0);
    }
    labels.replace(32, 5, "ITEM2");
    rows = {{0, 0, 0, 12}, {1, 0, 0, 9}, {0, 1, 0, 7},  {1, 1, 0, 11}, {0, 0, 1, 5},
            {1, 0, 1, 8},  {0, 1, 1, 9}, {1, 1, 1, 14}, {999, 1, 0, 3}};
    finish();
    // The scorers, the item fits and the report's Item Fit tab read the
    // pattern table back from the pattern file.
    write_patterns();
    TECOPT.NEWTON = 1;
    x.assign(X.size(), 0.0);
    work.assign(1000, 0.0);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    rt::close(UNIT_PATTERN);
    LikelihoodTest::TearDown();
  }
  // The listing is a file, so that the outcome report has a name beside it;
  // a report left by an earlier run is removed.
  static void open_listing() {
    ASSERT_EQ(rt::open(UNIT_LISTING, "gm.out", rt::Status::Replace), 0);
    std::filesystem::remove("gm.html");
  }
  // True when the run left its outcome report (then removed for the next).
  static bool report_written() {
    const bool there = std::filesystem::exists("gm.html");
    std::filesystem::remove("gm.html");
    return there;
  }
  // Runs the driver; returns the window lines.
  std::vector<std::string> run() {
    testing::internal::CaptureStdout();
    GMMLIRT(labels, indx, IY, x, work, {}, fval, {});
    std::istringstream out(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string l; std::getline(out, l);) lines.push_back(l);
    return lines;
  }
  static std::string listing() { return rt::contents(UNIT_LISTING); }
  // The pattern table as the pattern scratch file holds it (the item fits
  // read it back).
  void write_patterns() {
    rt::open_memory(UNIT_PATTERN);
    const auto record = [](const std::vector<int32_t>& v) {
      std::vector<std::byte> b(v.size() * 4);
      std::memcpy(b.data(), v.data(), b.size());
      rt::write_record(UNIT_PATTERN, b);
    };
    record({2, 2, 2});
    for (const auto& r : rows) record(r);
  }
  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
      ++n;
    return n;
  }
  // The iteration count of the estimate report's convergence line; -1 without it.
  static int report_niter() {
    const std::string text = listing();
    const std::string line = "  ESTIMATION CONVERGED AT";
    const std::size_t at = text.find(line);
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + line.size(), 5));
  }
};

TEST_F(GmmlirtTest, OneIterationWhenTheLimitIsOne) {
  TECOPT.ITENOR = 1;
  const auto lines = run();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], " General MML Model Check Passed!");
  EXPECT_EQ(lines[1], " General Optimizer Method Check Passed!");
  EXPECT_EQ(lines[2].substr(0, 14), "Iteration:   1");
  EXPECT_EQ(lines[2].substr(14, 27), " -2*Marginal Loglikelihood:");
  EXPECT_EQ(lines[3].substr(0, 24), " Largest gradient entry:");
  EXPECT_EQ(lines[4], " End of Estimation using General Optimizer");
  EXPECT_EQ(count(listing(), "PARAMETER ESTIMATES --"), 1u);
  EXPECT_EQ(count(listing(), "\n  ESTIMATION MAY NOT CONVERG AT    1 ITERATIONS\n"), 1u);
  EXPECT_EQ(fval[1], 2.0 * fval[0]);
  EXPECT_NEAR(std::stod(lines[2].substr(41)), fval[1], 5e-4);
  // ARBADF 0: no standard errors.
  for (int32_t i = 0; i < PARVAL.NFRCE; ++i) EXPECT_EQ(work[std::size_t(i)], 0.0) << i;
  EXPECT_TRUE(report_written());
}

// The window's iteration lines show -2 log L in full when it passes 10^9
// (the pattern frequencies times 10^7): L-BFGS-B and EM alike.
TEST_F(GmmlirtTest, IterationLinesHoldLargeLikelihoods) {
  for (auto& r : rows) r.back() *= 10000000;
  finish();
  write_patterns();
  TECOPT.ITENOR = 2;
  for (const int32_t method : {1, 2}) {
    SCOPED_TRACE(method);
    open_listing();
    TECOPT.NEWTON = method;
    x.assign(X.size(), 0.0);
    const auto lines = run();
    int32_t seen = 0;
    for (const std::string& l : lines) {
      if (!l.starts_with("Iteration:")) continue;
      ++seen;
      EXPECT_EQ(l.find('*', 41), std::string::npos) << l;
      EXPECT_GT(std::stod(l.substr(41)), 1.0e9) << l;
    }
    EXPECT_EQ(seen, 2);
    EXPECT_GT(fval[1], 1.0e9);
  }
}

TEST_F(GmmlirtTest, ConvergesAndReportsTheMinimum) {
  TECOPT.ARBADF = 1;
  const auto lines = run();
  EXPECT_GT(report_niter(), 2);
  // The standard errors of the estimates in WORK(1..NFRCE).
  for (int32_t i = 0; i < PARVAL.NFRCE; ++i) {
    EXPECT_GT(work[std::size_t(i)], 0.0) << i;
    EXPECT_LT(work[std::size_t(i)], 10.0) << i;
  }
  // The minimum: the likelihood at the returned vector is FVAL(1), and no
  // step along a coordinate lowers it.
  double F = 0.0;
  std::vector<double> xv = x;
  GIRTFCN1(PARVAL.NFRCE, xv, F, IY);
  EXPECT_NEAR(F, fval[0], 1e-9);
  for (std::size_t i = 0; i < xv.size(); ++i)
    for (const double h : {-1e-3, 1e-3}) {
      xv = x;
      xv[i] += h;
      double Fh = 0.0;
      GIRTFCN1(PARVAL.NFRCE, xv, Fh, IY);
      EXPECT_GT(Fh, F - 1e-7);
    }
}

// NEWTON 3 reaches the minimum of the direct method, with numerical and
// with analytic gradients, and runs its own closing steps with the standard
// errors of its finite-difference Hessian. It starts from X as given: 0.2
// everywhere, as the direct method does (all zeros would be a stationary
// point, every slope 0).
TEST_F(GmmlirtTest, UncminReachesTheDirectMinimum) {
  run();
  const double direct = fval[1];
  for (const int32_t igradn : {0, 1}) {
    open_listing();  // one listing per estimation
    TECOPT.NEWTON = 3;
    TECOPT.IGRADN = igradn;
    TECOPT.ARBADF = 1;
    x.assign(x.size(), 0.2);
    work.assign(1000, 0.0);
    const auto lines = run();
    EXPECT_NEAR(fval[1], direct, 1e-5) << igradn;
    EXPECT_EQ(fval[1], 2.0 * fval[0]);
    double F = 0.0;
    std::vector<double> xv = x;
    GIRTFCN1(PARVAL.NFRCE, xv, F, IY);
    EXPECT_EQ(F, fval[0]);
    EXPECT_EQ(estimate_reports(), 1);
    EXPECT_GT(reported_niter(), 0);
    EXPECT_TRUE(report_written());
    for (int32_t i = 0; i < PARVAL.NFRCE; ++i) {
      EXPECT_GT(work[std::size_t(i)], 0.0) << i;
      EXPECT_LT(work[std::size_t(i)], 10.0) << i;
    }
  }
}

TEST_F(GmmlirtTest, UncminWorkSpaceShortfallEndsTheCall) {
  TECOPT.NEWTON = 3;
  work.assign(100, 0.0);  // 200 words; 6 parameters need 3*36 + 23*6 = 246
  run();
  EXPECT_EQ(fval, (std::vector<double>{-5.0, -5.0}));
  EXPECT_EQ(estimate_reports(), 0);
  EXPECT_FALSE(report_written());
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find(" EXIT CODE =    2\n THE WORK ARRAY RAN SHORT IN PHASE  6: "),
            std::string::npos);
}

TEST_F(GmmlirtTest, NothingFreeIsEvaluatedOnce) {
  // Every slot fixed: the likelihood at the fixed values, no iterations.
  for (int32_t j = 1; j <= 3; ++j) fix(j, 3, 0), fix(j, 5, -1);
  PARVAL.NFRCE = 0;
  x.clear();
  const auto lines = run();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], " End of Estimation using General Optimizer");
  double F = 0.0;
  GIRTFCN1(0, {}, F, IY);
  EXPECT_GT(F, 0.0);
  EXPECT_EQ(fval[0], F);
  EXPECT_EQ(report_niter(), 0);
}

TEST_F(GmmlirtTest, ModelChecksRefuseBeforeEstimation) {
  struct Case {
    const char* line;
    void (*set)();
  };
  const Case cases[] = {
      {" The number of subjects hasn't be definied!", [] { DATDES.NNN = 0; }},
      {" Item biggest categories number hasn't be definied!", [] { RUNOPT.MAXCAT = 1; }},
      {" The VARIANCES section (a free variance or correlation of the traits) is not available "
       "with several groups: group 1's traits are standard normal, the later groups' means and "
       "SDs are estimated!",
       [] { GRPCOM.NGRP = 2, FACINF.VARFORM = 1; }},
      {" Ramsy Curve Method doesn't support correlation matrix now!",
       [] { GRPCOM.NGRP = 2, MLRCOM.BSP = 2; }},
      {" Ramsay Curve Method supports one latent dimension only!",
       [] { FACINF.FACTORS = 2, MLRCOM.BSP = 3; }},
      {" Correlated or Ramsay Curve Model doesn't support covariates!",
       [] { FACINF.VARFORM = 1, NCOVT = 2; }},
      {" Quadrature grid NQUAD^FACTORS = 15^9 = 38443359375 points is too large!",
       [] { FACINF.FACTORS = 9; }},
      {" Multilevel models are estimated by L-BFGS-B (NEWTON 1) only!",
       [] { MLRCOM.MLFLAG = 1, TECOPT.NEWTON = 2; }},
      {" Ramsay Curve densities are estimated by L-BFGS-B or EM (NEWTON 1 or 2) only!",
       [] { MLRCOM.BSP = 2, TECOPT.NEWTON = 7; }},
  };
  for (const Case& c : cases) {
    SetUp();
    c.set();
    fval = {-5.0, -5.0};
    const auto lines = run();
    // The reason and the closing line; no pause prompt without a terminal.
    ASSERT_EQ(lines.size(), 2u) << c.line;
    EXPECT_EQ(lines[0], c.line);
    EXPECT_EQ(lines[1], " General MML Model Check Failed! Exit!");
    // The reason and the closing line on the listing too.
    EXPECT_EQ(listing(), lines[0] + "\n" + lines[1] + "\n");
    EXPECT_EQ(fval[0], -5.0);
    EXPECT_FALSE(report_written());
    TearDown();
  }
}

TEST_F(GmmlirtTest, PatternDumpAtLevelOne) {
  // Nine patterns: 1..9 from the first range and again 1..9 from the second
  // (NPAT-10 .. NPAT, those that exist).
  CTLCOM.print_level = 1;
  TECOPT.NEWTON = 5;
  run();
  const std::string listing = rt::contents(UNIT_LISTING);
  EXPECT_EQ(listing.find("<GMMLIRT>\nIY      1  0  0  0 12\n"), 0u) << listing;
  std::size_t n = 0;
  for (std::size_t at = 0; (at = listing.find("\nIY ", at)) != std::string::npos; ++at) ++n;
  EXPECT_EQ(n, 18u);
  EXPECT_NE(listing.find("IY      9999  1  0  3\n"), std::string::npos);
}

// NEWTON outside 1, 2, 3 and 7 estimates nothing: the driver says so on the
// window and the listing, and no scorer, item fit or report reads the
// parameter vector it never filled.
TEST_F(GmmlirtTest, NoMethodIsRefused) {
  TECOPT.NEWTON = 5;
  RUNOPT.LTRAIT = 2;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(GMMLIRT(labels, indx, IY, x, work, {}, fval, {}));
  const std::string window = testing::internal::GetCapturedStdout();
  const std::string why =
      " Estimation method NEWTON = 5 is not available!\n"
      " General Optimizer Method Check Failed! Exit!\n";
  EXPECT_EQ(window.find(" General MML Model Check Passed!\n" + why), 0u) << window;
  EXPECT_EQ(listing(), why);
  EXPECT_EQ(count(listing(), "SUMMARY STATISTICS FOR LATENT TRAIT(S)"), 0u);
  EXPECT_EQ(count(listing(), "ITEM FITS"), 0u);
  EXPECT_FALSE(report_written());
  EXPECT_EQ(fval, (std::vector<double>{-5.0, -5.0}));
}

TEST_F(GmmlirtTest, MonteCarloScoringSkipsTheIntervalFits) {
  // Scoring method 4 (MC) scores nobody: the interval fits are skipped and
  // their columns stay 0.
  TECOPT.ITENOR = 1;
  RUNOPT.LTRAIT = 4;
  NTOTAL = 78;
  run();
  EXPECT_EQ(count(listing(), "SUMMARY STATISTICS FOR LATENT TRAIT(S)"), 0u);
  EXPECT_TRUE(report_written());
  const std::string listing = rt::contents(UNIT_LISTING);
  EXPECT_NE(listing.find("  ITEM FITS                    CHI-SQUARE               Thissen"),
            std::string::npos);
  // DFS 8 (two free slots); the interval fits 0, the summed-score fit,
  // which needs no trait estimates, computed. Three items leave each item
  // the score classes 1 and 2, two classes for two free parameters: DF 0,
  // so neither summed-score statistic gets a p-value, and a note says why.
  const std::size_t at = listing.find("     2  ITEM2    8      0.00      0.00      0.00     0");
  ASSERT_NE(at, std::string::npos) << listing;
  const std::string row = listing.substr(at, listing.find('\n', at) - at);
  ASSERT_EQ(row.size(), 94u) << row;
  EXPECT_NE(row.substr(54, 10), "      0.00") << row;
  EXPECT_NE(row.substr(74, 10), "      0.00") << row;
  EXPECT_EQ(row.substr(64, 10), "         -") << row;
  EXPECT_EQ(row.substr(84, 10), "         -") << row;
  EXPECT_EQ(count(listing.substr(listing.find("  ITEM FITS")), "         -\n"), 3u) << listing;
  EXPECT_EQ(count(listing, "\n  P-VALUE -: DF BELOW 1, TOO FEW SCORE CLASSES WITH CASES FOR THE "
                           "ITEM'S FREE PARAMETERS\n"),
            1u)
      << listing;
}

TEST_F(GmmlirtTest, ScoredRunFillsTheIntervalFits) {
  TECOPT.ITENOR = 1;
  RUNOPT.LTRAIT = 2;
  NTOTAL = 78;
  run();
  // The report's Item Fit tab: a row of each of the nine patterns.
  {
    std::ifstream in("gm.html");
    std::ostringstream page;
    page << in.rdbuf();
    EXPECT_EQ(count(page.str(), "<caption>Latent Trait for Group 1</caption>"), 1u);
    // Pattern 9's missing response is marked as such, not by its code.
    EXPECT_EQ(count(page.str(), "<td>999</td>"), 0u);
    EXPECT_EQ(count(page.str(), "<td>omitted</td>"), 1u);
    EXPECT_EQ(count(page.str(), "<caption>Item Fit Statistics for Group 1</caption>"), 1u);
  }
  EXPECT_EQ(count(listing(), "SUMMARY STATISTICS FOR LATENT TRAIT(S)"), 1u);
  // Every item's Q1, Bock and McKinley-Mills are computed from the trait
  // table the scorer left.
  const std::string text = listing();
  for (const char* item : {"     1  ", "     2  ITEM2", "     3  "}) {
    const std::size_t at = text.find(std::string(item), text.find("  ITEM FITS"));
    ASSERT_NE(at, std::string::npos) << item;
    const std::string row = text.substr(at, text.find('\n', at) - at);
    for (int c = 0; c < 3; ++c) EXPECT_NE(row.substr(18 + 10 * c, 10), "      0.00") << row;
  }
}

// An estimation whose likelihood is not a number (here a fixed slope that is
// not a number) ends without estimates: its line on the window and the
// listing, no estimate table, no scores, no report, and false for the run.
TEST_F(GmmlirtTest, DivergedEstimationListsNoEstimates) {
  for (const int32_t newton : {1, 2, 7}) {
    SetUp();
    TECOPT.NEWTON = newton;
    RUNOPT.LTRAIT = 2;
    fix(2, 5, -2);
    PARVAL.FXCE[0] = std::nan("");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(GMMLIRT(labels, indx, IY, x, work, {}, fval, {})) << newton;
    const std::string window = testing::internal::GetCapturedStdout();
    const std::string line =
        " The estimation diverged: the likelihood or an estimate is not finite!\n";
    EXPECT_NE(window.find(line), std::string::npos) << newton << window;
    EXPECT_NE(listing().find(line), std::string::npos) << newton;
    EXPECT_EQ(count(listing(), "NaN"), 0u) << newton;
    EXPECT_EQ(estimate_reports(), 0) << newton;
    EXPECT_EQ(count(listing(), "SUMMARY STATISTICS FOR LATENT TRAIT(S)"), 0u) << newton;
    EXPECT_FALSE(report_written()) << newton;
    TearDown();
  }
}

// NEWTON 7 reaches the minimum of the direct method; its last window line
// counts the solver's iterations and evaluations and a regular stop.
TEST_F(GmmlirtTest, SequentialQuadraticProgrammingMatchesTheDirectMethod) {
  TECOPT.ITENOR = 500;
  run();
  const double direct = fval[1];
  SetUp();
  TECOPT.ITENOR = 500;
  TECOPT.NEWTON = 7;
  const auto lines = run();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], " General MML Model Check Passed!");
  EXPECT_EQ(lines[1], " ENTRY TO PSQP :");
  EXPECT_NEAR(fval[1], direct, 1e-6 * direct);
  EXPECT_EQ(fval[1], 2.0 * fval[0]);
  double F = 0.0;
  GIRTFCN1(PARVAL.NFRCE, x, F, IY);
  EXPECT_EQ(F, fval[0]);
  const std::string& last = lines.back();
  ASSERT_EQ(last.size(), 45u) << last;
  EXPECT_EQ(last.substr(0, 8), " NITER =");
  EXPECT_EQ(std::stoi(last.substr(8, 5)), reported_niter());
  EXPECT_GT(reported_niter(), 2);
  EXPECT_EQ(last.substr(13, 11), "    NFVAL =");
  EXPECT_EQ(std::stoi(last.substr(24, 5)), SQPSTA.NFV);
  EXPECT_EQ(last.substr(29), "    NSUCC =    1");
  EXPECT_EQ(estimate_reports(), 1);
  EXPECT_TRUE(report_written());
}

// Stops that are not regular give NSUCC 0: the iteration limit, and a free
// parameter that no slot uses (gradient 0, no descent direction after the
// restart of the first iteration, so the solver ends at once with -10).
TEST_F(GmmlirtTest, SequentialQuadraticProgrammingIrregularStops) {
  TECOPT.NEWTON = 7;
  TECOPT.ITENOR = 1;
  auto lines = run();
  const auto iterm = [&] {
    for (const std::string& l : lines)
      if (l.find("ITERM=") != std::string::npos) return l.substr(l.find("ITERM="));
    return std::string();
  };
  EXPECT_EQ(iterm(), "ITERM= 11");
  EXPECT_EQ(lines.back().substr(0, 13), " NITER =    1");
  EXPECT_EQ(lines.back().substr(29), "    NSUCC =    0");
  SetUp();
  TECOPT.NEWTON = 7;
  for (int32_t j = 1; j <= 3; ++j) fix(j, 3, 0), fix(j, 5, -1);
  PARVAL.NFRCE = 1;
  x.assign(1, 0.0);
  lines = run();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(iterm(), "ITERM=-10");
  EXPECT_EQ(lines.back(), " NITER =    1    NFVAL =    1    NSUCC =    0");
  EXPECT_EQ(SQPSTA.NRS, 1);
  // Nothing free: the likelihood at the fixed values, the same end.
  PARVAL.NFRCE = 0;
  x.clear();
  lines = run();
  EXPECT_EQ(iterm(), "ITERM=-10");
  double F = 0.0;
  GIRTFCN1(0, {}, F, IY);
  EXPECT_EQ(fval[0], F);
}

// Free lower asymptotes are the only bounded parameters: the estimates stay
// in [0, 0.99], the range of every estimator, from the start value 0.5,
// and reach 0 itself where the likelihood rises as an asymptote falls.
TEST_F(GmmlirtTest, SequentialQuadraticProgrammingBoundsTheLowerAsymptotes) {
  std::vector<int32_t> codes;
  for (int32_t j = 1; j <= 3; ++j) codes.push_back(put(j, 1, 0.0));
  finish();
  x.assign(X.size(), 0.0);
  TECOPT.NEWTON = 7;
  TECOPT.ITENOR = 200;
  run();
  double F = 0.0;
  GIRTFCN1(PARVAL.NFRCE, x, F, IY);
  EXPECT_EQ(F, fval[0]);
  // The fixture's responses carry no guessing: each asymptote ends on 0.
  for (const int32_t u : codes) EXPECT_EQ(x[std::size_t(u - 1)], 0.0) << u;
}

}  // namespace
}  // namespace pellam::test
