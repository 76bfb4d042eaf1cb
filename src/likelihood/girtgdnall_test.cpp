// Tests of the gradient entry's branch table: every entry a branch defines
// against central differences of the likelihood entry, the branches that
// leave G at 0, and the likelihood evaluations of the forward differences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/units.h"
#include "data/mldata.h"
#include "likelihood/girtgdn.h"
#include "likelihood/kernel_test_support.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

constexpr double kForwardTol = 2e-4;  // forward differences of step 1.0E-6

enum class Model {
  multilevel,           // 1
  one_dimension,        // 2
  two_dimensions,       // 3
  covariates,           // 4
  covariates_binary,    // 4, dichotomous items only (the walk's fast rows)
  correlated,           // 5
  correlated_variance,  // 5, the variance of F2 and the covariance free
  correlated_one,       // 6
  groups,               // 7 without covariates
  groups_covariates,    // 7 with covariates
  groups_correlated,    // 8
  spline,               // 9
  spline_groups,        // 10
};

class GirtgdnallTest : public KernelTest {
 protected:
  std::vector<int32_t> population;  // codes the entry differences
  std::vector<int32_t> exact;       // population codes whose entries are exact
  int32_t skipped = 0;              // a code the entry leaves to its caller

  void SetUp() override {
    KernelTest::SetUp();
    reset_mldata_words();
  }
  void TearDown() override {
    KernelTest::TearDown();
    reset_mldata_words();
  }

  void build(Model m) {
    SetUp();
    rows.clear();
    COV.clear();
    fa = ProbArray{};
    ga = ProbArray{};
    population.clear();
    exact.clear();
    skipped = 0;
    grid(5, 1.0);
    const bool two =
        m == Model::two_dimensions || m == Model::correlated || m == Model::correlated_variance;
    const bool groups = m == Model::groups || m == Model::groups_covariates ||
                        m == Model::groups_correlated || m == Model::spline_groups;
    if (m == Model::covariates_binary)
      items(1, {12, 13, 12, 12}, 1);
    else
      items(two ? 2 : 1, {12, 2, 4}, groups ? 2 : 1);
    const auto uniform = [&](int32_t) { return U(rng) * 2 - 1; };
    switch (m) {
      case Model::multilevel:
        MLRCOM.MLFLAG = 1;
        MLRCOM.MLSIZE1 = 2;
        MLRCOM.MLSIZE2 = 2;
        for (int32_t d = 1; d <= 2; ++d)
          for (int32_t k = 1; k <= 2; ++k)
            population.push_back(PATTERN_MATRIX.at(500 + d, k) = param(0.3 * U(rng)));
        population.push_back(PATTERN_MATRIX.RPATMX[0] = param(0.9));
        skipped = PATTERN_MATRIX.RPATMX[1] = param(0.2);
        PATTERN_MATRIX.RPATMX[2] = -1;
        population.push_back(D1CODE = param(0.7));
        random_rows(12, 2, uniform);
        break;
      case Model::covariates:
      case Model::covariates_binary:
      case Model::groups_covariates:
        COVCOM.NICOVT = 1;
        NCOVT = 1;
        for (int32_t j = 1; j <= DATDES.IVB; ++j)
          ITEM_CATEGORY_TABLE.at(j, 3) = param(0.3 * U(rng));
        if (m != Model::groups_covariates) {
          COVCOM.NSCOVT = 1;
          COVCOM.SCCODE[0] = param(0.2);
          NCOVT = 2;
        }
        random_rows(16, NCOVT, uniform);
        break;
      case Model::correlated:
        FACINF.VARFORM = 1;
        PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = -1;
        population.push_back(PATTERN_MATRIX.RPATMX[1] = param(0.3));
        exact.push_back(PATTERN_MATRIX.RPATMX[1]);
        random_rows(12);
        break;
      case Model::correlated_variance:
        // As statements of a VARIANCES section leave it: F2's variance and
        // the covariance free.
        FACINF.VARFORM = -1;
        PATTERN_MATRIX.RPATMX[0] = -1;
        population.push_back(PATTERN_MATRIX.RPATMX[2] = param(2.3));
        population.push_back(PATTERN_MATRIX.RPATMX[1] = param(0.9));
        exact.push_back(PATTERN_MATRIX.RPATMX[1]);
        random_rows(12);
        break;
      case Model::correlated_one:
      case Model::groups_correlated:
        FACINF.VARFORM = 1;
        PATTERN_MATRIX.RPATMX[0] = -1;
        random_rows(12);
        break;
      case Model::spline:
      case Model::spline_groups:
        MLRCOM.BSP = 2;
        MLRCOM.KNOTS = 3;
        for (int32_t k = 0; k < 3; ++k)
          population.push_back(MLRCOM.IKNOTS[std::size_t(k)] = param(0.2 * k - 0.1));
        random_rows(12);
        break;
      default:
        random_rows(14);
        break;
    }
    if (groups) {
      population.push_back(GRPCOM.MEANCD[1] = param(0.2));
      population.push_back(GRPCOM.SDCD[1] = param(1.1));
    }
    const int32_t n = int32_t(rows.size());
    finish(groups ? std::vector<int32_t>{n / 2, n - n / 2} : std::vector<int32_t>{n});
    if (NCOVT == 0 && MLRCOM.MLFLAG == 0) tables();
  }
  bool is_population(std::size_t i) const {
    return std::find(population.begin(), population.end(), int32_t(i) + 1) != population.end();
  }
  // Forward differences err by about FDSTEP times the curvature; the
  // correlations' entries from the posterior counts are exact.
  double tolerance(std::size_t i) const {
    const bool exact_entry = std::find(exact.begin(), exact.end(), int32_t(i) + 1) != exact.end();
    return is_population(i) && !exact_entry ? kForwardTol : kGradTol;
  }
};

TEST_F(GirtgdnallTest, EveryBranchAgainstCentralDifferences) {
  struct Case {
    const char* name;
    Model model;
  };
  const Case cases[] = {
      {"1 multilevel", Model::multilevel},
      {"2 one dimension", Model::one_dimension},
      {"3 two dimensions", Model::two_dimensions},
      {"4 covariates", Model::covariates},
      {"4 covariates, dichotomous items", Model::covariates_binary},
      {"5 correlated dimensions", Model::correlated},
      {"5 correlated dimensions, a variance free", Model::correlated_variance},
      {"6 one correlated dimension", Model::correlated_one},
      {"7 groups", Model::groups},
      {"7 groups with covariates", Model::groups_covariates},
      {"9 Ramsay curve", Model::spline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.model);
    ASSERT_GT(lowest_probability(), 0.0011);
    std::vector<double> G(X.size(), 9.0);
    try {
      GIRTGDNALL(PARVAL.NFRCE, X, G, IY, COV, fa, ga);
    } catch (const rt::Stop&) {
      // The correlated and Ramsay-curve tables are not built yet; the one
      // correlated dimension has its CORRM filled before that stop.
      if (c.model == Model::correlated_one) {
        EXPECT_EQ(CORCOM.CORRM[0], 1.0);
        EXPECT_EQ(CORCOM.inverse[0], 1.0);
        EXPECT_EQ(CORCOM.determinant, 1.0);
      }
      continue;
    }
    for (std::size_t i = 0; i < X.size(); ++i) {
      if (int32_t(i) + 1 == skipped) {
        EXPECT_EQ(G[i], 0.0);
        continue;
      }
      const double want = difference([&] { return entry_F(); }, i);
      const double tol = tolerance(i);
      EXPECT_NEAR(G[i], want, tol * std::max(1.0, std::fabs(want))) << "entry " << i + 1;
    }
    for (const int32_t m : population) EXPECT_GT(std::fabs(G[std::size_t(m - 1)]), 1e-4) << m;
  }
}

TEST_F(GirtgdnallTest, GradientOfTheFlooredLikelihood) {
  // Steep items on a wide grid: many factors sit at the floor 0.001, where
  // the likelihood is flat in their parameters. Every branch's gradient is
  // still that of the likelihood entry, and the floor really binds.
  const Model models[] = {Model::multilevel, Model::one_dimension, Model::two_dimensions,
                          Model::covariates, Model::groups,        Model::groups_covariates};
  for (const Model m : models) {
    SCOPED_TRACE(int(m));
    build(m);
    grid(7, 3.0);
    for (std::size_t i = 0; i < X.size(); ++i)
      if (!is_population(i) && int32_t(i) + 1 != skipped) X[i] *= 4.0;
    if (!fa.v.empty()) tables();
    ASSERT_LE(lowest_probability(), 0.001);
    std::vector<double> G(X.size(), 9.0);
    GIRTGDNALL(PARVAL.NFRCE, X, G, IY, COV, fa, ga);
    for (std::size_t i = 0; i < X.size(); ++i) {
      if (int32_t(i) + 1 == skipped) continue;
      const double want = difference([&] { return entry_F(); }, i);
      const double tol = tolerance(i);
      EXPECT_NEAR(G[i], want, tol * std::max(1.0, std::fabs(want))) << "entry " << i + 1;
    }
  }
}

TEST_F(GirtgdnallTest, BranchesWithoutGradientLeaveZero) {
  for (const Model m : {Model::groups_correlated, Model::spline_groups}) {
    build(m);
    std::vector<double> G(X.size(), 9.0);
    const std::vector<double> X0 = X;
    GIRTGDNALL(PARVAL.NFRCE, X, G, IY, COV, fa, ga);
    EXPECT_EQ(G, std::vector<double>(X.size(), 0.0));
    EXPECT_EQ(X, X0);
  }
  // A multilevel model with a spline density (row 10): 0 as well.
  build(Model::multilevel);
  MLRCOM.BSP = 2;
  std::vector<double> G(X.size(), 9.0);
  GIRTGDNALL(PARVAL.NFRCE, X, G, IY, COV, fa, ga);
  EXPECT_EQ(G, std::vector<double>(X.size(), 0.0));
}

// Lines " 1 log likelihood=" that GIRTFCN_M wrote at diagnosis level 2.
int likelihood_lines(const std::string& s) {
  int n = 0;
  for (std::size_t at = s.find("log likelihood="); at != std::string::npos;
       at = s.find("log likelihood=", at + 1))
    ++n;
  return n;
}

TEST_F(GirtgdnallTest, LikelihoodEvaluationsOfTheDifferences) {
  // One group, one dimension: the analytic gradient alone.
  build(Model::one_dimension);
  CTLCOM.print_level = 2;
  rt::open_memory(UNIT_LISTING);
  std::vector<double> G(X.size());
  GIRTGDNALL(PARVAL.NFRCE, X, G, IY, COV, fa, ga);
  EXPECT_EQ(likelihood_lines(rt::contents(UNIT_LISTING)), 0);
  rt::close(UNIT_LISTING);

  // Three groups; groups 2 and 3 share one mean code: F0 and one evaluation
  // per distinct code (the shared mean once), each after farray was rebuilt.
  build(Model::groups);
  CTLCOM.print_level = 2;
  rows.clear();
  for (int32_t p = 0; p < 18; ++p)
    rows.push_back({int32_t(U(rng) * 2), int32_t(U(rng) * 3), int32_t(U(rng) * 3), 1 + p % 3});
  // Group 3 copies group 2's item rows.
  GRPCOM.NGRP = 3;
  for (int32_t j = 1; j <= 3; ++j)
    for (int32_t s = 1; s <= 30; ++s) PATTERN_MATRIX.at(6 + j, s) = PATTERN_MATRIX.at(3 + j, s);
  GRPCOM.MEANCD[2] = GRPCOM.MEANCD[1];
  GRPCOM.SDCD[2] = param(0.9);
  finish({6, 6, 6});
  tables();
  const std::vector<double> X0 = X;
  G.assign(X.size(), 0.0);
  rt::open_memory(UNIT_LISTING);
  GIRTGDNALL(PARVAL.NFRCE, X, G, IY, COV, fa, ga);
  EXPECT_EQ(likelihood_lines(rt::contents(UNIT_LISTING)), 4);
  rt::close(UNIT_LISTING);
  CTLCOM.print_level = 0;
  // farray was left built for the last perturbed X: group 3's SD raised.
  std::vector<double> Xl = X0;
  Xl[std::size_t(GRPCOM.SDCD[2] - 1)] += FDSTEP;
  ProbArray want = fa;
  MAKEFARRAY(PARVAL.NFRCE, Xl, IY, want);
  EXPECT_EQ(fa.v, want.v);
  // X restored by subtraction; the shared mean's quotient added once.
  for (std::size_t i = 0; i < X.size(); ++i) {
    const bool differenced = int32_t(i) + 1 == GRPCOM.MEANCD[1] ||
                             int32_t(i) + 1 == GRPCOM.SDCD[1] || int32_t(i) + 1 == GRPCOM.SDCD[2];
    EXPECT_EQ(X[i], differenced ? (X0[i] + FDSTEP) - FDSTEP : X0[i]) << i + 1;
  }
  X = X0;
  for (const int32_t m : {GRPCOM.MEANCD[1], GRPCOM.SDCD[1], GRPCOM.SDCD[2]}) {
    const double d = difference([&] { return entry_F(); }, std::size_t(m - 1));
    EXPECT_NEAR(G[std::size_t(m - 1)], d, kForwardTol * std::max(1.0, std::fabs(d))) << m;
  }
}

TEST_F(GirtgdnallTest, OneWalkEqualsTheTwoEntriesInTurn) {
  // F, G, the diagnosis lines, farray and X after GIRTFCNGDNALL are those of
  // GIRTFCNALL and then GIRTGDNALL, bit for bit, on the rows walked once and
  // on those left to the two entries.
  const Model models[] = {Model::multilevel,          Model::one_dimension, Model::two_dimensions,
                          Model::covariates,          Model::covariates_binary,
                          Model::correlated,          Model::correlated_one,
                          Model::correlated_variance, Model::groups,        Model::spline,
                          Model::groups_correlated};
  for (const Model m : models) {
    SCOPED_TRACE(int(m));
    struct Result {
      double F = 0.0;
      std::vector<double> G, X, fa;
      std::string listing;
      bool stopped = false;
    };
    const auto run = [&](bool together) {
      rng.seed(4242);  // the same model both times
      build(m);
      CTLCOM.print_level = 2;
      Result r;
      r.G.assign(X.size(), 9.0);
      rt::open_memory(UNIT_LISTING);
      try {
        if (together) {
          GIRTFCNGDNALL(PARVAL.NFRCE, X, r.F, r.G, IY, COV, fa, ga);
        } else {
          GIRTFCNALL(PARVAL.NFRCE, X, r.F, IY, COV, fa);
          if (!(FACINF.VARFORM != 0 && CORCOM.IER != 0))
            GIRTGDNALL(PARVAL.NFRCE, X, r.G, IY, COV, fa, ga);
        }
      } catch (const rt::Stop&) {
        r.stopped = true;
      }
      r.listing = rt::contents(UNIT_LISTING);
      rt::close(UNIT_LISTING);
      CTLCOM.print_level = 0;
      r.X = X;
      r.fa = fa.v;
      return r;
    };
    const Result a = run(false), b = run(true);
    EXPECT_EQ(a.stopped, b.stopped);
    EXPECT_EQ(a.F, b.F);
    EXPECT_EQ(a.G, b.G);
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.fa, b.fa);
    EXPECT_EQ(a.listing, b.listing);
  }
}

TEST_F(GirtgdnallTest, AFreeVarianceIntegratesAsUnitVariancesWithSteeperSlopes) {
  // F2 of variance V with covariance c, and the same model with unit
  // variances, correlation c / sqrt(V) and every slope on F2 times sqrt(V):
  // the trait is read at sqrt(V) times the nodes, so both forms have the
  // same likelihood on any grid (the default one too, where a density ratio
  // of the covariance matrix on the unit nodes differs by far more), and
  // the gradient of the first is that of the second through the map.
  for (const int32_t nodes : {5, 15}) {
    SCOPED_TRACE(nodes);
    build(Model::correlated_variance);
    if (nodes == 15) grid(15, 4.0);
    tables();
    const int32_t v = PATTERN_MATRIX.RPATMX[2], c = PATTERN_MATRIX.RPATMX[1];
    const double V = X[std::size_t(v - 1)], sd = std::sqrt(V);
    const double F_variance = entry_F();
    std::vector<double> G(X.size(), 9.0);
    GIRTGDNALL(PARVAL.NFRCE, X, G, IY, COV, fa, ga);
    const std::vector<double> X_variance = X;

    std::vector<int32_t> slopes;  // the codes of the slopes on F2
    for (int32_t j = 1; j <= DATDES.IVB; ++j) slopes.push_back(PATTERN_MATRIX.at(j, 3 + 2 + 2));
    for (const int32_t a : slopes) X[std::size_t(a - 1)] *= sd;
    X[std::size_t(c - 1)] /= sd;
    PATTERN_MATRIX.RPATMX[2] = -1;
    tables();
    const double F_unit = entry_F();
    EXPECT_NEAR(F_variance, F_unit, 1e-10 * std::fabs(F_unit));
    std::vector<double> Gu(X.size(), 9.0);
    GIRTGDNALL(PARVAL.NFRCE, X, Gu, IY, COV, fa, ga);
    // dF/dV = sum over the slopes on F2 of dF/da a / (2V) - dF/dr r / (2V),
    // in the unit form's terms.
    double dV = -Gu[std::size_t(c - 1)] * X[std::size_t(c - 1)] / (2.0 * V);
    for (const int32_t a : slopes) dV += Gu[std::size_t(a - 1)] * X[std::size_t(a - 1)] / (2.0 * V);
    EXPECT_NEAR(G[std::size_t(v - 1)], dV, kForwardTol * std::max(1.0, std::fabs(dV)));
    EXPECT_NEAR(G[std::size_t(c - 1)], Gu[std::size_t(c - 1)] / sd,
                kGradTol * std::max(1.0, std::fabs(G[std::size_t(c - 1)])));
    for (const int32_t a : slopes)
      EXPECT_NEAR(G[std::size_t(a - 1)], Gu[std::size_t(a - 1)] * sd,
                  kGradTol * std::max(1.0, std::fabs(G[std::size_t(a - 1)])));
    X = X_variance;
  }
}

}  // namespace
}  // namespace pellam::test
