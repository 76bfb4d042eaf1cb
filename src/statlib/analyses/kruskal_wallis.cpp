// Kruskal-Wallis one-way analysis of variance by ranks over the groups of the
// grouping variable (with the Mann-Whitney statistic for two groups), and the
// multiple comparisons of mean ranks that follow it (groups) and the Friedman
// test (variables): Dunn's z of each pair of mean ranks against two-sided
// Bonferroni bounds at three overall levels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "columns.h"
#include "figures.h"
#include "moments.h"
#include "nonparametric.h"
#include "output.h"
#include "printers.h"
#include "probability.h"

namespace tabulon {

namespace {

// Group sizes below this leave the p-value out.
constexpr int kSmallKruskalGroup = 6;
// Pairs with a group below this size are marked instead of starred.
constexpr int kSmallComparisonGroup = 11;
// The overall levels, held in single precision.
constexpr float kComparisonLevels[3] = {0.1f, 0.05f, 0.01f};

// Group sizes are stored variable by variable, groupCount entries each: with 3 groups, variable 2
// owns entries 6 to 8. The span points into the record, so it must not outlive it.
std::span<const int32_t> sizesOf(const NonparametricRecord& r, int v) {
  const std::size_t k = std::size_t(r.groupCount);
  return std::span<const int32_t>(r.groupSizes).subspan(std::size_t(v) * k, k);
}

// Uses the same layout as sizesOf, so one group index addresses the size and the rank sum
// together.
std::span<const double> rankSumsOf(const NonparametricRecord& r, int v) {
  const std::size_t k = std::size_t(r.groupCount);
  return std::span<const double>(r.groupRankSums).subspan(std::size_t(v) * k, k);
}

// What the listing and the XML file say about one variable's groups.
struct KruskalSummary {
  // Groups without cases are left out of this count, which decides the degrees of freedom and the
  // wording in both writers.
  int nonEmpty = 0;
  int first = -1;  // the first non-empty group
  // Set by a non-empty group below kSmallKruskalGroup; p then keeps its initial 0 and the writers
  // print a message in its place.
  bool smallGroup = false;
  // Belongs to the first non-empty group and is printed when exactly two groups have cases.
  double U = 0.0;
  double p = 0.0;
};

// Reads the results that kruskalWallisVariable left in the record, so that must have run for v
// before.
KruskalSummary summarise(const NonparametricRecord& r, int v) {
  KruskalSummary s;
  const auto n = sizesOf(r, v);
  const auto R = rankSumsOf(r, v);
  for (int g = 0; g < r.groupCount; ++g) {
    if (n[std::size_t(g)] <= 0) continue;
    ++s.nonEmpty;
    if (s.first < 0) s.first = g;
    if (n[std::size_t(g)] < kSmallKruskalGroup) s.smallGroup = true;
  }
  if (s.first >= 0) {
    const double nf = n[std::size_t(s.first)];
    // Subtracts the smallest rank sum that nf cases can have. Three cases with ranks 1, 2 and 4
    // sum to 7, and U = 7 - 3 * 4 / 2 = 1.
    s.U = R[std::size_t(s.first)] - nf * (nf + 1.0) / 2.0;
  }
  const double H = r.kruskalH[std::size_t(v)];
  // The chi-square tail has one degree of freedom less than the number of non-empty groups. An
  // undefined H, from a variable whose values are all tied, is passed on as an undefined p.
  if (s.nonEmpty >= 2 && !s.smallGroup)
    s.p = isDefinedFigure(H) ? gammaTailProbability((s.nonEmpty - 1) / 2.0, H / 2.0) : kNotDefined;
  return s;
}

// One row of the comparisons: items a < b; names only when b is empty.
struct ComparisonRow {
  // Indexes into Comparisons::names, which are group labels or variable names depending on the
  // mode.
  int a = 0;
  int b = 0;
  bool namesOnly = false;
  double difference = 0.0;
  double standardError = 0.0;
  double z = 0.0;
  // Takes precedence over stars when the row is written: the mark is then a minus sign.
  bool smallGroup = false;
  // The number of critical values that |z| exceeds, 0 to 3.
  int stars = 0;
};

// A default object, with items and count at 0, means there is nothing to compare. Count can also
// be 0 while items is set, when the Friedman rank sums are not there, so the writers test both.
struct Comparisons {
  int items = 0;
  int count = 0;  // M, the number of comparisons
  double critical[3] = {};
  std::vector<std::string> names;
  std::vector<ComparisonRow> rows;
};

// The comparisons of one mode, computed once for both writers.
Comparisons compareMeanRanks(const NonparametricRecord& r, int mode,
                             const AnalysisSession& session) {
  // A mode of 0 or more is a variable index and compares its groups; a negative mode compares the
  // variables themselves. All z-values, marks and bounds are settled here, so the listing and the
  // XML cannot disagree.
  Comparisons c;
  const bool groups = mode >= 0;
  if (groups && mode >= r.variableCount) return c;
  c.items = groups ? r.groupCount : r.variableCount;
  if (c.items < 2) return c;
  if (!groups && r.friedmanRankSums.size() < std::size_t(c.items)) return c;
  // Every pair of items counts, including pairs with an empty group that get no z-value. The
  // critical values below are based on this number.
  c.count = c.items * (c.items - 1) / 2;
  for (int i = 0; i < 3; ++i)
    c.critical[i] = std::fabs(inverseNormal(double(kComparisonLevels[i]) / (2.0 * c.count)));

  // Both modes fill the same two arrays, so one loop further down can form the mean ranks for
  // groups and for variables.
  std::vector<double> size(std::size_t(c.items));
  std::vector<double> rankSum(std::size_t(c.items));
  double F = 0.0;  // group mode: the variance factor of Dunn's standard error
  double commonError = 0.0;
  if (groups) {
    const auto n = sizesOf(r, mode);
    const auto R = rankSumsOf(r, mode);
    double N = 0.0;
    for (int a = 0; a < c.items; ++a) {
      size[std::size_t(a)] = n[std::size_t(a)];
      rankSum[std::size_t(a)] = R[std::size_t(a)];
      N += n[std::size_t(a)];
      c.names.push_back(r.groupLabels[std::size_t(a)]);
    }
    // T / (N - 1) removes the effect of ties. Without ties, N = 10 gives F = 110 / 12 = 9.17, and
    // two groups of 5 get a standard error of sqrt(9.17 * 0.4) = 1.91. With all values tied T = (N
    // - 1)N(N + 1), and F becomes 0.
    if (N > 1.0) F = (N * (N + 1.0) - r.kruskalTies[std::size_t(mode)] / (N - 1.0)) / 12.0;
    // Rounding can push a fully tied F slightly below 0, which would make the square root NaN.
    if (!(F > 0.0)) F = 0.0;
  } else {
    const double N = std::max(r.completeCases, 0);
    const double k = c.items;
    for (int a = 0; a < c.items; ++a) {
      // Each variable is ranked in every complete case, so all sizes are N. When N is 0 the pair
      // loop skips every item and no row is made.
      size[std::size_t(a)] = N;
      rankSum[std::size_t(a)] = r.friedmanRankSums[std::size_t(a)];
      c.names.emplace_back(variableName(session, r.variables[std::size_t(a)]));
    }
    // Within a case the ranks are exchangeable, so the difference of two
    // rank sums has variance Nk(k + 1)/6 times the tie factor (the one the
    // statistic is divided by): the mean ranks' difference has the square
    // root of k(k + 1)/(6N) times it as its standard error.
    if (N > 0.0) commonError = std::sqrt(k * (k + 1.0) / (6.0 * N) * friedmanTieFactor(r));
  }

  // Visits each pair once with a < b. An item a without cases yields no rows, while an empty b
  // yields a row with the two names and no figures.
  for (int a = 0; a + 1 < c.items; ++a) {
    const double na = size[std::size_t(a)];
    if (na <= 0.0) continue;
    for (int b = a + 1; b < c.items; ++b) {
      ComparisonRow row;
      row.a = a;
      row.b = b;
      const double nb = size[std::size_t(b)];
      if (nb <= 0.0) {
        row.namesOnly = true;
        c.rows.push_back(row);
        continue;
      }
      row.difference = rankSum[std::size_t(a)] / na - rankSum[std::size_t(b)] / nb;
      // Groups differ in size, so their error is worked out for each pair; variables share the
      // same N and thus one error.
      row.standardError = groups ? std::sqrt(F * (1.0 / na + 1.0 / nb)) : commonError;
      // every value tied: the standard error is 0 and z is 0/0
      row.z = definedRatio(row.difference, row.standardError);
      row.smallGroup = groups && std::min(na, nb) < kSmallComparisonGroup;
      // The levels fall from 0.1 to 0.01, so the bounds rise and the count of exceeded bounds is
      // the star count. For 3 comparisons the bounds are about 2.13, 2.39 and 2.94, and z = 2.5
      // gets two stars.
      for (double bound : c.critical)
        if (std::fabs(row.z) > bound) ++row.stars;
      c.rows.push_back(row);
    }
  }
  return c;
}

// The format must hold exactly one %s, and the value is written as it is: callers escape names
// beforehand.
void xmlText(const char* format, const std::string& value) {
  if (xmlFile) std::fprintf(xmlFile, format, value.c_str());
}

// The format must hold one floating-point conversion; the number is formatted into a string first
// and then written.
void xmlNumber(const char* format, double value) {
  if (!xmlFile) return;
  std::string text;
  appendFormat(text, format, value);
  std::fputs(text.c_str(), xmlFile);
}

// The critical-value line of level i without its line end.
std::string criticalLine(const Comparisons& c, int i) {
  // The opening text already holds one star, so level i adds i more: level 0 ends in (*) and level
  // 2 in (***). This matches the stars given to a row.
  std::string line;
  appendFormat(line, "%29.3f for an overall alpha of %5.2f (*", c.critical[i],
               double(kComparisonLevels[i]));
  line.append(std::size_t(i), '*');
  line += ")";
  return line;
}

}  // namespace

// Ranks the valid values of one variable over all groups together, then stores the group sizes,
// the rank sums, H and the tie sum in the variable's slots of the record. The writers and the
// multiple comparisons read them from there.
void kruskalWallisVariable(NonparametricRecord& record, std::span<const double> x, int v) {
  if (v < 0 || v >= record.variableCount || record.groupCount < 1) return;
  const std::size_t k = std::size_t(record.groupCount);
  const auto n = std::span<int32_t>(record.groupSizes).subspan(std::size_t(v) * k, k);
  const auto R = std::span<double>(record.groupRankSums).subspan(std::size_t(v) * k, k);
  // The slots are cleared before any return that depends on the data, so a variable with too few
  // values does not show results of an earlier run.
  std::fill(n.begin(), n.end(), 0);
  std::fill(R.begin(), R.end(), 0.0);
  record.kruskalH[std::size_t(v)] = 0.0;
  record.kruskalTies[std::size_t(v)] = 0.0;

  const int used = std::min({record.usedCases, int(x.size()), int(record.caseGroup.size())});
  const std::span<double> kept = std::span<double>(record.doubleWork).first(std::size_t(used));
  const std::span<int32_t> index = std::span<int32_t>(record.intWork).first(std::size_t(used));
  // intWork is split in two: the first part is scratch for the ranking, the second remembers the
  // group of each kept value. It must therefore hold at least 2 * used entries.
  const std::span<int32_t> keptGroup =
      std::span<int32_t>(record.intWork).subspan(std::size_t(used), std::size_t(used));
  int m = 0;
  for (int i = 0; i < used; ++i) {
    const int32_t g = record.caseGroup[std::size_t(i)];
    // Cases whose group code lies outside the table are left out of the ranking altogether, so
    // they do not shift the ranks of the others.
    if (g < 0 || g >= record.groupCount) continue;
    if (!record.listwise && x[std::size_t(i)] == kMissingMarker) continue;
    kept[std::size_t(m)] = x[std::size_t(i)];
    keptGroup[std::size_t(m)] = g;
    ++n[std::size_t(g)];
    ++m;
  }
  // One value or none cannot be ranked against anything; H stays 0, while the group sizes counted
  // above remain for the listing.
  if (m <= 1) return;

  // Afterwards kept holds ranks in the original order, so keptGroup still matches it position by
  // position.
  const double T = rankWithTies(kept, index, m);
  for (int i = 0; i < m; ++i) R[std::size_t(keptGroup[std::size_t(i)])] += kept[std::size_t(i)];
  const double M = m;
  double S = 0.0;
  for (std::size_t g = 0; g < k; ++g) {
    if (n[g] <= 0) continue;
    // (M + 1) / 2 is the mean of all ranks, so S measures how far the group means stray from it.
    // Ranks {1, 2} and {3, 4} give means 1.5 and 3.5, S = 2 + 2 = 4 and H = 12 * 4 / 20 = 2.4.
    const double d = R[g] / n[g] - (M + 1.0) / 2.0;
    S += n[g] * d * d;
  }
  double H = 12.0 * S / (M * (M + 1.0));
  // The largest tie sum possible, M^3 - M. The correction divides H by 1 - T / D: with M = 4 and
  // one tied pair T = 6 and D = 60, so H grows by 60 / 54.
  const double D = (M - 1.0) * M * (M + 1.0);
  // Every value tied (T = D): the tie correction divides 0 by 0.
  if (T >= D)
    H = kNotDefined;
  else if (T > 0.0)
    H = H * D / (D - T);
  record.kruskalH[std::size_t(v)] = H;
  record.kruskalTies[std::size_t(v)] = T;
}

// Prints one block per variable, appending to text, and returns the number of characters added,
// comparisons included.
int printKruskalWallis(const NonparametricRecord& record, const AnalysisSession& session,
                       std::string& text) {
  const std::size_t start = text.size();
  const std::string groupName(variableName(session, record.groupVariable));
  for (int v = 0; v < record.variableCount; ++v) {
    const std::string name(variableName(session, record.variables[std::size_t(v)]));
    appendFormat(text, " Kruskal-Wallis One-way ANOVA for %9s\n\n", name.c_str());
    const auto n = sizesOf(record, v);
    const auto R = rankSumsOf(record, v);
    // the groups' column as wide as the widest label and the grouping
    // variable's name above it (at least 8), the figures after it
    int width = std::max(8, int(groupName.size()) - 1);
    for (int g = 0; g < record.groupCount; ++g)
      if (n[std::size_t(g)] > 0)
        width = std::max(width, int(record.groupLabels[std::size_t(g)].size()));
    appendFormat(text, " %*s Frequency   Rank Sum   Mean Rank\n", width + 1, groupName.c_str());
    for (int g = 0; g < record.groupCount; ++g) {
      const int32_t size = n[std::size_t(g)];
      // Skipping empty groups also protects the division by size in the mean rank.
      if (size <= 0) continue;
      // a blank before each figure, so that a rank sum of 13 digits or more
      // (10^6 cases) does not run into the frequency
      appendFormat(text, "%*s %7d %13.1f %11.3f\n", width,
                   record.groupLabels[std::size_t(g)].c_str(), size, R[std::size_t(g)],
                   R[std::size_t(g)] / size);
    }
    text += "\n";
    const KruskalSummary s = summarise(record, v);
    if (s.nonEmpty == 0) {
      text += "For this variable, all groups are empty.\n";
    } else if (s.nonEmpty == 1) {
      text += "For this variable, there is only one non-empty group.\n";
    } else {
      // With exactly two groups H equals the square of the tie-corrected normal deviate of U
      // without continuity correction, which is why a single p-value is printed for both
      // statistics.
      if (s.nonEmpty == 2) appendFormat(text, "Mann-Whitney Test Statistic   =%14.1f\n", s.U);
      appendFormat(text, "Kruskal-Wallis Test Statistic =%13.4f\n",
                   record.kruskalH[std::size_t(v)]);
      if (s.smallGroup)
        appendFormat(text,
                     "The p-value is not calculated when a group size is smaller than%5d.\n",
                     kSmallKruskalGroup);
      else if (s.nonEmpty == 2)
        appendFormat(text, "P-value for both statistics   =%13.4f\n", s.p);
      else
        appendFormat(text, "P-value                       =%13.4f\n", s.p);
    }
    // Runs for each variable when the option bit is set, even if the messages above reported too
    // few groups; compareMeanRanks decides what can be listed.
    if (record.tests & kMultipleComparisons) printMultipleComparisons(record, v, session, text);
  }
  return int(text.size() - start);
}

void writeKruskalWallisXml(const NonparametricRecord& record, const AnalysisSession& session) {
  if (!xmlFile) return;
  std::FILE* f = xmlFile;
  writeNonparametricResultHeader(record, session, "Kruskal");
  for (int v = 0; v < record.variableCount; ++v) {
    std::fprintf(f, "%s\n", "<RankTbl>");
    const auto n = sizesOf(record, v);
    const auto R = rankSumsOf(record, v);
    for (int g = 0; g < record.groupCount; ++g) {
      const int32_t size = n[std::size_t(g)];
      if (size <= 0) continue;
      std::fprintf(f, "%s\n", "<line>");
      std::fprintf(f, "%s%s%s\n", "<GroupId>",
                   escapeXml(record.groupLabels[std::size_t(g)]).c_str(), "</GroupId>");
      std::fprintf(f, "%s%d%s\n", "<Frequency>", size, "</Frequency>");
      std::fprintf(f, "%s%14.1f%s\n", "<RankSum>", R[std::size_t(g)], "</RankSum>");
      std::fprintf(f, "%s%12.3f%s\n", "<MeanRank>", R[std::size_t(g)] / size, "</MeanRank>");
      std::fprintf(f, "%s\n", "</line>");
    }
    std::fprintf(f, "%s\n", "</RankTbl>");
    std::fprintf(f, "%s\n", "<GroupMessage>");
    // The same summary as in the listing picks the messages, so both outputs report the same case.
    const KruskalSummary s = summarise(record, v);
    if (s.nonEmpty == 0) {
      std::fprintf(f, "%s\n", "<line> For this variable, all groups are empty.</line>");
    } else if (s.nonEmpty == 1) {
      std::fprintf(f, "%s\n",
                   "<line> For this variable, there is only one non-empty group.</line> \n");
    } else {
      if (s.nonEmpty == 2)
        std::fprintf(f, "<line> Mann-Whitney Test Statistic   =%14.1f </line> \n", s.U);
      // H may be undefined when all values are tied, so it is turned into text by figureText and
      // not by a plain number format.
      std::fprintf(f, "<line> Kruskal-Wallis Test Statistic =%s </line>\n",
                   figureText("%13.4f", 13, record.kruskalH[std::size_t(v)]).c_str());
      if (s.smallGroup)
        std::fprintf(f, "The p-value is not calculated when a group size is smaller than%5d.\n",
                     kSmallKruskalGroup);
      else if (s.nonEmpty == 2)
        std::fprintf(f, "<line> P-value for both statistics   =%s </line> \n",
                     figureText("%13.4f", 13, s.p).c_str());
      else
        std::fprintf(f, "<line> P-value                       =%s </line> \n",
                     figureText("%13.4f", 13, s.p).c_str());
    }
    std::fprintf(f, "%s\n", "</GroupMessage>");
    if (record.tests & kMultipleComparisons) writeMultipleComparisonsXml(record, v, session);
  }
  writeNonparametricResultEnd();
}

// Mode is a variable index for Kruskal-Wallis groups, or negative for the Friedman variables.
// Returns the number of characters appended, and 0 with text untouched when there are no pairs.
int printMultipleComparisons(const NonparametricRecord& record, int mode,
                             const AnalysisSession& session, std::string& text) {
  const std::size_t start = text.size();
  const Comparisons c = compareMeanRanks(record, mode, session);
  if (c.items < 2 || c.count < 1) return 0;
  text += "\nMultiple Comparisons\n\n";
  text += "The null hypothesis is rejected if the z-statistic is larger in absolute\n";
  text += "value than critical z, which depends on the probability level alpha, and\n";
  appendFormat(text, "the number of comparisons.  For this analysis (%4d comparisons),\n",
               c.count);
  text += "critical z-values are:\n";
  for (int i = 0; i < 3; ++i) text += criticalLine(c, i) + "\n";
  text += "\n";
  if (mode >= 0) {
    text += "A minus sign after the z-statistic indicates that you should consult a\n";
    appendFormat(text, "table of significance values, because a group size is smaller than%3d.\n",
                 kSmallComparisonGroup);
  }
  // the two names' columns as wide as the widest name compared (at least 9)
  int width = 9;
  // Only names that occur in a row are measured, so the label of a group that is never listed does
  // not widen the table.
  for (const ComparisonRow& row : c.rows)
    for (const int k : {row.a, row.b}) width = std::max(width, int(c.names[std::size_t(k)].size()));
  // Width starts at 9, so the subtraction cannot go below zero. The padding goes on both sides of
  // the heading because each of the two name columns grows by that amount.
  const std::string widen(std::size_t(width - 9), ' ');
  text += "\n     " + widen + "Comparison" + widen + "       Mean Rank   Standard\n";
  if (mode >= 0)
    appendFormat(text, "%*s  -%*s   Difference   Error     z-statistic\n", width - 1, "Group",
                 width - 1, "Group");
  else
    appendFormat(text, "%*s - %*s   Difference   Error     z-statistic\n", width - 1, "Variable",
                 width - 1, "Variable");
  for (const ComparisonRow& row : c.rows) {
    appendFormat(text, "%*s %*s", width, c.names[std::size_t(row.a)].c_str(), width,
                 c.names[std::size_t(row.b)].c_str());
    // A row with names only ends right after them, since no mean rank exists for the empty group.
    if (!row.namesOnly) {
      appendFormat(text, "%12.3f%10.3f%10.3f", row.difference, row.standardError, row.z);
      if (row.smallGroup)
        text += " -";
      else
        text.append(std::size_t(row.stars), '*');
    }
    text += "\n";
  }
  return int(text.size() - start);
}

// Follows the same modes as printMultipleComparisons and writes inside the result element that the
// calling writer has opened and will close.
void writeMultipleComparisonsXml(const NonparametricRecord& record, int mode,
                                 const AnalysisSession& session) {
  if (!xmlFile) return;
  std::FILE* f = xmlFile;
  const Comparisons c = compareMeanRanks(record, mode, session);
  if (c.items < 2 || c.count < 1) return;
  std::fprintf(f, "%s\n", "<zValueMessage>");
  for (int i = 0; i < 3; ++i) {
    std::fprintf(f, "%s", "<line>");
    std::fprintf(f, "%s", criticalLine(c, i).c_str());
    std::fprintf(f, "\n%s\n", "</line>");
  }
  std::fprintf(f, "%s\n", " </zValueMessage>");
  // Written for group comparisons only, as the small-group mark is not used between variables.
  if (mode >= 0) std::fprintf(f, "%s%d%s\n", "<bKruskal>", kSmallComparisonGroup, "</bKruskal>");
  std::fprintf(f, "%s\n", "<CompareTbl>");
  for (const ComparisonRow& row : c.rows) {
    std::fprintf(f, "%s\n", "<line>");
    xmlText("<VarName1>%s</VarName1>\n", escapeXml(c.names[std::size_t(row.a)]));
    xmlText("<VarName2>%s</VarName2>\n", escapeXml(c.names[std::size_t(row.b)]));
    if (!row.namesOnly) {
      xmlNumber("<MeanRankDiff>%12.3f</MeanRankDiff>", row.difference);
      xmlNumber("<StdErr>%10.3f</StdErr>", row.standardError);
      // z is undefined when the standard error is 0, so it takes the figureText route, unlike the
      // difference and the error.
      xmlText("<zValue>%s</zValue>", figureText("%10.3f", 10, row.z));
      if (row.smallGroup)
        std::fprintf(f, "%s\n", "<Mark> - </Mark>");
      else
        std::fprintf(f, "%s%s%s\n", "<Mark>", std::string(std::size_t(row.stars), '*').c_str(),
                     "</Mark>");
    }
    std::fprintf(f, "%s\n", "</line>");
  }
  std::fprintf(f, "%s\n", "</CompareTbl>");
}

}  // namespace tabulon
