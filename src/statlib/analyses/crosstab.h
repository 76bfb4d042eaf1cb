// crosstab.h: what the two- and three-way cross-tabulations share: the
// exclusion of cases missing in any of the tabulated variables, the lookup of
// a value's category, the shown text of a category and the chi-square tail.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "columns.h"
#include "figures.h"
#include "output.h"
#include "printers.h"
#include "probability.h"
#include "session.h"

namespace tabulon {

// The test figures of a table: the smallest expected count and its cell
// (1-based row, column and layer, the first in layer, row, column order),
// Pearson's X2, the likelihood ratio G2 and their degrees of freedom and
// upper chi-square tails. A table of one row or one column has no degree of
// freedom: there is no test of independence (R's chisq.test refuses it), and
// X2, G2 and their p are not defined (kNotDefined, printed NA).
struct ChiSquareFigures {
  double minimum = 0.0;
  int minimumRow = 0, minimumColumn = 0, minimumLayer = 0;
  double pearson = 0.0, likelihood = 0.0;
  long df = 0;
  double pearsonP = 1.0, likelihoodP = 1.0;
};

// The figures of the last table printed, two- or three-way.
extern ChiSquareFigures crosstabFigures;

int printCrosstabTwoTable(std::span<const int32_t> cells, int N, int R, int K,
                          const std::string& rowName, const std::string& columnName,
                          const LabelRecord* rowLabels, const LabelRecord* columnLabels,
                          std::span<const double> rowCategories,
                          std::span<const double> columnCategories,
                          std::span<const int32_t> rowTotals, std::span<const int32_t> columnTotals,
                          const std::string& headerText, int displayFlags);
void writeCrosstabTwoXml(std::span<const int32_t> cells, int N, int R, int K,
                         const std::string& rowName, const std::string& columnName,
                         const LabelRecord* rowLabels, const LabelRecord* columnLabels,
                         std::span<const double> rowCategories,
                         std::span<const double> columnCategories,
                         std::span<const int32_t> rowTotals,
                         std::span<const int32_t> columnTotals, int displayFlags);
// A three-way table of R rows, K columns and L layers over N cases: counts
// indexed (layer R + row) K + column; layer totals layer R + row and
// layer K + column; per variable its name, label record, categories and
// their counts.
struct CrosstabThree {
  std::span<const int32_t> cells;
  int N = 0, R = 0, K = 0, L = 0;
  std::string rowName, columnName, layerName;
  const LabelRecord *rowLabels = nullptr, *columnLabels = nullptr, *layerLabels = nullptr;
  std::span<const double> rowCategories, columnCategories, layerCategories;
  std::span<const int32_t> rowCounts, columnCounts, layerCounts;
  std::span<const int32_t> layerRowTotals, layerColumnTotals;
};
int printCrosstabThreeTable(const CrosstabThree& table, const std::string& headerText,
                            int displayFlags);
// The CrossTab3 result: the variables' names and category texts, the
// display flags, per layer (a Layer element) its counts with their totals,
// its expected counts as its own two-way table and its test, then the test
// of mutual independence (MutualInd), with the figures the listing prints.
void writeCrosstabThreeXml(const CrosstabThree& table, int displayFlags,
                           const AnalysisSession& session);

namespace crosstab {

// The most categories a variable may have in a table: a two-way table holds
// at most 1000 x 1000 cells, a three-way one 100 x 100 x 100. A variable
// with more (a continuous one, say) is refused before any table is made.
inline constexpr int kMaxTwoWayCategories = 1000;
inline constexpr int kMaxThreeWayCategories = 100;

// The independence test of a two-way table of R rows by K columns (counts
// row by row, N cases, the row and column totals): expected counts
// row total x column total / N, the smallest of them and its cell, Pearson's
// X2 and G2 over every cell, df (R - 1)(K - 1), their p.
ChiSquareFigures twoWayStatistics(std::span<const int32_t> cells, int N, int R, int K,
                                  std::span<const int32_t> rowTotals,
                                  std::span<const int32_t> columnTotals);

// A name or category text of an XML result: right-aligned in 9 columns, as
// the listing prints it, and escaped.
inline std::string paddedXml(const std::string& text) {
  std::string out;
  appendFormat(out, "%9s", text.c_str());
  return escapeXml(out);
}

// One Chi2Tbl element of an XML result: the Pearson and likelihood-ratio
// lines.
void writeChiSquareXml(std::FILE* x, const ChiSquareFigures& s);

// The listing's Pearson and likelihood-ratio lines under their heading.
void appendChiSquareLines(std::string& t, const ChiSquareFigures& s);

// Without a degree of freedom the statistics test nothing: X2, G2 and their
// p are not defined.
inline void dropTestWithoutDegrees(ChiSquareFigures& s) {
  if (s.df > 0) return;
  s.pearson = s.likelihood = s.pearsonP = s.likelihoodP = kNotDefined;
}

// True when the variable's categories are within the limit; otherwise false
// after the log line that says why.
inline bool withinCategoryLimit(const std::string& name, int categories, int limit) {
  if (categories <= limit) return true;
  writeMessage(0, " Variable %s has %d categories: too many categories for a crosstabulation"
                  " (at most %d).\n",
               name.c_str(), categories, limit);
  return false;
}

// Marks (1) every case of the file at which any listed variable is missing
// under its own rules; the rest of the mask is 0. false when a column cannot
// be buffered or read: the values could no longer be paired case by case.
inline bool markMissing(AnalysisSession& session, std::span<const int32_t> variables,
                        std::vector<int32_t>& mask) {
  const int64_t cases = std::max<int64_t>(session.header.numberOfCases, 0);
  mask.assign(std::size_t(cases), 0);
  std::vector<double> column;
  try {
    column.reserve(std::size_t(cases));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t v : variables) {
    if (readColumn(session, v, column) == 0) return false;
    const VariableDescriptor& d = session.descriptors[std::size_t(v - 1)];
    for (std::size_t k = 0; k < column.size() && k < mask.size(); ++k)
      if (isMissingValue(column[k], d)) mask[k] = 1;
  }
  return true;
}

// The category of each value, found by binary search in the ascending
// categories. Not-a-number values come after the numbers, each a category of
// its own in the order of the values, so they are handed out in turn.
class CategoryIndex {
 public:
  CategoryIndex(std::span<const double> categories, int count)
      : categories_(categories.first(std::size_t(count))) {
    numbers_ = std::size_t(std::partition_point(categories_.begin(), categories_.end(),
                                                [](double c) { return !std::isnan(c); }) -
                           categories_.begin());
    nextNaN_ = numbers_;
  }
  std::size_t operator()(double value) {
    if (std::isnan(value)) return nextNaN_ < categories_.size() ? nextNaN_++ : 0;
    const auto numbers = categories_.first(numbers_);
    return std::size_t(std::lower_bound(numbers.begin(), numbers.end(), value) - numbers.begin());
  }

 private:
  std::span<const double> categories_;
  std::size_t numbers_ = 0;
  std::size_t nextNaN_ = 0;
};

// The shown text of categories[k] (sorted, distinct): its value label, or
// its value in the digits that tell it from its neighbours.
inline std::string label(const LabelRecord* record, std::span<const double> categories,
                         std::size_t k) {
  std::string text;
  formatValueLabel(record, text, categories, k);
  return text;
}

// A shown text without its padding blanks.
inline std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The upper chi-square tail; with no degree of freedom there is nothing to
// test and p is not defined.
inline double chiSquareTail(long df, double statistic) {
  if (df <= 0 || !isDefinedFigure(statistic)) return kNotDefined;
  return gammaTailProbability(double(df) / 2.0, statistic / 2.0);
}

}  // namespace crosstab
}  // namespace tabulon
