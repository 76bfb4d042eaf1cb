/*
 * Checks the covariance code against figures computed by R. The larger tests write data files to
 * the working directory, open a session on them, run covarianceMatrix listwise and pairwise, with
 * or without a case selection, and compare the packed results with text files of reference
 * figures. Refused calls are checked by status and by the exact text they add to the log, and the
 * mean pair count by a figure worked out in the test. One test also runs the printed correlation
 * and factor analyses on the files it has just written. The two helpers on packed matrices get
 * small matrices worked out by hand.
 */
#include "covariance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "eigenvalues.h"
#include "operations.h"
#include "output.h"
#include "survey_fixture.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

// Used as a relative bound for means, scaled by the product of two standard deviations for
// covariances, and as an absolute bound for correlations, which are at most 1 in magnitude.
constexpr double kRelative = 1e-12;

// R figures by "set mode vars quantity" and then (i, j) from 1, as
// tests/gen/statlib_correlation_ref.R and statlib_blocks_ref.R write them.
using Figures = std::map<std::string, std::map<std::pair<int, int>, double>>;

// A data line holds seven fields separated by blanks; the first four, joined by single spaces,
// form the outer key. So "all pair six cov 2 1 0.5" would be stored under "all pair six cov" at
// {2, 1}. Scalars are looked up at {0, 0}, and means and eigenvalues at {i, 0}. A file that cannot
// be opened gives an empty map, hence the callers' ASSERT_FALSE(ref.empty()).
Figures readFigures(const std::string& name = "survey_correlation_ref.txt") {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/" + name);
  Figures f;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string set, mode, vars, what;
    int i, j;
    // Read as text first, because extracting "NA" straight into a double would fail.
    std::string value;  // a number, or NA for a figure that is not defined
    fields >> set >> mode >> vars >> what >> i >> j >> value;
    f[set + " " + mode + " " + vars + " " + what][{i, j}] =
        value == "NA" ? std::numeric_limits<double>::quiet_NaN() : std::stod(value);
  }
  return f;
}

// A session on the survey fixture (33-byte names), with the test's case
// selection for "sel": the first 30 cases, those whose index is not a
// multiple of 3.
struct Survey {
  AnalysisSession session;
  // The session's selection points into this vector, so it must stay unchanged and alive until the
  // session is closed.
  std::vector<int32_t> flags;
  // Writes the data file anew, so every Survey starts from the same data. With the selection, 20
  // of the 30 flags are 1: indices 0, 3, ..., 27 are left out.
  explicit Survey(bool selected) {
    statlibtest::writeFile("cov_survey.kdf", statlibtest::build(statlibtest::surveyFixture(
                                                 PELLAM_SOURCE_DIR "/tests/data/statlib", false)));
    // GoogleTest allows one stdout capture at a time, so this one has to end before a test starts
    // its own.
    testing::internal::CaptureStdout();
    openSession("cov_survey.kdf", "t1", session);
    testing::internal::GetCapturedStdout();
    if (selected) {
      for (int i = 0; i < 30; ++i) flags.push_back(i % 3 != 0 ? 1 : 0);
      session.selectionCount = 30;
      session.selection = flags.data();
    }
  }
  // The destructor body runs before the members are destroyed, so the flags still exist while the
  // session closes.
  ~Survey() { closeSession(session); }
};

// Index of a packed element from 0-based i and j; needs j <= i. (2, 1) gives 2 * 3 / 2 + 1 = 4,
// the fifth of the six elements for n = 3. R's figures count from 1, hence the i + 1 and j + 1 in
// their lookups.
std::size_t at(int i, int j) { return std::size_t(i * (i + 1) / 2 + j); }

// Eight runs: two case selections, two variable lists and two deletion modes. The steps within a
// run depend on their order, as C and R are both altered on the way.
TEST(CovarianceMatrix, AgainstRListwiseAndPairwise) {
  const Figures ref = readFigures();
  ASSERT_FALSE(ref.empty());
  const std::map<std::string, std::vector<int32_t>> sets = {{"six", {1, 2, 4, 5, 6, 7}},
                                                            {"const", {2, 5, 10}}};
  for (const char* set : {"all", "sel"}) {
    for (const auto& [vs, vars] : sets) {
      for (const char* mode : {"complete", "pair"}) {
        const std::string key = std::string(set) + " " + mode + " " + vs + " ";
        SCOPED_TRACE(key);
        Survey survey(std::string(set) == "sel");
        const int n = int(vars.size());
        CovarianceSettings settings;
        settings.listwise = std::string(mode) == "complete";
        std::vector<double> C(std::size_t(n * (n + 1) / 2)), R(C.size()),
            means(static_cast<std::size_t>(n)), s(static_cast<std::size_t>(n));
        ASSERT_EQ(covarianceMatrix(n, vars, settings, C, means, survey.session, R), 0);
        EXPECT_EQ(settings.casesUsed, ref.at(key + "used").at({0, 0}));
        EXPECT_EQ(settings.averagePairCount, ref.at(key + "average").at({0, 0}));
        const auto& cov = ref.at(key + "cov");
        for (int i = 0; i < n; ++i) {
          // R's standard deviation of variable i. The bound for a covariance is relative to s(i)
          // s(j) and not to the covariance itself, which may be close to 0. If either variance is
          // 0 in R, the bound is 0 as well and the element must match exactly.
          const double scale = std::sqrt(cov.at({i + 1, i + 1}));
          EXPECT_NEAR(means[std::size_t(i)], ref.at(key + "mean").at({i + 1, 0}),
                      kRelative * std::fabs(ref.at(key + "mean").at({i + 1, 0})));
          for (int j = 0; j <= i; ++j)
            EXPECT_NEAR(C[at(i, j)], cov.at({i + 1, j + 1}),
                        kRelative * scale * std::sqrt(cov.at({j + 1, j + 1})))
                << i << "," << j;
        }
        // Raw alpha needs the covariances, so it has to be taken before the next line overwrites C
        // with correlations.
        EXPECT_NEAR(sumPackedMatrix(C, n), ref.at(key + "rawalpha").at({0, 0}), 1e-10);
        covarianceToCorrelation(n, s, C);  // s: the standard deviations
        // R's NA (a variable without variance) is NaN here
        const auto same = [](double got, double want, double tolerance) {
          // A comparison with NaN is false, so an undefined figure needs its own test: where R has
          // NA the result must be NaN, and a NaN where R has a number fails.
          return std::isnan(want) ? std::isnan(got) : std::fabs(got - want) <= tolerance;
        };
        for (int i = 0; i < n; ++i)
          for (int j = 0; j <= i; ++j)
            EXPECT_TRUE(same(R[at(i, j)], ref.at(key + "cor").at({i + 1, j + 1}), kRelative))
                << i << "," << j << ": " << R[at(i, j)];
        // Taken while R still holds its NaNs: one undefined element makes the standardised alpha
        // undefined, which the zeros put in below would hide.
        EXPECT_TRUE(same(sumPackedMatrix(R, n), ref.at(key + "stdalpha").at({0, 0}), 1e-10));
        // Clears the diagonal of a variable without variance too, so its whole row and column are
        // 0 and it adds an eigenvalue of 0.
        for (double& r : R)
          if (std::isnan(r)) r = 0.0;  // the eigenvalues take it as 0

        std::vector<double> d(s.size()), e(s.size()), e2(s.size()), w(s.size()), work(s.size());
        std::vector<int32_t> ind(s.size());
        ASSERT_EQ(symmetricEigenvalues(n, R, d, e, e2, w, ind, work), 0);
        const auto& eigen = ref.at(key + "eigen");
        double sum = 0.0, trace = 0.0;
        for (int k = 0; k < n; ++k) {
          // The bound is relative to R's first eigenvalue, since one near 0 has no useful relative
          // accuracy of its own.
          EXPECT_NEAR(w[std::size_t(k)], eigen.at({k + 1, 0}), 1e-10 * eigen.at({1, 0}));
          sum += w[std::size_t(k)];
          // The eigenvalues of a symmetric matrix sum to its trace. The diagonal is 1 for a
          // variable with variance and 0 for one without, so three variables of which one is
          // constant give 2.
          trace += s[std::size_t(k)] > 0 ? 1.0 : 0.0;
        }
        EXPECT_NEAR(sum, trace, 1e-12 * n);  // nv, less the variables without variance
      }
    }
  }
}

TEST(CovarianceMatrix, SeveralBlocksOfCasesAgainstR) {
  // 20011 cases, a few blocks of the pass over the file: sorted values far
  // from 0 (x1 rising, x5 falling), a constant, missing values by the
  // marker, by a code and as NaN, cases missing in every variable, and a
  // case selection; the formulas of tests/gen/statlib_blocks_ref.R.
  constexpr int kCases = 20011;
  statlibtest::DataFile f;
  for (const char* name : {"x1", "x2", "x3", "x4", "x5"}) f.columns.push_back({name, {}});
  f.columns[3].kind = 1;
  f.columns[3].code1 = -99;
  for (int64_t k = 0; k < kCases; ++k) {
    double x[5] = {1e6 + double(k), 1000 + double((7919 * k) % 1009) / 4, 42.5,
                   -50 + double((k * k) % 997) / 8,
                   2e5 - 3 * double(k) + double((31 * k) % 211) / 16};
    // The missing values overlap irregularly, so the pairs of variables differ in their case
    // counts. 1e35 is the missing marker, and -99 counts as missing in x4 through the code set on
    // its column above.
    if (k % 13 == 0) x[1] = 1e35;
    if (k % 101 == 5) x[3] = -99;
    if (k % 211 == 17) x[3] = NAN;
    if (k % 17 == 3) x[4] = 1e35;
    // Cases 7, 1506, ..., 19494 are missing in all five variables, 14 in number. Elsewhere the
    // constant x3 is present, so without a selection the pairwise run uses 20011 - 14 = 19997
    // cases.
    for (int v = 0; v < 5; ++v)
      f.columns[std::size_t(v)].values.push_back(k % 1499 == 7 ? 1e35 : x[v]);
  }
  statlibtest::writeFile("cov_blocks.kdf", statlibtest::build(f));
  const Figures ref = readFigures("blocks_covariance_ref.txt");
  ASSERT_FALSE(ref.empty());
  std::vector<int32_t> flags;
  // The flags end 100 cases before the file does, so the selection is also shorter than the data.
  // Of the 19911 flags, 3983 are 0 (k = 0, 5, ..., 19910) and 15928 are 1.
  for (int k = 0; k < kCases - 100; ++k) flags.push_back(k % 5 != 0 ? 1 : 0);
  const std::vector<int32_t> vars = {1, 2, 3, 4, 5};
  for (const char* set : {"all", "sel"}) {
    for (const char* mode : {"complete", "pair"}) {
      const std::string key = std::string(set) + " " + mode + " blocks ";
      SCOPED_TRACE(key);
      AnalysisSession s;
      testing::internal::CaptureStdout();
      ASSERT_EQ(openSession("cov_blocks.kdf", "t1", s), 0);
      testing::internal::GetCapturedStdout();
      if (std::string(set) == "sel") {
        s.selectionCount = int32_t(flags.size());
        s.selection = flags.data();
      }
      CovarianceSettings settings;
      settings.listwise = std::string(mode) == "complete";
      std::vector<double> C(15), R(15), means(5);
      ASSERT_EQ(covarianceMatrix(5, vars, settings, C, means, s, R), 0);
      closeSession(s);
      EXPECT_EQ(settings.casesUsed, ref.at(key + "used").at({0, 0}));
      EXPECT_EQ(settings.averagePairCount, ref.at(key + "average").at({0, 0}));
      const auto& cov = ref.at(key + "cov");
      for (int i = 0; i < 5; ++i) {
        const double mean = ref.at(key + "mean").at({i + 1, 0});
        // Relative to the mean: for x1, whose values lie a little above 1e6, the bound is about
        // 1e-8.
        EXPECT_NEAR(means[std::size_t(i)], mean, 1e-14 * std::fabs(mean)) << i;
        for (int j = 0; j <= i; ++j) {
          // The constant's covariances are exactly 0, so that its
          // correlations are not defined (R's NA), not figures of rounding
          // errors.
          if (i == 2 || j == 2) {
            EXPECT_EQ(C[at(i, j)], 0.0) << i << "," << j;
            EXPECT_TRUE(std::isnan(R[at(i, j)])) << i << "," << j;
            // R's correlation is NA here, and EXPECT_NEAR against a NaN would fail.
            continue;
          }
          const double scale = std::sqrt(cov.at({i + 1, i + 1}) * cov.at({j + 1, j + 1}));
          EXPECT_NEAR(C[at(i, j)], cov.at({i + 1, j + 1}), 1e-13 * scale) << i << "," << j;
          EXPECT_NEAR(R[at(i, j)], ref.at(key + "cor").at({i + 1, j + 1}), 1e-13) << i << "," << j;
        }
      }
    }
  }
}

TEST(CovarianceMatrix, RefusalsAndTheirMessages) {
  struct Case {
    std::vector<int32_t> vars;
    int listwise;
    const char* log;
  };
  // The log must match in full, in wording and order. Variable numbers are 1-based in the call but
  // 0-based in the range message, so 40 is reported as 39; the message about memory then follows
  // from covarianceMatrix.
  const Case cases[] = {
      // allmiss is missing everywhere: no complete case, nor any case pairwise
      {{2, 9}, 1, " Fewer than two used cases were found!\n"},
      {{9}, 0, " Fewer than two used cases were found!\n"},
      // a variable number beyond the file cannot be read
      {{2, 40}, 1, " Variable number 39 is out of range.\n not enough memory!\n"},
  };
  for (const Case& c : cases) {
    Survey survey(false);
    // Opening the session has already written to the log, so its text is kept here and cut off
    // below, leaving what the call added.
    const std::string before = statlibtest::readText(logFileWritten("cov_survey_t1.log"));
    CovarianceSettings settings;
    settings.listwise = c.listwise;
    const int n = int(c.vars.size());
    std::vector<double> C(std::size_t(n * (n + 1) / 2)), means(static_cast<std::size_t>(n));
    testing::internal::CaptureStdout();
    EXPECT_EQ(covarianceMatrix(n, c.vars, settings, C, means, survey.session), 2);
    testing::internal::GetCapturedStdout();
    // The log stream is buffered; without the flush the file could still lack the messages when it
    // is read back.
    std::fflush(logFile);
    EXPECT_EQ(statlibtest::readText(logFileWritten("cov_survey_t1.log")).substr(before.size()),
              c.log);
  }
}

TEST(CovarianceMatrix, AveragePairCountIsFormedInSixtyFourBits) {
  // 300 variables over 30000 cases, one missing value per case: the sum of
  // the pair counts (about 1.35e9, times 2 beyond 32 bits) still gives the
  // half-up mean.
#ifdef PELLAM_CHECKED
  GTEST_SKIP() << "some 1e9 cross products: run in the unchecked build only";
#endif
  constexpr int kVars = 300, kCases = 30000;
  statlibtest::DataFile f;
  for (int v = 0; v < kVars; ++v) {
    statlibtest::Variable column;
    column.name = std::to_string(v);
    column.name.insert(column.name.begin(), 'v');
    column.values.resize(kCases);
    // Case k lacks variable k % 300 and no other, so each variable misses 30000 / 300 = 100 cases
    // and two different ones together miss 200.
    for (int k = 0; k < kCases; ++k)
      column.values[std::size_t(k)] = k % kVars == v ? 1e35 : double((k * 7 + v * 13) % 11);
    f.columns.push_back(std::move(column));
  }
  statlibtest::writeFile("cov_wide.kdf", statlibtest::build(f));
  AnalysisSession s;
  testing::internal::CaptureStdout();
  ASSERT_EQ(openSession("cov_wide.kdf", "t1", s), 0);
  testing::internal::GetCapturedStdout();
  std::vector<int32_t> vars(kVars);
  for (int v = 0; v < kVars; ++v) vars[std::size_t(v)] = v + 1;
  CovarianceSettings settings;
  settings.listwise = 0;
  std::vector<double> C(std::size_t(kVars * (kVars + 1) / 2)), means(kVars);
  ASSERT_EQ(covarianceMatrix(kVars, vars, settings, C, means, s), 0);
  closeSession(s);
  // Each variable misses 100 cases; two different ones never share one.
  const int64_t P = int64_t(kVars) * (kVars + 1) / 2;
  // The 300 diagonal elements count 29900 cases each, the other 44850 elements 29800, in sum
  // 1345500000. Twice that is 2691000000, more than a signed 32-bit integer holds.
  const int64_t sum = int64_t(kVars) * (kCases - 100) + (P - kVars) * (kCases - 200);
  EXPECT_EQ(settings.casesUsed, kCases);
  // Half-up rounding in integers: floor(sum / P + 1/2) = (P + 2 sum) / (2P). With P = 45150 the
  // mean is about 29800.66, so 29801 is expected.
  EXPECT_EQ(settings.averagePairCount, int32_t((P + 2 * sum) / (2 * P)));
}

// The data sets of tests/gen/statlib_pairwise_ref.R as data files, with R's
// pairwise correlations.
struct PairwiseSet {
  statlibtest::DataFile file;
  std::map<std::pair<int, int>, double> cor;
};

// A "value" line appends one value to column b and a "cor" line gives the correlation of variables
// a and b. The first number of a "value" line is not used: a column's cases follow the order of
// its lines, so reordering them would pair up different values.
std::map<std::string, PairwiseSet> readPairwiseSets() {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/pairwise_ref.txt");
  std::map<std::string, PairwiseSet> sets;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind, set, value;
    int a = 0, b = 0;
    fields >> kind >> set >> a >> b >> value;
    PairwiseSet& p = sets[set];
    if (kind == "cor") p.cor[{a, b}] = std::stod(value);
    if (kind != "value") continue;
    auto& columns = p.file.columns;
    // Grows the list on demand, so a column may turn up before those with lower numbers.
    if (columns.size() < std::size_t(b)) columns.resize(std::size_t(b));
    columns[std::size_t(b - 1)].name = "v" + std::to_string(b);
    columns[std::size_t(b - 1)].values.push_back(value == "NA" ? 1e35 : std::stod(value));
  }
  return sets;
}

// Every pairwise correlation from its pair's own cases (means and standard
// deviations included), as R computes it, so |r| <= 1: variables equal where
// both are present correlate 1 whatever the other cases hold, and values
// whose squares overflow or underflow a double still give R's figures.
TEST(CovarianceMatrix, PairwiseCorrelationsAsRComputesThem) {
  const auto sets = readPairwiseSets();
  // Also catches a reference file that was not found, which would give no sets. The runs further
  // down need the sets named "same" and "extreme".
  ASSERT_EQ(sets.size(), 3u);
  for (const auto& [name, set] : sets) {
    SCOPED_TRACE(name);
    // The file stays on disk after the session is closed; the analyses below open it again by this
    // name.
    statlibtest::writeFile("pairwise_" + name + ".kdf", statlibtest::build(set.file));
    const int n = int(set.file.columns.size());
    std::vector<int32_t> vars;
    for (int v = 1; v <= n; ++v) vars.push_back(v);
    AnalysisSession s;
    testing::internal::CaptureStdout();
    ASSERT_EQ(openSession(("pairwise_" + name + ".kdf").c_str(), "t1", s), 0);
    testing::internal::GetCapturedStdout();
    CovarianceSettings settings;
    settings.listwise = 0;
    std::vector<double> C(std::size_t(n * (n + 1) / 2)), R(C.size()),
        means(static_cast<std::size_t>(n));
    ASSERT_EQ(covarianceMatrix(n, vars, settings, C, means, s, R), 0);
    closeSession(s);
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(std::isfinite(means[std::size_t(i)])) << i;
      for (int j = 0; j <= i; ++j)
        EXPECT_NEAR(R[at(i, j)], set.cor.at({i + 1, j + 1}), 1e-12) << i << "," << j;
    }
  }

  // The analyses print that matrix: alpha and the eigenvalues of two equal
  // variables; no "nan" for the extreme values, whose covariances a double
  // cannot hold (a covariance matrix of them is refused).
  struct Run {
    // The part before the underscore names the data set and the rest is the tag: "same_p" reads
    // pairwise_same.kdf and its output is looked for in pairwise_same_p.out, .log and .xml.
    const char* stem;  // data file stem and tag
    std::function<int(const char* data, const char* tag)> call;
    int status;
    const char* listingHolds;
    const char* logHolds;
  };
  // The calls built below hold references to these vectors, so both must outlive the runs.
  std::vector<int32_t> two = {1, 2}, three = {1, 2, 3};
  const auto correlation = [&](std::vector<int32_t>& v, const char* mode, const char* kind) {
    return [&v, mode, kind](const char* data, const char* tag) {
      return correlationOperation(data, tag, {}, int(v.size()), v, mode, kind, true, false);
    };
  };
  const auto factor = [](std::vector<int32_t>& v, const char* mode) {
    return [&v, mode](const char* data, const char* tag) {
      return factorAnalysisOperation(data, tag, {}, int(v.size()), v, nullptr, nullptr, mode, false,
                                     nullptr, 0.0);
    };
  };
  // Two equal variables have a correlation matrix of ones: alpha is 2/1 * 2/(2 + 2) = 1 and the
  // eigenvalues are 2 and 0. The empty listing text of the refused run is found in any string, so
  // that run is judged by its status and its log.
  const Run runs[] = {
      {"same_p", correlation(two, "pair", "corr"), 0, " Cronbach's alpha =      1.000\n",
       "CORRELATIONS DONE !"},
      {"same_f", factor(two, "Pair"), 0, "\n      1        2.000\n      2        0.000\n",
       "Factor Analysis Done!"},
      {"extreme_c", correlation(three, "complete", "corr"), 0, "CORRELATION MATRIX",
       "CORRELATIONS DONE !"},
      {"extreme_f", factor(three, "Pair"), 0, " Eigenvalues", "Factor Analysis Done!"},
      {"extreme_v", correlation(three, "pair", "cov"), 2, "",
       " The values are too large for their covariances to be computed.\n"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.stem);
    const std::string set(r.stem, std::strchr(r.stem, '_'));
    const std::string data = "pairwise_" + set + ".kdf";
    const std::string tag = std::strchr(r.stem, '_') + 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.call(data.c_str(), tag.c_str()), r.status);
    testing::internal::GetCapturedStdout();
    const std::string stem = "pairwise_" + set + "_" + tag;
    const std::string listing = statlibtest::readText(stem + ".out");
    const std::string log = statlibtest::readText(stem + ".log");
    EXPECT_NE(listing.find(r.listingHolds), std::string::npos) << listing;
    EXPECT_NE(log.find(r.logHolds), std::string::npos) << log;
    for (const std::string& text : {listing, log, statlibtest::readText(stem + ".xml")}) {
      // The search covers the whole text and not just the figures, so a word such as "information"
      // in the output would fail the "inf" check as well.
      EXPECT_EQ(text.find("nan"), std::string::npos) << text;
      EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    }
  }
}

// The middle variable has variance 0 but a covariance of 1 with the first; that element and its
// own diagonal must both become 0, where covarianceMatrix would give NaN. The element (2, 0) is 2
// / (2 * 3).
TEST(CovarianceToCorrelation, ZeroVarianceRowBecomesZero) {
  std::vector<double> C = {4.0, 1.0, 0.0, 2.0, 0.0, 9.0}, s(3);
  covarianceToCorrelation(3, s, C);
  EXPECT_EQ(s, (std::vector<double>{2.0, 0.0, 3.0}));
  const std::vector<double> want = {1.0, 0.0, 0.0, 2.0 / 6.0, 0.0, 1.0};
  for (std::size_t k = 0; k < C.size(); ++k) EXPECT_NEAR(C[k], want[k], 1e-15) << k;
}

TEST(SumPackedMatrix, AlphaOfOneTwoAndPerfectItems) {
  // one item (n/(n - 1) = 1/0) and 0/0: not defined
  EXPECT_TRUE(std::isnan(sumPackedMatrix(std::vector<double>{1.0}, 1)));
  const double r = 0.3;
  // For two items O = r and D = 2, so alpha is 2 * 2r / (2r + 2) = 2r / (1 + r), about 0.4615 for
  // r = 0.3.
  EXPECT_NEAR(sumPackedMatrix(std::vector<double>{1.0, r, 1.0}, 2), 2 * r / (1 + r), 1e-15);
  EXPECT_NEAR(sumPackedMatrix(std::vector<double>{1.0, 1.0, 1.0}, 2), 1.0, 1e-15);
  EXPECT_TRUE(std::isnan(sumPackedMatrix(std::vector<double>{0.0, 0.0, 0.0}, 2)));
}

}  // namespace
}  // namespace tabulon
