// The nonparametric analysis's driver: the request's checks, the choice of
// cases, the columns in memory, the calls of the tests in their fixed order,
// the listing composed in one text and the XML results test by test.
#include "nonparametric.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyses.h"
#include "columns.h"
#include "moments.h"
#include "output.h"
#include "printers.h"
#include "xml_writers.h"

namespace tabulon {

namespace {

// Releases the record when the run ends, on every path.
struct RecordReleaser {
  // Bound by reference, so the record must outlive this object; the destructor clears it in place
  // and copies nothing.
  NonparametricRecord& record;
  ~RecordReleaser() { releaseNonparametricRecord(record); }
};

// Distinct values among the first n, counted up to limit + 1 (a NaN is
// distinct from everything, as collectCategories counts it), so that a
// grouping variable with many values is refused after one bounded pass.
int countDistinctUpTo(std::span<const double> values, int n, int limit) {
  // Room for limit + 1 values as long as limit stays at or below kMaxNonparametricGroups. The loop
  // ends once count passes limit, so with limit 15 the last store goes to seen[15] and 16 is
  // returned, meaning "too many".
  double seen[kMaxNonparametricGroups + 1];
  int count = 0;
  for (int i = 0; i < n && count <= limit; ++i) {
    const double x = values[std::size_t(i)];
    bool found = false;
    for (int k = 0; k < count && !found; ++k) found = seen[k] == x;
    if (!found) seen[count++] = x;
  }
  return count;
}

// Entries of a packed lower triangle with its diagonal: 3 variables give 3 * 4 / 2 = 6.
std::size_t pairTableSize(int variableCount) {
  return std::size_t(variableCount) * std::size_t(variableCount + 1) / 2;
}

// Column c of the data matrix filled with variable's used cases; false when
// the column could not be read (the reader reports why).
bool readDataColumn(NonparametricRecord& record, AnalysisSession& session,
                    std::vector<double>& buffer, int32_t variable, int c) {
  // The mask decides which cases are read, so it must be final before the first column is loaded.
  // A count other than usedCases means the rows would not line up with the other columns, and the
  // copy below takes the whole buffer into a column of exactly usedCases values.
  const int count = readMarkedColumn(session, buffer, variable, record.exclusionMask);
  if (count != record.usedCases) return false;
  std::copy(buffer.begin(), buffer.end(), record.column(c).begin());
  return true;
}

}  // namespace

// Opens a result element that writeNonparametricResultEnd must close after the test's own tables.
void writeNonparametricResultHeader(const NonparametricRecord& record,
                                    const AnalysisSession& session, const char* analysisWord) {
  // the variables the listing counts, the grouping variable included
  writeResultOpeningXml(session, analysisWord,
                        record.variableCount + (record.groupVariable > 0 ? 1 : 0));
}

void writeNonparametricTableXml(const char* open, const char* close,
                                const NonparametricRecord& record, const AnalysisSession& session,
                                std::span<const double> table, int numberStyle) {
  // Without an open XML file the run still produces its listing; the table is just skipped.
  if (!xmlFile) return;
  std::fprintf(xmlFile, "%s\n", open);
  writeMatrixXml(record.variables, record.variableCount, table, numberStyle, session);
  std::fprintf(xmlFile, "%s\n", close);
}

void writeNonparametricCountsXml(const char* open, const char* close,
                                 const NonparametricRecord& record, const AnalysisSession& session,
                                 std::span<const int32_t> table) {
  if (!xmlFile) return;
  std::fprintf(xmlFile, "%s\n", open);
  writeMatrixHeaderXml(session, record.variableCount, record.variables, table);
  std::fprintf(xmlFile, "%s\n", close);
}

void writeNonparametricResultEnd() {
  if (xmlFile) std::fprintf(xmlFile, "%s\n", "</RESULT>");
}

// Normalises the request into the record, drops tests that cannot run, refuses what is left
// inconsistent, and only then hands over to performNonparametricTests. The order of the checks
// decides which message a request with several faults gets.
int runNonparametric(int nVars, AnalysisSession& session, std::span<int32_t> vars, int32_t groupVar,
                     const char* missingMode, int tests) {
  NonparametricRecord record;
  // Declared after the record, so it is destroyed first and clears a record that still exists, on
  // the early returns as well.
  RecordReleaser releaser{record};
  // Keeps the copy inside the caller's list: nVars 5 with 3 entries copies 3, a negative nVars
  // copies none.
  const int count = std::clamp(nVars, 0, int(vars.size()));
  try {
    record.variables.assign(vars.begin(), vars.begin() + count);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory !");
    return -1;
  }
  record.groupVariable = groupVar > 0 ? groupVar : -1;
  // A count below 1 is kept as given, for the refusal further down to catch.
  record.variableCount = nVars < 1 ? nVars : count;
  // Only "pair", in any letter case, selects pairwise deletion; a null or any other word means
  // listwise.
  record.listwise = missingMode && strcasecmp(missingMode, "pair") == 0 ? 0 : 1;
  // Comparisons are requested on every run and taken out again below when neither Kruskal-Wallis
  // nor Friedman is left to be followed by them.
  record.tests = tests | kMultipleComparisons;

  if (record.variableCount == 1) {
    if (record.tests & ~(kKruskalWallisTest | kMultipleComparisons))
      writeMessage(0, "%s\n", " When one variable is analyzed, only Kruskal test can be done.");
    // With one variable, a request for Spearman alone (2) becomes 130 with the comparisons bit,
    // then 128 here. The branch without Kruskal-Wallis clears that bit too, and the run ends in
    // the refusal for an empty selection.
    record.tests &= kKruskalWallisTest | kMultipleComparisons;
  }
  // Requests the rules refuse are refusals (2), not failures of memory.
  if (record.tests & kKruskalWallisTest) {
    if (record.groupVariable < 0) {
      writeMessage(0, "%s\n", " Kruskal-Wallis test requires a grouping variable.");
      return 2;
    }
    // Must come before the descriptor lookup, which indexes by the variable number less one.
    if (!checkVariable(session, record.groupVariable)) return 2;
    if (session.descriptors[std::size_t(record.groupVariable - 1)].alphanumeric == 1) {
      writeMessage(0, " %s is alphanumeric variable.\n", "Group");
      return 2;
    }
  } else {
    // Without Kruskal-Wallis the grouping variable is forgotten, so its missing values exclude no
    // case and the listing does not count it.
    record.groupVariable = -1;
    if (!(record.tests & kFriedmanTest)) record.tests &= ~kMultipleComparisons;
  }
  if (record.variableCount < 1) {
    writeMessage(0, "%s\n", " At Least one variable must be selected !");
    return 2;
  }
  if (record.tests == 0) {
    writeMessage(0, "%s\n", " No nonparametric statistics were selected.");
    return 2;
  }
  return performNonparametricTests(record, session);
}

// Runs the stages in the one order that works: the case selection fixes usedCases and groupCount,
// the allocation sizes the arrays from them, the computation fills the tables and the printing
// reads them. The listing grows in text and is written once at the end, while the XML results go
// out as each test is printed. Memory failures that a stage does not catch itself end here as -1.
int performNonparametricTests(NonparametricRecord& record, AnalysisSession& session) {
  try {
    std::string text = "NONPARAMETRIC STATISTICS\n\n";
    const LabelRecord* groupLabels = nullptr;
    if (record.groupVariable > 0) {
      const std::string name(variableName(session, record.groupVariable));
      groupLabels = findLabelRecord(session.header.labels, name.c_str());
    }
    // A refusal (2) and a failure (-1) are passed on unchanged; the message has been written by
    // then.
    const int status =
        selectNonparametricCases(record, session.header.numberOfCases, groupLabels, session);
    if (status != 0) return status;

    std::string summary;
    formatCaseSummary(summary, record.variableCount + (record.groupVariable > 0 ? 1 : 0),
                      session.dataFileName, session.header.numberOfCases, record.usedCases, -1);
    text += summary;

    if (allocateNonparametricArrays(record) != 0) {
      writeMessage(0, "%s\n", " Do not have enough memory space");
      return -1;
    }
    if (computeNonparametricTests(record, session) != 0) return -1;
    printNonparametricResults(record, session, text);
    writeMessage(1, "%s", text.c_str());
    writeMessage(0, "%s\n", "NONPAR IS DONE !");
    return 0;
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory !");
    return -1;
  } catch (const std::length_error&) {
    writeMessage(0, "%s\n", " Not enough memory !");
    return -1;
  }
}

// Builds the mask in two steps. The first marks cases lacking any analysis value or the group,
// which gives completeCases under both deletion rules; pairwise then rebuilds the mask more
// leniently. The groups are formed last, from the cases finally used.
int selectNonparametricCases(NonparametricRecord& record, int64_t caseCountOfFile,
                             const LabelRecord* groupLabelRecord, AnalysisSession& session) {
  const std::size_t cases = std::size_t(std::max<int64_t>(caseCountOfFile, 0));
  std::vector<double> column;
  std::vector<int32_t> missingCount;  // per case, the variables it lacks
  try {
    record.exclusionMask.assign(cases, 0);
    missingCount.assign(cases, 0);
    column.reserve(cases);
  } catch (const std::exception&) {
    writeMessage(0, "%s\n", " Do not have enough memory space");
    return -1;
  }

  // Cases missing in any analysis variable. A column that cannot be read
  // would leave missing values unmarked, to enter the tests as numbers: the
  // run stops instead.
  for (int k = 0; k < record.variableCount; ++k) {
    const int32_t v = record.variables[std::size_t(k)];
    if (readColumn(session, v, column) == 0) {
      writeMessage(0, "%s\n", " not enough memory!");
      return -1;
    }
    const VariableDescriptor& d = session.descriptors[std::size_t(v - 1)];
    // Bounded by the column's own length too, in case the reader delivers fewer values than the
    // file has cases.
    for (std::size_t i = 0; i < cases && i < column.size(); ++i)
      if (isMissingValue(column[i], d)) {
        record.exclusionMask[i] = 1;
        ++missingCount[i];
      }
  }
  // Adds the cases without a grouping value to the marks already in the mask; true at once when
  // there is no grouping variable.
  const auto markGroupMissing = [&]() {
    if (record.groupVariable <= 0) return true;
    const int32_t group[] = {record.groupVariable};
    return markMissingCases(0, 1, record.exclusionMask, group, int64_t(cases), session) == 1;
  };
  // The selected cases that the mask keeps.
  const auto keptCases = [&]() {
    int kept = 0;
    for (std::size_t i = 0; i < cases; ++i)
      if (record.exclusionMask[i] == 0 && isCaseSelected(session, int64_t(i))) ++kept;
    return kept;
  };
  if (!markGroupMissing()) {
    writeMessage(0, "%s\n", " not enough memory!");
    return -1;
  }
  // Has to be counted now, since the pairwise branch overwrites the mask it rests on.
  record.completeCases = keptCases();
  if (record.listwise) {
    record.usedCases = record.completeCases;
  } else {
    // Pairwise, a case enters every test of a variable it holds: only a case
    // without a value in any analysis variable is used by none.
    for (std::size_t i = 0; i < cases; ++i)
      record.exclusionMask[i] = missingCount[i] == record.variableCount ? 1 : 0;
    // The rebuild above erased the group marks, so they are set a second time.
    if (!markGroupMissing()) {
      writeMessage(0, "%s\n", " not enough memory!");
      return -1;
    }
    record.usedCases = keptCases();
  }
  if (record.usedCases < 1) {
    writeMessage(0, "%s\n", " No used cases were found.");
    return 2;
  }
  if (record.groupVariable <= 0) return 0;

  try {
    // Sized by cases rather than groups because the number of groups is not known yet; only the
    // first groupCount entries count afterwards.
    record.groupValues.assign(std::size_t(record.usedCases), 0.0);
    record.caseGroup.assign(std::size_t(record.usedCases), -1);
  } catch (const std::exception&) {
    writeMessage(0, "%s\n", " Do not have enough memory space");
    return -1;
  }
  // Read under the final mask, so row r here is the same case as row r of every data column.
  if (readMarkedColumn(session, column, record.groupVariable, record.exclusionMask) !=
      record.usedCases)
    return -1;
  const int n = record.usedCases;
  // Both refusals come before collectCategories, which therefore meets 2 to 15 distinct values.
  const int distinct = countDistinctUpTo(column, n, kMaxNonparametricGroups);
  if (distinct < 2) {
    writeMessage(0, "%s\n", " Grouping variable is a constant.");
    return 2;
  }
  if (distinct > kMaxNonparametricGroups) {
    writeMessage(0, " Grouping variable has more than%3d categories.\n", kMaxNonparametricGroups);
    return 2;
  }
  record.groupCount = collectCategories(column, n, record.groupValues, {});

  try {
    record.groupLabels.assign(std::size_t(record.groupCount), std::string());
  } catch (const std::exception&) {
    writeMessage(0, "%s\n", " Do not have enough memory space");
    return -1;
  }
  for (int g = 0; g < record.groupCount; ++g)
    formatValueLabel(groupLabelRecord, record.groupLabels[std::size_t(g)],
                     std::span<const double>(record.groupValues)
                         .first(std::size_t(record.groupCount)),
                     std::size_t(g));
  // Turns each value into its index among the groups: with group values 1, 2, 5 a case holding 5
  // gets 2. A NaN equals no group value and keeps the -1 set at allocation.
  for (int r = 0; r < n; ++r) {
    const double x = column[std::size_t(r)];
    for (int g = 0; g < record.groupCount; ++g)
      if (record.groupValues[std::size_t(g)] == x) {
        record.caseGroup[std::size_t(r)] = g;
        break;
      }
  }
  return 0;
}

// Picks how many data columns stay in memory, then sizes only the tables of the selected tests;
// the others remain empty. Needs usedCases, groupCount and the final test selection.
int allocateNonparametricArrays(NonparametricRecord& record) {
  const int32_t t = record.tests;
  // Friedman ranks across the variables within a case and so needs all columns at once. Pair tests
  // get by with two, Kruskal-Wallis alone with one.
  if (t & kFriedmanTest)
    record.layout = 0;
  else if (t & kPairTests)
    record.layout = 2;
  else
    record.layout = 1;
  // When the reduced layout would save nothing, all columns are kept: two variables with pair
  // tests need two columns either way, and this avoids reading them again.
  if (record.layout >= record.variableCount) record.layout = 0;

  const std::size_t n = std::size_t(std::max(record.usedCases, 0));
  const std::size_t v = std::size_t(std::max(record.variableCount, 0));
  const std::size_t k = std::size_t(std::max(record.groupCount, 0));
  const std::size_t P = pairTableSize(record.variableCount);
  const std::size_t columns = record.layout == 0 ? v : std::size_t(record.layout);
  std::size_t intNeed = 0;
  std::size_t doubleNeed = 0;
  // The tests run one after another and share the work arrays, so each array takes the largest
  // single need, not the sum. Wilcoxon and Kendall on 100 cases: max(200, 100) = 200 integers and
  // max(100, 200) = 200 doubles.
  const auto need = [&](int32_t bit, std::size_t ints, std::size_t doubles) {
    if (!(t & bit)) return;
    intNeed = std::max(intNeed, ints);
    doubleNeed = std::max(doubleNeed, doubles);
  };
  need(kWilcoxonTest, 2 * n, n);
  need(kKendallTest, n, 2 * n);
  need(kSpearmanTest, n, 2 * n);
  need(kKolmogorovSmirnovTest, 0, 2 * n);
  need(kKruskalWallisTest, 2 * n, n);
  need(kFriedmanTest, v, v);
  try {
    record.data.assign(n * columns, 0.0);
    if (t & (kSignTest | kWilcoxonTest)) {
      record.pairCounts.assign(P, 0);
      record.nonzeroCounts.assign(P, 0);
    }
    if (t & kSignTest) {
      record.positiveCounts.assign(P, 0);
      record.signP.assign(P, 0.0);
    }
    if (t & kWilcoxonTest) {
      record.wilcoxonT.assign(P, 0.0);
      record.wilcoxonP.assign(P, 0.0);
    }
    if (t & kKendallTest) {
      record.kendallTau.assign(P, 0.0);
      record.kendallP.assign(P, 0.0);
    }
    if (t & kSpearmanTest) {
      record.spearmanRho.assign(P, 0.0);
      record.spearmanP.assign(P, 0.0);
    }
    if (t & kKolmogorovSmirnovTest) {
      record.kolmogorovD.assign(P, 0.0);
      record.kolmogorovP.assign(P, 0.0);
    }
    if (t & kKruskalWallisTest) {
      // One block of groupCount entries per variable.
      record.groupSizes.assign(k * v, 0);
      record.groupRankSums.assign(k * v, 0.0);
      record.kruskalH.assign(v, 0.0);
      record.kruskalTies.assign(v, 0.0);
    }
    if (t & kFriedmanTest) record.friedmanRankSums.assign(v, 0.0);
    if (intNeed > 0) record.intWork.assign(intNeed, 0);
    if (doubleNeed > 0) record.doubleWork.assign(doubleNeed, 0.0);
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

// Walks the lower triangle row by row, loading columns as the layout allows. Any failed read ends
// the run, leaving the tables partly filled.
int computeNonparametricTests(NonparametricRecord& record, AnalysisSession& session) {
  std::vector<double> buffer;
  const int32_t t = record.tests;
  for (int i = 0; i < record.variableCount; ++i) {
    // In layout 0 variable i has its own column and columns 0 to i - 1 were loaded by earlier
    // rows, so each pair finds both sides in memory. Otherwise the row variable always takes
    // column 0.
    const int rowColumn = record.layout == 0 ? i : 0;
    if (!readDataColumn(record, session, buffer, record.variables[std::size_t(i)], rowColumn))
      return -1;
    // Every pair of distinct variables once, as (row i, column j < i): x the
    // column variable, y the row variable; the diagonal sets fixed entries.
    for (int j = 0; (t & kPairTests) && j <= i; ++j) {
      const bool diagonal = j == i;
      int xColumn = rowColumn;
      if (record.layout == 0) {
        xColumn = j;
      } else if (record.layout == 2 && !diagonal) {
        // The partner goes into column 1 and overwrites the previous one, leaving the row variable
        // intact. The price is reading: 4 variables take 4 row reads and 6 partner reads, against
        // 4 in all in layout 0.
        xColumn = 1;
        if (!readDataColumn(record, session, buffer, record.variables[std::size_t(j)], 1))
          return -1;
      }
      const std::span<const double> x = record.column(xColumn);
      const std::span<const double> y = record.column(rowColumn);
      // Row 2, column 1 lands at 2 * 3 / 2 + 1 = 4.
      const std::size_t position = std::size_t(i) * std::size_t(i + 1) / 2 + std::size_t(j);
      if (t & (kSignTest | kWilcoxonTest)) countPairs(record, x, y, position);
      if (t & kSignTest) signTestPair(record, x, y, position, diagonal);
      if (t & kWilcoxonTest) wilcoxonTestPair(record, x, y, position, diagonal);
      if (t & kKendallTest) kendallTauPair(record, x, y, position, diagonal);
      if (t & kSpearmanTest) spearmanPair(record, x, y, position, diagonal);
      if (t & kKolmogorovSmirnovTest) kolmogorovSmirnovPair(record, x, y, position, diagonal);
    }
    // Once per variable, outside the pair loop; column rowColumn still holds variable i because
    // partners never go there.
    if (t & kKruskalWallisTest) kruskalWallisVariable(record, record.column(rowColumn), i);
  }
  // Waits until the loop has loaded the last column; the Friedman bit forces layout 0, so none has
  // been overwritten.
  if (t & kFriedmanTest) friedmanRankSums(record);
  return 0;
}

// Sections and XML results come in this fixed order whatever the selection, each test's listing
// just before its XML.
int printNonparametricResults(NonparametricRecord& record, const AnalysisSession& session,
                              std::string& text) {
  const std::size_t start = text.size();
  const int32_t t = record.tests;
  if (t & kSignTest) {
    printSignTest(record, session, text);
    writeSignTestXml(record, session);
  }
  if (t & kWilcoxonTest) {
    printWilcoxonTest(record, session, text);
    writeWilcoxonXml(record, session);
  }
  if (t & kKendallTest) {
    printKendallTau(record, session, text);
    writeKendallTauXml(record, session);
  }
  if (t & kSpearmanTest) {
    printSpearman(record, session, text);
    writeSpearmanXml(record, session);
  }
  if (t & kKolmogorovSmirnovTest) {
    printKolmogorovSmirnov(record, session, text);
    writeKolmogorovSmirnovXml(record, session);
  }
  if (t & kKruskalWallisTest) {
    printKruskalWallis(record, session, text);
    writeKruskalWallisXml(record, session);
  }
  if (t & kFriedmanTest) {
    printFriedmanTest(record, session, text);
    writeFriedmanXml(record, session);
  }
  return int(text.size() - start);
}

// Assigning a fresh record lets go of the old arrays and restores the defaults, groupVariable -1
// included, so a second call does no harm.
void releaseNonparametricRecord(NonparametricRecord& record) { record = NonparametricRecord(); }

}  // namespace tabulon
