// unistat2.cpp: item univariate statistics.
#include "analyses/unistat2.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

struct Moments {
  double mean = 0.0, sd = 0.0, skew = 0.0, kurt = 0.0;
};

// The moments' ratios from the sums of N weights.
void finish(Moments& m, double n, double s2, double s3, double s4) {
  const double m2 = s2 / n, m3 = s3 / n, m4 = s4 / n;
  m.sd = std::sqrt(m2);
  // Equal values give m2 = 0, or a rounding residue of the mean's last bit
  // for non-integer values: no spread.
  const double floor = 1e-12 * std::max(1.0, std::fabs(m.mean));
  if (m.sd > floor) {
    m.skew = m3 / std::sqrt(m2 * m2 * m2);
    m.kurt = m4 / (m2 * m2) - 3.0;
  } else {
    m.sd = 0.0;
  }
}

// Population moments of the values X (weights W) taken where TAKE is true.
// With no weight the moments are 0; with no spread skewness and kurtosis
// are 0 (the ratios have no value then).
template <class Weight, class Value, class Take>
Moments moments(std::size_t rows, Weight w, Value x, Take take) {
  double n = 0.0, sum = 0.0;
  for (std::size_t i = 0; i < rows; ++i)
    if (take(i)) {
      n += w(i);
      sum += w(i) * x(i);
    }
  Moments m;
  if (n <= 0.0) return m;
  m.mean = sum / n;
  double s2 = 0.0, s3 = 0.0, s4 = 0.0;
  for (std::size_t i = 0; i < rows; ++i)
    if (take(i)) {
      const double d = x(i) - m.mean;
      const double d2 = d * d;
      s2 += w(i) * d2;
      s3 += w(i) * d2 * d;
      s4 += w(i) * d2 * d2;
    }
  finish(m, n, s2, s3, s4);
  return m;
}

// moments() of the valid responses of up to kSide items at once (columns
// COL of NCAT categories), and each item's score, the weighted sum of its
// responses (which is the mean's sum). Each item's sums are formed case by
// case as moments() forms them, so the figures are the same to the bit;
// the items only run side by side, which keeps the processor busy.
constexpr std::size_t kSide = 4;

template <class Weight>
void item_moments(std::size_t rows, std::size_t G, const int32_t* const* col,
                  const int32_t* ncat, Weight w, Moments* out, double* score) {
  double n[kSide] = {}, sum[kSide] = {};
  for (std::size_t i = 0; i < rows; ++i) {
    const double wi = w(i);
    for (std::size_t g = 0; g < kSide; ++g) {
      if (g >= G || !valid_response(col[g][i], ncat[g])) continue;
      n[g] += wi;
      sum[g] += wi * double(col[g][i]);
    }
  }
  double s2[kSide] = {}, s3[kSide] = {}, s4[kSide] = {};
  for (std::size_t g = 0; g < G; ++g) {
    out[g] = Moments{};
    score[g] = sum[g];
    if (n[g] > 0.0) out[g].mean = sum[g] / n[g];
  }
  for (std::size_t i = 0; i < rows; ++i) {
    const double wi = w(i);
    for (std::size_t g = 0; g < kSide; ++g) {
      if (g >= G || n[g] <= 0.0 || !valid_response(col[g][i], ncat[g])) continue;
      const double d = double(col[g][i]) - out[g].mean;
      const double d2 = d * d;
      s2[g] += wi * d2;
      s3[g] += wi * d2 * d;
      s4[g] += wi * d2 * d2;
    }
  }
  for (std::size_t g = 0; g < G; ++g)
    if (n[g] > 0.0) finish(out[g], n[g], s2[g], s3[g], s4[g]);
}

std::string_view name_of(std::span<const char> labels, int32_t v) {
  if (v < 1) return {};
  const std::size_t at = std::size_t(v - 1) * 32;
  if (at >= labels.size()) return {};
  return std::string_view(labels.data() + at, std::min<std::size_t>(10, labels.size() - at));
}

void put(std::span<double> a, std::size_t i, double v) {
  if (i < a.size()) a[i] = v;
}

}  // namespace

void UNISTAT2(std::span<const int32_t> RESP, std::span<const int32_t> ITEMV,
              std::span<const double> CONT, std::span<const int32_t> CONTV,
              std::span<double> MEAN, std::span<double> SKEW, std::span<double> KURT,
              std::span<double> SD, int32_t IVB, std::span<const char> LABELS) {
  const std::size_t items = std::size_t(std::max(IVB, 0));
  const bool freq = RUNOPT.JFREQ != 0;
  const std::size_t cols = items + (freq ? 1 : 0);
  std::size_t rows = std::size_t(std::max(DATDES.NNN, 0));
  if (cols > 0) rows = std::min(rows, RESP.size() / cols);
  auto resp = [&](std::size_t i, std::size_t j) { return RESP[j * rows + i]; };

  if (CTLCOM.print_level == 1) {
    rt::write(UNIT_LISTING, "('<UNISTAT2> IY')");
    rt::write(UNIT_LISTING, "('IVB=',I2,' JFREQ=',I2)", {IVB, RUNOPT.JFREQ});
    for (std::size_t r = 1; r <= rows; ++r) {
      if (r >= 10 && r + 10 <= rows) continue;
      std::vector<int32_t> line;
      if (!freq) line.push_back(int32_t(r));
      for (std::size_t j = 0; j < cols; ++j) line.push_back(resp(r - 1, j));
      rt::write(UNIT_LISTING, "(I6,10I3)", {std::span<const int32_t>(line)});
    }
  }

  // Case weights (the frequency column, or 1) and the number of cases.
  const int32_t* weights = freq ? RESP.data() + items * rows : nullptr;
  const auto weight = [weights](std::size_t i) {
    return weights ? double(std::max(weights[i], 0)) : 1.0;
  };
  double N = 0.0;
  for (std::size_t i = 0; i < rows; ++i) N += weight(i);
  GRPCOM.NCASEG[0] = int32_t(std::min(N, 2147483647.0));

  std::vector<Moments> item(items);
  std::vector<double> score(items, 0.0);
  for (std::size_t j0 = 0; j0 < items; j0 += kSide) {
    const std::size_t G = std::min(kSide, items - j0);
    const int32_t* col[kSide] = {};
    int32_t ncat[kSide] = {};
    for (std::size_t g = 0; g < G; ++g) {
      const std::size_t j = j0 + g;
      col[g] = RESP.data() + j * rows;
      ncat[g] = j < std::size_t(ItemCategoryTable::ITEMS) ? ITEM_CATEGORY_TABLE.JITEMC[j] : 0;
    }
    item_moments(rows, G, col, ncat, weight, item.data() + j0, score.data() + j0);
  }
  for (std::size_t j = 0; j < items; ++j) {
    put(MEAN, j, item[j].mean);
    put(SKEW, j, item[j].skew);
    put(KURT, j, item[j].kurt);
    put(SD, j, item[j].sd);
  }

  const std::size_t ncont = std::size_t(std::max(TECOPT.NCONT, 0));
  std::vector<Moments> cont(ncont);
  for (std::size_t k = 0; k < ncont; ++k) {
    const bool there = (k + 1) * rows <= CONT.size();
    auto take = [&](std::size_t) { return there; };
    auto x = [&](std::size_t i) { return CONT[k * rows + i]; };
    cont[k] = moments(rows, weight, x, take);
    put(MEAN, k, cont[k].mean);
    put(SKEW, k, cont[k].skew);
    put(KURT, k, cont[k].kurt);
    put(SD, k, cont[k].sd);
  }

  rt::write(UNIT_LISTING, "(//1X,'ITEM UNIVARIATE STATISTICS')");
  const bool binary = RUNOPT.MAXCAT == 2;
  if (binary)
    rt::write(UNIT_LISTING,
              "(4X,'ITEM',7X,'NAMES',8X,'MEAN',8X,'S.D.',4X,'SKEWNESS',4X,'KURTOSIS',6X,"
              "'SCORES')");
  else
    rt::write(UNIT_LISTING,
              "(4X,'ITEM',7X,'NAMES',8X,'MEAN',8X,'S.D.',4X,'SKEWNESS',4X,'KURTOSIS')");
  for (std::size_t j = 0; j < items; ++j) {
    const int32_t v = j < ITEMV.size() ? ITEMV[j] : 0;
    const Moments& m = item[j];
    if (binary)
      rt::write(UNIT_LISTING, "(4X,I4,2X,A10,4F12.4,I12)",
                {v, name_of(LABELS, v), m.mean, m.sd, m.skew, m.kurt,
                 int32_t(std::min(score[j], 2147483647.0))});
    else
      rt::write(UNIT_LISTING, "(4X,I4,2X,A10,4F12.4)",
                {v, name_of(LABELS, v), m.mean, m.sd, m.skew, m.kurt});
  }
  for (std::size_t k = 0; k < ncont; ++k) {
    const int32_t v = k < CONTV.size() ? CONTV[k] : 0;
    const Moments& m = cont[k];
    rt::write(UNIT_LISTING, "(4X,I4,2X,A10,4F12.4)",
              {v, name_of(LABELS, v), m.mean, m.sd, m.skew, m.kurt});
  }
}

}  // namespace pellam
