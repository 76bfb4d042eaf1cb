// difitem.cpp: the item DIF table (see difitem.h).
#include "diagnostics/difitem.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girthessian.h"
#include "likelihood/kernel_walk.h"
#include "numerics/dpinv.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// A field of a table line: the value in FMT, or a dash in DASH where the
// value is undefined.
std::string field(bool ok, double v, std::string_view fmt, std::string_view dash) {
  return ok && std::isfinite(v) ? rt::format(fmt, {v}) : rt::format(dash);
}

void packed_rows(std::span<const double> HP, int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    const std::size_t at = std::size_t(i) * std::size_t(i - 1) / 2;
    rt::write(UNIT_LISTING, "(10E11.3)", {HP.subspan(at, std::size_t(i))});
  }
}

}  // namespace

void DIFITEM(std::span<const double> X, std::span<double> LOC, std::span<double> ADJ,
             std::span<double> HP, std::span<double> WORK, std::span<double> VAR,
             std::span<const char> LABELS, std::span<const int32_t> LABIDX,
             std::span<const int32_t> IY, std::span<const double> COV) {
  const int32_t n = std::max(PARVAL.NFRCE, 0);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 0, 300);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const std::size_t N = std::size_t(n), cells = std::size_t(NGRP) * std::size_t(IVB);
  if (NGRP < 2) {
    rt::write(UNIT_LISTING, "(/,3X,'ITEM DIF ANALYSIS NEEDS TWO OR MORE GROUPS: NO TABLE')");
    return;
  }
  if (X.size() < N || HP.size() < N * (N + 1) / 2 || WORK.size() < N || LOC.size() < cells ||
      ADJ.size() < cells || VAR.size() < cells)
    return;

  // 1.-6. The Hessian of the multiple-group likelihood, packed and inverted.
  std::vector<double> x(X.begin(), X.begin() + std::ptrdiff_t(N)), H(N * N, 0.0);
  GIRTNUMHESSIAN(n, x, H, IY, COV);
  if (CTLCOM.print_level == 6)
    rt::write(UNIT_LISTING, "(/,/,' TESTING INVERSION OF H MATRIX OPTION 2')");
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j)
      HP[std::size_t(i) * std::size_t(i - 1) / 2 + std::size_t(j - 1)] =
          H[std::size_t(j - 1) * N + std::size_t(i - 1)];
  if (CTLCOM.print_level == 6) {
    rt::write(UNIT_LISTING, "(' BEFORE INVERSION')");
    packed_rows(HP, n);
  }
  double det = 0.0;
  int32_t status = 0;
  DPINV(n, HP, WORK, 0.0, det, status, 0, "HESSIAN ");
  const bool inverted = status == 0;
  if (CTLCOM.print_level == 6) {
    rt::write(UNIT_LISTING, "(' AFTER INVERSION')");
    packed_rows(HP, n);
  }

  // 7.-8. Locations, variances and adjusted locations.
  const int32_t M = std::clamp(RUNOPT.MAXCAT, 0, PatternMatrixRecord::SLOTS - 3);
  std::vector<char> has_loc(cells, 0), has_var(cells, 0);
  for (int32_t g = 1; g <= NGRP; ++g) {
    double mean = 0.0, sd = 1.0;
    GETMEANSD(X, g, mean, sd);
    for (int32_t k = 1; k <= IVB; ++k) {
      const std::size_t at = std::size_t(k - 1) * std::size_t(NGRP) + std::size_t(g - 1);
      const int32_t r = (g - 1) * IVB + k;
      if (r > PatternMatrixRecord::ROWS) continue;
      const double a = population_value(X, PATTERN_MATRIX.at(r, M + 3));
      double sum = 0.0;
      int32_t last = 0, free = 0;
      for (int32_t s = 2; s <= M + 2; ++s) {
        const int32_t c = PATTERN_MATRIX.at(r, s);
        if (c <= 0 || c > n) continue;
        sum += X[std::size_t(c - 1)];
        last = c;
        ++free;
      }
      const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(k - 1)];
      has_loc[at] = free > 0 && a != 0.0 && K > 1;
      LOC[at] = has_loc[at] ? sum / a / double(K - 1) : 0.0;
      has_var[at] = inverted && last > 0;
      if (last > 0) VAR[at] = HP[std::size_t(last) * std::size_t(last + 1) / 2 - 1];
      ADJ[at] = g == 1 ? LOC[at] : (LOC[at] - mean) / sd;
    }
  }

  // 9.-10. One table per later group against group 1.
  for (int32_t g = 2; g <= NGRP; ++g) {
    rt::write(UNIT_LISTING, "(/,3X,'ITEM DIF ANALYSIS',/)");
    rt::write(UNIT_LISTING,
              "(3X,'LABEL',15X,'LOCATION PARAMETERS',14X,'ADJUSTED LOCATION',7X,'DIF',7X,'SIB')");
    rt::write(UNIT_LISTING, "(28X,'G',I1,17X,'G',I1,2(10X,'G',I1))", {1, g, 1, g});
    for (int32_t k = 1; k <= IVB; ++k) {
      const std::size_t a1 = std::size_t(k - 1) * std::size_t(NGRP), ag = a1 + std::size_t(g - 1);
      const int32_t v = std::size_t(k) <= LABIDX.size() ? LABIDX[std::size_t(k - 1)] : k;
      const std::size_t lat = std::size_t(std::max(v, 1) - 1) * 32;
      const std::string_view label =
          lat + 8 <= LABELS.size() ? std::string_view(LABELS.data() + lat, 8) : "        ";
      const bool loc = has_loc[a1] && has_loc[ag];
      const double dif = std::fabs(ADJ[ag] - ADJ[a1]);
      const double vsum = VAR[a1] + VAR[ag];
      const bool sib_ok = loc && has_var[a1] && has_var[ag] && vsum > 0.0;
      const double sib = sib_ok ? std::fabs(LOC[ag] - LOC[a1]) / std::sqrt(vsum) : 0.0;
      const auto se = [&](std::size_t at) {
        return has_var[at] && VAR[at] >= 0.0 ? std::sqrt(VAR[at]) : -1.0;
      };
      const double se1 = se(a1), seg = se(ag);
      if (has_loc[a1] && has_loc[ag] && se1 >= 0.0 && seg >= 0.0 && sib_ok &&
          std::isfinite(dif) && std::isfinite(sib)) {
        rt::write(UNIT_LISTING,
                  "(3X,A8,2(2X,F10.3,'(',F5.2,')'),2(2X,F10.3),2F10.3)",
                  {label, LOC[a1], se1, LOC[ag], seg, ADJ[a1], ADJ[ag], dif, sib});
        continue;
      }
      const std::string line =
          "   " + std::string(label) + "  " +
          field(has_loc[a1], LOC[a1], "(F10.3)", "(9X,'-')") + "(" +
          field(se1 >= 0.0, se1, "(F5.2)", "(4X,'-')") + ")  " +
          field(has_loc[ag], LOC[ag], "(F10.3)", "(9X,'-')") + "(" +
          field(seg >= 0.0, seg, "(F5.2)", "(4X,'-')") + ")  " +
          field(has_loc[a1], ADJ[a1], "(F10.3)", "(9X,'-')") + "  " +
          field(has_loc[ag], ADJ[ag], "(F10.3)", "(9X,'-')") +
          field(loc, dif, "(F10.3)", "(9X,'-')") + field(sib_ok, sib, "(F10.3)", "(9X,'-')");
      rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
    }
    rt::write(UNIT_LISTING, "(/,3X,'Standard errors are in prentetheses',/)");
  }
}

}  // namespace pellam
