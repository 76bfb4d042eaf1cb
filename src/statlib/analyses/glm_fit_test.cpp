#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "analyses.h"
#include "glm_fit.h"
#include "output.h"
#include "survey_fixture.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

DataFile glmData() {
  const auto rows = statlibtest::readCsv(PELLAM_SOURCE_DIR "/tests/data/statlib/glm.csv");
  DataFile f;
  for (std::size_t v = 0; v < rows[0].size(); ++v) {
    Variable column{rows[0][v], {}};
    for (std::size_t r = 1; r < rows.size(); ++r)
      column.values.push_back(std::strtod(rows[r][v].c_str(), nullptr));
    f.columns.push_back(column);
  }
  return f;
}

// The analysis on glm.csv (y, A, B, x) through the entry; the listing, log
// and XML texts of the call.
struct GlmRun {
  std::string out, log, xml;
  int result = 0;
  GlmRun(const std::string& stem, std::vector<int32_t> factors, std::vector<int32_t> covariates,
         int calls = 1) {
    writeFile(stem + ".kdf", build(glmData()));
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
  EXPECT_NE(run.out.find("\r\n    2          0 "), std::string::npos);
  EXPECT_EQ(run.out.find("\r\n    3          0 "), std::string::npos);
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

TEST(GlmAnalysis, RefusalsWriteOnlyTheLog) {
  GlmRun noFactor("glmnofactor", {}, {4});
  EXPECT_NE(noFactor.log.find(" You must select at least one independent variable."),
            std::string::npos);
  EXPECT_EQ(noFactor.out, "");
  EXPECT_EQ(noFactor.xml.find("<RESULT RTYPE"), std::string::npos);
  GlmRun noCovariate("glmnocov", {2}, {});
  EXPECT_NE(noCovariate.log.find(" You must select at least one covariate variable."),
            std::string::npos);
}

}  // namespace
}  // namespace tabulon
