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

// The relative step of the central differences of the table's figures by
// the parameters.
constexpr double DELTA_STEP = 1.0e-6;

// The link of a later group's scale to group 1's, theta_1 = A theta_g + K:
// A the ratio of the mean slopes of the link items, K the mean of their
// group 1 locations less A times the mean of their group g locations.
struct Link {
  double A = 1.0, K = 0.0;
  bool ok = false;
};

// The figures of the table at one parameter vector, cells (g, k) at
// (k-1)*NGRP + g-1: locations, first slopes, adjusted locations (group 1's
// own; a later group's by its link), and the link on the anchor items.
struct ItemDifFigures {
  std::vector<double> loc, slope, adj;
  std::vector<char> has_loc, has_adj;
  bool anchored = false;
  std::vector<Link> anchor_link;  // per group, when anchored

  // The locations, then the DIF adj(g) - adj(1) of every cell of a later
  // group (0 where undefined): the values the standard errors are taken
  // for.
  std::vector<double> values() const {
    std::vector<double> v(loc);
    const std::size_t NGRP = anchor_link.size();
    for (std::size_t c = 0; c < adj.size(); ++c) {
      const std::size_t c1 = c - c % NGRP;
      v.push_back(has_adj[c] && c % NGRP != 0 ? adj[c] - adj[c1] : 0.0);
    }
    return v;
  }
};

ItemDifFigures item_dif_figures(std::span<const double> X, std::span<const int32_t> LABIDX) {
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 0, 300);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t n = std::max(PARVAL.NFRCE, 0);
  const int32_t M = std::clamp(RUNOPT.MAXCAT, 0, PatternMatrixRecord::SLOTS - 3);
  const std::size_t G = std::size_t(NGRP), cells = G * std::size_t(IVB);
  ItemDifFigures f;
  f.loc.assign(cells, 0.0);
  f.slope.assign(cells, 0.0);
  f.adj.assign(cells, 0.0);
  f.has_loc.assign(cells, 0);
  f.has_adj.assign(cells, 0);
  f.anchor_link.assign(G, Link{});
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t k = 1; k <= IVB; ++k) {
      const std::size_t c = std::size_t(k - 1) * G + std::size_t(g - 1);
      const int32_t r = (g - 1) * IVB + k;
      if (r > PatternMatrixRecord::ROWS) continue;
      const double a = population_value(X, PATTERN_MATRIX.at(r, M + 3));
      double sum = 0.0;
      int32_t free = 0;
      for (int32_t s = 2; s <= M + 2; ++s) {
        const int32_t code = PATTERN_MATRIX.at(r, s);
        if (code <= 0 || code > n) continue;
        sum += X[std::size_t(code - 1)];
        ++free;
      }
      const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(k - 1)];
      f.slope[c] = a;
      f.has_loc[c] = free > 0 && a != 0.0 && K > 1 && std::isfinite(a);
      f.loc[c] = f.has_loc[c] ? sum / a / double(K - 1) : 0.0;
    }
  // The anchors of the DIF section, by the items' variables.
  std::vector<char> anchor(std::size_t(IVB), 0);
  for (int32_t k = 1; k <= IVB; ++k) {
    const int32_t v = std::size_t(k) <= LABIDX.size() ? LABIDX[std::size_t(k - 1)] : k;
    anchor[std::size_t(k - 1)] =
        v >= 1 && std::size_t(v) <= DIFANC.ANCHOR.size() && DIFANC.ANCHOR[std::size_t(v - 1)] >= 1;
    f.anchored = f.anchored || anchor[std::size_t(k - 1)];
  }
  for (int32_t k = 1; k <= IVB; ++k) {
    const std::size_t c1 = std::size_t(k - 1) * G;
    f.adj[c1] = f.loc[c1];
    f.has_adj[c1] = f.has_loc[c1];
  }
  for (std::size_t g = 1; g < G; ++g) {
    // Sums over the link items that have a location in both groups: the
    // anchors, or else every item, the tested one taken out in its row.
    double s1 = 0.0, sg = 0.0, a1 = 0.0, ag = 0.0;
    int32_t m = 0;
    const auto usable = [&](std::size_t k) {
      return f.has_loc[k * G] && f.has_loc[k * G + g] && (!f.anchored || anchor[k]);
    };
    for (std::size_t k = 0; k < std::size_t(IVB); ++k) {
      if (!usable(k)) continue;
      s1 += f.loc[k * G];
      sg += f.loc[k * G + g];
      a1 += f.slope[k * G];
      ag += f.slope[k * G + g];
      ++m;
    }
    const auto link = [](double s1, double sg, double a1, double ag, int32_t m) {
      Link L;
      if (m < 1 || a1 == 0.0) return L;
      L.A = ag / a1;
      L.K = (s1 - L.A * sg) / double(m);
      L.ok = std::isfinite(L.A) && std::isfinite(L.K) && L.A > 0.0;
      return L;
    };
    if (f.anchored) f.anchor_link[g] = link(s1, sg, a1, ag, m);
    for (std::size_t k = 0; k < std::size_t(IVB); ++k) {
      const std::size_t c = k * G + g;
      Link L = f.anchor_link[g];
      if (!f.anchored) {
        const bool in = usable(k);
        L = in ? link(s1 - f.loc[k * G], sg - f.loc[c], a1 - f.slope[k * G], ag - f.slope[c], m - 1)
               : link(s1, sg, a1, ag, m);
      }
      f.has_adj[c] = f.has_loc[c] && f.has_loc[k * G] && L.ok;
      f.adj[c] = f.has_adj[c] ? L.A * f.loc[c] + L.K : 0.0;
    }
  }
  return f;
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

  // 7.-9. Locations, their links to group 1's scale, DIF, and their
  // standard errors by the delta method.
  const ItemDifFigures at = item_dif_figures(X, LABIDX);
  for (std::size_t c = 0; c < cells; ++c) {
    LOC[c] = at.loc[c];
    ADJ[c] = at.adj[c];
  }
  const std::size_t nv = at.values().size();
  std::vector<double> jac(nv * N, 0.0);
  {
    std::vector<double> xd(X.begin(), X.begin() + std::ptrdiff_t(N));
    for (std::size_t i = 0; i < N; ++i) {
      const double x0 = xd[i];
      const double h = (x0 + DELTA_STEP * std::max(1.0, std::fabs(x0))) - x0;
      xd[i] = x0 + h;
      const std::vector<double> up = item_dif_figures(xd, LABIDX).values();
      xd[i] = x0 - h;
      const std::vector<double> down = item_dif_figures(xd, LABIDX).values();
      xd[i] = x0;
      for (std::size_t v = 0; v < nv; ++v) jac[v * N + i] = (up[v] - down[v]) / (2.0 * h);
    }
  }
  const auto variance = [&](std::size_t v) {
    const double* d = jac.data() + v * N;
    double t = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
      if (d[i] == 0.0) continue;
      for (std::size_t j = 0; j < N; ++j) {
        if (d[j] == 0.0) continue;
        const std::size_t hi = std::max(i, j), lo = std::min(i, j);
        t += d[i] * d[j] * HP[hi * (hi + 1) / 2 + lo];
      }
    }
    return t;
  };
  std::vector<double> var_dif(cells, 0.0);
  for (std::size_t c = 0; c < cells; ++c) {
    if (at.has_loc[c]) VAR[c] = variance(c);
    if (at.has_adj[c] && c % std::size_t(NGRP) != 0) var_dif[c] = variance(cells + c);
  }

  // 10. One table per later group against group 1.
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
      const bool dif_ok = at.has_adj[ag];
      const double dif = std::fabs(ADJ[ag] - ADJ[a1]);
      const bool sib_ok = dif_ok && inverted && var_dif[ag] > 0.0;
      const double sib = sib_ok ? dif / std::sqrt(var_dif[ag]) : 0.0;
      const auto se = [&](std::size_t c) {
        return inverted && at.has_loc[c] && VAR[c] >= 0.0 ? std::sqrt(VAR[c]) : -1.0;
      };
      const double se1 = se(a1), seg = se(ag);
      if (at.has_loc[a1] && at.has_loc[ag] && se1 >= 0.0 && seg >= 0.0 && dif_ok && sib_ok &&
          std::isfinite(dif) && std::isfinite(sib)) {
        rt::write(UNIT_LISTING, "(3X,A8,2(2X,F10.3,'(',F5.2,')'),2(2X,F10.3),2F10.3)",
                  {label, LOC[a1], se1, LOC[ag], seg, ADJ[a1], ADJ[ag], dif, sib});
        continue;
      }
      const std::string line = "   " + std::string(label) + "  " +
                               field(at.has_loc[a1], LOC[a1], "(F10.3)", "(9X,'-')") + "(" +
                               field(se1 >= 0.0, se1, "(F5.2)", "(4X,'-')") + ")  " +
                               field(at.has_loc[ag], LOC[ag], "(F10.3)", "(9X,'-')") + "(" +
                               field(seg >= 0.0, seg, "(F5.2)", "(4X,'-')") + ")  " +
                               field(at.has_loc[a1], ADJ[a1], "(F10.3)", "(9X,'-')") + "  " +
                               field(dif_ok, ADJ[ag], "(F10.3)", "(9X,'-')") +
                               field(dif_ok, dif, "(F10.3)", "(9X,'-')") +
                               field(sib_ok, sib, "(F10.3)", "(9X,'-')");
      rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
    }
    if (at.anchored) {
      double mean = 0.0, sd = 1.0;
      GETMEANSD(X, g, mean, sd);
      const Link& L = at.anchor_link[std::size_t(g - 1)];
      if (L.ok)
        rt::write(UNIT_LISTING,
                  "(/,3X,'GROUP',I3,' ON THE SCALE OF GROUP 1 BY THE ANCHOR ITEMS:',"
                  "' MEAN',F8.3,',  S.D.',F8.3)",
                  {g, L.A * mean + L.K, L.A * sd});
      else
        rt::write(UNIT_LISTING, "(/,3X,'GROUP',I3,' HAS NO ANCHOR ITEM WITH A LOCATION: NO LINK')",
                  {g});
    } else {
      rt::write(UNIT_LISTING,
                "(/,3X,'GROUP',I3,' ON THE SCALE OF GROUP 1 BY ALL ITEMS BUT THE ONE IN THE ROW')",
                {g});
    }
    rt::write(UNIT_LISTING, "(/,3X,'Standard errors are in parentheses',/)");
  }
}

}  // namespace pellam
