#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "analyses.h"
#include "csv_columns.h"
#include "glm_fit.h"
#include "output.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::writeFile;

DataFile glmData() {
  return statlibtest::csvColumns(PELLAM_SOURCE_DIR "/tests/data/statlib/glm.csv");
}

// The analysis on glm.csv (y, A, B, x) through the entry; the listing, log
// and XML texts of the call.
struct GlmRun {
  std::string out, log, xml;
  int result = 0;
  GlmRun(const std::string& stem, std::vector<int32_t> factors, std::vector<int32_t> covariates,
         int calls = 1, const DataFile& data = glmData()) {
    writeFile(stem + ".kdf", build(data));
    AnalysisSession session;
    testing::internal::CaptureStdout();
    openSession((stem + ".kdf").c_str(), "t1", session);
    for (int c = 0; c < calls; ++c)
      result = runGeneralLinearModel(1, int(factors.size()), factors, int(covariates.size()),
                                     covariates, session);
    closeSession(session);
    testing::internal::GetCapturedStdout();
    out = readText(stem + "_t1.out");
    log = readText(stem + "_t1.log");
    xml = readText(stem + "_t1.xml");
  }
};

// Blocks "== name" of the stored R figures.
std::vector<std::string> referenceLines(const std::string& block) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/glm_fit_ref.txt");
  std::vector<std::string> lines;
  bool on = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("== ", 0) == 0) {
      on = line == "== " + block;
      continue;
    }
    if (on) lines.push_back(line);
  }
  return lines;
}

TEST(GlmAnalysis, OneResponseEqualsRTypeThreeAnovaAndLm) {
  GlmRun run("glmfit", {2, 3}, {4});
  EXPECT_NE(run.log.find("ANOVA IS DONE !"), std::string::npos);
  EXPECT_NE(run.out.find(" Final status .............................. Convergence"),
            std::string::npos);
  for (const char* block : {"summary", "anova", "wald", "estimates"})
    for (const std::string& line : referenceLines(block))
      EXPECT_NE(run.out.find(line), std::string::npos) << block << ": " << line << "\n" << run.out;
  // History rows 0 to 2; row 0 without improvement.
  EXPECT_NE(run.out.find("\n    2          0 "), std::string::npos);
  EXPECT_EQ(run.out.find("\n    3          0 "), std::string::npos);
  EXPECT_EQ(run.out.find("Minimum tolerance"), std::string::npos);
  for (const char* tag : {"<RESULT RTYPE=\"GENSTAT\">", "<nVar>4</nVar>", "<nCases>20</nCases>",
                          "<FileName>\"glmfit.kdf\"</FileName>", "<VarQuality>", "<IterLik>",
                          "<ANOVASTAT>", "<WaldTestTable>", "<RegParaTbl>", "<CovParaTbl>",
                          "<ImpLogLik></ImpLogLik>", "</RESULT>"})
    EXPECT_NE(run.xml.find(tag), std::string::npos) << tag;
  EXPECT_EQ(run.xml.find("dCovTol"), std::string::npos);
}

TEST(GlmAnalysis, TwoCallsGiveIdenticalListings) {
  GlmRun run("glmtwice", {2, 3}, {4}, 2);
  ASSERT_EQ(run.out.size() % 2, 0u);
  const std::size_t half = run.out.size() / 2;
  EXPECT_EQ(run.out.substr(0, half), run.out.substr(half));
}

TEST(GlmAnalysis, NoFactorIsRefusedNoCovariateIsNot) {
  GlmRun noFactor("glmnofactor", {}, {4});
  EXPECT_NE(noFactor.log.find(" You must select at least one independent variable."),
            std::string::npos);
  EXPECT_EQ(noFactor.out, "");
  EXPECT_EQ(noFactor.xml.find("<RESULT RTYPE"), std::string::npos);
  // covariates may be left out: the model of the factor alone is fitted
  GlmRun noCovariate("glmnocov", {2}, {});
  EXPECT_EQ(noCovariate.result, 0);
  EXPECT_NE(noCovariate.log.find("ANOVA IS DONE !"), std::string::npos) << noCovariate.log;
  EXPECT_NE(noCovariate.out.find(" Final status .............................. Convergence"),
            std::string::npos);
}

// A case without its dependent value tells the model nothing: it is left
// out before the factors' categories are counted, as R's model frame leaves
// it out. With y missing in every case of A = 5 the fit is that of the data
// without those cases (A of two categories, not three with one aliased
// column); with y missing for A = 2 and 5 as well, A has one category left
// and the call is refused as lm refuses it.
TEST(GlmAnalysis, CasesWithoutTheDependentLeaveNoCategory) {
  const auto without = [](std::vector<double> codes, bool drop) {
    DataFile f = glmData();
    for (std::size_t i = f.columns[1].values.size(); i-- > 0;) {
      const double a = f.columns[1].values[i];
      if (std::find(codes.begin(), codes.end(), a) == codes.end()) continue;
      if (!drop) {
        f.columns[0].values[i] = 1e35;
        continue;
      }
      for (auto& column : f.columns) column.values.erase(column.values.begin() + std::ptrdiff_t(i));
    }
    return f;
  };
  const GlmRun missing("glmnoy", {2}, {4}, 1, without({5}, false));
  const GlmRun dropped("glmdropped", {2}, {4}, 1, without({5}, true));
  ASSERT_EQ(missing.result, 0) << missing.log;
  ASSERT_EQ(dropped.result, 0) << dropped.log;
  const auto tables = [](const std::string& out) {
    return out.substr(out.find(" Number of complete"));
  };
  EXPECT_EQ(tables(missing.out), tables(dropped.out));
  EXPECT_EQ(missing.out.find("A2"), std::string::npos) << missing.out;
  const GlmRun one("glmoney", {2}, {4}, 1, without({2, 5}, false));
  EXPECT_EQ(one.result, 2);
  EXPECT_NE(one.log.find("Grouping variable A is a constant.\n"), std::string::npos) << one.log;
  EXPECT_EQ(one.out, "");
}

// A shift of the dependent variable and of the covariate changes the model
// only in its intercept: with y + 1e6 (a spread of some 3 about it) and
// x + 1e4 the analysis of variance, the Wald tests and every estimate but
// the intercept's read as on the data as drawn, for y ~ A * B + x.
TEST(GlmAnalysis, ShiftedDataChangeTheInterceptOnly) {
  DataFile shifted = glmData();
  for (const auto& [column, shift] : {std::pair{0, 1e6}, std::pair{3, 1e4}})
    for (double& v : shifted.columns[std::size_t(column)].values)
      if (v != 1e35) v += shift;
  const GlmRun drawn("glmdrawn", {2, 3}, {4});
  const GlmRun moved("glmmoved", {2, 3}, {4}, 1, shifted);
  ASSERT_EQ(moved.result, 0) << moved.log;
  std::istringstream lines(drawn.out.substr(drawn.out.find("ANALYSIS OF VARIANCE")));
  int compared = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Intercept", 0) == 0 || line.find_first_of("0123456789") == std::string::npos)
      continue;
    ++compared;
    EXPECT_NE(moved.out.find(line), std::string::npos) << line << "\n" << moved.out;
  }
  EXPECT_GE(compared, 15);
}

// Three responses per case from glm_gls.csv (case, t, y or NA, f, x) in a
// record: intercept, the factor f (two cells) and x; unit weights.
struct GlsRecord {
  GlmModel g;
  // p = 1 keeps the first response of each case.
  GlsRecord(int structure, int algorithm, int p = 3) {
    auto rows = statlibtest::readCsv(PELLAM_SOURCE_DIR "/tests/data/statlib/glm_gls.csv");
    if (p == 1) {
      decltype(rows) first{rows[0]};
      for (std::size_t r = 1; r < rows.size(); ++r)
        if (rows[r][1] == "1") first.push_back(rows[r]);
      rows = first;
    }
    const int q = 3, n = int(rows.size() - 1) / p;
    g.usedCases = n;
    g.responseCount = p;
    g.regressionParameterCount = g.betweenParameterCount = q;
    g.factorColumnCount = 2;
    g.cellCount = 2;
    g.effectCount = 3;
    g.effectKind = {0, 1, 3};
    g.effectLastColumn = {0, 1, 2};
    g.effectListing = {0, 1, 2};
    g.columnListing = {0, 1, 2};
    g.effectNames = {"Constant", "f (A)", "x"};
    g.columnLabels = {"Intercept", "A1", "x"};
    g.hasIntercept = 1;
    g.covarianceStructure = structure;
    g.algorithm = algorithm;
    g.covarianceParameterCount = structure <= 1 ? 2 : structure == 2 ? p : p * (p + 1) / 2;
    g.maxEffectOrder = 1;
    g.pivotTolerance = 1e-6;
    g.logLikCriterion = 1e-8;
    g.covarianceCriterion = 1e-7;
    g.maxIterations = 5000;
    g.maxStepHalvings = 20;
    g.printOptions = -1;
    g.regressionConfidence = g.covarianceConfidence = 95.0f;
    g.caseWeights.assign(n, 1.0);
    g.responses.assign(n * p, 0.0);
    g.responseCodes.assign(n * p, 0);
    g.design.assign(n * p * q, 0.0);
    g.cellIndex.assign(2 * n, -1);
    double s0 = 0, s1 = 0, s2 = 0;
    for (int r = 1; r < int(rows.size()); ++r) {
      const int i = (r - 1) / p, t = (r - 1) % p;
      const int cell = std::atoi(rows[r][3].c_str()) - 1;
      g.cellIndex[i] = cell;
      if (g.cellIndex[n + cell] < 0) g.cellIndex[n + cell] = i;
      g.design[(i * q + 0) * p + t] = 1.0;
      g.design[(i * q + 1) * p + t] = cell == 0 ? 1.0 : -1.0;
      g.design[(i * q + 2) * p + t] = std::strtod(rows[r][4].c_str(), nullptr);
      if (rows[r][2] != "NA") {
        const double y = std::strtod(rows[r][2].c_str(), nullptr);
        g.responses[i * p + t] = y;
        g.responseCodes[i * p + t] = 1;
        s0 += 1;
        s1 += y;
        s2 += y * y;
      }
    }
    g.observationCount = int(s0);
    g.initialVariance = (s2 - s1 * s1 / s0) / (s0 - 1);
    glmModel = &g;
    EXPECT_EQ(allocateGlmWorkspace(), 0);
  }
  ~GlsRecord() { glmModel = nullptr; }
};

TEST(GlmFit, ThreeResponsesEqualGlsForEveryStructureAndAlgorithm) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/glm_gls_ref.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream row(line);
    int structure = 0;
    std::string method;
    double logLik = 0;
    std::vector<double> beta(3), sigma(6);
    row >> structure >> method >> logLik;
    for (double& b : beta) row >> b;
    for (double& s : sigma) row >> s;
    const std::vector<int> algorithms =
        method == "ML" ? std::vector<int>{0, 1, 2} : std::vector<int>{3, 4};
    for (int algorithm : algorithms) {
      SCOPED_TRACE(testing::Message() << "structure " << structure << " algorithm " << algorithm);
      GlsRecord rec(structure, algorithm);
      EXPECT_EQ(fitGlm(), 0) << rec.g.fitStatus << " after " << rec.g.iterations;
      const double tol = (algorithm == 2 || algorithm == 3) ? 1e-3 : 1e-4;
      buildCovarianceMatrix();
      for (int e = 0; e < 6; ++e)
        EXPECT_NEAR(rec.g.sigma[e], sigma[e], tol * std::fabs(sigma[0])) << "sigma " << e;
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(rec.g.beta[j], beta[j], tol * std::max(1.0, std::fabs(beta[j]))) << "beta " << j;
      if (method == "ML") {
        EXPECT_NEAR(rec.g.logLikelihood, logLik, 1e-3);
      }
    }
  }
}

TEST(GlmFit, IterationLimitsAndStepHalvings) {
  {  // a negative halving limit ends the first iteration at once
    GlsRecord rec(3, 0, 1);
    rec.g.maxStepHalvings = -1;
    EXPECT_EQ(fitGlm(), 1);
    EXPECT_EQ(rec.g.fitStatus, 2);
    EXPECT_EQ(rec.g.iterations, 0);
  }
  for (int limit : {20, 0}) {  // compound symmetry of one response: singular
    GlsRecord rec(0, 0, 1);
    rec.g.maxStepHalvings = limit;
    EXPECT_EQ(fitGlm(), 1);
    EXPECT_EQ(rec.g.fitStatus, 2);
    EXPECT_EQ(rec.g.stepHalvings, limit + 1);  // trials made
    std::string text;
    formatGlmSummary(text, 1.0);
    EXPECT_NE(text.find("Too Many Step Halvings"), std::string::npos);
  }
  {  // the iteration limit accepts its last point: two iterations, rows 0-1
    GlsRecord rec(3, 1, 1);
    rec.g.maxIterations = 1;
    rec.g.history.assign(8, 0.0);
    rec.g.logLikCriterion = rec.g.covarianceCriterion = 1e-30;
    EXPECT_EQ(fitGlm(), 1);
    EXPECT_EQ(rec.g.fitStatus, 1);
    EXPECT_EQ(rec.g.iterations, 2);
    std::string text;
    formatIterationHistory(text);
    EXPECT_NE(text.find("\n    1 "), std::string::npos);
    EXPECT_EQ(text.find("\n    2 "), std::string::npos);
    text.clear();
    formatGlmSummary(text, 1.0);
    EXPECT_NE(text.find("Too Many Iterations"), std::string::npos);
    // No final pass: the Wald statistics stay cleared, even after a fit
    // that computed them.
    rec.g.maxIterations = 100;
    rec.g.history.assign(404, 0.0);
    rec.g.logLikCriterion = rec.g.covarianceCriterion = 1e-5;
    ASSERT_EQ(fitGlm(), 0);
    EXPECT_GT(rec.g.waldStatistics[1], 0.0);
    rec.g.maxIterations = 1;
    EXPECT_EQ(fitGlm(), 1);
    EXPECT_EQ(rec.g.waldStatistics, std::vector<double>(3, 0.0));
  }
}

TEST(GlmFit, DiagnosticTestIsTheLikelihoodRatioOfTheMlFits) {
  GlsRecord rec(3, 0);
  ASSERT_EQ(fitGlm(), 0);
  rec.g.unstructuredLogLikelihood = rec.g.logLikelihood;
  rec.g.covarianceStructure = 0;
  rec.g.covarianceParameterCount = 2;
  ASSERT_EQ(fitGlm(), 0);
  std::string text;
  formatDiagnosticTest(text);
  // 2 (-140.965541926 + 147.386964888) from the stored gls fits
  EXPECT_NE(text.find("Compound Symmetry        4     12.8428"), std::string::npos) << text;
  rec.g.unstructuredLogLikelihood = 1e35;
  text.clear();
  formatDiagnosticTest(text);
  EXPECT_NE(text.find("Compound Symmetry   No Convergence"), std::string::npos);
}

TEST(GlmFit, ReportLayoutCases) {
  GlsRecord rec(3, 3, 1);
  ASSERT_EQ(fitGlm(), 0);
  rec.g.columnLabels[1] = "twelve_chars";
  std::string text;
  formatRegressionEstimates(text);
  EXPECT_NE(text.find("\n" + std::string(26, ' ') + "Asymptotic         95.0%\n"), std::string::npos);
  EXPECT_NE(text.find("\n" + std::string(75, '_') + "\n"), std::string::npos);
  // Under restricted likelihood the error mean square is s2 itself.
  text.clear();
  formatGlmAnova(text);
  char error[64];
  std::snprintf(error, sizeof error, "%12.3f\n", rec.g.theta[0]);
  const std::size_t at = text.find("Error");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(text.find(error, at), std::string::npos) << text;
  // A tolerance below 1 adds its line.
  text.clear();
  formatGlmSummary(text, 0.25);
  EXPECT_NE(text.find(" Minimum tolerance of covariance matrix .... 0.25"), std::string::npos);
}

TEST(GlmFit, FiguresNotDefinedReadNaAndWideOnesStayApart) {
  GlsRecord rec(3, 0, 1);
  ASSERT_EQ(fitGlm(), 0);
  const double s2 = rec.g.theta[0];
  // Without a residual variance there is no error mean square: the effects'
  // F and p are not defined (not F 0 and p 1).
  rec.g.theta[0] = 0.0;
  std::string text;
  formatGlmAnova(text);
  EXPECT_NE(text.find("        NA     NA\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("1.000\n"), std::string::npos) << text;
  // A mean square and F wider than their columns keep a blank between them.
  rec.g.theta[0] = s2;
  rec.g.waldStatistics[1] = 1e9 / s2;
  text.clear();
  formatGlmAnova(text);
  EXPECT_NE(text.find("      1 1000000000.000 "), std::string::npos) << text;
  EXPECT_FALSE(std::regex_search(text, std::regex(R"(\.[0-9]{3}[0-9])"))) << text;
  // No figure of the estimates prints as nan or inf.
  rec.g.betaCrossProducts[std::size_t(packedIndex(2, 2))] = 0.0;
  text.clear();
  formatRegressionEstimates(text);
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_NE(text.find("       NA       NA\n"), std::string::npos) << text;
}

TEST(GlmFit, NoFitDependsOnTheJointModeOfAnEarlierOne) {
  std::vector<double> theta;
  int iterations = 0;
  for (int before : {0, 1}) {
    GlsRecord rec(1, 1);
    jointNewtonMode = before;
    ASSERT_EQ(fitGlm(), 0);
    if (before == 0) {
      theta = rec.g.theta;
      iterations = rec.g.iterations;
    } else {
      EXPECT_EQ(rec.g.theta, theta);
      EXPECT_EQ(rec.g.iterations, iterations);
    }
  }
  jointNewtonMode = 0;
}

}  // namespace
}  // namespace tabulon
