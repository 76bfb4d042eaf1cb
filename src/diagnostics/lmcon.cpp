// lmcon.cpp: the Lagrange-multiplier DIF test and its labels (see lmcon.h).
#include "diagnostics/lmcon.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "diagnostics/lmcomn.h"
#include "diagnostics/step.h"
#include "likelihood/girtgdn.h"
#include "likelihood/girthessian.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"
#include "numerics/dpinv.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

std::string_view var_label(std::span<const char> LABELS, int32_t v) {
  const std::size_t at = std::size_t(std::max(v, 1) - 1) * 32;
  return at + 32 <= LABELS.size() ? std::string_view(LABELS.data() + at, 32) : std::string_view();
}

void put_label(std::span<char> LAB, int32_t code, const std::string& text) {
  const std::size_t at = std::size_t(code - 1) * 32;
  if (at + 32 > LAB.size()) return;
  std::fill_n(LAB.begin() + std::ptrdiff_t(at), 32, ' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 32),
              LAB.begin() + std::ptrdiff_t(at));
}

void packed_rows(std::span<const double> A, int32_t rows, std::string_view fmt) {
  for (int32_t i = 1; i <= rows; ++i)
    rt::write(UNIT_LISTING, fmt,
              {A.subspan(std::size_t(i) * std::size_t(i - 1) / 2, std::size_t(i))});
}

}  // namespace

std::string dif_parameter_label(int32_t g, std::string_view name, int32_t slot) {
  const int32_t M = RUNOPT.MAXCAT;
  if (slot == 1) return rt::format("('G',I1,'_',A,'_C1')", {g, name});
  if (slot <= M + 2) return rt::format("('G',I1,'_',A,'_B',I1)", {g, name, slot - 2});
  return rt::format("('G',I1,'_',A,'_A',I1)", {g, name, slot - M - 2});
}

void LMLABL(int32_t n, std::span<int32_t> INN, std::span<const char> LABELS, std::span<char> LAB) {
  for (int32_t i = 1; i <= n; ++i) INN[std::size_t(i - 1)] = 20;
  INN[std::size_t(n)] = 30;
  std::fill(LAB.begin(), LAB.end(), ' ');
  rt::write(UNIT_LISTING, "(/3X,'THE DIF ANCHOR ITEMS ARE:'/8X,'ITEM',3X,'NAME')");
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t last = RUNOPT.MAXCAT + FACINF.FACTORS + 2;
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 0, 300);
  int32_t k = 0;
  for (int32_t j = 1; j <= std::min<int32_t>(CTLCOM.NVAR, int32_t(VARCODE.VARCODE.size())); ++j) {
    const int32_t v = VARCODE.VARCODE[std::size_t(j - 1)];
    if (v == 0 || k >= IVB) continue;
    ++k;
    const std::string_view label = var_label(LABELS, v);
    if (CTLCOM.print_level == 6) rt::write(UNIT_LISTING, "(8X,I4,3X,A32)", {v, label});
    std::string name(label);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (int32_t g = 1; g <= NGRP; ++g) {
      const int32_t r = (g - 1) * IVB + k;
      if (r > PatternMatrixRecord::ROWS) break;
      for (int32_t l = 1; l <= std::min(last, PatternMatrixRecord::SLOTS); ++l) {
        const int32_t c = PATTERN_MATRIX.at(r, l);
        if (c <= 0 || c > n) continue;
        INN[std::size_t(c - 1)] = l < last ? 50 : 20;
        put_label(LAB, c, dif_parameter_label(g, name, l));
      }
    }
  }
  for (int32_t g = 1; g <= NGRP; ++g) {
    const int32_t m = GRPCOM.MEANCD[std::size_t(g - 1)], s = GRPCOM.SDCD[std::size_t(g - 1)];
    if (m > 0 && m <= n) {
      put_label(LAB, m, rt::format("('G',I1,'_MEAN')", {g}));
      INN[std::size_t(m - 1)] = 50;
    }
    if (s > 0 && s <= n) {
      put_label(LAB, s, rt::format("('G',I1,'_S.D.')", {g}));
      INN[std::size_t(s - 1)] = 50;
    }
  }
  if (CTLCOM.print_level == 6) {
    rt::write(UNIT_LISTING, "('<LMLABL> inn =',20I4)", {INN.first(std::size_t(n) + 1)});
    for (int32_t i = 1; i <= n; ++i)
      rt::write(UNIT_LISTING, "('<LMLABL> LAB =',A32)",
                {std::string_view(LAB.data() + std::size_t(i - 1) * 32, 32)});
  }
}

void LMCON(std::span<const double> X, std::span<const char> LABELS, std::span<const int32_t>,
           std::span<const int32_t> IY, std::span<const double> COV) {
  const int32_t n = std::max(PARVAL.NFRCE, 0);
  const std::size_t N = std::size_t(n);
  if (GRPCOM.NGRP < 2) {
    rt::write(UNIT_LISTING,
              "(//3X,'LMTEST TEST FOR DIF NEEDS TWO OR MORE GROUPS: NO CONSTRAINT TO RELEASE')");
    return;
  }
  if (X.size() < N || n < 1) return;
  float cases = 0.0f;
  for (int32_t g = 1; g <= std::min(GRPCOM.NGRP, 300); ++g)
    cases += float(GRPCOM.NCASEG[std::size_t(g - 1)]);
  const int32_t NG = n + 1;
  std::vector<double> A(std::size_t(n + 3) * std::size_t(n + 2) / 2, 0.0);
  std::vector<float> BL(N, -1.0e30f), BU(N, 1.0e30f);
  std::vector<int32_t> IOFF(static_cast<std::size_t>(NG)), INN(static_cast<std::size_t>(NG), 0);
  for (int32_t i = 1; i <= NG; ++i) IOFF[std::size_t(i - 1)] = (i - 1) * i / 2;

  // The inverse of the Hessian of the multiple-group likelihood.
  std::vector<double> x(X.begin(), X.begin() + std::ptrdiff_t(N)), H(N * N, 0.0);
  GIRTNUMHESSIAN(n, x, H, IY, COV);
  if (CTLCOM.print_level == 6) rt::write(UNIT_LISTING, "(' TESTING INVERSION OF H MATRIX')");
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j)
      A[std::size_t(IOFF[std::size_t(i - 1)] + j - 1)] =
          H[std::size_t(j - 1) * N + std::size_t(i - 1)];
  if (CTLCOM.print_level == 6) packed_rows(A, n, "(10E11.3)");
  std::vector<double> DX(static_cast<std::size_t>(NG) + 1), D(DX), E(DX), W(DX), G(N, 0.0);
  double det = 0.0;
  int32_t status = 0;
  DPINV(n, A, W, 0.0, det, status, 0, "HESSIAN ");
  if (CTLCOM.print_level == 6) {
    rt::write(UNIT_LISTING, "(' AFTER INVERSION')");
    packed_rows(A, n, "(10E11.3)");
  }
  if (status != 0) {
    rt::write(UNIT_LISTING,
              "(//3X,'LMTEST TEST FOR DIF: THE HESSIAN COULD NOT BE INVERTED; NO TABLE')");
    return;
  }
  std::fill(A.begin() + std::ptrdiff_t(N * (N + 1) / 2), A.end(), 0.0);

  std::vector<char> LAB(std::size_t(NG) * 32, ' ');
  LMLABL(n, INN, LABELS, LAB);
  rt::write(UNIT_LISTING, "(//3X,'LMTEST TEST FOR DIF (TO RELEASE EQUALITY',' CONSTRAINTS)')");

  // The gradient of the objective at the estimates.
  LMCOMN.LMN = cases;
  LMCOMN.LMNVAR = DATDES.IVB;
  LMCOMN.LMNPAR = n;
  {
    ProbArray fa, ga;
    allocate_hessian_tables(NCOVT == 0 && MLRCOM.MLFLAG == 0, fa, ga);
    if (NCOVT == 0 && MLRCOM.MLFLAG == 0) {
      MAKEFARRAY(n, x, IY, fa);
      MAKEGARRAY(n, x, IY, ga);
    }
    GIRTGDNALL(n, x, G, IY, COV, fa, ga);
  }
  INN[std::size_t(n)] = 30;
  LMCOMN.LMDFB = 0;
  double F0 = 0.0;
  const std::string header =
      "(///9X,'CUMULATIVE MULTIVARIATE STATISTICS',14X,'UNIVARIATE INCREMENT'/9X,34('-'),14X,"
      "20('-')//2X,'STEP  PARAMETER   CHI-SQUARE  D.F.  PROBABILITY',7X,'CHI-SQUARE  "
      "PROBABILITY'/2X,'---- -',10('-'),2X,10('-'),2X,4('-'),2X,11('-'),7X,10('-'),2X,11('-'),/)";
  rt::write(UNIT_LISTING, header);

  int32_t ICONS = 0, PROC = 4;
  STEP(A, {}, {}, x, G, BL, BU, INN, DX, D, E, W, IOFF, n, 0, n, NG, NG * (NG + 1) / 2, F0,
       TECOPT.TOL, ICONS, 0, n, LAB, PROC, 0.05f, cases, 0, {}, false, {});
  LMCOMN.LMDFB = LMCOMN.LMDFC;
  if (CTLCOM.print_level == 6) {
    rt::write(UNIT_LISTING, "(' HESSIAN MATRIX AFTER STEP')");
    packed_rows(A, NG, "(8E12.3)");
    rt::write(UNIT_LISTING, "('<LMCON INN =',20I4)", {std::span<const int32_t>(INN)});
  }
  if (PROC == 9)
    rt::write(
        UNIT_LISTING,
        "(/5X,'************'/10X,'NONE OF THE FREE PARAMETERS IS',' DROPPED IN THIS PROCESS.')");
  LMCOMN.LMNPAR = 0;
  LMCOMN.LMDFB = 0;
  LMCOMN.LMDFC = 0;
}

}  // namespace pellam
