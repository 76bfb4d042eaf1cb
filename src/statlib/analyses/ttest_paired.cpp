// t-tests of one sample and of paired variables. The one-sample test compares
// a variable's mean with the host's test value; the paired test the mean of
// the case-wise differences of two variables, over the cases usable in both.
// Each writes one listing block (composed in memory and written at the end)
// and one RESULT element.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "analyses.h"
#include "analyses/ttest_shared.h"
#include "columns.h"
#include "output.h"
#include "printers.h"
#include "xml_writers.h"

namespace tabulon {

int runOneSampleTTest(int32_t var, AnalysisSession& session, double testValue) {
  if (!checkVariable(session, var)) return 2;
  const int cases = std::max(session.header.numberOfCases, 0);
  DescriptiveRecord record;
  std::vector<double> values;
  std::vector<int32_t> mask;
  std::string text;
  try {
    values.reserve(std::size_t(cases));
    mask.reserve(std::size_t(cases));
    text.reserve(4096);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory!");
    return -1;
  }
  const std::string name(variableName(session, var));

  appendTTestHeading(text, "ONE-SAMPLE T-TEST", 1, session);
  openTTestResult(session, kOneSampleTTest, 1);
  appendFormat(text, " Compare %9s with test value =%8.3f\n", name.c_str(), testValue);

  const int32_t list[] = {var};
  int n = -1;
  if (markTTestCases(session, list, mask)) n = readValidValues(session, var, values, mask);
  if (n < 0) {
    closeTTestResult(kOneSampleTTest);
    return -1;
  }
  if (n == 0) {
    writeMessage(0, "%s\n", " No used cases were found.");
    closeTTestResult(kOneSampleTTest);
    return 2;
  }
  record[0] = var;
  if (describeForTTest(values, n, record, text) != 0) {
    closeTTestResult(kOneSampleTTest);
    return -1;
  }
  if (const char* cause = undefinedMeanTest(record, n)) {
    writeMessage(0, "%s\n", cause);
    closeTTestResult(kOneSampleTTest);
    return 2;
  }
  const MeanTest result = testMean(record, n, testValue);
  printTTestDifferenceBlock(text, record, testValue, result);
  writeTTestIdNameXml(var, 1, name);
  writeDescriptiveItemXml(std::span<const DescriptiveRecord>(&record, 1), 0);
  writeTTestStatXml(result.degreesOfFreedom, n, record[2], testValue, result.t,
                    result.standardError, result.p);
  closeTTestResult(kOneSampleTTest);
  writeMessage(1, "%s", text.c_str());
  writeMessage(0, "%s", "T-TEST DONE !\n");
  return 0;
}

int runPairedTTest(std::span<int32_t> pair, AnalysisSession& session, double testValue) {
  if (pair.size() < 2 || !checkVariable(session, pair[0]) || !checkVariable(session, pair[1]))
    return 2;
  const int32_t vars[2] = {pair[0], pair[1]};
  openTTestResult(session, kPairedTTest, 2);

  const int cases = std::max(session.header.numberOfCases, 0);
  DescriptiveRecord record;
  std::vector<double> halves[2];
  std::vector<int32_t> mask;
  std::string text;
  try {
    for (auto& half : halves) half.reserve(std::size_t(cases));
    mask.reserve(std::size_t(cases));
    text.reserve(4096);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory!");
    closeTTestResult(kPairedTTest);
    return -1;
  }

  appendTTestHeading(text, "PAIRED-SAMPLES T-TEST", 2, session);
  // Without a complete marking the two value lists would hold different
  // cases, and the differences would pair values of different cases.
  if (!markTTestCases(session, vars, mask)) {
    closeTTestResult(kPairedTTest);
    return -1;
  }
  const std::string names[2] = {std::string(variableName(session, vars[0])),
                                std::string(variableName(session, vars[1]))};
  appendFormat(text, " Compare %9s with %-9s using test value =%8.3f\n", names[0].c_str(),
               names[1].c_str(), testValue);
  // The pairs are the selected cases; one with a value missing on either side
  // is left out.
  int selected = 0, paired = 0;
  for (int i = 0; i < cases; ++i)
    if (isCaseSelected(session, i)) {
      ++selected;
      if (mask[std::size_t(i)] == 0) ++paired;
    }
  appendFormat(text, " Pairs: %d, of which %d with a value missing are left out: %d used\n",
               selected, selected - paired, paired);

  int counts[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    appendFormat(text, "\n Variable %9s\n", names[k].c_str());
    counts[k] = readValidValues(session, vars[k], halves[k], mask);
    if (counts[k] < 0) {
      closeTTestResult(kPairedTTest);
      return -1;
    }
    // Through the joint mask both lists hold the same cases: none in one
    // is none in both.
    if (counts[k] == 0) {
      writeMessage(0, "%s\n", " No used cases were found.");
      closeTTestResult(kPairedTTest);
      return 2;
    }
    if (describeForTTest(halves[k], counts[k], record, text) != 0) {
      closeTTestResult(kPairedTTest);
      return -1;
    }
    writeTTestItemXml(vars[k], 1, names[k], record);
  }

  // Through the joint mask both lists hold the same cases in the same order.
  const int n = std::min(counts[0], counts[1]);

  std::vector<double>& differences = halves[0];
  for (int i = 0; i < n; ++i) differences[std::size_t(i)] -= halves[1][std::size_t(i)];

  text += "\nDIFFERENCE\n";
  if (describeForTTest(differences, n, record, text) != 0) {
    closeTTestResult(kPairedTTest);
    return -1;
  }
  if (const char* cause = undefinedMeanTest(record, n)) {
    writeMessage(0, "%s\n", cause);
    closeTTestResult(kPairedTTest);
    return 2;
  }
  const MeanTest result = testMean(record, n, testValue);
  writeDescriptiveItemXml(std::span<const DescriptiveRecord>(&record, 1), 0);
  writeTTestStatXml(result.degreesOfFreedom, n, record[2], testValue, result.t,
                    result.standardError, result.p);
  printTTestDifferenceBlock(text, record, testValue, result);

  writeMessage(1, "%s", text.c_str());
  closeTTestResult(kPairedTTest);
  printConsole("%s", "\n T-Test DONE !\n");
  return 0;
}

}  // namespace tabulon
