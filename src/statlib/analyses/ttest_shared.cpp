/*
 * Supplies the steps that the t-tests have in common, from marking incomplete cases to writing the
 * result. A test marks its cases, describes the values it reads under that mask, asks
 * undefinedMeanTest whether a t exists, and only then has use for testMean, which itself returns 0
 * instead of refusing. Listing pieces are appended to a string held by the caller, while XML goes
 * straight to the shared xmlFile. Each openTTestResult needs a closeTTestResult with the same test
 * number, or the elements do not match.
 */
#include "analyses/ttest_shared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <new>

#include "analyses.h"
#include "columns.h"
#include "output.h"
#include "printers.h"
#include "probability.h"
#include "xml_writers.h"

namespace tabulon {

namespace {

const char* analysisCode(TTestNumber test) {
  switch (test) {
    case kOneSampleTTest:
      return "TTEST1";
    case kPairedTTest:
      return "TTEST2";
    case kMatchedTTest:
      return "TTEST3";
    case kIndependentTTest:
      return "TTEST4";
  }
  // Reached only by a number outside the four enumerators, which the enum's int type can hold. The
  // switch has no default, so a compiler can warn when a new test is not handled; the same holds
  // for the three functions below.
  return "TTEST1";
}

const char* testName(TTestNumber test) {
  switch (test) {
    case kOneSampleTTest:
      return "One-Sample T Test";
    case kPairedTTest:
      return "Paired T Test";
    case kMatchedTTest:
      return "Matched T Test";
    case kIndependentTTest:
      return "Independent T Test";
  }
  return "One-Sample T Test";
}

const char* tableOpening(TTestNumber test) {
  switch (test) {
    case kOneSampleTTest:
      return "<TTest1Tbl>";
    case kPairedTTest:
      return "<TTest2Tbl>";
    case kMatchedTTest:
      return "<TTest3Tbl>";
    case kIndependentTTest:
      return "<TTest4Tbl>";
  }
  return "<TTest1Tbl>";
}

const char* tableClosing(TTestNumber test) {
  switch (test) {
    case kOneSampleTTest:
      return "</TTest1Tbl>";
    case kPairedTTest:
      return "</TTest2Tbl>";
    case kMatchedTTest:
      return "</TTest3Tbl>";
    case kIndependentTTest:
      return "</TTest4Tbl>";
  }
  return "</TTest1Tbl>";
}

// Does nothing when no XML file is open, so callers need no check of their own.
void xmlLine(const char* text) {
  if (xmlFile) std::fprintf(xmlFile, "%s\n", text);
}

}  // namespace

// Leaves both RESULT and the table element open, so that the test's own items land inside the
// table.
void openTTestResult(const AnalysisSession& session, TTestNumber test, int nVar) {
  if (!xmlFile) return;
  xmlLine("<RESULT RTYPE=\"GENSTAT\">");
  std::fprintf(xmlFile, "%s%s%s\n", "<Analysis>", analysisCode(test), "</Analysis>");
  xmlLine("<DataInf>");
  std::fprintf(xmlFile, "%s%s%s\n", "<anaName>", testName(test), "</anaName>");
  std::fprintf(xmlFile, "%s%d%s\n", "<nVar>", nVar, "</nVar>");
  std::fprintf(xmlFile, "%s%s%s\n", "<FileName>\"",
               escapeXmlFileName(session.dataFileName).c_str(), "\"</FileName>");
  xmlLine("</DataInf>");
  xmlLine(tableOpening(test));
}

void closeTTestResult(TTestNumber test) {
  xmlLine(tableClosing(test));
  xmlLine("</RESULT>");
}

void appendTTestHeading(std::string& text, const char* title, int variables,
                        const AnalysisSession& session) {
  text += "\n";
  text += title;
  text += "\n\n";
  // formatCaseSummary clears the buffer it is given, so it gets one of its own; passing the
  // listing text would erase the title.
  std::string summary;
  formatCaseSummary(summary, variables, session.dataFileName, session.header.numberOfCases, -1,
                    -1);
  text += summary;
}

// The mask is the union over the variables: 1 excludes a case, 0 keeps it. With the file of the
// paired test, the first variable marks cases 3 and 6 and the second case 4, which gives 0 0 1 1 0
// 1 0. The session's selection plays no part here.
int markTTestCases(AnalysisSession& session, std::span<const int32_t> variables,
                   std::vector<int32_t>& mask) {
  const std::size_t cases = std::size_t(std::max(session.header.numberOfCases, 0));
  std::vector<double> column;
  // Reserving the column here keeps the allocation inside the try: readColumn clears the vector
  // but keeps its capacity, so its own reserve has nothing left to allocate.
  try {
    mask.assign(cases, 0);
    column.reserve(cases);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " not enough memory!");
    return 0;
  }
  for (const int32_t v : variables) {
    // A column that cannot be read would leave the value lists of the test's
    // variables holding different cases: the marking is then not complete.
    if (readColumn(session, v, column) == 0) {
      writeMessage(0, "%s\n", " not enough memory!");
      return 0;
    }
    const VariableDescriptor& d = session.descriptors[std::size_t(v - 1)];
    for (std::size_t i = 0; i < cases && i < column.size(); ++i)
      if (isMissingValue(column[i], d)) mask[i] = 1;
  }
  return 1;
}

// Squaring drops the sign, so t and -t give the same p. For t² = 15 with 3 degrees of freedom the
// result is 0.030.
double tTestProbability(double t, int degreesOfFreedom) {
  return fTailProbability(1, degreesOfFreedom, t * t);
}

MeanTest testMean(const DescriptiveRecord& record, int n, double value) {
  MeanTest result;
  double t = 0, df = 0, standardError = 0, separateT = 0, separateError = 0, welch = 0;
  // The same record stands for both samples, and only t and the standard error are used. The
  // degrees of freedom are set from n below instead of being taken from the call.
  twoSampleTTest(0, record, record, n, n, value, t, df, standardError, separateT, separateError,
                 welch);
  result.t = t;
  result.degreesOfFreedom = n - 1;
  result.standardError = standardError;
  result.p = tTestProbability(t, result.degreesOfFreedom);
  return result;
}

const char* undefinedMeanTest(const DescriptiveRecord& record, int n) {
  // This must come first: the division by sqrt(n) and the standard deviation mean nothing for
  // fewer than two values.
  if (n < 2) return " Fewer than two cases: the t-test is not defined.";
  const double mean = record[2], sd = record[5];
  // values whose sum of squares lies beyond the double range (near 1e308)
  if (!std::isfinite(mean) || !std::isfinite(sd) || !std::isfinite(record[4]))
    return " The values are too large for the t-test.";
  const double standardError = sd / std::sqrt(double(n));
  // The limit grows with the mean because rounding noise does: for a mean of 3 it is about
  // 6.7e-15. For a mean of 0 it is 0, and the first condition alone decides.
  if (!(standardError > 0) ||
      standardError < 10 * std::numeric_limits<double>::epsilon() * std::fabs(mean))
    return " The values do not vary: the t-test is not defined.";
  return nullptr;
}

int describeForTTest(std::span<const double> values, int n, DescriptiveRecord& record,
                     std::string& text) {
  // On failure the listing text is left untouched.
  if (describeVariable(values, n, record) != 0) return -1;
  formatDescriptiveSummary(record, text);
  return 0;
}

int printTTestDifferenceBlock(std::string& text, const DescriptiveRecord& record,
                              double comparedValue, const MeanTest& result) {
  return printTTestDifference(text, result.degreesOfFreedom, record[2], comparedValue, result.t,
                              result.standardError, result.p);
}

void writeTTestIdNameXml(int32_t id, int idWidth, const std::string& name) {
  if (!xmlFile) return;
  std::fprintf(xmlFile, "%s%*d%s\n", "<ID>", idWidth, id, "</ID>");
  std::fprintf(xmlFile, "%s%s%s\n", "<Name>", escapeXml(name).c_str(), "</Name>");
}

void writeTTestItemXml(int32_t id, int idWidth, const std::string& name,
                       const DescriptiveRecord& record) {
  xmlLine("<Item>");
  writeTTestIdNameXml(id, idWidth, name);
  // The writer takes a list of records and an index, so the single record is passed as a list of
  // one.
  writeDescriptiveItemXml(std::span<const DescriptiveRecord>(&record, 1), 0);
  xmlLine("</Item>");
}

}  // namespace tabulon
