// One-way and two-way analysis of variance of one dependent variable by equal
// groups: the one-way analysis by the categories of one factor, the two-way
// analysis by the cells of two crossed factors with their interaction. Only
// balanced designs are analysed (every group or cell of the same size); any
// other is refused with a message before anything is written. Cases are
// placed into groups and cells by exact match against the factors' sorted
// category lists.
#include "analyses/anova.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analyses.h"
#include "analyses/ttest_shared.h"
#include "columns.h"
#include "figures.h"
#include "moments.h"
#include "output.h"
#include "printers.h"
#include "probability.h"
#include "xml_writers.h"

namespace tabulon {

namespace {

constexpr int kMaxGroups = 36;

// Logs a refusal of the data (no case, a constant factor, a design that is
// not balanced or too large) and returns its status, 2.
int refuse(const char* message) {
  writeMessage(0, "%s\n", message);
  return 2;
}

// Logs a failure for want of memory (or of a column that cannot be read in
// full) and returns its status, -1.
int failure(const char* message) {
  writeMessage(0, "%s\n", message);
  return -1;
}

// The sorted distinct values of a factor with their counts.
struct Factor {
  int32_t variable = 0;
  std::string name;
  const LabelRecord* labels = nullptr;
  std::vector<double> values;  // one per used case
  std::vector<double> categories;
  std::vector<int32_t> counts;
  int k = 0;

  void collect(int n) {
    categories.resize(std::size_t(n));
    counts.resize(std::size_t(n));
    k = collectCategories(values, n, categories, counts);
  }

  // The index of the category that equals x exactly, or -1 (a NaN matches
  // none).
  int find(double x) const {
    const auto end = std::partition_point(categories.begin(), categories.begin() + k,
                                          [](double c) { return !std::isnan(c); });
    const auto at = std::lower_bound(categories.begin(), end, x);
    return at != end && *at == x ? int(at - categories.begin()) : -1;
  }

  std::string label(int j) const {
    std::string text;
    formatValueLabel(labels, text, std::span<const double>(categories).first(std::size_t(k)),
                     std::size_t(j));
    return text;
  }
};

Factor makeFactor(const AnalysisSession& session, int32_t variable) {
  Factor f;
  f.variable = variable;
  f.name = std::string(variableName(session, variable));
  f.labels = findLabelRecord(session.header.labels, f.name.c_str());
  return f;
}

// A power of two near the largest size of the values (1 when all are 0):
// the sums of squares are formed of the values divided by it, exactly, so
// that values near 1e308 do not overflow them nor values near 1e-308
// underflow them; F and p do not depend on it.
double scaleOf(std::span<const double> values) {
  double largest = 0.0;
  for (const double v : values) largest = std::max(largest, std::fabs(v));
  if (!(largest > 0) || !std::isfinite(largest)) return 1.0;
  int exponent = 0;
  std::frexp(largest, &exponent);
  return std::ldexp(1.0, exponent - 1);
}

// The mean and the sum of squared deviations of values / scale.
std::pair<double, double> scaledMoments(std::span<const double> values, double scale) {
  double m[2] = {0.0, 0.0};
  for (std::size_t i = 0; i < values.size(); ++i) updateMoments(m, 2, int(i), values[i] / scale);
  return {m[0], m[1]};
}

// Whether every value equals the first: the dependent has no variance and
// no analysis of variance is defined.
bool isConstant(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [&](double v) { return v == values[0]; });
}

// Mean squares, F and p of the rows, the last row the error, from sums of
// squares of the values over scale; then the sums of squares and mean
// squares are scaled back, those beyond the double range not defined. A
// mean square without degrees of freedom, an F over an error mean square
// of 0 and the p of an F that is not defined are not defined either.
void completeRows(AnovaRows& rows, double scale) {
  const std::size_t count = rows.ss.size();
  const std::size_t error = count - 1;
  rows.ms.resize(count);
  rows.F.assign(count, kNotDefined);
  rows.p.assign(count, kNotDefined);
  for (std::size_t i = 0; i < count; ++i) rows.ms[i] = definedMeanSquare(rows.ss[i], rows.df[i]);
  for (std::size_t i = 0; i < error; ++i) {
    rows.F[i] = definedRatio(rows.ms[i], rows.ms[error]);
    if (isDefinedFigure(rows.F[i]))
      rows.p[i] = fTailProbability(rows.df[i], rows.df[error], rows.F[i]);
  }
  const double square = scale * scale;
  for (std::size_t i = 0; i < count; ++i) {
    rows.ss[i] = isDefinedFigure(rows.ss[i] * square) ? rows.ss[i] * square : kNotDefined;
    rows.ms[i] = isDefinedFigure(rows.ms[i] * square) ? rows.ms[i] * square : kNotDefined;
  }
}

void xmlLine(const char* text) {
  if (xmlFile) std::fprintf(xmlFile, "%s\n", text);
}

void openAnovaResult(const AnalysisSession& session, const char* code, int nVar) {
  writeResultOpeningXml(session, code, nVar);
  xmlLine("<AnovaTbl>");
}

// The dependent's lines and record: listing header and summary, XML item.
int describeDependent(int32_t variable, const std::string& name, std::span<const double> values,
                      int n, std::string& text, DescriptiveRecord& record) {
  appendFormat(text, "Variable %-8s\n", name.c_str());
  text += "-----------------\n";
  if (describeVariable(values, n, record) != 0) return -1;
  writeTTestItemXml(variable, 5, name, record);
  formatDescriptiveSummary(record, text);
  return 0;
}

// The listing's opening: banner of the names, the variables and the cases.
void appendOpening(std::string& text, const AnalysisSession& session, int32_t dependent,
                   int32_t first, int32_t second, int nVars, int used) {
  printAnovaBanner(text, session.header.names, dependent - 1, first - 1,
                   second > 0 ? second - 1 : -1);
  text += "\n";
  std::string summary;
  formatCaseSummary(summary, nVars, session.dataFileName, session.header.numberOfCases, used, -1);
  text += summary;
}

// The ANOVASTAT element: effect rows with F and p, the error row, the total.
void writeAnovaStat(std::span<const std::string> sources, const AnovaRows& rows) {
  xmlLine("<ANOVASTAT>");
  double totalSs = 0.0;
  int totalDf = 0;
  const std::size_t error = rows.ss.size() - 1;
  for (std::size_t i = 0; i <= error; ++i) {
    totalSs += rows.ss[i];
    totalDf += rows.df[i];
    if (i < error)
      writeAnovaLineXml(sources[i], rows.df[i], rows.ss[i], rows.ms[i], rows.F[i], rows.p[i]);
    else
      writeAnovaLineXml(sources[i], rows.df[i], rows.ss[i], rows.ms[i], std::nullopt, std::nullopt);
  }
  writeAnovaLineXml("TOTAL", totalDf, totalSs, std::nullopt, std::nullopt, std::nullopt);
  xmlLine("</ANOVASTAT>");
  xmlLine("</AnovaTbl>");
  xmlLine("</RESULT>");
}

// Marks the cases usable in every listed variable and reads the first
// factor's values; the number of used cases (0: none), or -1 after the
// failure's message.
int readFirstFactor(AnalysisSession& session, std::span<const int32_t> vars,
                    std::vector<int32_t>& mask, Factor& factor) {
  if (!markTTestCases(session, vars, mask)) return -1;
  const int n = readValidValues(session, factor.variable, factor.values, mask);
  if (n < 0) return failure(" Not enough memory!");
  return n;
}

}  // namespace

AnovaRows oneWayAnova(std::span<const double> groups, int k, int m) {
  const std::size_t size = std::size_t(m);
  const double scale = scaleOf(groups.first(std::size_t(k) * size));
  const double grandMean = scaledMoments(groups.first(std::size_t(k) * size), scale).first;
  double between = 0.0, within = 0.0;
  for (int j = 0; j < k; ++j) {
    const auto [mean, ss] = scaledMoments(groups.subspan(std::size_t(j) * size, size), scale);
    between += (mean - grandMean) * (mean - grandMean);
    within += ss;
  }
  between *= m;
  AnovaRows rows;
  rows.ss = {between, within};
  rows.df = {k - 1, k * m - k};
  completeRows(rows, scale);
  return rows;
}

AnovaRows twoWayAnova(std::span<const double> cells, int k1, int k2, int r) {
  const int n = k1 * k2 * r;
  const std::size_t size = std::size_t(r);
  const double scale = scaleOf(cells.first(std::size_t(n)));
  const double grandMean = scaledMoments(cells.first(std::size_t(n)), scale).first;
  auto squared = [&](double mean) { return (mean - grandMean) * (mean - grandMean); };
  double ssCells = 0.0, within = 0.0;
  for (int c = 0; c < k1 * k2; ++c) {
    const auto [mean, ss] = scaledMoments(cells.subspan(std::size_t(c) * size, size), scale);
    ssCells += squared(mean);
    within += ss;
  }
  ssCells *= r;
  // Factor 2's levels are contiguous blocks of k1 cells; factor 1's levels
  // are gathered from the cells j1, j1 + k1, ...
  double ss2 = 0.0;
  for (int j2 = 0; j2 < k2; ++j2)
    ss2 += squared(
        scaledMoments(cells.subspan(std::size_t(j2) * std::size_t(k1) * size, std::size_t(k1) * size),
                      scale)
            .first);
  ss2 *= double(n / k2);
  double ss1 = 0.0;
  std::vector<double> level(std::size_t(k2) * size);
  for (int j1 = 0; j1 < k1; ++j1) {
    for (int j2 = 0; j2 < k2; ++j2) {
      const auto from =
          cells.subspan((std::size_t(j2) * std::size_t(k1) + std::size_t(j1)) * size, size);
      std::copy(from.begin(), from.end(), level.begin() + std::ptrdiff_t(j2) * r);
    }
    ss1 += squared(scaledMoments(level, scale).first);
  }
  ss1 *= double(n / k1);
  AnovaRows rows;
  rows.ss = {ss1, ss2, std::max(ssCells - ss1 - ss2, 0.0), within};
  rows.df = {k1 - 1, k2 - 1, (k1 - 1) * (k2 - 1), n - k1 * k2};
  completeRows(rows, scale);
  return rows;
}

int runAnovaOne(AnalysisSession& session, std::span<int32_t> list) {
  if (list.size() < 2 || !checkVariable(session, list[0]) || !checkVariable(session, list[1]))
    return 2;
  const int32_t dependent = list[0];
  const int cases = std::max(session.header.numberOfCases, 0);
  std::string text;
  std::vector<int32_t> mask;
  Factor factor = makeFactor(session, list[1]);
  std::vector<double> y;
  try {
    text.reserve(20000);
    mask.reserve(std::size_t(cases));
    factor.values.reserve(std::size_t(cases));
    y.reserve(std::size_t(cases));
  } catch (const std::bad_alloc&) {
    return failure(" Not enough memory!");
  }
  text += "ONE-WAY ANOVA\n\n";
  const int32_t vars[2] = {dependent, factor.variable};
  const int n = readFirstFactor(session, vars, mask, factor);
  if (n < 0) return -1;
  if (n == 0) return refuse(" No used cases were found!");
  const std::string dependentName(variableName(session, dependent));
  appendOpening(text, session, dependent, factor.variable, 0, 2, n);

  factor.collect(n);
  const int k = factor.k;
  if (k < 2) return refuse(" Independent variable is a constant!");
  if (k > kMaxGroups) {
    writeMessage(0, "Independent variable has more than%3d categories!\n", kMaxGroups);
    return 2;
  }
  for (int j = 1; j < k; ++j)
    if (factor.counts[std::size_t(j)] != factor.counts[std::size_t(j - 1)])
      return refuse("Independent variable has unequal-size categories!");
  const int m = factor.counts[0];

  if (readValidValues(session, dependent, y, mask) != n) return failure(" not enough memory!");
  // Group j holds places j*m .. j*m + m - 1, filled in case order.
  std::vector<double> groups(std::size_t(k) * std::size_t(m));
  std::vector<int> filled(std::size_t(k), 0);
  for (int i = 0; i < n; ++i) {
    const int j = factor.find(factor.values[std::size_t(i)]);
    if (j < 0 || filled[std::size_t(j)] >= m)
      return refuse("Independent variable has unequal-size categories!");
    groups[std::size_t(j) * std::size_t(m) + std::size_t(filled[std::size_t(j)]++)] =
        y[std::size_t(i)];
  }

  if (isConstant(y)) return refuse(" Dependent variable is a constant!");
  const AnovaRows rows = oneWayAnova(groups, k, m);

  openAnovaResult(session, "ANOVA1", 2);
  DescriptiveRecord record;
  if (describeDependent(dependent, dependentName, y, n, text, record) != 0) {
    xmlLine("</AnovaTbl>");
    xmlLine("</RESULT>");
    return -1;
  }

  xmlLine("<GROUPS>");
  for (int j = 0; j < k; ++j) {
    const std::string label = factor.label(j);
    text += "\n";
    appendFormat(text, "%-s (%-s)\n", factor.name.c_str(), label.c_str());
    text += "-------------------\n";
    const std::span<const double> group(groups.data() + std::size_t(j) * std::size_t(m),
                                        std::size_t(m));
    DescriptiveRecord g;
    if (describeVariable(group, m, g) != 0) {
      xmlLine("</GROUPS>");
      xmlLine("</AnovaTbl>");
      xmlLine("</RESULT>");
      return -1;
    }
    xmlLine("<Item>");
    if (xmlFile) {
      std::fprintf(xmlFile, "%s%d%s\n", "<ID>", j + 1, "</ID>");
      std::fprintf(xmlFile, "%s%s%s\n", "<Name>", escapeXml(label).c_str(), "</Name>");
    }
    writeDescriptiveItemXml(std::span<const DescriptiveRecord>(&g, 1), 0);
    formatDescriptiveSummary(g, text);
    xmlLine("</Item>");
  }
  xmlLine("</GROUPS>");

  const std::string sources[2] = {factor.name, "ERROR"};
  writeAnovaStat(sources, rows);
  printAnovaTable(text, sources, rows.ss, rows.df, rows.ms, rows.F, 2);
  writeMessage(1, "%s", text.c_str());
  writeMessage(0, "%s\n", "\nANOVA IS DONE !");
  return 0;
}

int runAnovaTwo(AnalysisSession& session, std::span<int32_t> list) {
  if (list.size() < 3 || !checkVariable(session, list[0]) || !checkVariable(session, list[1]) ||
      !checkVariable(session, list[2]))
    return 2;
  const int32_t dependent = list[0];
  const int cases = std::max(session.header.numberOfCases, 0);
  std::string text;
  std::vector<int32_t> mask;
  Factor first = makeFactor(session, list[1]);
  Factor second = makeFactor(session, list[2]);
  std::vector<double> y;
  try {
    text.reserve(20000);
  } catch (const std::bad_alloc&) {
    return failure(" Not enough memory!");
  }
  try {
    mask.reserve(std::size_t(cases));
    first.values.reserve(std::size_t(cases));
    y.reserve(std::size_t(cases));
  } catch (const std::bad_alloc&) {
    return failure(" Do not have enough memory space");
  }
  try {
    second.values.reserve(std::size_t(cases));
  } catch (const std::bad_alloc&) {
    return failure(" Not enough memory!");
  }
  text += "TWO-WAY ANOVA\n\n";
  const int32_t vars[3] = {dependent, first.variable, second.variable};
  const int n = readFirstFactor(session, vars, mask, first);
  if (n < 0) return -1;
  if (n == 0) return refuse(" No used cases were found!");
  const std::string dependentName(variableName(session, dependent));
  appendOpening(text, session, dependent, first.variable, second.variable, 3, n);

  first.collect(n);
  const int secondCount = readValidValues(session, second.variable, second.values, mask);
  if (secondCount < 0) return failure(" Not enough memory!");
  if (secondCount == 0) return refuse(" No used cases were found!");
  if (secondCount != n) return failure(" not enough memory!");
  second.collect(n);
  const int k1 = first.k;
  const int k2 = second.k;
  if (k1 < 2) return refuse(" First independent variable is a constant!");
  if (k2 < 2) return refuse(" Second independent variable is a constant!");
  if (int64_t(k1) * k2 > kMaxGroups) {
    writeMessage(0, "The design has more than%3d cells!\n", kMaxGroups);
    return 2;
  }
  const int cells = k1 * k2;
  // A cell without a case is named as such, before the sizes are compared.
  std::vector<int> sizes(std::size_t(cells), 0);
  for (int i = 0; i < n; ++i) {
    const int j1 = first.find(first.values[std::size_t(i)]);
    const int j2 = second.find(second.values[std::size_t(i)]);
    if (j1 >= 0 && j2 >= 0) ++sizes[std::size_t(j2 * k1 + j1)];
  }
  if (std::find(sizes.begin(), sizes.end(), 0) != sizes.end())
    return refuse("Some cells are empty!");
  const int r = n / cells;
  if (n != r * cells) return refuse("The design is unbalanced (Cell sizes not all equal)!");

  if (readValidValues(session, dependent, y, mask) != n) return failure(" not enough memory!");
  // Cell c = j2*k1 + j1 holds places c*r .. c*r + r - 1, filled in case order.
  std::vector<double> cellData(std::size_t(cells) * std::size_t(r));
  std::vector<int> filled(std::size_t(cells), 0);
  for (int i = 0; i < n; ++i) {
    const int j1 = first.find(first.values[std::size_t(i)]);
    const int j2 = second.find(second.values[std::size_t(i)]);
    const int c = j2 * k1 + j1;
    if (j1 < 0 || j2 < 0 || filled[std::size_t(c)] >= r)
      return refuse("The design is unbalanced (Cell sizes not all equal)!");
    cellData[std::size_t(c) * std::size_t(r) + std::size_t(filled[std::size_t(c)]++)] =
        y[std::size_t(i)];
  }

  if (isConstant(y)) return refuse(" Dependent variable is a constant!");
  const AnovaRows rows = twoWayAnova(cellData, k1, k2, r);

  openAnovaResult(session, "ANOVA2", 3);
  DescriptiveRecord record;
  if (describeDependent(dependent, dependentName, y, n, text, record) != 0) {
    xmlLine("</AnovaTbl>");
    xmlLine("</RESULT>");
    return -1;
  }

  xmlLine("<GROUPS>");
  if (xmlFile) std::fprintf(xmlFile, "%s%d%s\n", "<nGROUPS>", cells, "</nGROUPS>");
  for (int j2 = 0; j2 < k2; ++j2) {
    const std::string label2 = second.label(j2);
    for (int j1 = 0; j1 < k1; ++j1) {
      const std::string label1 = first.label(j1);
      const int c = j2 * k1 + j1;
      xmlLine("<Item>");
      text += "\n";
      appendFormat(text, "%-s (%-s) and %-s (%-s)\n", first.name.c_str(), label1.c_str(),
                   second.name.c_str(), label2.c_str());
      text += "-------------------------------------------\n";
      const std::span<const double> cell(cellData.data() + std::size_t(c) * std::size_t(r),
                                         std::size_t(r));
      DescriptiveRecord g;
      if (describeVariable(cell, r, g) != 0) {
        xmlLine("</Item>");
        xmlLine("</GROUPS>");
        xmlLine("</AnovaTbl>");
        xmlLine("</RESULT>");
        return -1;
      }
      if (xmlFile) {
        std::fprintf(xmlFile, "%s%d%s\n", "<ID>", c + 1, "</ID>");
        std::fprintf(xmlFile, "%s%s%s%s%s%s%s%s%s", "<Name>", escapeXml(first.name).c_str(), "(",
                     escapeXml(label1).c_str(), ") by ", escapeXml(second.name).c_str(), "(",
                     escapeXml(label2).c_str(), ")</Name>");
      }
      writeDescriptiveItemXml(std::span<const DescriptiveRecord>(&g, 1), 0);
      formatDescriptiveSummary(g, text);
      xmlLine("</Item>");
    }
  }
  xmlLine("</GROUPS>");

  const std::string sources[4] = {first.name, second.name, "INTERACTION", "ERROR"};
  writeAnovaStat(sources, rows);
  printAnovaTable(text, sources, rows.ss, rows.df, rows.ms, rows.F, 4);
  writeMessage(1, "%s", text.c_str());
  writeMessage(0, "%s\n", "\nANOVA IS DONE !");
  return 0;
}

}  // namespace tabulon
