// The sign test and the Wilcoxon signed-rank test of every pair of analysis
// variables, on the differences column minus row (x - y) of the used cases.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "columns.h"
#include "figures.h"
#include "moments.h"
#include "nonparametric.h"
#include "output.h"
#include "printers.h"
#include "probability.h"
#include "xml_writers.h"

namespace tabulon {

namespace {

// Whether case i of the pair takes part: under pairwise deletion both values
// must be present.
bool bothPresent(const NonparametricRecord& r, double x, double y) {
  // Under listwise deletion the values are not looked at here, so the columns must come with
  // incomplete cases already dropped: a missing marker would enter the differences as an ordinary
  // number.
  return r.listwise || (x != kMissingMarker && y != kMissingMarker);
}

}  // namespace

// Fills the pair count shown by both listings. The diagonal gets no special case, so its cell
// holds the variable's own number of valid cases.
void countPairs(NonparametricRecord& record, std::span<const double> x, std::span<const double> y,
                std::size_t position) {
  // The smallest of the three lengths keeps the loop inside both columns even when the record's
  // case count is larger than one of them.
  const std::size_t used = std::min({std::size_t(record.usedCases), x.size(), y.size()});
  int pairs = 0;
  for (std::size_t i = 0; i < used; ++i)
    if (bothPresent(record, x[i], y[i])) ++pairs;
  record.pairCounts[position] = pairs;
}

// Sums the exact binomial tail for up to 100 nonzero differences and uses the normal approximation
// above that. Zero differences are dropped, so N can be smaller than the pair count.
void signTestPair(NonparametricRecord& record, std::span<const double> x, std::span<const double> y,
                  std::size_t position, bool diagonal) {
  // These defaults are the final answer for a diagonal cell, and the p of 1 also stands for a
  // balanced split below.
  record.nonzeroCounts[position] = 0;
  record.positiveCounts[position] = 0;
  record.signP[position] = 1.0;
  if (diagonal) return;
  const std::size_t used = std::min({std::size_t(record.usedCases), x.size(), y.size()});
  int N = 0;
  int P = 0;
  for (std::size_t i = 0; i < used; ++i) {
    if (!bothPresent(record, x[i], y[i])) continue;
    const double d = x[i] - y[i];
    if (d == 0.0) continue;
    ++N;
    if (d > 0.0) ++P;
  }
  record.nonzeroCounts[position] = N;
  record.positiveCounts[position] = P;
  // No difference that is not 0: no trial to test, p not defined.
  if (N == 0) {
    record.signP[position] = kNotDefined;
    return;
  }
  // The smaller of the two sign counts makes the result the same whichever variable is subtracted.
  const int m = std::min(P, N - P);
  // The gap between the two sign counts less a continuity step of 1. With N = 5 and P = 3, m is 2
  // and t is 0, so p stays 1; an even split would otherwise double to more than 1.
  const double t = double(N) - 2.0 * m - 1.0;
  if (t <= 0.0) return;
  if (N > 100) {
    // t * t / N is a chi-square value with one degree of freedom, and its tail is the gamma tail
    // of shape 0.5 at half that value.
    record.signP[position] = gammaTailProbability(0.5, t * t / N * 0.5);
    return;
  }
  double coefficient = 1.0;
  double sum = 1.0;
  for (int i = 1; i <= m; ++i) {
    // Steps from one binomial coefficient to the next, in double because they outgrow an int well
    // before N = 100.
    coefficient = coefficient * (N - i + 1) / i;
    sum += coefficient;
  }
  // The exponent N - 1 instead of N doubles the one-sided tail. For N = 10 and P = 8, the sum is 1
  // + 10 + 45 = 56 and p = 56 / 512 = 0.109.
  record.signP[position] = sum * std::pow(0.5, N - 1);
}

// Ranks the absolute differences and tests the smaller like-signed rank sum. The work arrays are
// overwritten at each call, and intWork needs room for twice the used cases, doubleWork for once.
void wilcoxonTestPair(NonparametricRecord& record, std::span<const double> x,
                      std::span<const double> y, std::size_t position, bool diagonal) {
  record.nonzeroCounts[position] = 0;
  record.wilcoxonT[position] = 0.0;
  record.wilcoxonP[position] = 1.0;
  if (diagonal) return;
  const std::size_t used = std::min({std::size_t(record.usedCases), x.size(), y.size()});
  const std::span<int32_t> sign = std::span<int32_t>(record.intWork).first(used);
  const std::span<int32_t> index = std::span<int32_t>(record.intWork).subspan(used, used);
  const std::span<double> size = std::span<double>(record.doubleWork).first(used);
  int n = 0;
  for (std::size_t i = 0; i < used; ++i) {
    if (!bothPresent(record, x[i], y[i])) continue;
    const double d = x[i] - y[i];
    if (d == 0.0) continue;
    sign[std::size_t(n)] = d > 0.0 ? 1 : -1;
    size[std::size_t(n)] = std::fabs(d);
    ++n;
  }
  // The sign test writes this same field, with the same number for the same columns.
  record.nonzeroCounts[position] = n;
  // No difference that is not 0: no rank to test, p not defined.
  if (n == 0) record.wilcoxonP[position] = kNotDefined;
  // A single difference keeps T = 0 and p = 1, which is also its exact two-tail value.
  if (n <= 1) return;
  // From here size holds ranks instead of absolute differences, and each must stay at its
  // difference's place to match its sign.
  rankWithTies(size, index, n);
  double plus = 0.0;
  double minus = 0.0;
  for (int i = 0; i < n; ++i) (sign[std::size_t(i)] > 0 ? plus : minus) += size[std::size_t(i)];
  const double T = std::min(plus, minus);
  record.wilcoxonT[position] = T;
  if (plus == minus) return;
  // Each sign pattern has probability 0.5 to the n; one power less counts both tails.
  const double half = std::pow(0.5, n - 1);
  if (T <= 2.5) {
    // No two ranks sum to less than 3: the sets with a sum not above T are
    // the empty set and the single ranks up to T.
    double count = 1.0;
    // With ranks 1 to 6 and T = 2, the empty set and two single ranks give 3 / 32 = 0.094.
    if (T > 0.0)
      for (int i = 0; i < n; ++i)
        if (size[std::size_t(i)] <= T) count += 1.0;
    record.wilcoxonP[position] = count * half;
  } else if (n <= 8) {
    // Every subset of the first n - 1 ranks, bit b of the code taking rank b.
    const double upper = std::max(plus, minus);
    double count = 0.0;
    // Leaving the last rank out visits one of each subset and its complement, so both ends are
    // checked below. Ranks 1 to 4 with T = 3 give 5 of 8 codes, p = 0.625.
    for (unsigned code = 0; code < (1u << (n - 1)); ++code) {
      double sum = 0.0;
      for (int b = 0; b < n - 1; ++b)
        if (code & (1u << b)) sum += size[std::size_t(b)];
      if (sum <= T || sum >= upper) count += 1.0;
    }
    record.wilcoxonP[position] = count * half;
  } else {
    // Mean and variance of the rank sum when signs are random: n = 10 gives E = 27.5 and V =
    // 96.25.
    const double E = double(n) * (n + 1) / 4.0;
    const double V = (2.0 * n + 1.0) * E / 6.0;
    record.wilcoxonP[position] = gammaTailProbability(0.5, (E - T) * (E - T) / V * 0.5);
  }
}

// Appends to text and returns the number of characters added; the counts and p values must be
// filled for every pair beforehand.
int printSignTest(const NonparametricRecord& record, const AnalysisSession& session,
                  std::string& text) {
  const std::size_t start = text.size();
  const int k = record.variableCount;
  text += "\nSign Test Results\n";
  text += "Number of Pairs (cases with both values)\n";
  printCountTable(session, k, record.variables, record.pairCounts, text);
  text += "Number of Nonzero Differences\n";
  printCountTable(session, k, record.variables, record.nonzeroCounts, text);
  text += "Number of Positive (Column-Row) Differences\n";
  printCountTable(session, k, record.variables, record.positiveCounts, text);
  text += "\nTwo-tail p-values of Sign Test\n";
  printPackedMatrix(record.signP, text, k, record.variables, 0, -1, session);
  return int(text.size() - start);
}

int printWilcoxonTest(const NonparametricRecord& record, const AnalysisSession& session,
                      std::string& text) {
  const std::size_t start = text.size();
  const int k = record.variableCount;
  text += "\nWilcoxon Signed Rank Test Results\n";
  text += "Number of Pairs (cases with both values)\n";
  printCountTable(session, k, record.variables, record.pairCounts, text);
  text += "Number of Nonzero Differences\n";
  printCountTable(session, k, record.variables, record.nonzeroCounts, text);
  text += "\nSmaller Sum of Like-Signed Ranks\n";
  printPackedMatrix(record.wilcoxonT, text, k, record.variables, 1, -1, session);
  text += "\nTwo-tail p-values of Wilcoxon Signed Rank Test\n";
  printPackedMatrix(record.wilcoxonP, text, k, record.variables, 0, -1, session);
  return int(text.size() - start);
}

void writeSignTestXml(const NonparametricRecord& record, const AnalysisSession& session) {
  // Without an open XML file nothing is written; otherwise the header and end calls must enclose
  // the tables.
  if (!xmlFile) return;
  writeNonparametricResultHeader(record, session, "SignTest");
  writeNonparametricCountsXml("<PairsTbl>", "</PairsTbl>", record, session, record.pairCounts);
  writeNonparametricCountsXml("<NonZeroDiffTbl>", "</NonZeroDiffTbl>", record, session,
                              record.nonzeroCounts);
  writeNonparametricCountsXml("<PosDiffTbl>", "</PosDiffTbl>", record, session,
                              record.positiveCounts);
  writeNonparametricTableXml("<TwoTailTbl>", "</TwoTailTbl>", record, session, record.signP, 0);
  writeNonparametricResultEnd();
}

void writeWilcoxonXml(const NonparametricRecord& record, const AnalysisSession& session) {
  if (!xmlFile) return;
  writeNonparametricResultHeader(record, session, "Wilcoxon");
  writeNonparametricCountsXml("<PairsTbl>", "</PairsTbl>", record, session, record.pairCounts);
  writeNonparametricCountsXml("<NonZeroDiffTbl>", "</NonZeroDiffTbl>", record, session,
                              record.nonzeroCounts);
  writeNonparametricTableXml("<SumLikSignTbl>", "</SumLikSignTbl>", record, session,
                             record.wilcoxonT, 1);
  writeNonparametricTableXml("<TwoTailTbl>", "</TwoTailTbl>", record, session, record.wilcoxonP, 0);
  writeNonparametricResultEnd();
}

}  // namespace tabulon
