// t-tests with a grouping variable that takes exactly two values among the
// usable cases: the independent-samples test compares the two groups' means
// (pooled and separate-variance statistics); the matched-samples test pairs
// the i-th case of the first group with the i-th of the second, in data
// order, leaves out a pair with a value missing on either side and tests the
// mean of the differences of the pairs left. The first group is the
// cases whose grouping value equals the smaller value exactly.
#include "analyses/ttest_grouped.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "analyses.h"
#include "analyses/ttest_shared.h"
#include "columns.h"
#include "output.h"
#include "printers.h"
#include "xml_writers.h"

namespace tabulon {

namespace {

// The usable cases' grouping and test values and the grouping variable's
// two values.
struct GroupedSample {
  int cases = 0;       // usable cases
  int categories = 0;  // distinct grouping values
  double first = 0.0;  // the smaller grouping value
  double second = 0.0;
  std::vector<double> groupValues;
  std::vector<double> testValues;
};

// The degrees of freedom rounded half up, as the p values take them.
int roundedDegrees(double df) {
  const double r = std::floor(df + 0.5);
  return r >= -2147483648.0 && r <= 2147483647.0 ? int(r) : 0;
}

std::string groupName(const std::string& testName, const std::string& groupingName, double value) {
  std::string name = testName + " on " + groupingName + " ";
  appendFormat(name, "%15.3f", value);
  return name;
}

// Room for the values of every case of the file, its mask and the listing
// text; false when memory is short.
bool reserveRun(int cases, GroupedSample& sample, std::vector<int32_t>& mask, std::string& text) {
  try {
    sample.groupValues.reserve(std::size_t(cases));
    sample.testValues.reserve(std::size_t(cases));
    mask.reserve(std::size_t(cases));
    text.reserve(4096);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The refusal of a grouping that does not give two groups: no usable case,
// one grouping value or more than two.
const char* groupingRefusal(const GroupedSample& sample) {
  if (sample.cases == 0) return " No used cases were found.";
  if (sample.categories < 2) return " The grouping variable is constant!";
  if (sample.categories > 2) return " The grouping variable has more than two values!";
  return nullptr;
}

// Marks the cases usable in both variables (in the grouping variable alone
// when a missing test value is to keep its case), then reads the grouping values
// and collects their categories. The listing line goes between the marking
// and the reading. false when the marking or a read could not be completed.
bool readGroupingValues(AnalysisSession& session, int32_t testVar, int32_t groupVar,
                        std::vector<int32_t>& mask, GroupedSample& sample, std::string& text,
                        const char* lineFormat, double testValue, bool needTestValue = true) {
  const int32_t vars[2] = {groupVar, testVar};
  if (!markTTestCases(session, std::span<const int32_t>(vars, needTestValue ? 2 : 1), mask))
    return false;
  appendFormat(text, lineFormat, std::string(variableName(session, testVar)).c_str(),
               std::string(variableName(session, groupVar)).c_str(), testValue);
  sample.cases = readValidValues(session, groupVar, sample.groupValues, mask);
  if (sample.cases < 0) return false;
  std::vector<double> categories(std::size_t(sample.cases));
  std::vector<int32_t> counts(std::size_t(sample.cases));
  sample.categories = collectCategories(sample.groupValues, sample.cases, categories, counts);
  if (sample.categories >= 1) sample.first = categories[0];
  if (sample.categories >= 2) sample.second = categories[1];
  return true;
}

// Reads the test variable's values of the same cases; false when the read
// fails or does not give one value per grouping value.
bool readTestValues(AnalysisSession& session, int32_t testVar, const std::vector<int32_t>& mask,
                    GroupedSample& sample) {
  return readValidValues(session, testVar, sample.testValues, mask) == sample.cases;
}

// Why the pooled-variance test is not defined, as R's t.test(var.equal =
// TRUE) refuses it, or null: no degrees of freedom (two groups of one case),
// values too large, or no variation within the groups.
const char* undefinedPooledTest(const DescriptiveRecord (&records)[2], int n1, int n2,
                                double standardError) {
  if (n1 + n2 < 3) return " Each group has one case: the t-test is not defined.";
  for (const DescriptiveRecord& r : records)
    if (!std::isfinite(r[2]) || !std::isfinite(r[4]))
      return " The values are too large for the t-test.";
  const double size = std::max(std::fabs(records[0][2]), std::fabs(records[1][2]));
  if (!(standardError > 0) ||
      standardError < 10 * std::numeric_limits<double>::epsilon() * size)
    return " The values do not vary within the groups: the t-test is not defined.";
  return nullptr;
}

}  // namespace

int printVarianceTable(std::string& text, double tPooled, double dfPooled, double tSeparate,
                       double dfSeparate, bool separateDefined) {
  const std::size_t start = text.size();
  text += "\nVARIANCE                 t        DF           p\n";
  text += std::string(50, '-') + "\n";
  appendFormat(text, "EQUAL           %12.3f  %8.1f   %9.3f\n", tPooled, dfPooled,
               tTestProbability(tPooled, roundedDegrees(dfPooled)));
  if (separateDefined)
    appendFormat(text, "UNEQUAL         %12.3f  %8.1f   %9.3f\n", tSeparate, dfSeparate,
                 tTestProbability(tSeparate, roundedDegrees(dfSeparate)));
  else
    appendFormat(text, "UNEQUAL         %12s  %8s   %9s\n", "NA", "NA", "NA");
  return int(text.size() - start);
}

int runIndependentTTest(std::span<int32_t> pair, AnalysisSession& session, double testValue) {
  if (pair.size() < 2 || !checkVariable(session, pair[0]) || !checkVariable(session, pair[1]))
    return 2;
  const int32_t testVar = pair[0];
  const int32_t groupVar = pair[1];
  openTTestResult(session, kIndependentTTest, 2);

  const int cases = std::max(session.header.numberOfCases, 0);
  DescriptiveRecord records[2];
  GroupedSample sample;
  std::vector<int32_t> mask;
  std::string text;
  if (!reserveRun(cases, sample, mask, text)) {
    printConsole("%s", " Not enough memory!");
    closeTTestResult(kIndependentTTest);
    return -1;
  }

  appendTTestHeading(text, "INDEPENDENT-SAMPLES T-TEST", 2, session);
  if (!readGroupingValues(session, testVar, groupVar, mask, sample, text,
                          " %9s is grouped by %-9s using test value =%8.3f\n", testValue)) {
    closeTTestResult(kIndependentTTest);
    return -1;
  }
  if (const char* refusal = groupingRefusal(sample)) {
    writeMessage(0, "%s\n", refusal);
    closeTTestResult(kIndependentTTest);
    return 2;
  }
  if (!readTestValues(session, testVar, mask, sample)) {
    writeMessage(0, "%s\n", " not enough memory!");
    closeTTestResult(kIndependentTTest);
    return -1;
  }

  // The first group's values, then the second's, each in case order.
  std::vector<double> split;
  try {
    split.reserve(std::size_t(sample.cases));
  } catch (const std::bad_alloc&) {
    printConsole("%s", " Not enough memory!");
    closeTTestResult(kIndependentTTest);
    return -1;
  }
  for (int i = 0; i < sample.cases; ++i)
    if (sample.groupValues[std::size_t(i)] == sample.first)
      split.push_back(sample.testValues[std::size_t(i)]);
  const int n1 = int(split.size());
  for (int i = 0; i < sample.cases; ++i)
    if (!(sample.groupValues[std::size_t(i)] == sample.first))
      split.push_back(sample.testValues[std::size_t(i)]);
  const int n2 = sample.cases - n1;

  if (xmlFile) std::fprintf(xmlFile, "%s%d%s\n", "<nGROUPS>", 2, "</nGROUPS>");
  const std::string testName(variableName(session, testVar));
  const std::string groupingName(variableName(session, groupVar));
  const double values[2] = {sample.first, sample.second};
  const int sizes[2] = {n1, n2};
  for (int g = 0; g < 2; ++g) {
    appendFormat(text, "\n %9s on %9s (%6.2f)\n", testName.c_str(), groupingName.c_str(),
                 values[g]);
    const std::span<const double> group(split.data() + (g == 0 ? 0 : n1), std::size_t(sizes[g]));
    if (describeForTTest(group, sizes[g], records[g], text) != 0) {
      closeTTestResult(kIndependentTTest);
      return -1;
    }
    writeTTestItemXml(testVar, 5, groupName(testName, groupingName, values[g]), records[g]);
  }

  double t = 0, df = 0, standardError = 0, separateT = 0, separateError = 0, welch = 0;
  twoSampleTTest(2, records[0], records[1], n1, n2, testValue, t, df, standardError, separateT,
                 separateError, welch);
  if (const char* cause = undefinedPooledTest(records, n1, n2, standardError)) {
    writeMessage(0, "%s\n", cause);
    closeTTestResult(kIndependentTTest);
    return 2;
  }
  // Welch's test needs both groups' variances: a group of one case has none
  const bool separateDefined = n1 >= 2 && n2 >= 2 && separateError > 0;
  const int pooledDf = roundedDegrees(df);
  const int separateDf = roundedDegrees(welch);
  printVarianceTable(text, t, df, separateT, welch, separateDefined);

  if (xmlFile) std::fprintf(xmlFile, "%s\n", "<Equal>");
  // the pooled degrees of freedom as the listing prints them, to one decimal
  writeTTestStatXml(df, "%.1f", n2, records[0][2], testValue, t, standardError,
                    tTestProbability(t, pooledDf));
  if (xmlFile) std::fprintf(xmlFile, "%s\n%s\n", "</Equal>", "<unEqual>");
  // Welch's degrees of freedom as the listing prints them, to one decimal
  const auto separate = [&](double v) {
    return separateDefined ? std::optional<double>(v) : std::nullopt;
  };
  writeTTestStatXml(welch, "%.1f", n2, records[0][2], testValue, separate(separateT),
                    separate(separateError), separate(tTestProbability(separateT, separateDf)));
  if (xmlFile) std::fprintf(xmlFile, "%s\n", "</unEqual>");

  writeMessage(1, "%s", text.c_str());
  closeTTestResult(kIndependentTTest);
  writeMessage(0, "%s\n", "T-TEST DONE !");
  return 0;
}

int runMatchedTTest(std::span<int32_t> pair, AnalysisSession& session, double testValue) {
  if (pair.size() < 2 || !checkVariable(session, pair[0]) || !checkVariable(session, pair[1]))
    return 2;
  const int32_t testVar = pair[0];
  const int32_t groupVar = pair[1];

  const int cases = std::max(session.header.numberOfCases, 0);
  DescriptiveRecord record;
  GroupedSample sample;
  std::vector<int32_t> mask;
  std::string text;
  if (!reserveRun(cases, sample, mask, text)) {
    writeMessage(0, "%s\n", " Not enough memory!");
    return -1;
  }

  openTTestResult(session, kMatchedTTest, 2);
  appendTTestHeading(text, "MATCHED-SAMPLES T-TEST", 2, session);
  // A case belongs to a group by its grouping value alone: a case whose test
  // value is missing still holds its place in its group's order, so that the
  // cases after it keep their partners.
  if (!readGroupingValues(session, testVar, groupVar, mask, sample, text,
                          " %9s is paired by %-9s using test value =%8.3f\n", testValue,
                          false)) {
    closeTTestResult(kMatchedTTest);
    return -1;
  }
  if (const char* refusal = groupingRefusal(sample)) {
    writeMessage(0, "%s\n", refusal);
    closeTTestResult(kMatchedTTest);
    return 2;
  }
  if (readMarkedColumn(session, sample.testValues, testVar, mask) != sample.cases) {
    writeMessage(0, "%s\n", " not enough memory!");
    closeTTestResult(kMatchedTTest);
    return -1;
  }

  // The i-th case of each group, in data order, form a pair.
  std::vector<double> groups[2];
  try {
    for (auto& group : groups) group.reserve(std::size_t(sample.cases));
  } catch (const std::bad_alloc&) {
    printConsole("%s", " Do not have enough memory space");
    closeTTestResult(kMatchedTTest);
    return -1;
  }
  for (int i = 0; i < sample.cases; ++i) {
    const int g = sample.groupValues[std::size_t(i)] == sample.first ? 0 : 1;
    groups[g].push_back(sample.testValues[std::size_t(i)]);
  }
  if (groups[0].size() != groups[1].size()) {
    writeMessage(0, "%s\n", " The two groups are not the same size!");
    closeTTestResult(kMatchedTTest);
    return 2;
  }
  // A pair with a value missing on either side is left out, as R's
  // t.test(x, y, paired = TRUE) leaves it out; the pairs left keep their
  // partners.
  const int allPairs = int(groups[0].size());
  int K = 0;
  for (int i = 0; i < allPairs; ++i) {
    const double a = groups[0][std::size_t(i)], b = groups[1][std::size_t(i)];
    if (a == kMissingMarker || b == kMissingMarker) continue;
    groups[0][std::size_t(K)] = a;
    groups[1][std::size_t(K)] = b;
    ++K;
  }
  groups[0].resize(std::size_t(K));
  groups[1].resize(std::size_t(K));
  appendFormat(text, " Pairs: %d, of which %d with a value missing are left out: %d used\n",
               allPairs, allPairs - K, K);
  if (K == 0) {
    writeMessage(0, "%s\n", " No used cases were found.");
    closeTTestResult(kMatchedTTest);
    return 2;
  }

  const std::string testName(variableName(session, testVar));
  const std::string groupingName(variableName(session, groupVar));
  const double values[2] = {sample.first, sample.second};
  for (int g = 0; g < 2; ++g) {
    appendFormat(text, " %9s on %9s (%6.2f)\n", testName.c_str(), groupingName.c_str(), values[g]);
    if (describeForTTest(groups[g], K, record, text) != 0) {
      closeTTestResult(kMatchedTTest);
      return -1;
    }
    writeTTestItemXml(testVar, 5, groupName(testName, groupingName, values[g]), record);
  }

  std::vector<double>& differences = groups[0];
  for (int i = 0; i < K; ++i) differences[std::size_t(i)] -= groups[1][std::size_t(i)];
  text += "\nDIFFERENCE\n";
  if (describeForTTest(differences, K, record, text) != 0) {
    closeTTestResult(kMatchedTTest);
    return -1;
  }
  // The mean difference is tested against the test value, as in the
  // paired-samples test.
  if (const char* cause = undefinedMeanTest(record, K)) {
    writeMessage(0, "%s\n", cause);
    closeTTestResult(kMatchedTTest);
    return 2;
  }
  const MeanTest result = testMean(record, K, testValue);
  printTTestDifferenceBlock(text, record, testValue, result);
  writeDescriptiveItemXml(std::span<const DescriptiveRecord>(&record, 1), 0);
  writeTTestStatXml(result.degreesOfFreedom, K, record[2], testValue, result.t,
                    result.standardError, result.p);

  writeMessage(1, "%s", text.c_str());
  closeTTestResult(kMatchedTTest);
  printConsole("%s", "\nT-TEST DONE !\n");
  return 0;
}

}  // namespace tabulon
