// Kendall's tau-b and Spearman's rank correlation of every pair of analysis
// variables, over the cases in which both values are present, with their
// two-tailed p-values for no association.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "columns.h"
#include "moments.h"
#include "nonparametric.h"
#include "output.h"
#include "printers.h"
#include "probability.h"

namespace tabulon {

namespace {

// Smallest case counts for the p-values.
constexpr int kKendallMinimum = 11;
// A coefficient (and its p) that is not defined: NaN, printed NA.
constexpr double kUndefinedRank = std::numeric_limits<double>::quiet_NaN();
constexpr int kSpearmanMinimum = 10;

// The pair's cases: x values to the first half of the double work array, y
// values to the second, in case order; returns their number.
int collectPairCases(NonparametricRecord& r, std::span<const double> x, std::span<const double> y) {
  const std::size_t used = std::min({std::size_t(r.usedCases), x.size(), y.size()});
  double* xs = r.doubleWork.data();
  double* ys = r.doubleWork.data() + used;
  int m = 0;
  for (std::size_t i = 0; i < used; ++i) {
    if (!r.listwise && (x[i] == kMissingMarker || y[i] == kMissingMarker)) continue;
    xs[m] = x[i];
    ys[m] = y[i];
    ++m;
  }
  return m;
}

// Ascending with NaN after every number, so sorts and merges stay in order.
bool before(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// Pairs i < j of the sequence with v[j] before v[i], counted while the
// sequence is merge-sorted in place.
int64_t countInversions(std::vector<double>& v, std::vector<double>& buffer) {
  const std::size_t n = v.size();
  int64_t inversions = 0;
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (before(v[j], v[i])) {
          inversions += int64_t(mid - i);
          buffer[k++] = v[j++];
        } else {
          buffer[k++] = v[i++];
        }
      }
      while (i < mid) buffer[k++] = v[i++];
      while (j < hi) buffer[k++] = v[j++];
    }
    std::swap(v, buffer);
  }
  return inversions;
}

// Pairs within runs of equal neighbours, t(t - 1)/2 per run of t.
template <class Equal>
int64_t tiedPairs(std::size_t n, Equal equal) {
  int64_t tied = 0;
  int64_t run = 1;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i < n && equal(i - 1, i)) {
      ++run;
      continue;
    }
    tied += run * (run - 1) / 2;
    run = 1;
  }
  return tied;
}

// The tie terms of the variance of Kendall's S over the runs of t equal
// neighbours: Σ t(t - 1)(2t + 5), Σ t(t - 1)(t - 2) and Σ t(t - 1), in
// double precision (a run of a million cases would pass the int64 range).
struct TieTerms {
  double v = 0.0, w = 0.0, u = 0.0;
};

template <class Equal>
TieTerms tieTerms(std::size_t n, Equal equal) {
  TieTerms terms;
  double run = 1.0;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i < n && equal(i - 1, i)) {
      run += 1.0;
      continue;
    }
    terms.v += run * (run - 1.0) * (2.0 * run + 5.0);
    terms.w += run * (run - 1.0) * (run - 2.0);
    terms.u += run * (run - 1.0);
    run = 1.0;
  }
  return terms;
}

// The variance of S under independence with the ties of both variables
// (Kendall, Rank Correlation Methods, 1970, ch. 4):
//   [n(n-1)(2n+5) - Σx v - Σy v] / 18 + Σx w Σy w / (9n(n-1)(n-2))
//   + Σx u Σy u / (2n(n-1));
// without ties n(n-1)(2n+5)/18.
double varianceOfS(double n, const TieTerms& x, const TieTerms& y) {
  double variance = (n * (n - 1.0) * (2.0 * n + 5.0) - x.v - y.v) / 18.0;
  if (n > 2.0) variance += x.w * y.w / (9.0 * n * (n - 1.0) * (n - 2.0));
  variance += x.u * y.u / (2.0 * n * (n - 1.0));
  return variance;
}

void printCorrelations(const NonparametricRecord& r, const AnalysisSession& session,
                       std::string& text, std::span<const double> coefficients,
                       std::span<const double> p, int minimum, const char* pTitle) {
  printPackedMatrix(coefficients, text, r.variableCount, r.variables, 0, -1, session);
  text += "\n";
  if (r.usedCases < minimum) {
    appendFormat(text, "p-values are not printed when the number of used cases is less than%3d.",
                 minimum);
    return;
  }
  text += pTitle;
  printPackedMatrix(p, text, r.variableCount, r.variables, 0, minimum, session);
}

void writeCorrelationsXml(const NonparametricRecord& r, const AnalysisSession& session,
                          const char* word, std::span<const double> coefficients,
                          std::span<const double> p, int minimum) {
  if (!xmlFile) return;
  writeNonparametricResultHeader(r, session, word);
  writeNonparametricTableXml("<RankCorrTbl>", "</RankCorrTbl>", r, session, coefficients, 0);
  if (r.usedCases < minimum) {
    std::fprintf(xmlFile, "%s", "<pValStat>");
    std::fprintf(xmlFile, "p-values are not printed when the number of used cases is less than%3d.",
                 minimum);
    std::fprintf(xmlFile, "%s\n", "</pValStat>");
  } else {
    std::fprintf(xmlFile, "%s\n", "<pValStat> </pValStat>");
    writeNonparametricTableXml("<TwoTailTbl>", "</TwoTailTbl>", r, session, p, 0);
  }
  writeNonparametricResultEnd();
}

}  // namespace

void kendallTauPair(NonparametricRecord& record, std::span<const double> x,
                    std::span<const double> y, std::size_t position, bool diagonal) {
  record.kendallTau[position] = diagonal ? 1.0 : 0.0;
  record.kendallP[position] = 1.0;
  if (diagonal) return;
  const int m = collectPairCases(record, x, y);
  if (m <= 1) return;
  const double* xs = record.doubleWork.data();
  const double* ys =
      record.doubleWork.data() + std::min({std::size_t(record.usedCases), x.size(), y.size()});
  // Knight's counting: order by x, then y; the discordant pairs are the
  // inversions of y in that order.
  std::vector<int32_t> order(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) order[std::size_t(i)] = i;
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    if (before(xs[a], xs[b])) return true;
    if (before(xs[b], xs[a])) return false;
    return before(ys[a], ys[b]);
  });
  const std::size_t n = std::size_t(m);
  const auto sameX = [&](std::size_t a, std::size_t b) { return xs[order[a]] == xs[order[b]]; };
  const int64_t tiedX = tiedPairs(n, sameX);
  const int64_t tiedBoth = tiedPairs(n, [&](std::size_t a, std::size_t b) {
    return xs[order[a]] == xs[order[b]] && ys[order[a]] == ys[order[b]];
  });
  std::vector<double> sequence(n), buffer(n);
  for (std::size_t i = 0; i < n; ++i) sequence[i] = ys[order[i]];
  const int64_t discordant = countInversions(sequence, buffer);
  // after the merge sort the sequence holds the y values in order
  const auto sameY = [&](std::size_t a, std::size_t b) { return sequence[a] == sequence[b]; };
  const int64_t tiedY = tiedPairs(n, sameY);
  const int64_t all = int64_t(m) * (m - 1) / 2;
  const int64_t nx = all - tiedX;
  const int64_t ny = all - tiedY;
  const int64_t S = all - tiedX - tiedY + tiedBoth - 2 * discordant;
  if (nx == 0 || ny == 0) {
    // a variable constant over the pair's cases: tau is not defined (R's NA)
    record.kendallTau[position] = record.kendallP[position] = kUndefinedRank;
    return;
  }
  if (S == 0) return;
  const double tau = double(S) / std::sqrt(std::fabs(double(nx) * double(ny)));
  record.kendallTau[position] = tau;
  if (m < kKendallMinimum) {
    record.kendallP[position] = kMissingMarker;
    return;
  }
  // Two-tailed normal probability of z = S / sd(S), the variance of S
  // corrected for the ties of both variables (without ties it is the
  // untied z of tau-b, 9 m (m - 1) tau^2 / (2 (2m + 5)) for z^2).
  const double variance = varianceOfS(double(m), tieTerms(n, sameX), tieTerms(n, sameY));
  if (!(variance > 0.0)) return;
  const double z2 = double(S) * double(S) / variance;
  record.kendallP[position] = gammaTailProbability(0.5, z2 / 2.0);
}

void spearmanPair(NonparametricRecord& record, std::span<const double> x, std::span<const double> y,
                  std::size_t position, bool diagonal) {
  record.spearmanRho[position] = diagonal ? 1.0 : 0.0;
  record.spearmanP[position] = 1.0;
  if (diagonal) return;
  const int m = collectPairCases(record, x, y);
  if (m <= 1) return;
  const std::size_t half = std::min({std::size_t(record.usedCases), x.size(), y.size()});
  const std::span<double> xs = std::span<double>(record.doubleWork).first(std::size_t(m));
  const std::span<double> ys = std::span<double>(record.doubleWork).subspan(half, std::size_t(m));
  const std::span<int32_t> index = std::span<int32_t>(record.intWork).first(std::size_t(m));
  const double M = m;
  const double D = M * (M * M - 1.0);
  const double Tx = rankWithTies(xs, index, m);
  const double Ty = rankWithTies(ys, index, m);
  double S = 0.0;
  for (int i = 0; i < m; ++i) {
    const double d = xs[std::size_t(i)] - ys[std::size_t(i)];
    S += d * d;
  }
  double r;
  if (Tx == 0.0 && Ty == 0.0) {
    r = 1.0 - 6.0 * S / D;
  } else {
    const double Sx = (D - Tx) / 12.0;
    const double Sy = (D - Ty) / 12.0;
    if (!(Sx > 0.0) || !(Sy > 0.0)) {
      // a variable constant over the pair's cases: rho is not defined (R's NA)
      record.spearmanRho[position] = record.spearmanP[position] = kUndefinedRank;
      return;
    }
    r = (Sx + Sy - S) / (2.0 * std::sqrt(Sx * Sy));
  }
  record.spearmanRho[position] = r;
  if (r == 0.0) return;
  if (m < kSpearmanMinimum)
    record.spearmanP[position] = kMissingMarker;
  else if (r * r >= 1.0)
    record.spearmanP[position] = 0.0;
  else
    record.spearmanP[position] = fTailProbability(1, m - 2, r * r * (m - 2) / (1.0 - r * r));
}

int printKendallTau(const NonparametricRecord& record, const AnalysisSession& session,
                    std::string& text) {
  const std::size_t start = text.size();
  text += "\nKendall Rank Correlation Coefficients\n\n";
  printCorrelations(record, session, text, record.kendallTau, record.kendallP, kKendallMinimum,
                    "Two-tail p-values of Kendall Correlations\n");
  return int(text.size() - start);
}

int printSpearman(const NonparametricRecord& record, const AnalysisSession& session,
                  std::string& text) {
  const std::size_t start = text.size();
  text += "\nSpearman Rank Correlation Coefficients\n";
  printCorrelations(record, session, text, record.spearmanRho, record.spearmanP, kSpearmanMinimum,
                    "Two-tail p-values of Spearman Correlations\n");
  return int(text.size() - start);
}

void writeKendallTauXml(const NonparametricRecord& record, const AnalysisSession& session) {
  writeCorrelationsXml(record, session, "Kendall", record.kendallTau, record.kendallP,
                       kKendallMinimum);
}

void writeSpearmanXml(const NonparametricRecord& record, const AnalysisSession& session) {
  writeCorrelationsXml(record, session, "Spearman", record.spearmanRho, record.spearmanP,
                       kSpearmanMinimum);
}

}  // namespace tabulon
