// unistat2.cpp: item univariate statistics.
#include "analyses/unistat2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The weighted counts of an item's valid responses: COUNT[v] for v = 0 or 1
// (two categories) or v = 1 .. NCAT. The weights are the frequency column
// (below 0 counts as 0) or 1. Unweighted responses of a few categories are
// counted value by value over blocks of cases that stay in the cache, a
// loop the compiler turns into vector compares.
void count_responses(const int32_t* col, std::size_t rows, int32_t ncat, const int32_t* weights,
                     std::vector<int64_t>& count) {
  count.assign(std::size_t(std::max(ncat, 1)) + 1, 0);
  if (ncat < 2) return;
  const int32_t lo = ncat == 2 ? 0 : 1, hi = ncat == 2 ? 1 : ncat;
  const std::uint32_t width = std::uint32_t(hi - lo);
  if (weights || ncat > 16) {
    for (std::size_t i = 0; i < rows; ++i) {
      const int32_t x = col[i];
      if (std::uint32_t(x) - std::uint32_t(lo) <= width)
        count[std::size_t(x)] += weights ? std::max(weights[i], 0) : 1;
    }
    return;
  }
  constexpr std::size_t kBlock = 4096;
  for (std::size_t i0 = 0; i0 < rows; i0 += kBlock) {
    const std::size_t m = std::min(kBlock, rows - i0);
    const int32_t* b = col + i0;
    for (int32_t v = lo; v <= hi; ++v) {
      int32_t c = 0;
      for (std::size_t i = 0; i < m; ++i) c += int32_t(b[i] == v);
      count[std::size_t(v)] += c;
    }
  }
}

// moments() of an item's valid responses from their counts, and the item's
// score, the weighted sum of its responses (the mean's sum). The weights are
// whole numbers, so the number of cases, the score and the mean are those of
// the case-by-case sums exactly; the central sums take each value's deviation
// once, times its count.
Moments item_moments(std::span<const int64_t> count, double& score) {
  double n = 0.0, sum = 0.0;
  for (std::size_t v = 0; v < count.size(); ++v) {
    n += double(count[v]);
    sum += double(count[v]) * double(v);
  }
  Moments m;
  score = sum;
  if (n <= 0.0) return m;
  m.mean = sum / n;
  double s2 = 0.0, s3 = 0.0, s4 = 0.0;
  for (std::size_t v = 0; v < count.size(); ++v) {
    if (count[v] == 0) continue;
    const double w = double(count[v]);
    const double d = double(v) - m.mean;
    const double d2 = d * d;
    s2 += w * d2;
    s3 += w * d2 * d;
    s4 += w * d2 * d2;
  }
  finish(m, n, s2, s3, s4);
  return m;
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
  std::vector<int64_t> count;
  for (std::size_t j = 0; j < items; ++j) {
    const int32_t ncat =
        j < std::size_t(ItemCategoryTable::ITEMS) ? ITEM_CATEGORY_TABLE.JITEMC[j] : 0;
    count_responses(RESP.data() + j * rows, rows, ncat, weights, count);
    item[j] = item_moments(count, score[j]);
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
  // A covariate among the variables (category count -1) is no item: it is
  // listed after the items, with the moments of its values below the
  // missing code.
  const auto covariate = [&](std::size_t j) {
    return j < std::size_t(ItemCategoryTable::ITEMS) && ITEM_CATEGORY_TABLE.JITEMC[j] < 0;
  };
  for (std::size_t j = 0; j < items; ++j) {
    if (covariate(j)) continue;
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
  bool heading = false;
  for (std::size_t j = 0; j < items; ++j) {
    if (!covariate(j)) continue;
    if (!heading)
      rt::write(UNIT_LISTING, "(4X,'COVARIATES (NOT ITEMS)')");
    heading = true;
    const int32_t* col = RESP.data() + j * rows;
    const Moments m = moments(
        rows, weight, [&](std::size_t i) { return double(col[i]); },
        [&](std::size_t i) { return col[i] < TECOPT.MISCODE; });
    const int32_t v = j < ITEMV.size() ? ITEMV[j] : 0;
    rt::write(UNIT_LISTING, "(4X,I4,2X,A10,4F12.4)",
              {v, name_of(LABELS, v), m.mean, m.sd, m.skew, m.kurt});
  }
}

}  // namespace pellam
