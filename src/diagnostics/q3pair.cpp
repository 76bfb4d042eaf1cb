// q3pair.cpp: Yen's Q3 residual correlations (see q3pair.h).
#include "diagnostics/q3pair.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "diagnostics/apabili.h"
#include "diagnostics/pscore_output.h"
#include "model/pfuncab.h"
#include "output/outfile.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// VALUE under FMT in a field of WIDTH columns, or a dash at its end.
std::string field(double value, std::string_view fmt, int width) {
  if (std::isfinite(value)) return rt::format(fmt, {value});
  return std::string(std::size_t(width - 1), ' ') + "-";
}

// Lines of PREFIX and at most PER fields each (a format's reversion).
void write_fields(std::string_view prefix, const std::vector<std::string>& fields, std::size_t per) {
  std::size_t k = 0;
  // The test comes last so that an empty list still writes one line holding just the prefix.
  do {
    std::string line(prefix);
    for (std::size_t m = 0; m < per && k < fields.size(); ++m, ++k) line += fields[k];
    rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
  } while (k < fields.size());
}

}  // namespace

// Logistic curve with a lower limit: z is the sum of slope times theta less column 3, and column 1
// is the value approached as z falls. The slopes start at column M + 3, so with M = 5 the first
// factor reads column 8. Factors beyond the end of theta add nothing.
double PFUNCAC(int32_t row, std::span<const double> X, int32_t, std::span<const double> theta) {
  const int32_t M = RUNOPT.MAXCAT;
  const double c = ALPHA(X, PARVAL.FXCE, PATTERN_MATRIX, row, 1);
  const double b = ALPHA(X, PARVAL.FXCE, PATTERN_MATRIX, row, 3);
  double z = -b;
  for (int32_t d = 1; d <= FACINF.FACTORS && std::size_t(d) <= theta.size(); ++d)
    z += ALPHA(X, PARVAL.FXCE, PATTERN_MATRIX, row, M + 2 + d) * theta[std::size_t(d - 1)];
  // e/(1+e) as e q below e = 1 and 1 - q above, q = 1/(1+e): finite and
  // without cancellation at either end.
  const double T = std::exp(z);
  const double q = 1.0 / (1.0 + T);
  // At z = 800 the exponential overflows to infinity, q becomes 0 and the second branch gives
  // exactly 1. Using T * q there would be infinity times zero, a NaN.
  return c + (1.0 - c) * (T < 1.0 ? T * q : 1.0 - q);
}

// D holds one column of NPAT residuals per item, with NaN for no answer, and W the number of cases
// behind each pattern. Weighting the sums by W gives the same result as visiting every case. Q3
// must have room for NITEM * (NITEM + 1) / 2 values, the lower triangle packed by rows: with three
// items, pair (2, 0) is at 3 and (2, 2) at 5.
void PCORR(std::span<const double> D, std::span<const double> W, int32_t NPAT, int32_t NITEM,
           double NTOTAL, std::span<double> Q3) {
  const std::size_t P = std::size_t(std::max(NPAT, 0)), I = std::size_t(std::max(NITEM, 0));
  const std::size_t T = I * (I + 1) / 2;
  // Per pair (i, j), i >= j, over the cases that answered both: the cases,
  // the sums of d_i, d_j, d_i^2, d_j^2 and d_i d_j.
  std::vector<double> n(T, 0.0), si(T, 0.0), sj(T, 0.0), sii(T, 0.0), sjj(T, 0.0), sij(T, 0.0);
  std::vector<std::size_t> answered;
  answered.reserve(I);
  std::vector<double> d(I);
  for (std::size_t p = 0; p < P; ++p) {
    const double w = W[p];
    // Written as a negated test so that a NaN weight is skipped along with zero and negative ones.
    if (!(w > 0.0)) continue;
    answered.clear();
    for (std::size_t i = 0; i < I; ++i) {
      d[i] = D[p + P * i];
      if (!std::isnan(d[i])) answered.push_back(i);
    }
    for (std::size_t a = 0; a < answered.size(); ++a) {
      const std::size_t i = answered[a];
      const double di = d[i], wdi = w * di;
      const std::size_t base = i * (i + 1) / 2;
      // The list of answered items is ascending, so b <= a ensures j <= i and the index stays
      // inside row i of the triangle.
      for (std::size_t b = 0; b <= a; ++b) {
        const std::size_t j = answered[b], at = base + j;
        const double dj = d[j];
        n[at] += w;
        si[at] += wdi;
        sj[at] += w * dj;
        sii[at] += wdi * di;
        sjj[at] += w * dj * dj;
        sij[at] += wdi * dj;
      }
    }
  }
  // At NTOTAL of 3 or less this is NaN, which turns the whole result into NaN. At 103 it is 0.01,
  // so a correlation of -0.05 is returned as -0.04.
  const double added = NTOTAL > 3.0 ? 1.0 / (NTOTAL - 3.0) : kNaN;
  for (std::size_t at = 0; at < T; ++at) {
    double r = kNaN;
    if (n[at] >= 2.0) {
      const double cov = sij[at] - si[at] * sj[at] / n[at];
      const double vi = sii[at] - si[at] * si[at] / n[at];
      const double vj = sjj[at] - sj[at] * sj[at] / n[at];
      // An item with constant residuals over the shared cases has no variance, and rounding can
      // even make it slightly negative, so such a pair stays NaN. Taking the roots separately
      // keeps the product of two tiny or huge variances from underflowing or overflowing.
      if (vi > 0.0 && vj > 0.0) r = cov / (std::sqrt(vi) * std::sqrt(vj));
    }
    Q3[at] = std::isfinite(r + added) ? r + added : kNaN;
  }
}

void PRTCOR(std::span<const double> Q3, int32_t NITEM, std::span<const int32_t> INDX,
            std::span<const char> LABELS) {
  const std::size_t I = std::size_t(std::max(NITEM, 0));
  const auto var = [&](std::size_t i) { return i < INDX.size() ? INDX[i] : 0; };
  rt::write(UNIT_LISTING, "(/,/,2X,'Yen''s Q3 CORRELATIONS')");
  // The triangle is printed in blocks of 12 columns, each starting at its own diagonal. With 14
  // items the first block has rows 0 to 13, and the second only rows 12 and 13.
  for (std::size_t first = 0; first < I; first += 12) {
    const std::size_t last = std::min(first + 12, I);  // columns first .. last - 1
    std::vector<std::string> names;
    for (std::size_t j = first; j < last; ++j) names.push_back(item_label(LABELS, var(j), 8));
    // The views point into names, so names must be complete first: a later push_back could move
    // the strings and leave the views dangling.
    std::vector<rt::Item> items;
    for (const std::string& s : names) items.emplace_back(std::string_view(s));
    rt::write(UNIT_LISTING, "(/,14X,12(A8,2X))", std::span<const rt::Item>(items));
    for (std::size_t i = first; i < I; ++i) {
      std::string line = rt::format("(2X,A10)", {std::string_view(item_label(LABELS, var(i), 10))});
      for (std::size_t j = first; j <= std::min(i, last - 1); ++j) {
        if (j > first) line += "  ";
        line += field(Q3[i * (i + 1) / 2 + j], "(F8.2)", 8);
      }
      rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
    }
  }
}

// Returns the packed triangle that PCORR fills. APABILI has to run before any residual is formed,
// because the expected scores read the theta values in TH.
std::vector<double> q3_correlations(std::span<const int32_t> IY, std::span<double> X,
                                    std::span<const int32_t> INDX, std::span<char> LABELS,
                                    std::span<const int32_t> IC) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t NITEM = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t D = std::max(FACINF.FACTORS, 1);
  const std::size_t P = std::size_t(NPAT), I = std::size_t(NITEM), W2 = std::size_t(D) + 2;
  // IC needs NTOTAL rows by I + 1 columns. If it is shorter, no cases are counted, every pattern
  // weighs zero and all correlations come out NaN.
  const int32_t NCASE =
      IC.size() >= std::size_t(std::max(NTOTAL, 0)) * (I + 1) ? std::max(NTOTAL, 0) : 0;
  const std::size_t N = std::size_t(NCASE);

  // 1. EAP estimates of every pattern.
  std::vector<double> TH(P * W2, 0.0), SE(P * W2, 0.0);
  APABILI(X, TH, SE, IC, INDX, LABELS, 1);

  // 2. Residuals per pattern with the items of the pattern's own group.
  const std::vector<int32_t> group = pattern_groups(NPAT);
  std::vector<double> theta(static_cast<std::size_t>(D));
  std::vector<double> res(P * I, kNaN);
  // Model score of item i at the pattern's theta, the sum of c * P(c); with K = 4 that is P1 + 2
  // P2 + 3 P3, as category 0 adds nothing. Each call overwrites the shared theta buffer.
  const auto expected = [&](std::size_t p, std::size_t i) {
    const int32_t g = std::max(group[p], 1);
    // Rows are 1-based and run through all items of one group before the next: with 10 items, the
    // first item of group 2 is row 11.
    const int32_t row = (g - 1) * NITEM + int32_t(i) + 1;
    for (int32_t k = 0; k < D; ++k) theta[std::size_t(k)] = TH[p + P * std::size_t(k)];
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[i];
    double e = 0.0;
    for (int32_t c = 1; c < K; ++c) e += c * PFUNCAB(row, X, c, theta);
    return e;
  };
  for (std::size_t p = 0; p < P; ++p)
    for (std::size_t i = 0; i < I; ++i) {
      const int32_t u = IY[p + P * i];
      // Codes below 0 or from 998 up keep their NaN, which PCORR takes as not answered.
      if (u >= 0 && u < 998) res[p + P * i] = double(u) - expected(p, i);
    }
  // The cases of each pattern.
  std::vector<double> cases(P, 0.0);
  const auto pattern_of = [&](std::size_t n) { return IC[I * N + n]; };
  for (std::size_t n = 0; n < N; ++n) {
    const int32_t p = pattern_of(n);
    if (p >= 1 && std::size_t(p) <= P) cases[std::size_t(p - 1)] += 1.0;
  }

  // Diagnosis lines.
  const int32_t level = CTLCOM.print_level;
  if (level == 3) {
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t n = 0; n < N; ++n) {
        // Pass 0 takes the first 10 cases and pass 1 the last 10, so with 15 cases the middle five
        // appear twice. The signed casts matter below 10 cases, where an unsigned N - 10 would
        // wrap.
        if (pass == 0 ? n >= 10 : int64_t(n) < int64_t(N) - 10) continue;
        const int32_t p1 = pattern_of(n);
        if (p1 < 1 || std::size_t(p1) > P) continue;
        const std::size_t p = std::size_t(p1 - 1);
        std::vector<double> th;
        for (int32_t k = 0; k < std::min(D, 5); ++k) th.push_back(TH[p + P * std::size_t(k)]);
        rt::write(UNIT_LISTING, "('I=',I5,' THETA',5F8.2)",
                  {int32_t(n + 1), std::span<const double>(th)});
        std::vector<int32_t> u;
        std::vector<double> e;
        std::vector<std::string> r;
        int32_t usum = 0;
        double esum = 0.0;
        for (std::size_t i = 0; i < I; ++i) {
          u.push_back(IY[p + P * i]);
          if (u.back() >= 0 && u.back() < 998) usum += u.back() - 1;
          e.push_back(expected(p, i));
          esum += e.back();
          r.push_back(field(res[p + P * i], "(F8.2)", 8));
        }
        u.push_back(usum);
        e.push_back(esum);
        rt::write(UNIT_LISTING, "('RES ',12I8)", {std::span<const int32_t>(u)});
        rt::write(UNIT_LISTING, "('EXP ',12F8.2)", {std::span<const double>(e)});
        // Residuals go through write_fields as text, because unanswered items must show as dashes.
        write_fields("RES ", r, 12);
      }
  }
  if (level >= 3) {
    rt::write(UNIT_LISTING, "('<Q3PAIR> NNN=',I5,' KKNNN=',I5)", {NPAT, NTOTAL});
    rt::write(UNIT_LISTING, "('<Q3PAIR> RESIDUALS IN 30 SAMPLES')");
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t n = 0; n < N; ++n) {
        // Same scheme as above, with the first 30 and the last 20 cases.
        if (pass == 0 ? n >= 30 : int64_t(n) < int64_t(N) - 20) continue;
        const int32_t p1 = pattern_of(n);
        if (p1 < 1 || std::size_t(p1) > P) continue;
        std::vector<std::string> r;
        for (std::size_t i = 0; i < I; ++i)
          r.push_back(field(res[std::size_t(p1 - 1) + P * i], "(F7.3)", 7));
        write_fields("", r, 15);
      }
  }

  // 3. Correlations.
  std::vector<double> Q3(I * (I + 1) / 2, kNaN);
  PCORR(res, cases, NPAT, NITEM, double(NCASE), Q3);
  return Q3;
}

void Q3PAIR(std::span<const int32_t> IY, std::span<double> X, std::span<const int32_t> INDX,
            std::span<char> LABELS, std::span<const int32_t> IC) {
  const std::vector<double> Q3 = q3_correlations(IY, X, INDX, LABELS, IC);
  // The item count is clamped exactly as in q3_correlations; a different count would make PRTCOR
  // index past the packed triangle or leave out items.
  PRTCOR(Q3, std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS), INDX, LABELS);
}

}  // namespace pellam
