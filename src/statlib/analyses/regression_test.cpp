#include "regression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "columns.h"
#include "csv_columns.h"
#include "matrix_file.h"
#include "moments.h"
#include "operations.h"
#include "output.h"
#include "printers.h"
#include "regression_fixture.h"
#include "sweep.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

std::string fixedClock() { return "Sat Dec 12 23:46:13 2026"; }

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// A session on a data file, its console swallowed, closed at the end.
struct Open {
  AnalysisSession session;
  Open(const std::string& name, const char* tag, const std::vector<int32_t>* selection = nullptr) {
    testing::internal::CaptureStdout();
    openSession(name.c_str(), tag, session);
    testing::internal::GetCapturedStdout();
    if (selection) {
      session.selectionCount = int32_t(selection->size());
      session.selection = selection->data();
    }
  }
  ~Open() {
    testing::internal::CaptureStdout();
    closeSession(session);
    testing::internal::GetCapturedStdout();
  }
};

// The fit figures that follow from a trace: coefficients, ordinary errors,
// R-square and F.
struct Figures {
  std::vector<double> b, errors;
  double R2 = 0, F = 0;
};
Figures figures(const RegressionTrace& t) {
  const int m = int(t.coefficients.size()) - 1;
  int k = 0;
  for (int j = 1; j < m; ++j) k += t.inModel[std::size_t(j)];
  const double SSE = t.coefficients[std::size_t(m)];
  const double SST = (t.N - 1) * t.sdDependent * t.sdDependent;
  const int dfE = t.N - k - 1;
  Figures f;
  for (int j = 0; j < m; ++j) {
    if (!t.inModel[std::size_t(j)]) continue;
    f.b.push_back(t.coefficients[std::size_t(j)]);
    f.errors.push_back(std::sqrt(std::fabs(t.diagonal[std::size_t(j)]) * SSE / dfE));
  }
  f.R2 = 1 - SSE / SST;
  f.F = (SST - SSE) / k / (SSE / dfE);
  return f;
}

void expectRelative(double got, double want, const char* what) {
  EXPECT_NEAR(got, want, 1e-9 * std::fabs(want)) << what;
}

// The lines of a listing from the first one holding `from`, up to the one
// holding `to` (excluded).
std::string section(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t a = text.find(from);
  const std::size_t b = text.find(to, a);
  return a == std::string::npos || b == std::string::npos ? "" : text.substr(a, b - a);
}

TEST(FitRegression, MatrixFileGivesTheRawDataFit) {
  writeFile("regression.kdf",
            build(statlibtest::regressionFixture(PELLAM_SOURCE_DIR "/tests/data/statlib")));
  std::vector<int32_t> selection(26, 1);
  selection[4] = 0;
  // the used cases' complete-case moments of x1..x4 and y (file variables
  // 2..5 and 1), the matrix file written from them
  const std::vector<int32_t> vars = {2, 3, 4, 5, 1};
  const std::vector<int32_t> list = {0, 2, 3, 4, 5, 1};
  RegressionTrace raw;
  {
    Open data("regression.kdf", "raw", &selection);
    std::string text;
    RegressionOutput output;
    RegressionOptions o;
    ASSERT_EQ(fitRegression(6, text, list, o, data.session, output, &raw), 0);
    EXPECT_EQ(output.count, 23);
    std::vector<std::vector<double>> used(5);
    std::vector<int32_t> mask;
    buildExclusionMask(data.session, mask);
    markMissingCases(1, 5, mask, vars, 26, data.session);
    for (int v = 0; v < 5; ++v) readSelectedColumn(data.session, used[std::size_t(v)], vars[std::size_t(v)], mask);
    std::vector<double> mean(5), sd(5), corr(15);
    const double N = double(used[0].size());
    ASSERT_EQ(N, 23);
    for (int v = 0; v < 5; ++v) {
      for (double x : used[std::size_t(v)]) mean[std::size_t(v)] += x / N;
    }
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j <= i; ++j) {
        double s = 0;
        for (std::size_t t = 0; t < used[0].size(); ++t)
          s += (used[std::size_t(i)][t] - mean[std::size_t(i)]) *
               (used[std::size_t(j)][t] - mean[std::size_t(j)]);
        corr[std::size_t(packedIndex(i, j))] = s / (N - 1);
      }
    for (int i = 0; i < 5; ++i) sd[std::size_t(i)] = std::sqrt(corr[std::size_t(packedIndex(i, i))]);
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j <= i; ++j) corr[std::size_t(packedIndex(i, j))] /= sd[std::size_t(i)] * sd[std::size_t(j)];
    testing::internal::CaptureStdout();
    writeMatrixFile(5, 23, vars, corr, sd, mean, data.session);
    testing::internal::GetCapturedStdout();
  }
  RegressionTrace fromMatrix;
  {
    Open matrix("Matrix.kdf", "engine", &selection);
    ASSERT_EQ(matrix.session.header.fileKind, 10);
    std::string text;
    RegressionOutput output;
    RegressionOptions o;
    o.matrixInput = 1;
    const std::vector<int32_t> matrixList = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(fitRegression(6, text, matrixList, o, matrix.session, output, &fromMatrix), 0);
    EXPECT_EQ(output.count, 0);
    EXPECT_TRUE(output.predicted.empty());
  }
  EXPECT_NE(readText("Matrix_engine.log").find(" The case selection does not apply to a matrix file"),
            std::string::npos);
  const Figures a = figures(raw), b = figures(fromMatrix);
  ASSERT_EQ(a.b.size(), 5u);
  ASSERT_EQ(b.b.size(), 5u);
  for (std::size_t j = 0; j < 5; ++j) {
    expectRelative(b.b[j], a.b[j], "b");
    expectRelative(b.errors[j], a.errors[j], "ordinary error");
  }
  expectRelative(b.R2, a.R2, "R-square");
  expectRelative(b.F, a.F, "F");

  // the listings through the operation: the same tables to their printed
  // digits, without the robust column and the Durbin-Watson line
  std::vector<int32_t> rawPredictors = {2, 3, 4, 5}, matrixPredictors = {1, 2, 3, 4};
  RegressionOutput rawOutput, matrixOutput;
  testing::internal::CaptureStdout();
  regressionOperation("regression.kdf", "list", {26, selection.data()}, 1, 4, rawPredictors, 1,
                      rawOutput);
  EXPECT_EQ(regressionOperation("Matrix.kdf", "list", {}, 5, 4, matrixPredictors, 1, matrixOutput), 0);
  testing::internal::GetCapturedStdout();
  const std::string rawText = readText("regression_list.out");
  const std::string matrixText = readText("Matrix_list.out");
  const std::string anova = section(rawText, "ANALYSIS OF VARIANCE", "Std. Error of Est.");
  EXPECT_GT(anova.size(), 500u);
  EXPECT_EQ(section(matrixText, "ANALYSIS OF VARIANCE", "Std. Error of Est."), anova);
  EXPECT_EQ(count(matrixText, "Durbin-Watson"), 0);
  EXPECT_NE(matrixText.find(" Number of cases in data file are ...........     23\n"
                            " Number of cases used in this analysis are ..     23\n"),
            std::string::npos);
  EXPECT_NE(matrixText.find("\n" + std::string(58, '-') + "\n"), std::string::npos);
  EXPECT_NE(matrixText.find("\n" + std::string(58, '_') + "\n"), std::string::npos);
  EXPECT_EQ(matrixOutput.count, 0);
  // a coefficient row: name, b and ordinary error as on raw data
  const std::size_t row = rawText.find("\n       x1");
  ASSERT_NE(row, std::string::npos);
  EXPECT_NE(matrixText.find(rawText.substr(row, 1 + 9 + 26)), std::string::npos);
}

TEST(FitRegression, MatrixFileOfTheWrongShapeIsRefused) {
  DataFile f;
  f.kind = 10;
  std::vector<int32_t> predictors = {1};
  RegressionOutput output;
  f.columns = {{"a", {1, 0.5, 2}}, {"b", {0.5, 1, 1}}};
  writeFile("shape.kdf", build(f));
  testing::internal::CaptureStdout();
  EXPECT_EQ(regressionOperation("shape.kdf", "t2", {}, 2, 1, predictors, 1, output), 2);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(readText("shape_t2.log").find("holds 3 rows for 2 variables"), std::string::npos);
  const std::string xml = readText("shape_t2.xml");
  EXPECT_TRUE(xml.ends_with("<RESULTS>\n</RESULTS>\n")) << xml;
}

TEST(FitRegression, StepsStopAtZeroDegreesOfFreedom) {
  bannerClock = fixedClock;
  DataFile f;
  f.columns = {{"y", {1, 3, 2}}, {"x1", {1, 2, 4}}, {"x2", {5, 1, 2}}};
  writeFile("tiny.kdf", build(f));
  std::vector<int32_t> predictors = {2, 3};
  RegressionOutput output;
  testing::internal::CaptureStdout();
  regressionStepOperation("tiny.kdf", "back", {}, 1, 2, predictors, false, -1, output);
  regressionOperation("tiny.kdf", "hier", {}, 1, 2, predictors, 2, output);
  testing::internal::GetCapturedStdout();
  for (const char* stem : {"tiny_back", "tiny_hier"}) {
    const std::string listing = readText(std::string(stem) + ".out");
    const std::string xml = readText(std::string(stem) + ".xml");
    // the coefficients are printed, their errors, t and p NA
    EXPECT_EQ(count(listing, "*** Zero degrees of freedom ***\n"), 0) << stem;
    EXPECT_NE(listing.find("Intercept"), std::string::npos) << stem;
    EXPECT_NE(xml.find(" NA</OrdStd>"), std::string::npos) << stem;
    EXPECT_NE(listing.find("Stepping stops because of zero degrees of freedom.\n"),
              std::string::npos);
    EXPECT_NE(xml.find("<text><line>Stepping stops because of zero degrees of freedom.</line>"
                       "</text>\n"),
              std::string::npos);
    EXPECT_EQ(count(xml, "<Step>"), count(xml, "</Step>")) << stem;
    EXPECT_TRUE(xml.ends_with("</MulRegTbl>\n</RESULT>\n</RESULTS>\n"));
  }
  // backward: the full model at once; hierarchical: three steps, the time
  // line before the second and third
  EXPECT_EQ(count(readText("tiny_back.xml"), "<Step>"), 1);
  EXPECT_NE(readText("tiny_back.out").find("   REMOVE\n" + std::string(79, '-') + "\n"),
            std::string::npos);
  const std::string hier = readText("tiny_hier.out");
  EXPECT_EQ(count(readText("tiny_hier.xml"), "<Step>"), 3);
  EXPECT_EQ(count(hier, "\nKOV 6.1       Sat Dec 12 23:46:13 2026\n\n\n\nSTEP "), 2);
  EXPECT_NE(hier.find("\nSTEP  1\n-------\n\n\n                       ANALYSIS OF VARIANCE"),
            std::string::npos);
}

TEST(FitRegression, ForwardTableShowsACopyFailingTheTolerance) {
  writeFile("regression.kdf",
            build(statlibtest::regressionFixture(PELLAM_SOURCE_DIR "/tests/data/statlib")));
  std::vector<int32_t> predictors = {2, 6};  // x1 and its copy
  RegressionOutput output;
  testing::internal::CaptureStdout();
  regressionStepOperation("regression.kdf", "copy", {}, 1, 2, predictors, true, -1, output);
  testing::internal::GetCapturedStdout();
  const std::string listing = readText("regression_copy.out");
  // whichever of the two enters first, the other one cannot follow
  EXPECT_EQ(count(listing, "VARIABLE ENTERED: "), 1);
  EXPECT_EQ(count(listing, "  FAILS TOLERANCE TEST\n"), 1);
  EXPECT_NE(listing.find("F-levels or tolerance do not allow additional steps.\n"),
            std::string::npos);
  EXPECT_NE(readText("regression_copy.xml").find("  FAILS TOLERANCE TEST</Foot>"),
            std::string::npos);
  EXPECT_EQ(output.count, 25);
}

TEST(FitRegression, ForwardCandidatesWithoutResidualDegreesOfFreedom) {
  // Three cases: once one predictor is in, entering another would leave no
  // residual degree of freedom; that is its reason, not the tolerance.
  DataFile f;
  f.columns = {{"y", {1, 3, 2}}, {"x1", {1, 2, 4}}, {"x2", {5, 1, 2}}};
  writeFile("three.kdf", build(f));
  std::vector<int32_t> predictors = {2, 3};
  RegressionOutput output;
  testing::internal::CaptureStdout();
  regressionStepOperation("three.kdf", "fwd", {}, 1, 2, predictors, true, 0.0, output);
  testing::internal::GetCapturedStdout();
  const std::string listing = readText("three_fwd.out");
  const std::string xml = readText("three_fwd.xml");
  EXPECT_EQ(count(listing, "VARIABLE ENTERED: "), 1) << listing;
  EXPECT_EQ(count(listing, "  LEAVES ZERO DEGREES OF FREEDOM\n"), 1) << listing;
  EXPECT_EQ(count(xml, "  LEAVES ZERO DEGREES OF FREEDOM</Foot>"), 1) << xml;
  EXPECT_EQ(listing.find("FAILS TOLERANCE TEST"), std::string::npos) << listing;
  EXPECT_EQ(xml.find("FAILS TOLERANCE TEST"), std::string::npos);
}

TEST(FitRegression, SmallSpreadBesideALargeMeanIsKeptAndRefusedArguments) {
  // x varies by about 1e-6 of its size: it has a spread after centring and
  // is fitted as R's lm fits it (B 871.429)
  DataFile f;
  f.columns = {{"y", {1, 3, 2, 4.5}}, {"x", {1000, 1000.002, 1000.001, 1000.004}}};
  writeFile("flat.kdf", build(f));
  std::vector<int32_t> predictors = {2};
  RegressionOutput output;
  testing::internal::CaptureStdout();
  EXPECT_EQ(regressionOperation("flat.kdf", "t1", {}, 1, 1, predictors, 1, output), 0);
  EXPECT_EQ(regressionOperation("flat.kdf", "t2", {}, 1, 0, predictors, 1, output), 2);
  EXPECT_EQ(regressionOperation("flat.kdf", "t3", {}, 1, 3, predictors, 1, output), 2);
  testing::internal::GetCapturedStdout();
  const std::string listing = readText("flat_t1.out");
  EXPECT_EQ(listing.find("tolerance test"), std::string::npos) << listing;
  EXPECT_NE(listing.find("        x      871.429"), std::string::npos) << listing;
  EXPECT_EQ(output.count, 4);
  EXPECT_NE(readText("flat_t2.log").find("The number of independent variable is invalid!\n"),
            std::string::npos);
  EXPECT_NE(readText("flat_t3.log").find("The number of independent variable is invalid!\n"),
            std::string::npos);
}

// The F to enter leaves the swept matrix exactly as it was (no candidate is
// swept in and back out), and gives exact partners (x2 = 2 x) one F, from
// the matrix as from the residuals; a partner of a term in the model fails
// the tolerance test.
TEST(FitRegression, FToEnterLeavesTheMatrixAsItWas) {
  const std::vector<std::vector<std::string>> csv =
      statlibtest::readCsv(PELLAM_SOURCE_DIR "/tests/data/statlib/fenter_col.csv");
  // list: constant, x, x2, y; the matrix with the constant swept
  const int n = 4, m = 3;
  std::vector<std::vector<double>> columns(3);
  for (std::size_t r = 1; r < csv.size(); ++r) {
    columns[0].push_back(std::stod(csv[r][1]));
    columns[1].push_back(std::stod(csv[r][2]));
    columns[2].push_back(std::stod(csv[r][0]));
  }
  const int N = int(columns[0].size());
  std::vector<double> mean(4, 0.0);
  mean[0] = 1;
  for (int j = 1; j <= m; ++j) {
    double moments[2] = {0, 0};
    for (int t = 0; t < N; ++t) updateMoments(moments, 2, t, columns[std::size_t(j - 1)][std::size_t(t)]);
    mean[std::size_t(j)] = moments[0];
  }
  std::vector<double> A(10, 0.0);
  A[0] = -1.0 / N;
  for (int i = 1; i <= m; ++i) {
    A[std::size_t(packedIndex(i, 0))] = mean[std::size_t(i)];
    for (int j = 1; j <= i; ++j) {
      double s = 0;
      for (int t = 0; t < N; ++t)
        s += (columns[std::size_t(i - 1)][std::size_t(t)] - mean[std::size_t(i)]) *
             (columns[std::size_t(j - 1)][std::size_t(t)] - mean[std::size_t(j)]);
      A[std::size_t(packedIndex(i, j))] = s;
    }
  }
  std::vector<int32_t> status = {0, 0, 0, 2}, inModel = {1, 0, 0, 0};
  std::vector<double> scale = {0, A[2], A[5], 0}, F(4, 0.0);
  const std::vector<double> before = A;
  computeFToEnter(n, A, status, scale, inModel, nullptr, F, N, 0);
  EXPECT_EQ(A, before);
  EXPECT_EQ(status, (std::vector<int32_t>{0, 0, 0, 2}));
  EXPECT_EQ(F[1], F[2]);
  EXPECT_NEAR(F[1], 139.368, 5e-4);
  ForwardResiduals residuals;
  residuals.start(columns, mean);
  std::vector<double> G(4, 0.0);
  computeFToEnter(n, A, status, scale, inModel, &residuals, G, N, 0);
  EXPECT_EQ(A, before);
  EXPECT_EQ(G[1], G[2]);
  EXPECT_NEAR(G[1], F[1], 1e-10 * F[1]);
  // x2 in the model (swept): x fails the tolerance test, and the matrix
  // is again left as it was
  std::vector<double> work(4, 0.0);
  status[2] = 1;
  SweepSummary summary;
  sweepAll(n, A, status, work, scale, 0, 1e-5, summary);
  ASSERT_EQ(status[2], 0);
  inModel[2] = 1;
  const std::vector<double> swept = A;
  computeFToEnter(n, A, status, scale, inModel, &residuals, G, N, 1);
  EXPECT_EQ(A, swept);
  EXPECT_EQ(G[1], -1.0);
}

// A listing line as R's: the same text, or the same text up to a last
// figure within 1e-9 of R's (whose F of a near-perfect fit holds fewer
// digits than the listing prints).
bool sameLine(const std::string& got, const std::string& want) {
  if (got == want) return true;
  const std::size_t a = got.find_last_of(' '), b = want.find_last_of(' ');
  if (a == std::string::npos || a != b || got.compare(0, a, want, 0, b) != 0) return false;
  char* end = nullptr;
  const double x = std::strtod(got.c_str() + a, &end), y = std::strtod(want.c_str() + b, nullptr);
  return *end == '\0' && y != 0 && std::fabs(x - y) <= 1e-9 * std::fabs(y);
}

// Forward stepping on the sets of tests/gen/statlib_f_to_enter_ref.R: every
// candidate's F to enter at every step equals R's add1 (F test) within
// 1e-9, exact collinear partners included, a candidate aliased with the
// model fails the tolerance test, and the listing holds R's tables and
// entries in their order (the later of equal candidates entering). On a
// matrix file of the same sets' correlations the F values equal the raw
// data's to 1e-7 (the cross products lose what R-square near 1 leaves),
// and the stepping enters the same candidates.
TEST(FitRegression, FToEnterEqualsAdd1) {
  const std::string folder = PELLAM_SOURCE_DIR "/tests/data/statlib";
  std::map<std::string, std::vector<std::vector<std::string>>> want;
  {
    std::ifstream in(folder + "/fenter_ref.txt");
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string set, step, name, F;
      fields >> set >> step >> name >> F;
      want[set].push_back({step, name, F});
    }
  }
  std::map<std::string, std::vector<std::string>> listingWant;
  {
    std::ifstream in(folder + "/fenter_listing.txt");
    std::string set;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("== ")) set = line.substr(3);
      else listingWant[set].push_back(line);
    }
  }
  ASSERT_EQ(want.size(), 6u);
  int checked = 0;
  for (const auto& [set, rows] : want) {
    const std::vector<std::vector<std::string>> csv = statlibtest::readCsv(folder + "/fenter_" + set + ".csv");
    const std::vector<std::string>& names = csv[0];
    const std::string data = "fenter_" + set + ".kdf";
    writeFile(data, build(statlibtest::csvColumns(csv)));
    const int p = int(names.size()) - 1;
    std::vector<int32_t> list = {0}, predictors;
    for (int v = 2; v <= p + 1; ++v) {
      list.push_back(v);
      predictors.push_back(v);
    }
    list.push_back(1);
    RegressionOptions o;
    o.mode = 1;
    o.fToEnter = 3.84;
    o.fToRemove = 2.71;
    RegressionTrace raw;
    {
      Open open(data, "trace");
      std::string text;
      RegressionOutput output;
      ASSERT_EQ(fitRegression(p + 2, text, list, o, open.session, output, &raw), 0) << set;
    }
    for (const std::vector<std::string>& row : rows) {
      const std::size_t step = std::size_t(std::stoi(row[0]) - 1);
      const int j = int(std::find(names.begin(), names.end(), row[1]) - names.begin());
      ASSERT_LT(step, raw.fToEnter.size()) << set << " " << row[1];
      const double got = raw.fToEnter[step][std::size_t(j)];
      if (row[2] == "FAILS") {
        EXPECT_EQ(got, -1.0) << set << " step " << step + 1 << " " << row[1];
      } else {
        const double F = std::stod(row[2]);
        EXPECT_NEAR(got, F, 1e-9 * F) << set << " step " << step + 1 << " " << row[1];
      }
      ++checked;
    }
    // the listing through the operation
    RegressionOutput output;
    testing::internal::CaptureStdout();
    regressionStepOperation(data.c_str(), "fwd", {}, 1, p, predictors, true, -1, output);
    testing::internal::GetCapturedStdout();
    const std::string listing = readText("fenter_" + set + "_fwd.out");
    std::vector<std::string> lines;
    {
      std::istringstream in(listing);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::size_t at = 0;
    for (const std::string& line : listingWant[set]) {
      while (at < lines.size() && !sameLine(lines[at], line)) ++at;
      ASSERT_LT(at, lines.size()) << set << ": " << line << "\n" << listing;
      ++at;
    }
    // the same stepping from a matrix file of the used cases' correlations
    std::vector<int32_t> vars;
    for (int v = 1; v <= p + 1; ++v) vars.push_back(v);
    {
      Open open(data, "matrix");
      const int n = p + 1;
      std::vector<std::vector<double>> column(static_cast<std::size_t>(n));
      for (int v = 0; v < n; ++v) readColumn(open.session, v + 1, column[std::size_t(v)]);
      const double N = double(column[0].size());
      const std::size_t order = static_cast<std::size_t>(n);
      std::vector<double> mean(order, 0.0), sd(order, 0.0), corr(order * (order + 1) / 2, 0.0);
      for (int v = 0; v < n; ++v)
        for (const double x : column[std::size_t(v)]) mean[std::size_t(v)] += x / N;
      for (int i = 0; i < n; ++i)
        for (int k = 0; k <= i; ++k) {
          double c = 0;
          for (std::size_t t = 0; t < column[0].size(); ++t)
            c += (column[std::size_t(i)][t] - mean[std::size_t(i)]) *
                 (column[std::size_t(k)][t] - mean[std::size_t(k)]);
          corr[std::size_t(packedIndex(i, k))] = c / (N - 1);
        }
      for (int i = 0; i < n; ++i) sd[std::size_t(i)] = std::sqrt(corr[std::size_t(packedIndex(i, i))]);
      for (int i = 0; i < n; ++i)
        for (int k = 0; k <= i; ++k)
          corr[std::size_t(packedIndex(i, k))] /= sd[std::size_t(i)] * sd[std::size_t(k)];
      testing::internal::CaptureStdout();
      writeMatrixFile(n, int(N), vars, corr, sd, mean, open.session);
      testing::internal::GetCapturedStdout();
    }
    RegressionTrace fromMatrix;
    {
      Open open("Matrix.kdf", "fenter");
      std::string text;
      RegressionOutput output;
      RegressionOptions m = o;
      m.matrixInput = 1;
      std::vector<int32_t> matrixList = {0};
      for (int v = 2; v <= p + 1; ++v) matrixList.push_back(v);
      matrixList.push_back(1);
      ASSERT_EQ(fitRegression(p + 2, text, matrixList, m, open.session, output, &fromMatrix), 0);
    }
    ASSERT_EQ(fromMatrix.fToEnter.size(), raw.fToEnter.size()) << set;
    EXPECT_EQ(fromMatrix.inModel, raw.inModel) << set;
    for (std::size_t step = 0; step < raw.fToEnter.size(); ++step)
      for (std::size_t j = 1; j < raw.fToEnter[step].size(); ++j) {
        const double a = raw.fToEnter[step][j], b = fromMatrix.fToEnter[step][j];
        if (a < 0) EXPECT_EQ(b, a) << set << " matrix step " << step + 1 << " " << names[j];
        else EXPECT_NEAR(b, a, 1e-7 * a) << set << " matrix step " << step + 1 << " " << names[j];
      }
  }
  EXPECT_EQ(checked, 50);
}

}  // namespace
}  // namespace tabulon
