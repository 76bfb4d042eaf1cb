/*
 * Runs the correlation and factor analysis operations end to end on small data files written to
 * the working directory, then checks the listing, XML and log files they leave, named from the
 * data file's stem and the tag, as in hc_t1.out. The correlation tests also read the global
 * covarianceSettings, which holds the figures of the last run, so they must read it before another
 * run can replace them. The matrix file is checked twice: value by value against a direct
 * covarianceMatrix call, and by feeding it back to the factor analysis. Console output is captured
 * around the calls, and googletest allows only one stdout capture at a time, so each must be
 * collected before the next begins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analyses.h"
#include "analyses/factor_analysis.h"
#include "columns.h"
#include "covariance.h"
#include "operations.h"
#include "survey_fixture.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::writeFile;

TEST(RunCorrelation, CovarianceListingWithAlpha) {
  // a = 1..4, b = 2, 4, 5, 9: variances 5/3 and 26/3, covariance 11/3;
  // alpha 2 (22/3) / (22/3 + 31/3) = 44/53.
  DataFile f;
  f.columns = {{"a", {1, 2, 3, 4}}, {"b", {2, 4, 5, 9}}};
  writeFile("hc.kdf", build(f));
  std::vector<int32_t> vars = {1, 2};
  testing::internal::CaptureStdout();
  // Null for both the missing mode and the matrix kind selects the defaults, listwise deletion and
  // covariances.
  EXPECT_EQ(correlationOperation("hc.kdf", "t1", {}, 2, vars, nullptr, nullptr, true, false), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(readText("hc_t1.out"),
            "\nCOVARIANCE MATRIX\n\n"
            "2  Variables are selected from file   hc.kdf\n\n"
            " Number of cases in data file are ...........      4\n"
            " Number of cases used in this analysis are ..      4\n"
            "\n           " "         a         b\n"
            "          a    1.6667\n"
            "          b    3.6667    8.6667\n"
            " Cronbach's alpha =      0.830\n\n");
  // The listing rounds alpha to three decimals; the global settings keep the full double, so the
  // arithmetic itself is checked here.
  EXPECT_NEAR(covarianceSettings.alpha, 44.0 / 53.0, 1e-15);
  const std::string xml = readText("hc_t1.xml");
  EXPECT_NE(xml.find("<RESULT RTYPE=\"GENSTAT\">\n<Analysis>Correlation Analysis</Analysis>\n"
                     "<DataInf>\n<nVar>2</nVar>\n<FileName>\"hc.kdf\"</FileName>\n</DataInf>\n"
                     "<CorrTbl>\n"),
            std::string::npos);
  EXPECT_TRUE(xml.ends_with("<text/>\n</CorrTbl>\n</RESULT>\n</RESULTS>\n"));
  EXPECT_TRUE(readText("hc_t1.log").ends_with("COVARIANCES DONE !\nCorrelation Analysis Done!\n"));
}

// The matrix file holds the raw data's correlations, deviations and means to
// the last bit, whichever matrix was printed, and the factor analysis of it
// lists the same matrix and eigenvalues as that of the raw data.
// A variable without variance has no correlation (R's cor gives NA): its
// cells, its diagonal included, and the standardised alpha print NA, the
// XML cells hold NA; its covariances are 0 and the raw alpha is defined.
// The hostile case: x constant 2.5, y varying, pairwise.
TEST(RunCorrelation, ConstantVariableHasNoCorrelation) {
  DataFile f;
  f.columns = {{"x", {2.5, 2.5, 2.5, 2.5, 2.5}}, {"y", {1, 3, 2, 5, 4}}};
  writeFile("flat.kdf", build(f));
  std::vector<int32_t> vars = {1, 2};
  for (const char* mode : {"pair", "complete"}) {
    SCOPED_TRACE(mode);
    // Each mode gets its own tag, so the second pass cannot be satisfied by output of the first.
    const std::string tag = std::string("r") + mode;
    testing::internal::CaptureStdout();
    EXPECT_EQ(correlationOperation("flat.kdf", tag.c_str(), {}, 2, vars, mode, "corr", true, false),
              0);
    testing::internal::GetCapturedStdout();
    const std::string listing = readText("flat_" + tag + ".out");
    EXPECT_NE(listing.find("\n          x        NA\n"
                           "          y        NA    1.0000\n"),
              std::string::npos)
        << listing;
    // One undefined correlation is enough: the sum over the matrix becomes NaN, and the listing
    // prints NA in the ten columns of the number.
    EXPECT_NE(listing.find(" Cronbach's alpha =         NA\n"), std::string::npos) << listing;
    const std::string xml = readText("flat_" + tag + ".xml");
    EXPECT_NE(xml.find("<cell>x</cell><cell>NA</cell>"), std::string::npos) << xml;
  }
  testing::internal::CaptureStdout();
  // y has mean 3 and squared deviations 4, 0, 1, 4, 1, so its variance is 10 / 4 = 2.5. The
  // covariance with x is 0, which makes the raw alpha 2 x 0 / 2.5 = 0, a defined value.
  EXPECT_EQ(correlationOperation("flat.kdf", "cov", {}, 2, vars, "pair", "cov", true, false), 0);
  testing::internal::GetCapturedStdout();
  const std::string listing = readText("flat_cov.out");
  EXPECT_NE(listing.find("          x    0.0000\n          y    0.0000    2.5000\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find(" Cronbach's alpha =      0.000\n"), std::string::npos) << listing;
}

TEST(RunCorrelation, MatrixFileReproducesTheRawCorrelations) {
  // The matrix file takes the fixed name Matrix.kdf beside its data file, so this test works in a
  // directory of its own.
  std::filesystem::create_directories("mfc");
  writeFile("mfc/survey.kdf",
            build(statlibtest::surveyFixture(PELLAM_SOURCE_DIR "/tests/data/statlib", false)));
  for (const char* kind : {"cov", "corr"}) {
    for (const char* mode : {"complete", "pair"}) {
      SCOPED_TRACE(std::string(kind) + " " + mode);
      std::vector<int32_t> vars = {2, 5, 7, 4};
      testing::internal::CaptureStdout();
      ASSERT_EQ(correlationOperation("mfc/survey.kdf", "c", {}, 4, vars, mode, kind, false, true),
                0);
      const std::string console = testing::internal::GetCapturedStdout();
      EXPECT_NE(console.find("File succefully written at\nmfc/Matrix.kdf"), std::string::npos);
      // Read straight after the run; the raw computation below passes its own settings object and
      // leaves this global alone.
      const int32_t average = covarianceSettings.averagePairCount;

      // The raw figures.
      AnalysisSession raw;
      testing::internal::CaptureStdout();
      ASSERT_EQ(openSession("mfc/survey.kdf", "r", raw), 0);
      CovarianceSettings settings;
      settings.listwise = std::string(mode) == "complete";
      // Symmetric matrices are packed as a lower triangle with the diagonal: 4 x 5 / 2 = 10
      // elements for four variables.
      std::vector<double> C(10), R(10), means(4), s(4);
      ASSERT_EQ(covarianceMatrix(4, vars, settings, C, means, raw, R), 0);
      closeSession(raw);
      // Called for s alone; the expected correlations are those covarianceMatrix put in R, the
      // same source the matrix file is written from.
      covarianceToCorrelation(4, s, C);  // s: the standard deviations

      AnalysisSession m;
      ASSERT_EQ(openSession("mfc/Matrix.kdf", "m", m), 0);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(m.header.fileKind, 10);
      std::vector<double> column;
      for (int32_t i = 1; i <= 4; ++i) {
        ASSERT_EQ(readColumn(m, i, column), 1);
        // Four rows of correlations, then one of standard deviations and one of means.
        ASSERT_EQ(column.size(), 6u);
        for (int32_t j = 1; j <= 4; ++j) {
          // The packed triangle holds each pair once, under the larger index: i = 2, j = 4 gives
          // hi = 3, lo = 1 and element 3 x 4 / 2 + 1 = 7.
          const int hi = std::max(i, j) - 1, lo = std::min(i, j) - 1;
          EXPECT_EQ(column[std::size_t(j - 1)], R[std::size_t(hi * (hi + 1) / 2 + lo)]);
        }
        EXPECT_EQ(column[4], s[std::size_t(i - 1)]);
        EXPECT_EQ(column[5], means[std::size_t(i - 1)]);
      }
      closeSession(m);

      // In the matrix file the variables are numbered by their place in the list, so 1 to 4 here
      // stand for survey variables 2, 5, 7 and 4.
      std::vector<int32_t> all = {1, 2, 3, 4};
      testing::internal::CaptureStdout();
      ASSERT_EQ(factorAnalysisOperation("mfc/Matrix.kdf", "f", {}, 4, all, nullptr, nullptr,
                                        nullptr, false, nullptr, 1.0),
                0);
      ASSERT_EQ(factorAnalysisOperation("mfc/survey.kdf", "f", {}, 4, vars, nullptr, nullptr,
                                        mode, false, nullptr, 1.0),
                0);
      testing::internal::GetCapturedStdout();
      const std::string fromFile = readText("mfc/Matrix_f.out");
      const std::string fromData = readText("mfc/survey_f.out");
      // Cuts off the heading, where file name and case counts differ between the two runs, and
      // keeps the text from the first line that starts with three blanks. Without such a line
      // substr throws, which fails the test.
      const auto tail = [](const std::string& t) { return t.substr(t.find("\n   ")); };
      // The names of the file are those of the data, whole.
      EXPECT_EQ(tail(fromFile), tail(fromData));
      char counts[200];
      std::snprintf(counts, sizeof counts,
                    " Number of cases in data file are ...........%7d\n"
                    " Number of cases used in this analysis are ..%7d\n",
                    average, average);
      // The matrix file has no cases of its own: both counts show the average pair count stored
      // when it was written.
      EXPECT_NE(fromFile.find(counts), std::string::npos);
    }
  }
}

TEST(RunFactorAnalysis, MatrixFileWithoutItsTwoVectorRowsIsRefused) {
  DataFile f;
  // The same kind that the matrix file written above carries in its header.
  f.kind = 10;
  // Two variables need 2 + 2 = 4 rows, the correlations plus deviations and means; these columns
  // stop at three.
  f.columns = {{"a", {1.0, 0.5, 1.0}}, {"b", {0.5, 1.0, 1.0}}};
  writeFile("short.kdf", build(f));
  std::vector<int32_t> vars = {1, 2};
  testing::internal::CaptureStdout();
  EXPECT_EQ(factorAnalysisOperation("short.kdf", "t1", {}, 2, vars, nullptr, nullptr, nullptr,
                                    false, nullptr, 1.0),
            2);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(readText("short_t1.log").find(" The matrix file holds 3 rows for 2 variables, not 4.\n"),
            std::string::npos);
  // The refusal comes before any result is written, so the listing stays empty.
  EXPECT_EQ(readText("short_t1.out"), "");
}

}  // namespace
}  // namespace tabulon
