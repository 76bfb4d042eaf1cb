#include "covariance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "columns.h"
#include "figures.h"
#include "output.h"

namespace tabulon {

CovarianceSettings covarianceSettings;

namespace {

std::size_t packedSize(std::size_t n) { return n * (n + 1) / 2; }

// Cases whose cross products are summed in one run before they are added
// to the block's: a run's columns stay in the first-level cache, and no sum
// runs over more than 1024 products in a lane.
constexpr std::size_t kProductRun = 2048;

// The sum of term(k), k = 0 .. n - 1 (n at most 64 x kRuns): runs of 64
// terms, each summed in four interleaved parts, and then the runs' sums
// added by halves. The rounding error grows with the run length and log n
// rather than with n, which keeps a block's means as exact as its values
// allow even when they are sorted.
constexpr std::size_t kRuns = 128;

template <class Term>
double blockSum(std::size_t n, const Term& term) {
  std::array<double, kRuns> runs;
  std::size_t r = 0;
  for (std::size_t lo = 0; lo < n; lo += 64) {
    const std::size_t hi = std::min(n, lo + 64);
    double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
    std::size_t k = lo;
    for (; k + 4 <= hi; k += 4) {
      p0 += term(k);
      p1 += term(k + 1);
      p2 += term(k + 2);
      p3 += term(k + 3);
    }
    for (; k < hi; ++k) p0 += term(k);
    runs[r++] = (p0 + p1) + (p2 + p3);
  }
  for (; r > 1; r = (r + 1) / 2) {
    for (std::size_t i = 0; i < r / 2; ++i) runs[i] = runs[2 * i] + runs[2 * i + 1];
    if (r % 2 != 0) runs[r / 2] = runs[r - 1];
  }
  return r == 0 ? 0.0 : runs[0];
}

// The cases of a block: about 256 K values over all its columns, from 512
// to 8192 cases (64 x kRuns), an even number. The file is read a block of a
// column at a time, so larger blocks mean fewer reads.
std::size_t blockCases(std::size_t columns) {
  return std::clamp<std::size_t>(262144 / std::max<std::size_t>(columns, 1), 512, 64 * kRuns) &
         ~std::size_t(1);
}

// Two doubles in one register (SSE2 on x86-64, NEON on ARM64).
using Lanes = double __attribute__((vector_size(16)));

inline Lanes load(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Sums of products of the block's columns (STRIDE values apart) over the
// cases lo .. hi - 1 (an even count): out[r][c] = sum of x(i0 + r, k)
// x(j0 + c, k) for rows i0, i0 + 1 and columns j0 .. j0 + 3. Each sum runs
// in two lanes, the even and the odd cases, added at the end: the same
// order on every processor.
void productTile(const double* X, std::size_t stride, std::size_t lo, std::size_t hi,
                 std::size_t i0, std::size_t j0, double out[2][4]) {
  const double* a = X + i0 * stride;
  const double* b = a + stride;
  const double* y0 = X + j0 * stride;
  const double* y1 = y0 + stride;
  const double* y2 = y1 + stride;
  const double* y3 = y2 + stride;
  Lanes a0{}, a1{}, a2{}, a3{}, b0{}, b1{}, b2{}, b3{};
  for (std::size_t k = lo; k < hi; k += 2) {
    const Lanes xa = load(a + k), xb = load(b + k);
    Lanes y = load(y0 + k);
    a0 += xa * y;
    b0 += xb * y;
    y = load(y1 + k);
    a1 += xa * y;
    b1 += xb * y;
    y = load(y2 + k);
    a2 += xa * y;
    b2 += xb * y;
    y = load(y3 + k);
    a3 += xa * y;
    b3 += xb * y;
  }
  const Lanes sums[2][4] = {{a0, a1, a2, a3}, {b0, b1, b2, b3}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = sums[r][c][0] + sums[r][c][1];
}

// Q = X'X over the first ROWS cases of the block (an even count), packed
// lower triangle of the first n columns, summed run by run. The block has a
// multiple of four columns, those past n zero, so that the tiles never
// leave it.
void blockProducts(const double* X, std::size_t stride, std::size_t rows, std::size_t n,
                   double* Q) {
  std::fill_n(Q, packedSize(n), 0.0);
  double out[2][4];
  for (std::size_t lo = 0; lo < rows; lo += kProductRun) {
    const std::size_t hi = std::min(rows, lo + kProductRun);
    for (std::size_t i0 = 0; i0 < n; i0 += 2) {
      for (std::size_t j0 = 0; j0 <= i0 + 1; j0 += 4) {
        productTile(X, stride, lo, hi, i0, j0, out);
        for (std::size_t r = 0; r < 2; ++r) {
          const std::size_t i = i0 + r;
          if (i >= n) continue;
          for (std::size_t c = 0; c < 4 && j0 + c <= i; ++c) Q[packedSize(i) + j0 + c] += out[r][c];
        }
      }
    }
  }
}

// The moments of one element (i, j) over the cases where both are present:
// their number, the two means, the sum of the products of the deviations
// from those means and the two sums of squared deviations.
struct PairMoments {
  int64_t count = 0;
  double meanI = 0.0, meanJ = 0.0, products = 0.0, squaresI = 0.0, squaresJ = 0.0;
};

// Adds the moments of a block's C cases (means mI and mJ, product sum M and
// square sums SI and SJ about them) to those of the blocks before (the
// pairwise update of Chan, Golub and LeVeque): the sums stay as exact as a
// pass over centred data.
void addBlock(PairMoments& s, int64_t C, double mI, double mJ, double M, double SI, double SJ) {
  if (s.count == 0) {
    s = {C, mI, mJ, M, SI, SJ};
    return;
  }
  const int64_t n = s.count + C;
  const double share = double(C) / double(n);
  const double dI = mI - s.meanI, dJ = mJ - s.meanJ;
  const double weight = double(s.count) * share;
  s.products += M + dI * dJ * weight;
  s.squaresI += SI + dI * dI * weight;
  s.squaresJ += SJ + dJ * dJ * weight;
  s.meanI += dI * share;
  s.meanJ += dJ * share;
  s.count = n;
}

// Values whose magnitude reaches 2^480 (or stays below 2^-480) are scaled by
// a power of two before their moments are formed: a sum of squares of up to
// 2^31 such values would otherwise overflow (or underflow to 0).
constexpr int kScaleLimit = 480;

// The missing values of a run of one variable's values (rule K of TEST):
// gone[k] 1 and the value 0, and one more missing value in the case's count.
template <int K>
void markMissing(const MissingTest& test, double* x, unsigned char* gone, int32_t* rowMissing,
                 std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    const bool absent = test.is<K>(x[k]);
    gone[k] = absent;
    x[k] = absent ? 0.0 : x[k];
    rowMissing[k] += absent;
  }
}

// The pass of covarianceMatrix over the data file, one block of cases at a
// time. A block holds the used cases of its part of the file, one column per
// variable, each variable's values multiplied by 2^exponent (0 unless the
// pass is repeated for values too large or too small). Each variable's
// present values, less its shift (its mean in the first block where it is
// present), are centred on their mean in the block and its missing entries
// set to 0, so that the block's X'X holds every
// element's cross products over the cases where both variables are present.
// An element's own means enter through the sums of the deviations over its
// cases: the variable's sum over all its cases (total) less its sum over the
// cases where the other is missing (lost), which only the cases with a
// missing value touch. The blocks' moments are then added up element by
// element. The shift keeps the blocks' means small numbers that differ by
// their true difference, not by roundings of the size of the values, which
// the addition of the blocks would multiply by the other variable's spread.
// Memory: a block of every variable and a few tables of n x n.
class BlockPass {
 public:
  // Throws std::bad_alloc.
  BlockPass(std::size_t n, bool listwise, std::span<const int> exponent)
      : n_(n),
        listwise_(listwise),
        exponent_(exponent.begin(), exponent.end()),
        largest_(n, 0.0),
        B_(blockCases((n + 3) / 4 * 4)),
        X_((n + 3) / 4 * 4 * B_, 0.0),
        absent_(n * B_),
        rowMissing_(B_),
        kept_(B_),
        present_(n),
        mean_(n),
        total_(n),
        shift_(n),
        shifted_(n),
        lost_(n * n),
        lostSquares_(n * n),
        both_(packedSize(n)),
        Q_(packedSize(n)),
        moments_(packedSize(n)) {
    here_.reserve(n);
  }

  std::size_t cases() const { return B_; }

  // Reads cases first .. first + R - 1 of every variable, marks the missing
  // values and keeps the used cases: selected, and listwise complete,
  // pairwise present in some variable. False when a column cannot be read.
  bool read(std::span<ColumnCursor> cursors, std::span<const MissingTest> missing,
            const AnalysisSession& session, int64_t first, std::size_t R) {
    std::fill_n(rowMissing_.begin(), R, 0);
    for (std::size_t v = 0; v < n_; ++v) {
      double* x = column(v);
      unsigned char* gone = absent(v);
      if (!cursors[v].read(first, std::span<double>(x, R))) return false;
      const MissingTest& test = missing[v];
      switch (test.kind()) {
        case 1: markMissing<1>(test, x, gone, rowMissing_.data(), R); break;
        case 2: markMissing<2>(test, x, gone, rowMissing_.data(), R); break;
        case 3: markMissing<3>(test, x, gone, rowMissing_.data(), R); break;
        case 4: markMissing<4>(test, x, gone, rowMissing_.data(), R); break;
        case 5: markMissing<5>(test, x, gone, rowMissing_.data(), R); break;
        default: markMissing<0>(test, x, gone, rowMissing_.data(), R); break;
      }
      const int e = exponent_[v];
      double largest = largest_[v];
      for (std::size_t k = 0; k < R; ++k) {
        if (e != 0) x[k] = std::scalbn(x[k], e);
        largest = std::max(largest, std::fabs(x[k]));
      }
      largest_[v] = largest;
    }
    b_ = 0;
    for (std::size_t k = 0; k < R; ++k) {
      const bool use = isCaseSelected(session, first + int64_t(k)) &&
                       (listwise_ ? rowMissing_[k] == 0 : rowMissing_[k] < int32_t(n_));
      if (use) kept_[b_++] = k;
    }
    if (b_ < R) {
      for (std::size_t v = 0; v < n_; ++v) {
        double* x = column(v);
        unsigned char* gone = absent(v);
        for (std::size_t t = 0; t < b_; ++t) {
          x[t] = x[kept_[t]];
          gone[t] = gone[kept_[t]];
        }
      }
      for (std::size_t t = 0; t < b_; ++t) rowMissing_[t] = rowMissing_[kept_[t]];
    }
    return true;
  }

  // The used cases of the block read last.
  std::size_t used() const { return b_; }

  // Adds the moments of the block read last to those of the blocks before.
  void add() {
    if (b_ == 0) return;
    for (std::size_t v = 0; v < n_; ++v) centre(v);
    missingSums();
    blockProducts(X_.data(), B_, b_ + b_ % 2, n_, Q_.data());
    for (std::size_t i = 0; i < n_; ++i) {
      for (std::size_t j = 0; j <= i; ++j) {
        const std::size_t e = packedSize(i) + j;
        const int64_t c = int64_t(present_[i]) + present_[j] - int64_t(b_) + both_[e];
        if (c == 0) continue;
        const double sumI = total_[i] - lost_[j * n_ + i];
        const double sumJ = total_[j] - lost_[i * n_ + j];
        const double squaresI = Q_[packedSize(i) + i] - lostSquares_[j * n_ + i];
        const double squaresJ = Q_[packedSize(j) + j] - lostSquares_[i * n_ + j];
        addBlock(moments_[e], c, mean_[i] + sumI / double(c), mean_[j] + sumJ / double(c),
                 Q_[e] - sumI * sumJ / double(c), std::max(squaresI - sumI * sumI / double(c), 0.0),
                 std::max(squaresJ - sumJ * sumJ / double(c), 0.0));
      }
    }
  }

  // The moments of packed element e; the mean of variable v (both on the
  // pass's scale); the largest magnitude of v's values read.
  const PairMoments& moments(std::size_t e) const { return moments_[e]; }
  double mean(std::size_t v) const {
    const PairMoments& m = moments_[packedSize(v) + v];
    return m.count > 0 ? shift_[v] + m.meanI : 0.0;
  }
  double largest(std::size_t v) const { return largest_[v]; }

 private:
  double* column(std::size_t v) { return X_.data() + v * B_; }
  unsigned char* absent(std::size_t v) { return absent_.data() + v * B_; }

  // Variable v of the block: its present count, its values less the shift
  // centred on their mean (mean_), missing entries 0, and the sum of the
  // deviations (total_). An odd case count gets a zero case.
  void centre(std::size_t v) {
    double* x = column(v);
    const unsigned char* gone = absent(v);
    int32_t count = 0;
    for (std::size_t t = 0; t < b_; ++t) count += !gone[t];
    present_[v] = count;
    mean_[v] = 0.0;
    total_[v] = 0.0;
    if (b_ % 2 != 0) x[b_] = 0.0;
    if (count == 0) return;
    const auto value = [x](std::size_t t) { return x[t]; };
    if (!shifted_[v]) {
      // The mean refined by the mean of the deviations from it: a constant
      // variable gets its value exactly, and deviations of 0.
      const double rough = blockSum(b_, value) / double(count);
      shift_[v] = rough + blockSum(b_, [x, gone, rough](std::size_t t) {
                            return gone[t] ? 0.0 : x[t] - rough;
                          }) / double(count);
      shifted_[v] = true;
    }
    const double s = shift_[v];
    double m = 0.0;
    if (count == int32_t(b_)) {  // nothing missing: the same without the tests
      m = blockSum(b_, [x, s](std::size_t t) { return x[t] - s; }) / double(count);
      for (std::size_t t = 0; t < b_; ++t) x[t] = (x[t] - s) - m;
    } else {
      m = blockSum(b_, [x, gone, s](std::size_t t) { return gone[t] ? 0.0 : x[t] - s; }) /
          double(count);
      for (std::size_t t = 0; t < b_; ++t) x[t] = gone[t] ? 0.0 : (x[t] - s) - m;
    }
    mean_[v] = m;
    total_[v] = blockSum(b_, value);
  }

  // The cases with a missing value: the lost sums (of values and of their
  // squares) and the counts of cases missing in both variables of an
  // element.
  void missingSums() {
    std::fill(lost_.begin(), lost_.end(), 0.0);
    std::fill(lostSquares_.begin(), lostSquares_.end(), 0.0);
    std::fill(both_.begin(), both_.end(), 0);
    for (std::size_t t = 0; t < b_; ++t) {
      if (rowMissing_[t] == 0) continue;
      here_.clear();
      for (std::size_t v = 0; v < n_; ++v)
        if (absent_[v * B_ + t]) here_.push_back(v);
      for (std::size_t a = 0; a < here_.size(); ++a) {
        const std::size_t j = here_[a];
        double* lostJ = lost_.data() + j * n_;
        double* squaresJ = lostSquares_.data() + j * n_;
        for (std::size_t i = 0; i < n_; ++i) {
          const double x = X_[i * B_ + t];
          lostJ[i] += x;
          squaresJ[i] += x * x;
        }
        for (std::size_t c = 0; c <= a; ++c) ++both_[packedSize(j) + here_[c]];
      }
    }
  }

  std::size_t n_;
  bool listwise_;
  std::vector<int> exponent_;          // values multiplied by 2^exponent
  std::vector<double> largest_;        // largest magnitude read, scaled
  std::size_t B_;                      // cases a block holds
  std::size_t b_ = 0;                  // used cases of the block read last
  std::vector<double> X_;              // the block by columns, a multiple of 4
  std::vector<unsigned char> absent_;  // by columns like X: 1 for a missing value
  std::vector<int32_t> rowMissing_;    // missing values of each case
  std::vector<std::size_t> kept_, here_;
  std::vector<int32_t> present_;
  std::vector<double> mean_, total_, shift_;
  std::vector<bool> shifted_;
  std::vector<double> lost_;         // lost_[j * n + i]: variable i where j is missing
  std::vector<double> lostSquares_;  // the same for the squares
  std::vector<int32_t> both_;        // packed: cases missing in both
  std::vector<double> Q_;            // packed X'X of the block
  std::vector<PairMoments> moments_;
};

int refuse(const char* message) {
  writeMessage(0, "%s\n", message);
  return 2;
}

}  // namespace

int covarianceMatrix(int n, std::span<const int32_t> variables, CovarianceSettings& settings,
                     std::span<double> covariances, std::span<double> means,
                     AnalysisSession& session, std::span<double> correlations) {
  constexpr const char* kNoSpace = " Not enough memory space!";
  constexpr const char* kNoColumn = " not enough memory!";
  if (n < 1 || variables.size() < std::size_t(n) || means.size() < std::size_t(n) ||
      covariances.size() < packedSize(std::size_t(n)) ||
      (!correlations.empty() && correlations.size() < packedSize(std::size_t(n))))
    return refuse(kNoSpace);
  const std::size_t nv = std::size_t(n);
  const std::size_t P = packedSize(nv);
  const int64_t N = std::max<int64_t>(session.header.numberOfCases, 0);
  const bool listwise = settings.listwise != 0;
  // A column that cannot be read would leave its missing values in the
  // sums: the matrix is refused instead (pairwise without a further line).
  const auto unreadable = [&] { return listwise ? refuse(kNoColumn) : 2; };

  std::vector<ColumnCursor> cursors(nv);
  std::vector<MissingTest> missing;
  missing.reserve(nv);
  for (std::size_t v = 0; v < nv; ++v) {
    if (!cursors[v].open(session, variables[v])) return unreadable();
    missing.emplace_back(session.descriptors[std::size_t(variables[v] - 1)]);
  }
  std::vector<int> exponent(nv, 0);
  std::optional<BlockPass> pass;
  int64_t used = 0;
  // Each column is read once, a block at a time; a second time, scaled,
  // when a variable's values are too large or too small for their squares.
  for (int round = 0; round < 2; ++round) {
    try {
      pass.emplace(nv, listwise, exponent);
    } catch (const std::bad_alloc&) {
      return refuse(kNoSpace);
    }
    used = 0;
    const int64_t B = int64_t(pass->cases());
    for (int64_t first = 0; first < N; first += B) {
      if (!pass->read(cursors, missing, session, first, std::size_t(std::min(B, N - first))))
        return unreadable();
      used += int64_t(pass->used());
      pass->add();
    }
    bool rescale = false;
    for (std::size_t v = 0; v < nv && round == 0; ++v) {
      const double largest = pass->largest(v);
      if (largest > 0.0 && std::abs(std::ilogb(largest)) >= kScaleLimit) {
        exponent[v] = -std::ilogb(largest);
        rescale = true;
      }
    }
    if (!rescale) break;
  }

  settings.casesUsed = int32_t(used);
  settings.averagePairCount = int32_t(used);
  if (used < 2) return refuse(" Fewer than two used cases were found!");

  int64_t pairSum = 0;
  for (std::size_t i = 0; i < nv; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      const std::size_t e = packedSize(i) + j;
      const PairMoments& m = pass->moments(e);
      pairSum += m.count;
      // a covariance of fewer than two cases is 0/0
      covariances[e] =
          m.count >= 2 ? std::scalbn(m.products / double(m.count - 1), -exponent[i] - exponent[j])
                       : std::numeric_limits<double>::quiet_NaN();
      if (correlations.empty()) continue;
      // From the pair's own cases, as its covariance: |r| <= 1.
      if (m.squaresI <= 0.0 || m.squaresJ <= 0.0)
        correlations[e] = std::numeric_limits<double>::quiet_NaN();
      else if (i == j)
        correlations[e] = 1.0;
      else
        correlations[e] =
            std::clamp(m.products / (std::sqrt(m.squaresI) * std::sqrt(m.squaresJ)), -1.0, 1.0);
    }
  }
  // Alpha does not depend on a common scale of its variables: taken on the
  // covariances scaled by one power of 2 (that of the widest variable, so
  // that none overflows), it holds for values whose covariances underflow
  // or overflow.
  if (settings.alphaWanted) {
    const int common = *std::min_element(exponent.begin(), exponent.end());
    std::vector<double> scaled(P);
    for (std::size_t i = 0; i < nv; ++i)
      for (std::size_t j = 0; j <= i; ++j) {
        const PairMoments& m = pass->moments(packedSize(i) + j);
        scaled[packedSize(i) + j] =
            m.count >= 2 ? std::scalbn(m.products / double(m.count - 1),
                                       2 * common - exponent[i] - exponent[j])
                         : std::numeric_limits<double>::quiet_NaN();
      }
    settings.alpha = sumPackedMatrix(scaled, n);
  }
  for (std::size_t v = 0; v < nv; ++v) means[v] = std::scalbn(pass->mean(v), -exponent[v]);
  if (!listwise) {
    const int64_t p = int64_t(P);
    settings.averagePairCount = int32_t((p + 2 * pairSum) / (2 * p));
  }
  return 0;
}

void covarianceToCorrelation(int n, std::span<double> deviations, std::span<double> matrix) {
  const std::size_t nv = n > 0 ? std::size_t(n) : 0;
  if (deviations.size() < nv || matrix.size() < packedSize(nv)) return;
  for (std::size_t i = 0; i < nv; ++i) {
    const double c = matrix[packedSize(i) + i];
    deviations[i] = c == 0.0 ? 0.0 : std::sqrt(std::fabs(c));
  }
  for (std::size_t i = 0; i < nv; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double& e = matrix[packedSize(i) + j];
      e = deviations[i] > 0 && deviations[j] > 0 ? e / (deviations[i] * deviations[j]) : 0.0;
    }
  }
}

double sumPackedMatrix(std::span<const double> matrix, int n) {
  // one item: n/(n - 1) = 1/0
  if (n <= 1 || matrix.size() < packedSize(std::size_t(n))) return kNotDefined;
  double diagonal = 0.0, below = 0.0;
  for (std::size_t i = 0; i < std::size_t(n); ++i) {
    for (std::size_t j = 0; j < i; ++j) below += matrix[packedSize(i) + j];
    diagonal += matrix[packedSize(i) + i];
  }
  const double all = 2.0 * below + diagonal;
  return definedRatio(double(n) / double(n - 1) * 2.0 * below, all);
}

}  // namespace tabulon
