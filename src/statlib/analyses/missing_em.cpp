// EM estimation of means and covariances under missing data, its reports,
// the file of imputed values and the matrix file.
#include "missing_em.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>

#include "analyses.h"
#include "columns.h"
#include "covariance.h"
#include "matrix_file.h"
#include "missing_data.h"
#include "output.h"
#include "owned_files.h"
#include "printers.h"
#include "sweep.h"
#include "xml_writers.h"

namespace tabulon {

// Estimates means and covariances of data with missing cells by the EM algorithm, and fills the
// cells with their expected values given the observed ones. The steps share emState and depend on
// their order: read the cases, sort them so that equal missing patterns are adjacent, permute the
// data rows, take pairwise statistics, fill in starting values, then iterate. Data rows are thus
// in pattern order, and rowOrder followed by casePositions leads from a row back to its place in
// the data file. Results go out as a text report, as XML, into the working copy and into files
// beside the data file. runMissingEm is the entry; it resets emState before and after a run.
EmState emState;

namespace {

// Length of a lower triangle with its diagonal, 6 for p = 3. The factors are widened before the
// product so that a large p does not overflow int.
std::size_t packedSize(int p) { return std::size_t(p) * std::size_t(p + 1) / 2; }
// The EM step passes a missing and an observed variable in either order of size, so packedIndex
// has to give the same cell for (i, j) and (j, i).
std::size_t at(int i, int j) { return std::size_t(packedIndex(i, j)); }

// The folder of the data file, with its separator ("" for a bare name).
std::string dataFolder(const std::string& name) {
  // Both kinds of slash count, and the last one of either kind ends the folder. The separator
  // stays in the result so that a file name can be appended directly.
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The first row of each pattern (patterns in row order).
std::vector<int> patternStarts(const EmState& s) {
  // One entry more than there are patterns: rows start[g] up to but excluding start[g + 1] belong
  // to pattern g, and the last entry is the number of rows. Counts 3, 2 give 0, 3, 5.
  std::vector<int> start(std::size_t(s.patternCount) + 1, 0);
  for (int g = 0; g < s.patternCount; ++g)
    start[std::size_t(g) + 1] = start[std::size_t(g)] + s.patternCounts[std::size_t(g)];
  return start;
}

// Reads observedFlags, which computePairwiseStatistics fills, so it has no meaning before that
// call.
int missingIn(const EmState& s, int g) {
  int k = 0;
  for (int v = 0; v < s.variableCount; ++v)
    if (!s.observedFlags[std::size_t(g) * std::size_t(s.variableCount) + std::size_t(v)]) ++k;
  return k;
}

// One character per variable, 'M' where the pattern lacks a value. The caller picks the mark for
// present values: a blank in the text report, '*' in the XML.
std::string patternString(const EmState& s, int g, char observed) {
  std::string text(std::size_t(s.variableCount), observed);
  for (int v = 0; v < s.variableCount; ++v)
    if (!s.observedFlags[std::size_t(g) * std::size_t(s.variableCount) + std::size_t(v)])
      text[std::size_t(v)] = 'M';
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Data and patterns

int readEmData(AnalysisSession& session) {
  // Returns 0 when the data are ready, 1 when they do not suit the analysis and 2 when they cannot
  // be read. usedCases and completeCases are set only on success.
  EmState& s = emState;
  const int p = s.variableCount;
  std::vector<int32_t> mask;
  const int cases = session.header.numberOfCases;
  buildExclusionMask(session, mask);
  markMissingCases(-1, p, mask, s.variables, cases, session);
  // A mask entry of 0 keeps the case. casePositions[k] remembers the zero-based file position of
  // kept case k, which is needed later to write imputed cells back to the right places.
  s.casePositions.clear();
  for (int k = 0; k < int(mask.size()); ++k)
    if (mask[std::size_t(k)] == 0) s.casePositions.push_back(k);
  const int u = int(s.casePositions.size());
  s.data.assign(std::size_t(u) * std::size_t(p), kMissingMarker);
  std::vector<double> values;
  for (int v = 0; v < p; ++v) {
    // Each column must yield exactly one value per kept case; with another count the rows of
    // different variables would no longer belong to the same case.
    if (readMarkedColumn(session, values, s.variables[std::size_t(v)], mask) != u) {
      printConsole("%s", " can't read data!\n");
      return 2;
    }
    // Columns are spread into a matrix stored by rows, case k and variable v at k * p + v, because
    // the later steps work through one case at a time.
    for (int k = 0; k < u; ++k)
      s.data[std::size_t(k) * std::size_t(p) + std::size_t(v)] = values[std::size_t(k)];
  }
  int complete = 0;
  for (int k = 0; k < u; ++k) {
    bool full = true;
    for (int v = 0; v < p; ++v)
      if (s.data[std::size_t(k) * std::size_t(p) + std::size_t(v)] == kMissingMarker) full = false;
    if (full) ++complete;
  }
  // The starting covariance divides by u - 1, which needs at least two cases.
  if (u < 2) {
    writeMessage(0, "%s", " at least two cases are needed\n");
    return 1;
  }
  if (complete == u) {
    writeMessage(0, "%s", " there is no missing data!\n");
    return 1;
  }
  s.usedCases = u;
  s.completeCases = complete;
  return 0;
}

// Builds rowOrder and patternCounts so that cases with the same missing cells are adjacent and
// each pattern is followed by a near one. emIteration gains from this: it sweeps only the
// variables in which neighbouring patterns differ. The data themselves are not moved here.
int orderMissingPatterns() {
  EmState& s = emState;
  const int p = s.variableCount, u = s.usedCases;
  // Each case's missing cells as a bit set, so that the differences of two
  // cases are counted a word at a time.
  const std::size_t words = (std::size_t(p) + 63) / 64;
  // Each case takes a whole number of 64-bit words: 70 variables need 2, and variable 70 of a
  // wider set is bit 6 of word 1.
  std::vector<uint64_t> missing(std::size_t(u) * words, 0);
  std::vector<int> missingCount(std::size_t(u), 0);
  for (int k = 0; k < u; ++k)
    for (int v = 0; v < p; ++v)
      if (s.data[std::size_t(k) * std::size_t(p) + std::size_t(v)] == kMissingMarker) {
        missing[std::size_t(k) * words + std::size_t(v) / 64] |= uint64_t(1) << (v % 64);
        ++missingCount[std::size_t(k)];
      }
  // XOR leaves a bit set where exactly one of the two cases lacks the value: 0110 against 0011
  // gives 0101, a difference of 2. Zero means the same pattern.
  const auto differences = [&](int a, int b) {
    int d = 0;
    for (std::size_t w = 0; w < words; ++w)
      d += std::popcount(missing[std::size_t(a) * words + w] ^ missing[std::size_t(b) * words + w]);
    return d;
  };
  std::vector<int32_t>& order = s.rowOrder;
  order.resize(std::size_t(u));
  for (int k = 0; k < u; ++k) order[std::size_t(k)] = k;
  s.patternCounts.clear();

  // Complete cases to the front in file order; the first case with the most
  // missing values right after them.
  int front = 0, most = -1, mostCase = -1;
  // Positions from front up to k hold incomplete cases already seen, so a swap only ever moves one
  // of those backwards. Because of these moves mostCase keeps the case number, not its position.
  // The strict comparison lets the first of several equal cases win.
  for (int k = 0; k < u; ++k) {
    const int c = order[std::size_t(k)];
    if (missingCount[std::size_t(c)] == 0) {
      std::swap(order[std::size_t(front)], order[std::size_t(k)]);
      ++front;
    } else if (missingCount[std::size_t(c)] > most) {
      most = missingCount[std::size_t(c)];
      mostCase = c;
    }
  }
  // If there are complete cases they are pattern 0. emIteration and writeImputedValuesFile rely on
  // this when completeCases is above zero.
  if (front > 0) s.patternCounts.push_back(front);
  if (mostCase < 0) {
    s.patternCount = int(s.patternCounts.size());
    return 0;
  }
  // The search by case number finds where the swaps have left mostCase; it starts at front since
  // no incomplete case stands before it.
  const int at0 = int(std::find(order.begin() + front, order.end(), mostCase) - order.begin());
  std::swap(order[std::size_t(front)], order[std::size_t(at0)]);

  // Grow a group of the cases equal to the reference; the nearest other
  // case (fewest differences, then most missing values, then first found)
  // starts the next group.
  int start = front;
  // On entry to each round the groups before start are finished and order[start] is the reference
  // of the next one. Positions start to end - 1 hold its equals, and the cases seen that differ
  // lie from end on.
  while (start < u) {
    const int reference = order[std::size_t(start)];
    int end = start + 1;
    int best = -1, bestDiff = 0, bestMissing = 0;
    for (int j = start + 1; j < u; ++j) {
      const int c = order[std::size_t(j)];
      const int d = differences(c, reference);
      if (d == 0) {
        // The swap below moves whatever stands at end to j. If that is the best candidate, its
        // position has to follow it: with best = 1, end = 1 and a match at j = 2, the candidate
        // lands at 2. Without this the wrong case would start the next group.
        if (best == end) best = j;
        std::swap(order[std::size_t(end)], order[std::size_t(j)]);
        ++end;
        continue;
      }
      const int m = missingCount[std::size_t(c)];
      if (best < 0 || d < bestDiff || (d == bestDiff && m > bestMissing)) {
        best = j;
        bestDiff = d;
        bestMissing = m;
      }
    }
    s.patternCounts.push_back(end - start);
    // The candidate lies at or after end, so the swap leaves the finished group alone and makes it
    // the next reference. No candidate means that no case is left, and then end equals u.
    if (best >= 0) std::swap(order[std::size_t(end)], order[std::size_t(best)]);
    start = end;
  }
  s.patternCount = int(s.patternCounts.size());
  return 0;
}

// Puts the case rowOrder[k] into row k, using a second matrix so that no row is overwritten before
// it is copied. It must run exactly once after the ordering: a second call would permute the rows
// again and break their link to casePositions.
int permuteCaseRows() {
  EmState& s = emState;
  const std::size_t p = std::size_t(s.variableCount);
  std::vector<double> rows(s.data.size());
  for (std::size_t k = 0; k < s.rowOrder.size(); ++k)
    std::copy_n(s.data.begin() + std::ptrdiff_t(std::size_t(s.rowOrder[k]) * p), p,
                rows.begin() + std::ptrdiff_t(k * p));
  s.data.swap(rows);
  return 0;
}

// Besides the pairwise means and covariances for the report, this stores for each pattern the sums
// and raw cross products of its observed values. These do not change during the iterations, so
// emIteration starts from them instead of adding up the observed cells again. It has to see the
// missing markers, hence it runs before computeStartingValues replaces them.
int computePairwiseStatistics() {
  EmState& s = emState;
  const int p = s.variableCount, P = s.patternCount;
  const std::size_t packed = packedSize(p);
  s.means.assign(std::size_t(p), 0.0);
  s.covariance.assign(packed, 0.0);
  s.pairCounts.assign(packed, 0);
  s.observedFlags.assign(std::size_t(P) * std::size_t(p), 0);
  s.patternSums.assign(std::size_t(P) * std::size_t(p), 0.0);
  s.patternCrossProducts.assign(std::size_t(P) * packed, 0.0);
  // Each pair's covariance is taken over the cases in which both variables
  // are present, about the means of those cases (R's cov(use = "pairwise")):
  // per pair the running means of both variables over its own cases, and the
  // co-moment updated with them (Welford). A variable's own mean and
  // variance are those over all its cases, its available-case mean the
  // diagonal pair's.
  std::vector<double> rowMeans(packed, 0.0), columnMeans(packed, 0.0);
  const std::vector<int> start = patternStarts(s);
  for (int g = 0; g < P; ++g) {
    int32_t* observed = &s.observedFlags[std::size_t(g) * std::size_t(p)];
    // The rows of a group share one pattern, so its first row decides the flags for the whole
    // group.
    const double* first = &s.data[std::size_t(start[std::size_t(g)]) * std::size_t(p)];
    for (int v = 0; v < p; ++v) observed[v] = first[v] != kMissingMarker;
    double* sums = &s.patternSums[std::size_t(g) * std::size_t(p)];
    double* products = &s.patternCrossProducts[std::size_t(g) * packed];
    for (int r = start[std::size_t(g)]; r < start[std::size_t(g) + 1]; ++r) {
      const double* x = &s.data[std::size_t(r) * std::size_t(p)];
      for (int v = 0; v < p; ++v) {
        if (!observed[v]) continue;
        sums[v] += x[v];
        for (int j = 0; j <= v; ++j) {
          if (!observed[j]) continue;
          const std::size_t k = at(v, j);
          const double n = ++s.pairCounts[k];
          // The deviation of x[v] is taken from the old mean, that of x[j] from the new one; the
          // co-moment is exact only with this mix. For pairs (1, 2) and (3, 6) the first adds 0;
          // the second has dv = 3 - 1 = 2, moves the column mean to 4 and adds 2 * (6 - 4) = 4.
          // Divided by 2 - 1 the covariance is 4.
          const double dv = x[v] - rowMeans[k];
          rowMeans[k] += dv / n;
          columnMeans[k] += (x[j] - columnMeans[k]) / n;
          s.covariance[k] += dv * (x[j] - columnMeans[k]);
          products[k] += x[j] * x[v];
        }
      }
    }
  }
  for (int v = 0; v < p; ++v) s.means[std::size_t(v)] = rowMeans[at(v, v)];
  // fewer than two common cases: not defined (NA)
  for (std::size_t k = 0; k < packed; ++k)
    s.covariance[k] = s.pairCounts[k] >= 2 ? s.covariance[k] / (s.pairCounts[k] - 1)
                                           : std::numeric_limits<double>::quiet_NaN();
  return 0;
}

// Replaces the pairwise covariance by that of the data with means filled in, which is a proper
// covariance matrix; a pairwise one need not be, as its entries come from different cases.
// Afterwards the markers are gone from s.data, and only observedFlags tells which cells were
// missing.
void computeStartingValues() {
  EmState& s = emState;
  const int p = s.variableCount, u = s.usedCases;
  std::fill(s.covariance.begin(), s.covariance.end(), 0.0);
  for (int r = 0; r < u; ++r) {
    double* x = &s.data[std::size_t(r) * std::size_t(p)];
    for (int v = 0; v < p; ++v) {
      // A filled cell deviates by zero and adds nothing to the sums. The cell is filled before its
      // products are taken, and the cells j < v were filled earlier in the same row.
      if (x[v] == kMissingMarker) x[v] = s.means[std::size_t(v)];
      for (int j = 0; j <= v; ++j)
        s.covariance[at(v, j)] +=
            (x[v] - s.means[std::size_t(v)]) * (x[j] - s.means[std::size_t(j)]);
    }
  }
  for (double& c : s.covariance) c /= u - 1;
}

// One EM step. The E part fills each missing cell with its expected value under the previous
// estimates and adds up sums and cross products; the M part turns these into new means and
// covariances. Returns 1 when the estimates have settled, 0 to go on and -1 when a matrix cannot
// be swept.
int emIteration(int iteration) {
  EmState& s = emState;
  const int p = s.variableCount, u = s.usedCases, P = s.patternCount;
  const std::size_t packed = packedSize(p), pp = std::size_t(p);
  // One buffer serves all the spans below: four vectors of p and three packed triangles, 12 + 18 =
  // 30 numbers for p = 3. It must not be resized while the spans are in use, since they point into
  // it.
  s.work.resize(4 * pp + 3 * packed);
  s.indexWork.resize(4 * pp);
  const std::span<double> work(s.work);
  const std::span<double> sweepWork = work.subspan(0, pp), scale = work.subspan(pp, pp),
                          previousMeans = work.subspan(2 * pp, pp),
                          T = work.subspan(3 * pp, pp), U = work.subspan(4 * pp, packed),
                          previousCovariance = work.subspan(4 * pp + packed, packed),
                          swept = work.subspan(4 * pp + 2 * packed, packed);
  const std::span<int32_t> index(s.indexWork);
  const std::span<int32_t> isSwept = index.subspan(0, pp), status = index.subspan(pp, pp),
                           O = index.subspan(2 * pp, pp), Mv = index.subspan(3 * pp, pp);
  SweepSummary summary;

  // Only the first step tests whether the starting matrix can be swept on all variables. The
  // result of this trial is discarded: the first pattern loads swept anew.
  if (iteration == 0) {
    std::copy(s.covariance.begin(), s.covariance.end(), swept.begin());
    std::fill(status.begin(), status.end(), 1);
    if (sweepAll(p, swept, status, sweepWork, scale, 1, s.sweepTolerance, summary) != 0 ||
        summary.rowsLeft > 0)
      return -1;
  }

  // The expected values must all come from the estimates before this step, because s.means and
  // s.covariance serve from here on as accumulators.
  std::copy(s.means.begin(), s.means.end(), previousMeans.begin());
  std::copy(s.covariance.begin(), s.covariance.end(), previousCovariance.begin());
  // On a failure the estimates go back to those before this iteration.
  const auto fail = [&] {
    // Cells of s.data already refilled in this step are not restored; runEmAnalysis writes none of
    // them out after -1.
    std::copy(previousMeans.begin(), previousMeans.end(), s.means.begin());
    std::copy(previousCovariance.begin(), previousCovariance.end(), s.covariance.begin());
    return -1;
  };
  int g0 = 0;
  // Complete cases need no expectation, so their stored totals open the accumulators and the loop
  // starts at the next pattern. Without complete cases it begins with zeros at pattern 0.
  if (s.completeCases > 0) {
    std::copy_n(s.patternSums.begin(), pp, s.means.begin());
    std::copy_n(s.patternCrossProducts.begin(), packed, s.covariance.begin());
    g0 = 1;
  } else {
    std::fill(s.means.begin(), s.means.end(), 0.0);
    std::fill(s.covariance.begin(), s.covariance.end(), 0.0);
  }

  const std::vector<int> start = patternStarts(s);
  // Forces the first pattern to load the covariance, since swept and isSwept still hold leftovers
  // from earlier work.
  bool fresh = true;
  for (int g = g0; g < P; ++g) {
    // T and U are copies, so that the stored totals of the observed values remain intact for the
    // next iteration.
    std::copy_n(s.patternSums.begin() + std::ptrdiff_t(std::size_t(g) * pp), pp, T.begin());
    std::copy_n(s.patternCrossProducts.begin() + std::ptrdiff_t(std::size_t(g) * packed), packed,
                U.begin());
    const int32_t* observed = &s.observedFlags[std::size_t(g) * pp];
    int nO = 0, nM = 0;
    // Both lists come out ascending. With b <= a, Mv[b] <= Mv[a], so the loops below visit each
    // pair of missing variables once.
    for (int v = 0; v < p; ++v) (observed[v] ? O[std::size_t(nO++)] : Mv[std::size_t(nM++)]) = v;

    // Sweep exactly the observed variables, incrementally from the previous
    // pattern's matrix where that works, else from the covariance afresh.
    for (bool retried = false;;) {
      if (fresh) {
        std::copy(previousCovariance.begin(), previousCovariance.end(), swept.begin());
        std::fill(isSwept.begin(), isSwept.end(), 0);
      }
      // 1 sweeps a variable in, -1 sweeps it out again, 0 leaves it. If the last pattern observed
      // variables 0 and 1 and this one observes 1 and 2, the status is -1, 0, 1: two sweeps, not a
      // new start.
      for (int v = 0; v < p; ++v)
        status[std::size_t(v)] = observed[v] && !isSwept[std::size_t(v)]   ? 1
                                 : !observed[v] && isSwept[std::size_t(v)] ? -1
                                                                           : 0;
      const int result = sweepAll(p, swept, status, sweepWork, scale, fresh ? 1 : 0,
                                  fresh ? 1e-14 : s.sweepTolerance, summary);
      if (result != 0) return fail();
      // A status of zero marks a row as done or as needing nothing; only those rows are noted in
      // isSwept, so that it keeps matching the matrix.
      for (int v = 0; v < p; ++v) {
        if (status[std::size_t(v)] != 0) continue;
        if (observed[v]) isSwept[std::size_t(v)] = 1;
        else isSwept[std::size_t(v)] = 0;
      }
      if (summary.rowsLeft <= 0) {
        fresh = false;
        break;
      }
      // A row left over after an incremental sweep gets one retry from the covariance itself, with
      // the much smaller tolerance of 1e-14. If a fresh matrix fails too, the step fails, so the
      // loop runs at most twice.
      if (fresh || retried) return fail();
      fresh = true;
      retried = true;
    }

    const int ng = s.patternCounts[std::size_t(g)];
    // After the sweep the entries between missing variables are their covariances given the
    // observed ones, and those between a missing and an observed variable are regression
    // coefficients. The former is added once per case, hence ng times: filled cells lie on the
    // regression and lack its scatter, so without this term the variances would come out too
    // small. Totals of observed pairs stay as copied.
    for (int a = 0; a < nM; ++a) {
      const int m = Mv[std::size_t(a)];
      T[std::size_t(m)] = 0.0;
      for (int b = 0; b < nO; ++b) U[at(m, O[std::size_t(b)])] = 0.0;
      for (int b = 0; b <= a; ++b) U[at(m, Mv[std::size_t(b)])] = ng * swept[at(m, Mv[std::size_t(b)])];
    }
    for (int r = start[std::size_t(g)]; r < start[std::size_t(g) + 1]; ++r) {
      double* x = &s.data[std::size_t(r) * pp];
      for (int a = 0; a < nM; ++a) {
        const int m = Mv[std::size_t(a)];
        // The regression prediction from the observed values alone, so earlier fills have no
        // influence. With a mean of 10, one observed value 7 whose mean is 5 and a coefficient of
        // 0.5, the cell becomes 10 + 2 * 0.5 = 11.
        double value = previousMeans[std::size_t(m)];
        for (int b = 0; b < nO; ++b) {
          const int o = O[std::size_t(b)];
          value += (x[o] - previousMeans[std::size_t(o)]) * swept[at(m, o)];
        }
        x[m] = value;
      }
      // Only sums and products that involve a filled cell are added; those of observed pairs are
      // already in U, and adding them here would count them twice.
      for (int a = 0; a < nM; ++a) {
        const int m = Mv[std::size_t(a)];
        T[std::size_t(m)] += x[m];
        for (int b = 0; b <= a; ++b) U[at(m, Mv[std::size_t(b)])] += x[Mv[std::size_t(b)]] * x[m];
        for (int b = 0; b < nO; ++b) U[at(m, O[std::size_t(b)])] += x[O[std::size_t(b)]] * x[m];
      }
    }
    for (int v = 0; v < p; ++v) s.means[std::size_t(v)] += T[std::size_t(v)];
    for (std::size_t k = 0; k < packed; ++k) s.covariance[k] += U[k];
  }

  // Maximum likelihood divides by u, not by u - 1 as the starting values do.
  for (double& m : s.means) m /= u;
  // The covariance is the mean product less the product of the means, so the means must be final
  // by now. Values 1 and 3 give 10 / 2 - 2 * 2 = 1.
  for (int i = 0; i < p; ++i)
    for (int j = 0; j <= i; ++j)
      s.covariance[at(i, j)] = s.covariance[at(i, j)] / u - s.means[std::size_t(i)] * s.means[std::size_t(j)];

  // The change is relative for values above 1 in size and absolute below, which avoids dividing by
  // numbers near zero: from 200 to 200.1 counts as 0.0005, from 0.01 to 0.02 as 0.01.
  const auto changed = [&](double now, double before) {
    return std::fabs(now - before) / std::max(std::fabs(before), 1.0) > s.criterion;
  };
  for (int v = 0; v < p; ++v)
    if (changed(s.means[std::size_t(v)], previousMeans[std::size_t(v)])) return 0;
  for (std::size_t k = 0; k < packed; ++k)
    if (changed(s.covariance[k], previousCovariance[k])) return 0;
  // The filled cells in s.data come from the estimates before this step, which by now differ from
  // the new ones by no more than the criterion.
  return 1;
}

namespace {

// True when the covariance estimate can be swept on every row with pivots
// above the tolerance (relative to its diagonal), as the start's is.
bool sweepsWhole(const EmState& s) {
  const int p = s.variableCount;
  const std::size_t pp = std::size_t(p);
  // The sweep destroys its matrix, so it runs on a copy and the estimates stay fit for the report.
  std::vector<double> swept(s.covariance), work(pp), scale(pp);
  std::vector<int32_t> status(pp, 1);
  SweepSummary summary;
  return sweepAll(p, swept, status, work, scale, 1, s.sweepTolerance, summary) == 0 &&
         summary.rowsLeft <= 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reports

int formatMeansTable(const AnalysisSession& session, std::string& text, int p,
                     std::span<const int32_t> vars, std::span<const int32_t> counts,
                     std::span<const double> means) {
  // Appends to text and returns the number of characters added.
  const std::size_t begin = text.size();
  // every column one wider than the widest name (at least 10)
  int width = 10;
  for (int v = 0; v < p; ++v)
    width = std::max(width, int(variableName(session, vars[std::size_t(v)]).size()) + 1);
  // Ten variables to a block, each block with its own headings: 23 variables give blocks of 10, 10
  // and 3.
  for (int b = 0; b < p; b += 10) {
    const int e = std::min(p, b + 10);
    text += "\nVariable   ";
    for (int v = b; v < e; ++v)
      appendFormat(text, "%*s", width,
                   std::string(variableName(session, vars[std::size_t(v)])).c_str());
    text += "\n";
    // Counts come as the packed table of pairs, whose diagonal holds the cases of each variable by
    // itself. The EM estimates rest on all used cases and pass an empty span, which drops this
    // row.
    if (!counts.empty()) {
      text += "No. Cases ";
      for (int v = b; v < e; ++v) appendFormat(text, "%*d", width, counts[at(v, v)]);
      text += "\n";
    }
    text += "Mean       ";
    for (int v = b; v < e; ++v) appendFormat(text, "%*.4f", width, means[std::size_t(v)]);
    text += "\n";
  }
  return int(text.size() - begin);
}

void writeMeansXml(const AnalysisSession& session, int p, std::span<const int32_t> vars,
                   std::span<const int32_t> counts, std::span<const double> means) {
  // Follows the text table row by row, but without blocks and with six decimals where the text
  // shows four. Names are escaped because they may hold characters with a meaning in XML.
  writeXml("%s\n", "<line>");
  for (int v = 0; v < p; ++v)
    writeXml("<cell>%s</cell>\n", escapeXml(variableName(session, vars[std::size_t(v)])).c_str());
  writeXml("%s\n", "</line>");
  if (!counts.empty()) {
    writeXml("%s\n", "<line>");
    for (int v = 0; v < p; ++v) writeXml("<cell>%d</cell>\n", counts[at(v, v)]);
    writeXml("%s\n", "</line>");
  }
  writeXml("%s\n", "<line>");
  for (int v = 0; v < p; ++v) writeXml("<cell>%f</cell>\n", means[std::size_t(v)]);
  writeXml("%s\n", "</line>");
}

int formatPatternSummary(const AnalysisSession& session, std::string& text) {
  // Shows the pairwise means and covariances held in emState, so it must run before
  // computeStartingValues overwrites the covariance.
  const EmState& s = emState;
  const std::size_t begin = text.size();
  const int p = s.variableCount;
  appendFormat(text, " Number of missingness patterns in the data .%7d\n\n", s.patternCount);
  appendFormat(text, "In the summary of missingness patterns, %1s represents a missing value.\n\n",
               "M");
  text += "                         Variables";
  // Each table row begins with 7 + 8 + 8 + 2 = 25 characters, so variable 100 stands in column
  // 125. The heading fills 34 columns and 90 blanks follow, which puts the 1 exactly there.
  if (p >= 100) text += std::string(90, ' ') + "1";
  text += "\n";
  // The ruler ends at variable 100, while the pattern strings below it run on for all variables.
  const int m = std::min(p, 100);
  std::string tens, units;
  // A digit over each tenth variable: 23 variables get a 1 over variable 10 and a 2 over variable
  // 20. At variable 100 the digit is 0, which reads as 100 with the 1 above and the 0 below.
  for (int g = 1; g <= m / 10; ++g) tens += std::string(9, ' ') + char('0' + g % 10);
  for (int k = 0; k < m; ++k) units += char('0' + (k + 1) % 10);
  appendFormat(text, "   #        #       %1s    %s\n", "%", tens.c_str());
  appendFormat(text, "Missing   Cases   Cases  %s\n", units.c_str());
  text += "-------   -----   -----\n";
  // Percentages are of the used cases, not of all cases in the file: 7 of 40 print as 17.50.
  for (int g = 0; g < s.patternCount; ++g) {
    appendFormat(text, "%7d%8d%8.2f  ", missingIn(s, g), s.patternCounts[std::size_t(g)],
                 s.patternCounts[std::size_t(g)] * 100.0 / s.usedCases);
    text += patternString(s, g, ' ');
    text += "\n";
  }
  formatBanner(text);
  text += "\nVariable Means\n";
  formatMeansTable(session, text, p, s.variables, s.pairCounts, s.means);
  text += "\nPairwise-Present Covariance Matrix\n";
  printPackedMatrix(s.covariance, text, p, s.variables, 0, 0, session);
  text += "\n";
  text += "Sample Sizes for Each Pair of Variables\n";
  printCountTable(session, p, s.variables, s.pairCounts, text);
  return int(text.size() - begin);
}

void writePatternReportXml(const AnalysisSession& session) {
  const EmState& s = emState;
  // The legend names the marks used in the pattern strings; it must agree with the 'M' of
  // patternString and the '*' passed to it below.
  writeXml("%s%s%s%s%s%s%s%s\n", "<patRep>", "<Miss>", "M", "</Miss>", "<nonMiss>", "*",
           "</nonMiss>", "</patRep>");
  writeXml("%s\n", "<MisPatTbl>");
  for (int g = 0; g < s.patternCount; ++g) {
    writeXml("%s\n", "<line>");
    writeXml("<Missing>%d</Missing>\n", missingIn(s, g));
    writeXml("<nCases>%d</nCases>\n", s.patternCounts[std::size_t(g)]);
    writeXml("<pCases>%10.2f</pCases>\n", s.patternCounts[std::size_t(g)] * 100.0 / s.usedCases);
    writeXml("<MisPat>%s</MisPat>\n", patternString(s, g, '*').c_str());
    writeXml("%s\n", "</line>");
  }
  writeXml("%s\n", "</MisPatTbl>");
  writeXml("%s\n", "<MeanTbl>");
  writeMeansXml(session, s.variableCount, s.variables, s.pairCounts, s.means);
  writeXml("%s\n", "</MeanTbl>");
  writeXml("%s\n", "<PairCovTbl>");
  writeMatrixXml(s.variables, s.variableCount, s.covariance, 0, session);
  writeXml("%s\n", "</PairCovTbl>");
  writeXml("%s\n", "<PairSampleTbl>");
  writeMatrixHeaderXml(session, s.variableCount, s.variables, s.pairCounts);
  writeXml("%s\n", "</PairSampleTbl>");
}

int formatEmEstimates(int result, std::string& text, const AnalysisSession& session) {
  const EmState& s = emState;
  const std::size_t begin = text.size();
  formatBanner(text);
  // Returns before any XML is written, so a failed estimation leaves no MaxLikEst element. A
  // result of 0 only adds a warning, and the estimates of the last iteration are still reported.
  if (result == -1) {
    text += "EM Imputation failed because of a singular matrix.\n";
    return int(text.size() - begin);
  }
  if (result == 0)
    appendFormat(text, "Maximum likelihood algorithm did not converge in%4d iterations.\n",
                 s.maxIterations);
  text += "\n";
  text += "Maximum Likelihood Estimate of Means and Covariances\n";
  writeXml("%s\n", "<MaxLikEst>");
  formatMeansTable(session, text, s.variableCount, s.variables, {}, s.means);
  writeXml("%s\n", "<MeanEst>");
  writeMeansXml(session, s.variableCount, s.variables, {}, s.means);
  writeXml("%s\n", "</MeanEst>");
  printPackedMatrix(s.covariance, text, s.variableCount, s.variables, 0, 0, session);
  writeXml("%s\n", "<CovEst>");
  writeMatrixXml(s.variables, s.variableCount, s.covariance, 0, session);
  writeXml("%s\n", "</CovEst>");
  writeXml("%s\n", "</MaxLikEst>");
  return int(text.size() - begin);
}

std::string imputedValuesPath(const std::string& dataFileName) {
  // A bare data file name gives a bare result name, which then lies in the current folder.
  return dataFolder(dataFileName) + "MissingEM.dat";
}

int writeImputedValuesFile(const AnalysisSession& session) {
  const EmState& s = emState;
  const std::string path = imputedValuesPath(session.dataFileName);
  // Unlike the analysis steps, this function returns 1 for success and 0 for failure.
  // runEmAnalysis does not act on the value: the user gets the message and the working copy
  // already written stands.
  if (const std::string reason = outputRefusal(path, OutputKind::ImputedValues); !reason.empty()) {
    writeMessage(0, "%s\n", notWrittenLine(path, reason).c_str());
    return 0;
  }
  // The lines go to a fresh file that replaces the old one only when
  // complete.
  std::string temporary = temporaryNameBeside(path);
  // mkstemp writes the name it chose back into temporary, so the later remove and replace concern
  // the very file created here.
  const int descriptor = ::mkstemp(temporary.data());
  std::FILE* f = descriptor >= 0 ? ::fdopen(descriptor, "wb") : nullptr;
  if (!f) {
    // When only fdopen failed, the descriptor is still open and the empty file exists, so both
    // have to be cleared away here.
    if (descriptor >= 0) {
      ::close(descriptor);
      std::remove(temporary.c_str());
    }
    writeMessage(0, " The file %s could not be written.\n", path.c_str());
    return 0;
  }
  const int p = s.variableCount;
  const std::vector<int> start = patternStarts(s);
  const int first = s.completeCases > 0 ? 1 : 0;
  bool good = true;
  // A line with the variable number, then one line "position,value" per filled cell; a variable
  // without missing cells has just its number. The position is that in the data file, counted from
  // 0: if rowOrder[4] is 2 and casePositions[2] is 7, a value of 3.25 in row 4 is written as
  // "7,3.250000".
  for (int v = 0; v < p; ++v) {
    if (std::fprintf(f, "%d\r\n", s.variables[std::size_t(v)]) < 0) good = false;
    for (int g = first; g < s.patternCount; ++g) {
      if (s.observedFlags[std::size_t(g) * std::size_t(p) + std::size_t(v)]) continue;
      for (int r = start[std::size_t(g)]; r < start[std::size_t(g) + 1]; ++r)
        if (std::fprintf(f, "%d,%f\r\n",
                         s.casePositions[std::size_t(s.rowOrder[std::size_t(r)])],
                         s.data[std::size_t(r) * std::size_t(p) + std::size_t(v)]) < 0)
          good = false;
    }
  }
  // Buffered output may fail only when it is flushed, so the result of closing counts as well. The
  // file must be closed before it takes the place of the old one.
  if (std::fclose(f) != 0) good = false;
  good = good && replaceWithTemporary(temporary, path);
  if (!good) {
    std::remove(temporary.c_str());
    writeMessage(0, " The file %s could not be written.\n", path.c_str());
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Entry and run

int runEmAnalysis(AnalysisSession& session) {
  // Returns 0 on success and 2 on failure. The report is gathered in text and written at the end;
  // the early returns drop it and leave only their message, whereas the XML is written as the run
  // goes on.
  EmState& s = emState;
  std::string text;
  formatBanner(text);
  text += "EM IMPUTATION OF MISSING DATA\n\n";
  s.maxIterations = EmState{}.maxIterations;
  s.criterion = EmState{}.criterion;
  s.sweepTolerance = 1e-6;
  // The ordering reads the missing markers that readEmData has set, so it cannot come first. Data
  // that do not suit the analysis end the run like a read error.
  if (readEmData(session) != 0 || orderMissingPatterns() != 0) return 2;
  const int p = s.variableCount, u = s.usedCases, c = s.completeCases;
  const int cases = session.header.numberOfCases;
  std::string summary;
  // EM uses every case with a value in some variable: the deleted cases are
  // those it leaves out, not the complete ones
  formatCaseSummary(summary, p, session.dataFileName, cases, u, cases - u);
  text += summary;
  appendFormat(text, " Number of cases with missing data ..........%7d\n", u - c);
  // The statistics take rows start[g] onward as pattern g, which holds only once the rows have
  // been permuted.
  if (permuteCaseRows() != 0 || computePairwiseStatistics() != 0) return 2;
  // Values near 1e308 overflow their covariances: no estimate can be made
  // of them, which is said as such (not as a singular matrix).
  // (A pair of fewer than two common cases has a covariance that is not
  // defined, NaN, and is left to the estimation.)
  bool finite = std::all_of(s.means.begin(), s.means.end(),
                            [](double v) { return std::isfinite(v) || std::isnan(v); });
  // With two or more cases NaN fails the test too, as it can arise when one infinity is subtracted
  // from another.
  for (std::size_t k = 0; k < s.covariance.size() && k < s.pairCounts.size(); ++k)
    if (s.pairCounts[k] >= 2 && !std::isfinite(s.covariance[k])) finite = false;
  if (!finite) {
    writeMessage(0, "%s\n", " The values are too large for their covariances to be computed.");
    return 2;
  }
  writeXml("%s\n", "<MisInf>");
  writeXml("<nCase>%d</nCase>\n", cases);
  writeXml("<UsedCase>%d</UsedCase>\n", u);
  writeXml("<NumDeleted>%d</NumDeleted>\n", cases - u);
  writeXml("<CaseMiss>%d</CaseMiss>\n", u - c);
  writeXml("<Patterns>%d</Patterns>\n", s.patternCount);
  writeXml("%s\n", "</MisInf>");
  formatPatternSummary(session, text);
  writePatternReportXml(session);
  computeStartingValues();
  // The loop goes on while the result is 0. A 0 left after it therefore means that the iteration
  // limit was reached, which the report mentions but which does not count as failure.
  int result = 0;
  for (int iteration = 0; iteration < s.maxIterations && result == 0; ++iteration)
    result = emIteration(iteration);
  // Iterations that end on a singular covariance matrix (a variable an exact
  // combination of the others, as with one complete case) have found no
  // maximum: the likelihood grows without bound towards such a matrix, and
  // only the stopping rule ended them. The estimation has failed.
  if (result != -1 && !sweepsWhole(s)) result = -1;
  formatEmEstimates(result, text, session);
  // A failed estimation (a singular matrix) has no estimates to keep: the
  // working copy, MissingEM.dat and the matrix file stay as they were.
  // Otherwise the imputed cells go into the working copy; a copy that cannot
  // be written ends the call with nothing changed, and the files beside the
  // data file follow.
  if (result != -1) {
    const std::vector<int> start = patternStarts(s);
    std::vector<double> column;
    for (int v = 0; v < p; ++v) {
      // The whole column is read again, excluded cases included, and only the filled cells are
      // replaced. It is therefore indexed by file position and not by data row.
      if (readColumn(session, s.variables[std::size_t(v)], column) == 0) {
        printConsole("%s", " can't read data!\n");
        return 2;
      }
      for (int g = 0; g < s.patternCount; ++g) {
        if (s.observedFlags[std::size_t(g) * std::size_t(p) + std::size_t(v)]) continue;
        for (int r = start[std::size_t(g)]; r < start[std::size_t(g) + 1]; ++r)
          column[std::size_t(s.casePositions[std::size_t(s.rowOrder[std::size_t(r)])])] =
              s.data[std::size_t(r) * std::size_t(p) + std::size_t(v)];
      }
      keepFilledColumn(s.variables[std::size_t(v)], std::move(column));
      column = {};
    }
    // Comes after all columns have been handed over, so a column that cannot be read ends the call
    // before the working copy is written.
    if (!writeWorkingCopy(session)) return 2;
    writeImputedValuesFile(session);
    if (s.writeMatrix) {
      // The conversion gets a copy, which leaves the covariance estimates in emState as they were.
      std::vector<double> correlations = s.covariance;
      std::vector<double> deviations(static_cast<std::size_t>(p));
      covarianceToCorrelation(p, deviations, correlations);
      if (s.work.size() >= deviations.size())
        std::copy(deviations.begin(), deviations.end(), s.work.begin());
      writeMatrixFile(p, u, s.variables, correlations, deviations, s.means, session);
    }
  }
  int status = 0;
  if (result == -1) {
    // the cause first, then what was left as it was
    writeMessage(0, "%s\n",
                 " The covariance matrix is singular (a variable is constant, or a combination"
                 " of the others): its inverse, on which the estimation rests, is not defined.");
    writeMessage(0, "%s\n",
                 s.writeMatrix ? " The estimation failed; the working copy, MissingEM.dat and "
                                 "Matrix.kdf were not changed."
                               : " The estimation failed; the working copy and MissingEM.dat "
                                 "were not changed.");
    status = 2;
  }
  if (status == 0) writeWorkingCopyNotes();
  // Also written after a failed estimation, since the pattern summary and the pairwise statistics
  // remain valid and the text states the failure.
  writeMessage(1, "%s", text.c_str());
  if (status == 0) writeMessage(1, "%s", "EM missing data imputation is done.\n");
  return status;
}

// Checks the request, sets up emState and runs the analysis. Returns 0 on success, 2 when the
// request is refused or the run fails and -1 when memory runs out.
int runMissingEm(AnalysisSession& session, int nVars, std::span<int32_t> vars,
                 bool writeMatrix) {
  if (session.header.fileKind == 10) {
    writeMessage(0, "%s", "You have to use a raw data file to perform missing data imputation.\n");
    return 2;
  }
  if (session.selectionCount > 0) {
    writeMessage(0, "%s", " You cannot use selected data to perform Missing Data Analysis\n");
    return 2;
  }
  emState = EmState{};
  EmState& s = emState;
  // The count is capped at the length of the span. A count of zero or less leaves the list empty,
  // which the check for two variables below turns away.
  if (nVars > 0)
    s.variables.assign(vars.begin(), vars.begin() + std::min<std::size_t>(std::size_t(nVars), vars.size()));
  // The call returns how many variables remain, and the list is cut to that length, so those that
  // remain must stand at its front.
  if (!s.variables.empty())
    s.variables.resize(std::size_t(
        dropAlphanumericVariables(int(s.variables.size()), s.variables, "Selected", session)));
  s.variableCount = int(s.variables.size());
  if (s.variableCount < 2) {
    writeMessage(0, "%s\n", " You must select at least two variables");
    emState = EmState{};
    return 2;
  }
  s.writeMatrix = writeMatrix ? 1 : 0;
  // Everything is read from the working copy when an earlier call left one.
  if (openWorkingCopy(session) != 0) {
    emState = EmState{};
    return 2;
  }
  // RESULT is opened only after the last early return. Since running out of memory is caught
  // below, the closing tag is written in that case too.
  writeXml("%s\n", "<RESULT RTYPE=\"GENSTAT\">");
  writeXml("%s%s%s\n", "<Analysis>", "MisEM", "</Analysis>");
  writeXml("%s\n", "<DataInf>");
  writeXml("<nVar>%d</nVar>\n", s.variableCount);
  writeXml("%s\n", "</DataInf>");
  int status;
  try {
    status = runEmAnalysis(session);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory!");
    status = -1;
  }
  writeXml("%s\n", "</RESULT>");
  // Frees the data matrix and the work buffers, and makes sure that the next call finds nothing of
  // this one.
  emState = EmState{};
  return status;
}

}  // namespace tabulon
