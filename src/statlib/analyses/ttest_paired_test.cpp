/*
 * Checks the t of a mean at two levels: directly through describeVariable and testMean, and
 * through the complete one-sample and paired operations run on small data files that the tests
 * write. The helpers oneSample and paired build a file, run the operation with standard output
 * captured, and gather status, console, listing, log and XML in a TestRun, which the tests compare
 * with fixed text. The refusal tests check that a test which cannot be computed leaves no
 * statistic behind. Output files are named from the data file and a tag, so tests that share a
 * data file use different tags.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyses.h"
#include "analyses/ttest_shared.h"
#include "columns.h"
#include "moments.h"
#include "operations.h"
#include "survey_fixture.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

// Samples whose t is not defined are included on purpose: testMean does not refuse them but
// returns t 0 and p 1, with the degrees of freedom still n - 1, so the empty sample gives -1. In
// the last row the mean is 2.5 and the squared deviations sum to 5, so the standard error is
// sqrt(5 / 3 / 4) = 0.6455 and t is 2.5 / 0.6455 = 3.873.
TEST(TestMean, EdgeCasesAndAPlainMean) {
  struct Case {
    std::vector<double> values;
    double value;
    double t;
    int df;
    double standardError;
    double p;
  };
  const Case cases[] = {
      {{}, 0.0, 0.0, -1, 0.0, 1.0},
      {{5}, 2.0, 0.0, 0, 0.0, 1.0},  // one value: no degrees of freedom
      {{3, 3, 3}, 3.0, 0.0, 2, 0.0, 1.0},
      {{3, 3, 3}, 1.0, 0.0, 2, 0.0, 1.0},  // no variance
      // R: t.test(1:4)
      {{1, 2, 3, 4}, 0.0, 3.872983346207417, 3, 0.6454972243679028, 0.030466291662170977},
  };
  for (const Case& c : cases) {
    DescriptiveRecord r;
    const int n = int(c.values.size());
    // The record has to form even for the empty list, because testMean is handed it whatever n is.
    ASSERT_EQ(describeVariable(c.values, n, r), 0);
    const MeanTest m = testMean(r, n, c.value);
    EXPECT_NEAR(m.t, c.t, 1e-12) << n;
    EXPECT_EQ(m.degreesOfFreedom, c.df) << n;
    EXPECT_NEAR(m.standardError, c.standardError, 1e-12) << n;
    EXPECT_NEAR(m.p, c.p, 1e-10) << n;
  }
}

// The figures of R's t.test() on the survey fixture, computed through the
// tests' case marking, reading and t of a mean, to 1e-10.
TEST(TestMean, SurveyFixtureAgainstR) {
  const std::string folder = PELLAM_SOURCE_DIR "/tests/data/statlib";
  writeFile("survey7.kdf", build(statlibtest::surveyFixture(folder, false)));
  // Leaves out cases 1, 4, 7 and so on, so 20 of the 30 remain selected. The vector lives outside
  // the loop because each session that uses it holds only a pointer to its data.
  std::vector<int32_t> flags(30);
  for (int i = 0; i < 30; ++i) flags[std::size_t(i)] = i % 3 != 0 ? 1 : 0;
  std::ifstream in(folder + "/survey_ttest_ref.txt");
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string test, set;
    int32_t first, second;
    double value, cases, t, df, standardError, p;
    // Every reference line carries the same ten fields, so a one-sample line also needs a number
    // in the place of the second variable. The case count and the degrees of freedom are read as
    // doubles and cast when compared.
    fields >> test >> set >> first >> second >> value >> cases >> t >> df >> standardError >> p;
    ASSERT_TRUE(fields) << line;
    AnalysisSession session;
    testing::internal::CaptureStdout();
    ASSERT_EQ(openSession("survey7.kdf", "ref", session), 0);
    if (set == "sel") {
      session.selectionCount = 30;
      session.selection = flags.data();
    }
    std::vector<int32_t> vars = {first};
    if (test == "paired") vars.push_back(second);
    std::vector<int32_t> mask;
    // The mask records missing values only; the selection is applied later, when readValidValues
    // reads each column. Both reads then leave out the same cases, which is what lets the
    // subtraction below match values by index.
    ASSERT_EQ(markTTestCases(session, vars, mask), 1);
    std::vector<double> x, y;
    const int n = readValidValues(session, first, x, mask);
    if (test == "paired") {
      ASSERT_EQ(readValidValues(session, second, y, mask), n) << line;
      for (int i = 0; i < n; ++i) x[std::size_t(i)] -= y[std::size_t(i)];
    }
    closeSession(session);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, int(cases)) << line;
    DescriptiveRecord r;
    ASSERT_EQ(describeVariable(x, n, r), 0);
    const MeanTest m = testMean(r, n, value);
    // The tolerance is relative for a t above 1 in size and absolute below it, so a t near 0 does
    // not demand an impossible precision. The p value is treated alike, with 1e-3 as the floor of
    // its scale.
    EXPECT_NEAR(m.t, t, 1e-10 * std::max(1.0, std::fabs(t))) << line;
    EXPECT_EQ(m.degreesOfFreedom, int(df)) << line;
    EXPECT_NEAR(m.standardError, standardError, 1e-10 * standardError) << line;
    EXPECT_NEAR(m.p, p, 1e-9 * std::max(p, 1e-3)) << line;
    ++lines;
  }
  // Without this count the test would pass with nothing compared if the reference file could not
  // be opened, since the loop would then never run.
  EXPECT_EQ(lines, 18);
}

// What one run of an operation left behind: its return value, the captured standard output and the
// text of its three output files.
struct TestRun {
  int status;
  std::string console, listing, log, xml;
};

// Runs the one-sample test on variable 1 of the given file. The outputs are read back under the
// data file's stem and the tag, so tag t1 gives one_t1.out, one_t1.log and one_t1.xml.
TestRun oneSample(const DataFile& f, const char* tag, double testValue,
                  CaseSelection selection = {}) {
  writeFile("one.kdf", build(f));
  TestRun run;
  testing::internal::CaptureStdout();
  run.status = oneSampleOperation("one.kdf", tag, selection, 1, testValue);
  run.console = testing::internal::GetCapturedStdout();
  const std::string stem = std::string("one_") + tag;
  run.listing = readText(stem + ".out");
  run.log = readText(stem + ".log");
  run.xml = readText(stem + ".xml");
  return run;
}

TEST(RunOneSampleTTest, ListingXmlAndConsole) {
  DataFile f;
  // Of the six cases, 99 is missing by the variable's own code and 1e35 by the marker, which
  // leaves 1, 2, 3 and 4.
  Variable x{"x", {1, 2, 99, 3, 1e35, 4}};
  x.kind = 1;
  x.code1 = 99;
  f.columns.push_back(x);
  const TestRun run = oneSample(f, "t1", 0.0);
  EXPECT_EQ(run.status, 0);
  // The heading counts all 6 cases of the file, the summary only the 4 valid ones. SUM OF SQR is
  // the sum of squared deviations from the mean, 2.25 + 0.25 + 0.25 + 2.25 = 5, not of the raw
  // squares. The standard deviation divides it by n - 1, while the kurtosis uses moments divided
  // by n: 2.5625 / 1.25² - 3 = -1.36.
  EXPECT_EQ(run.listing,
            "\nONE-SAMPLE T-TEST\n\n"
            "1  Variables are selected from file   one.kdf\n\n"
            " Number of cases in data file are ...........      6\n"
            " Compare         x with test value =   0.000\n"
            "\n        CASES:              4\n"
            "         MEAN:          2.500         MEDIAN:         2.500\n"
            "          SUM:         10.000 FIRST QUARTILE:         1.750\n"
            "   SUM OF SQR:          5.000 THIRD QUARTILE:         3.250\n"
            "   STND. DEV.:          1.291       SKEWNESS:         0.000\n"
            "      MINIMUM:          1.000       KURTOSIS:        -1.360\n"
            "      MAXIMUM:          4.000\n"
            "        RANGE:          3.000\n"
            "\n    DIFFERENCE       STD. ERR        t        DF         p\n" +
                std::string(60, '-') +
                "\n   2.500 -   0.000      0.645      3.873       3       0.030\n");
  // the console holds the listing and status lines, no trace of the run
  EXPECT_EQ(run.console.find("nSel="), std::string::npos) << run.console;
  EXPECT_TRUE(run.log.ends_with("T-TEST DONE !\nOne-Sample t-test Analysis Done!\n"));
  EXPECT_NE(run.xml.find("<RESULT RTYPE=\"GENSTAT\">\n<Analysis>TTEST1</Analysis>\n<DataInf>\n"
                         "<anaName>One-Sample T Test</anaName>\n<nVar>1</nVar>\n"
                         "<FileName>\"one.kdf\"</FileName>\n</DataInf>\n<TTest1Tbl>\n<ID>1</ID>\n"
                         "<Name>x</Name>\n<Cases>    4</Cases>\n"),
            std::string::npos);
  // The STD element holds the standard error of the mean, 0.645, and not the standard deviation
  // 1.291; DMean is the value tested against. The suffix also proves that the table, RESULT and
  // RESULTS elements are closed in that order.
  EXPECT_TRUE(
      run.xml.ends_with("<TTESTSTAT>\n<Cases>    4</Cases>\n<Mean>          2.500</Mean>\n"
                        "<DMean>          0.000</DMean>\n<tStat>          3.873</tStat>\n"
                        "<STD>          0.645</STD>\n<DF>3</DF>\n<pValue>          0.030</pValue>\n"
                        "</TTESTSTAT>\n</TTest1Tbl>\n</RESULT>\n</RESULTS>\n"));
}

// The t of one case, of values without variation or of values near 1e308
// is not defined: the test is refused with its cause (R's t.test refuses the
// first two), no t, no success line.
TEST(RunOneSampleTTest, DegenerateSamplesAreRefused) {
  struct Case {
    std::vector<double> values;
    double testValue;
    CaseSelection selection;
    const char* cause;
  };
  const int32_t firstOnly[] = {1};
  // The first row has three good values, but its selection admits only the first case, so n is 1.
  // In the second row the marker drops out and three equal values remain, with a mean equal to the
  // test value. In the third the squared deviations overflow a double.
  const Case cases[] = {
      {{5, 6, 7}, 2.0, {1, firstOnly}, " Fewer than two cases: the t-test is not defined.\n"},
      {{3, 3, 1e35, 3}, 3.0, {}, " The values do not vary: the t-test is not defined.\n"},
      {{1e308, -1e308, 1e308, 5}, 0.0, {}, " The values are too large for the t-test.\n"},
  };
  for (const Case& c : cases) {
    DataFile f;
    f.columns.push_back(Variable{"x", c.values});
    const TestRun run = oneSample(f, "t2", c.testValue, c.selection);
    // Status 2 marks a refusal. The cause must be the last text of the log, so nothing may be
    // written there after it.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.log.ends_with(c.cause)) << run.log;
    EXPECT_EQ(run.log.find("DONE"), std::string::npos) << run.log;
    EXPECT_EQ(run.xml.find("<tStat>"), std::string::npos);
  }
}

TEST(RunOneSampleTTest, NoUsableCase) {
  DataFile f;
  Variable x{"x", {1e35, 9, 9}};
  x.kind = 1;
  x.code1 = 9;
  f.columns.push_back(x);
  // every value missing (the marker or the missing code): a refusal that
  // names the variable, with no listing and no closing line
  const TestRun run = oneSample(f, "t3", 2.5);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.log.ends_with(" Variable x has no valid value.\n")) << run.log;
  // Unlike an undefined t, which is found only after the values are described, a variable without
  // values must not even open a RESULT element.
  EXPECT_EQ(run.listing, "");
  EXPECT_EQ(run.xml.find("<RESULT "), std::string::npos) << run.xml;
  EXPECT_EQ(run.console.find("mean_to_test"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("The Return Value ( 2 ) from Descriptive Operation"),
            std::string::npos);
}

// Runs the paired test on variables 1 and 2, in that order, so the difference is the first minus
// the second.
TestRun paired(const DataFile& f, const char* tag, double testValue, CaseSelection selection = {}) {
  writeFile("pair.kdf", build(f));
  TestRun run;
  std::vector<int32_t> pair = {1, 2};
  testing::internal::CaptureStdout();
  run.status = pairedSampleOperation("pair.kdf", tag, selection, pair, testValue);
  run.console = testing::internal::GetCapturedStdout();
  const std::string stem = std::string("pair_") + tag;
  run.listing = readText(stem + ".out");
  run.log = readText(stem + ".log");
  run.xml = readText(stem + ".xml");
  return run;
}

// Case 3 is missing in the first variable by the marker, case 6 by the code 99, and case 4 is
// missing in the second variable. Cases 1, 2, 5 and 7 stay, with the differences -1, 0, 4 and 3.
DataFile pairFile() {
  DataFile f;
  Variable x{"first", {1, 2, 1e35, 4, 5, 99, 7}};
  x.kind = 1;
  x.code1 = 99;
  Variable y{"second", {2, 2, 3, 1e35, 1, 0, 4}};
  f.columns = {x, y};
  return f;
}

// A case missing in either variable, by the marker or by its own code, leaves
// both; R: t.test(c(1, 2, 5, 7), c(2, 2, 1, 4), paired = TRUE, mu = mu).
TEST(RunPairedTTest, CasesCompleteInBoth) {
  const TestRun run = paired(pairFile(), "t1", 1.0);
  EXPECT_EQ(run.status, 0);
  // The heading gives all 7 pairs, and the line after the comparison accounts for the loss: 3
  // incomplete, 4 used. Each variable is then described over those 4 cases and not over all its
  // own valid values.
  EXPECT_NE(run.listing.find("\nPAIRED-SAMPLES T-TEST\n\n"
                             "2  Variables are selected from file   pair.kdf\n\n"
                             " Number of cases in data file are ...........      7\n"
                             " Compare     first with second    using test value =   1.000\n"
                             " Pairs: 7, of which 3 with a value missing are left out: 4 used\n"
                             "\n Variable     first\n\n        CASES:              4\n"),
            std::string::npos);
  EXPECT_NE(run.listing.find("\n Variable    second\n\n        CASES:              4\n"),
            std::string::npos);
  EXPECT_NE(run.listing.find("\nDIFFERENCE\n\n        CASES:              4\n"
                             "         MEAN:          1.500"),
            std::string::npos);
  // The differences average 1.5 and their squared deviations sum to 17, so the standard error is
  // sqrt(17 / 3 / 4) = 1.190 and t is (1.5 - 1) / 1.190 = 0.420.
  EXPECT_TRUE(
      run.listing.ends_with("   1.500 -   1.000      1.190      0.420       3       0.703\n"));
  EXPECT_NE(run.console.find("\n T-Test DONE !\n"), std::string::npos);
  EXPECT_NE(run.xml.find("<anaName>Paired T Test</anaName>\n<nVar>2</nVar>\n"), std::string::npos);
  EXPECT_NE(run.xml.find("<TTest2Tbl>\n<Item>\n<ID>1</ID>\n<Name>first</Name>\n<Cases>    4"),
            std::string::npos);
  EXPECT_NE(run.xml.find("</Item>\n<Item>\n<ID>2</ID>\n<Name>second</Name>\n"), std::string::npos);
  EXPECT_TRUE(
      run.xml.ends_with("<DMean>          1.000</DMean>\n<tStat>          0.420</tStat>\n"
                        "<STD>          1.190</STD>\n<DF>3</DF>\n"
                        "<pValue>          0.703</pValue>\n</TTESTSTAT>\n"
                        "</TTest2Tbl>\n</RESULT>\n</RESULTS>\n"));
}

// The selection as one flag per case: the last usable case is left out.
TEST(RunPairedTTest, CaseSelectionAsFlags) {
  // Case 7 is complete but unselected, so the differences are -1, 0 and 4. Their mean equals the
  // test value 1, which makes t exactly 0 and p 1, while the standard error stays positive at
  // sqrt(14 / 2 / 3) = 1.528.
  const int32_t flags[] = {1, 1, 1, 1, 1, 1, 0};
  const TestRun run = paired(pairFile(), "t2", 1.0, {7, flags});
  EXPECT_EQ(run.status, 0);
  // R: t.test(c(1, 2, 5), c(2, 2, 1), paired = TRUE, mu = 1)
  EXPECT_TRUE(
      run.listing.ends_with("   1.000 -   1.000      1.528      0.000       2       1.000\n"));
}

// Without a complete marking the two value lists could pair different cases:
// the test stops, closing its elements.
TEST(RunPairedTTest, MarkingThatCannotBeCompletedStopsTheTest) {
  DataFile f = pairFile();
  // ColumnCursor::open accepts only columns of 8 bytes per value, so this width makes the second
  // variable unreadable and markTTestCases returns 0. Its log line is the same as for a failed
  // allocation, which is why that text is expected below.
  f.columns[1].bytesPerValue = 4;
  f.columns[1].values.resize(4);
  const TestRun run = paired(f, "t3", 0.0);
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.listing, "");
  EXPECT_NE(run.log.find(" not enough memory!\n"), std::string::npos);
  // No RESULT was opened when the marking stopped, so the root element is empty, yet it must still
  // be closed.
  EXPECT_TRUE(run.xml.ends_with("<RESULTS>\n</RESULTS>\n"));
  EXPECT_NE(run.console.find("Memory allocation error when doing Descriptive Operation"),
            std::string::npos);
}

TEST(RunTTests, VariableOutOfRangeIsRefusedBeforeAnyOutput) {
  writeFile("pair.kdf", build(pairFile()));
  // Variables are numbered from 1 and the file has two, so 3 lies just above the range and the 0
  // passed to the one-sample test just below it.
  std::vector<int32_t> pair = {1, 3};
  testing::internal::CaptureStdout();
  EXPECT_EQ(pairedSampleOperation("pair.kdf", "t4", {}, pair, 0.0), 2);
  EXPECT_EQ(oneSampleOperation("pair.kdf", "t5", {}, 0, 0.0), 2);
  testing::internal::GetCapturedStdout();
  for (const char* stem : {"pair_t4", "pair_t5"}) {
    EXPECT_EQ(readText(std::string(stem) + ".out"), "");
    EXPECT_EQ(readText(std::string(stem) + ".xml").find("<RESULT "), std::string::npos);
    EXPECT_NE(readText(std::string(stem) + ".log").find("is out of range."), std::string::npos);
  }
}

}  // namespace
}  // namespace tabulon
