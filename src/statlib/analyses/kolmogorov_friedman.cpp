// The two-sample Kolmogorov-Smirnov test of every pair of analysis variables
// (the two variables' values as independent samples), and the Friedman
// two-way analysis of variance by ranks over all analysis variables with
// Kendall's coefficient of concordance.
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

namespace tabulon {

namespace {

// Smallest sample (and used-case count) for the Kolmogorov-Smirnov p-value.
constexpr int kKolmogorovMinimum = 20;

// Puts NaN after every number and treats two NaNs as equivalent, which gives std::sort the strict
// weak ordering it needs; a plain a < b would break that as soon as a sample held a NaN.
bool before(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }
// Equality that agrees with before(): two NaNs count as one tied value. The merge in
// kolmogorovSmirnovPair relies on this to step past NaNs, since NaN == NaN is false and the loop
// would not advance.
bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The Friedman statistics from the rank sums, corrected for ties within
// cases: Fr = 12 sum R^2 / (kN(k + 1)) - 3N(k + 1), divided by the tie
// factor 1 - T / (Nk(k^2 - 1)) with T the tie sum (as R's friedman.test);
// Kendall's W = Fr / (N(k - 1)), tie-corrected the same way (as PSPP's
// KENDALL). When every case ties all its values the tie factor is 0 and
// Fr, W and p are 0/0: not defined.
struct FriedmanFigures {
  // Stays on the chi-square scale with df degrees of freedom once the tie factor has been divided
  // out.
  double Fr = 0.0;
  int df = 0;
  double W = 0.0;
  double p = 0.0;
};

// Needs completeCases > 0, because N is a divisor; both writers leave before calling it when there
// are no complete cases. With k = 3, N = 4 and rank sums 4, 8, 12 the squares add to 224, so Fr =
// 12 * 224 / 48 - 48 = 8 and W = 8 / (2 * 4) = 1, full agreement among the cases.
FriedmanFigures friedmanFigures(const NonparametricRecord& r) {
  FriedmanFigures f;
  const double k = r.variableCount;
  const double N = r.completeCases;
  double squares = 0.0;
  for (int v = 0; v < r.variableCount; ++v)
    squares += r.friedmanRankSums[std::size_t(v)] * r.friedmanRankSums[std::size_t(v)];
  const double uncorrected = 12.0 * squares / (k * (k + 1.0) * N) - 3.0 * (k + 1.0) * N;
  const double correction = friedmanTieFactor(r);
  f.df = r.variableCount - 1;
  // The small bound catches a factor that should be 0 but kept a rounding residue, and the negated
  // comparison also sends a NaN factor here. df is already set, so it can be printed beside the
  // undefined figures.
  if (!(correction > 1e-12)) {
    f.Fr = f.W = f.p = kNotDefined;
    return f;
  }
  // Equal rank sums make the two terms of the uncorrected statistic cancel, and rounding can leave
  // a tiny negative result; the clamp keeps it out of the tail probability.
  f.Fr = std::max(uncorrected / correction, 0.0);
  f.W = f.Fr / (f.df * N);
  // The chi-square upper tail is written as a gamma tail with half the degrees of freedom as shape
  // and half the statistic as argument.
  f.p = gammaTailProbability(f.df / 2.0, f.Fr / 2.0);
  return f;
}

}  // namespace

// Sums the alternating series 2 * sum of (-1)^(u-1) exp(-2 u^2 lambda^2), taking lambda already
// squared so that no root is needed. For lambdaSquared = 1 the exponents are 2, 8, 18 and 32, and
// the result is about 0.27.
double kolmogorovSmirnovTail(double lambdaSquared) {
  // For small arguments the tail is practically 1 while the series converges slowly, so the sum is
  // skipped. The negated test also returns 1 for NaN and keeps zero out of the division below.
  if (!(lambdaSquared > 0.0625)) return 1.0;
  // Term u = K + 1 is the first with 2 u^2 lambda^2 above 20, so the loop bound and the break
  // agree on where to stop; the terms left out are below exp(-20).
  const int K = int(std::sqrt(10.0 / lambdaSquared));
  double sum = 0.0;
  for (int u = 1; u <= K + 1; ++u) {
    const double e = 2.0 * u * u * lambdaSquared;
    sum += (u % 2 ? 1.0 : -1.0) * std::exp(-e);
    if (e > 20.0) break;
  }
  return 2.0 * sum;
}

// Sorts copies of both samples and walks them together, tracking the largest gap between their
// empirical distribution functions. Position is the slot in the D and p arrays. The samples may
// differ in length after missing values are dropped one variable at a time.
void kolmogorovSmirnovPair(NonparametricRecord& record, std::span<const double> x,
                           std::span<const double> y, std::size_t position, bool diagonal) {
  // D = 0 and p = 1 are the answers for the diagonal, for an empty sample and for identical
  // distributions, so each early return below leaves a valid pair of entries.
  record.kolmogorovD[position] = 0.0;
  record.kolmogorovP[position] = 1.0;
  if (diagonal) return;
  const std::size_t used = std::min({std::size_t(record.usedCases), x.size(), y.size()});
  double* A = record.doubleWork.data();
  // The two samples share doubleWork, B starting right after the room for A, so the buffer must
  // hold at least 2 * used values.
  double* B = record.doubleWork.data() + used;
  std::size_t nA = 0, nB = 0;
  for (std::size_t i = 0; i < used; ++i) {
    // In listwise mode values are taken without looking for the missing marker; otherwise each
    // variable drops its own missing values, whatever the other variable holds in that case.
    if (record.listwise || x[i] != kMissingMarker) A[nA++] = x[i];
    if (record.listwise || y[i] != kMissingMarker) B[nB++] = y[i];
  }
  if (nA == 0 || nB == 0) return;
  std::sort(A, A + nA, before);
  std::sort(B, B + nB, before);
  double D = 0.0;
  std::size_t i = 0, j = 0;
  while (i < nA || j < nB) {
    // Takes the smaller of the two heads, or the head of the sample that still has values. Both
    // inner loops then pass the whole run of values equal to v, so the gap is measured after a tie
    // and not in the middle of it. For A = {1, 2} and B = {2, 3} the gaps are 0.5, 0.5 and 0, so D
    // = 0.5.
    const double v = j >= nB || (i < nA && !before(B[j], A[i])) ? A[i] : B[j];
    while (i < nA && sameValue(A[i], v)) ++i;
    while (j < nB && sameValue(B[j], v)) ++j;
    D = std::max(D, std::fabs(double(i) / double(nA) - double(j) / double(nB)));
  }
  if (D == 0.0) return;
  record.kolmogorovD[position] = D;
  const double a = double(nA), b = double(nB);
  // The limit applies to the smaller sample of this pair, so a p-value can be missing even when
  // the record has enough used cases. With D = 0.5 and 20 values in each sample the argument is
  // 0.25 * 400 / 40 = 2.5.
  record.kolmogorovP[position] = std::min(nA, nB) >= std::size_t(kKolmogorovMinimum)
                                     ? kolmogorovSmirnovTail(D * D * a * b / (a + b))
                                     : kMissingMarker;
}

// Appends to text and returns the number of characters added.
int printKolmogorovSmirnov(const NonparametricRecord& record, const AnalysisSession& session,
                           std::string& text) {
  const std::size_t start = text.size();
  text += "\nKolmogorov-Smirnov Two-Sample Test Statistics\n\n";
  printPackedMatrix(record.kolmogorovD, text, record.variableCount, record.variables, 0, -1,
                    session);
  text += "\n";
  // This test looks at the used cases of the whole record and drops the entire p-value matrix;
  // single pairs that fell short through missing values were marked earlier by
  // kolmogorovSmirnovPair.
  if (record.usedCases < kKolmogorovMinimum) {
    appendFormat(text, "p-values are not printed when the number of used cases is less than%3d.",
                 kKolmogorovMinimum);
  } else {
    text += "Two-tail p-values of Kolmogorov-Smirnov Tests\n";
    printPackedMatrix(record.kolmogorovP, text, record.variableCount, record.variables, 0,
                      kKolmogorovMinimum, session);
  }
  return int(text.size() - start);
}

void writeKolmogorovSmirnovXml(const NonparametricRecord& record, const AnalysisSession& session) {
  if (!xmlFile) return;
  writeNonparametricResultHeader(record, session, "Kolmogorov");
  writeNonparametricTableXml("<TwoSampleStat>", "</TwoSampleStat>", record, session,
                             record.kolmogorovD, 0);
  // The message element is written in either case and stays empty when there are enough cases. The
  // p-value table follows regardless, unlike in the text listing.
  std::fprintf(xmlFile, "%s\n", "<pValueMessage>");
  if (record.usedCases < kKolmogorovMinimum)
    std::fprintf(xmlFile, "p-values are not printed when the number of used cases is less than%3d.",
                 kKolmogorovMinimum);
  std::fprintf(xmlFile, "%s\n", "</pValueMessage>");
  writeNonparametricTableXml("<pValTbl>", "</pValTbl>", record, session, record.kolmogorovP, 0);
  writeNonparametricResultEnd();
}

// Shared by the Friedman statistic and the standard error of its multiple comparisons, so both use
// the same correction. A case with all k values tied adds k^3 - k to the tie sum: for k = 3 and N
// = 2 with one such case the factor is 1 - 24 / 48 = 0.5.
double friedmanTieFactor(const NonparametricRecord& record) {
  const double k = record.variableCount;
  const double N = record.completeCases;
  // With no complete cases or a single variable the divisor would be 0, so the factor is neutral.
  if (!(N > 0.0 && k > 1.0)) return 1.0;
  return std::max(1.0 - record.friedmanTies / (N * k * (k * k - 1.0)), 0.0);
}

// Ranks the variables within each case and adds the ranks up by variable. completeCases must
// already be set and must match the number of rows ranked here, since the figures divide by it.
void friedmanRankSums(NonparametricRecord& record) {
  std::fill(record.friedmanRankSums.begin(), record.friedmanRankSums.end(), 0.0);
  record.friedmanTies = 0.0;
  const int k = record.variableCount;
  // The sums were cleared first, so leaving here gives zeros and not the results of an earlier
  // run.
  if (record.completeCases == 0 || k < 1 || record.layout != 0) return;
  const std::span<double> values = std::span<double>(record.doubleWork).first(std::size_t(k));
  const std::span<int32_t> index = std::span<int32_t>(record.intWork).first(std::size_t(k));
  for (int row = 0; row < record.usedCases; ++row) {
    bool complete = true;
    for (int v = 0; v < k; ++v) {
      values[std::size_t(v)] = record.column(v)[std::size_t(row)];
      if (values[std::size_t(v)] == kMissingMarker) complete = false;
    }
    if (!record.listwise && !complete) continue;
    // rankWithTies replaces the values by their ranks in place and returns the tie sum of this
    // case, so the next line adds ranks, not data.
    record.friedmanTies += rankWithTies(values, index, k);
    for (int v = 0; v < k; ++v) record.friedmanRankSums[std::size_t(v)] += values[std::size_t(v)];
  }
}

int printFriedmanTest(const NonparametricRecord& record, const AnalysisSession& session,
                      std::string& text) {
  const std::size_t start = text.size();
  const int N = record.completeCases;
  appendFormat(text, "\nFriedman Two-way ANOVA by Ranks, Using%4d Variables and%7d Cases\n\n",
               record.variableCount, N);
  // Leaves before the mean ranks and friedmanFigures, which divide by N.
  if (N <= 0) {
    text += "No complete cases were found.\n";
    return int(text.size() - start);
  }
  // the names' column as wide as the widest name (at least 9)
  int width = 9;
  for (int v = 0; v < record.variableCount; ++v)
    width = std::max(width, int(variableName(session, record.variables[std::size_t(v)]).size()));
  appendFormat(text, "%-*s        Rank Sum   Mean Rank\n\n", width - 1, "Variable");
  for (int v = 0; v < record.variableCount; ++v) {
    const std::string name(variableName(session, record.variables[std::size_t(v)]));
    const double R = record.friedmanRankSums[std::size_t(v)];
    appendFormat(text, "%*s %14.1f%12.3f\n", width, name.c_str(), R, R / N);
  }
  const FriedmanFigures f = friedmanFigures(record);
  appendFormat(text, "\n Kendall's Coefficient of Concordance =%18.4f\n", f.W);
  appendFormat(text, "Friedman Test Statistic              =%18.4f\n", f.Fr);
  appendFormat(text, "Degrees of Freedom                   =%13d\n", f.df);
  appendFormat(text, "P-value                              =%18.4f\n", f.p);
  // Mode -1 asks for comparisons between variables from the Friedman rank sums; a mode of 0 or
  // more would mean the groups of that variable.
  printMultipleComparisons(record, -1, session, text);
  return int(text.size() - start);
}

void writeFriedmanXml(const NonparametricRecord& record, const AnalysisSession& session) {
  if (!xmlFile) return;
  std::FILE* x = xmlFile;
  writeNonparametricResultHeader(record, session, "Friedman");
  const int N = record.completeCases;
  if (N <= 0) {
    std::fprintf(x, "%s", "<Message>");
    std::fprintf(x, "%s\n", "No complete cases were found.");
    std::fprintf(x, "%s\n", "</Message>");
    // The closing call is needed on this path too, because the result header has already been
    // written.
    writeNonparametricResultEnd();
    return;
  }
  std::fprintf(x, "%s\n", "<RankTbl>");
  for (int v = 0; v < record.variableCount; ++v) {
    const double R = record.friedmanRankSums[std::size_t(v)];
    std::fprintf(x, "%s\n", "<line>");
    std::fprintf(x, "%s%s%s\n", "<VarName>",
                 escapeXml(variableName(session, record.variables[std::size_t(v)])).c_str(),
                 "</VarName>");
    std::fprintf(x, "%s%14.1f%s\n", "<RankSum>", R, "</RankSum>");
    std::fprintf(x, "%s%12.3f%s\n", "<RankMean>", R / N, "</RankMean>");
    std::fprintf(x, "%s\n", "</line>");
  }
  std::fprintf(x, "%s\n", "</RankTbl>");
  const FriedmanFigures f = friedmanFigures(record);
  std::fprintf(x, "%s\n", "<KenCoeConTbl>");
  std::fprintf(x, "%s\n%s\n", "<line>", "<Name>Kendall's Coefficient of Concordance</Name>");
  // Fr, W and p can be kNotDefined when every case is fully tied, so they go through figureText;
  // the degrees of freedom are a plain integer.
  std::fprintf(x, "%s%s%s\n", "<Value>", figureText("%18.4f", 18, f.W).c_str(), "</Value>");
  std::fprintf(x, "%s\n", "</line>");
  std::fprintf(x, "%s\n%s\n", "<line>", "<Name>Friedman Test Statistic</Name>");
  std::fprintf(x, "%s%s%s", "<Value>", figureText("%18.4f", 18, f.Fr).c_str(), "</Value>");
  std::fprintf(x, "%s\n", "</line>");
  std::fprintf(x, "%s\n%s\n", "<line>", "<Name>Degrees of Freedom</Name>");
  std::fprintf(x, "%s%d%s\n", "<Value>", f.df, "</Value>");
  std::fprintf(x, "%s\n", "</line>");
  std::fprintf(x, "%s\n%s\n", "<line>", "<Name>P value</Name>");
  std::fprintf(x, "%s%s%s\n", "<Value>", figureText("%18.4f", 18, f.p).c_str(), "</Value>");
  std::fprintf(x, "%s\n", "</line>");
  std::fprintf(x, "%s\n", "</KenCoeConTbl>");
  writeMultipleComparisonsXml(record, -1, session);
  writeNonparametricResultEnd();
}

}  // namespace tabulon
