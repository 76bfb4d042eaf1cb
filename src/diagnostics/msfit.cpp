// msfit.cpp: mean-square infit and outfit (see msfit.h).
#include "diagnostics/msfit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "diagnostics/pscore_output.h"
#include "model/item_terms.h"
#include "model/pfuncsc.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Catches 0/0, division by zero and the root of a negative number in one place, so callers can
// form a ratio first and still store nothing but finite values or NaN.
double finite_or_nan(double v) { return std::isfinite(v) ? v : kNaN; }

// One run of items: the label line, then OUTFIT and INFIT.
void runs(std::span<const double> infit, std::span<const double> outfit,
          std::span<const int32_t> INDX, std::span<const char> LABELS) {
  const int32_t n = int32_t(std::min(infit.size(), outfit.size()));
  // Item numbers are 1-based here: ten items give the runs 1-8 and 9-10, and with no items no line
  // is written.
  for (int32_t first = 1; first <= n; first += 8) {
    const int32_t last = std::min(n, first + 7);
    // Nine blanks match the width of the two row captions, so the labels line up with the
    // 12-column cells below them.
    std::string labels(9, ' '), o = "  OUTFIT ", i = "  INFIT  ";
    for (int32_t j = first; j <= last; ++j) {
      labels += "    ";
      labels += item_label8(LABELS, INDX, j);
      o += score_cell(outfit[std::size_t(j - 1)], 12, 3);
      i += score_cell(infit[std::size_t(j - 1)], 12, 3);
    }
    rt::write(UNIT_LISTING, "(/,A)", {std::string_view(labels)});
    rt::write(UNIT_LISTING, "(A)", {std::string_view(o)});
    rt::write(UNIT_LISTING, "(A)", {std::string_view(i)});
  }
}

}  // namespace

// Works in two stages: each pattern's terms are computed once and added to the item sums, then the
// pattern results are copied out to the cases that share the pattern. Outputs are addressed by
// case or item number, and a span that is too short is filled only as far as it reaches.
void MSFIT(std::span<const double> THETA, std::span<double> PINFIT, std::span<double> POUTFIT,
           std::span<double> IINFIT, std::span<double> IOUTFIT, std::span<const int32_t> IC,
           std::span<const double> X, std::span<double> QOUT, std::span<double> QIN,
           std::span<const int32_t> IY, const PatternPriors* OWN) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  const int32_t ngrp = std::clamp(GRPCOM.NGRP, 1, int32_t(GRPCOM.NPATG.size()));
  const std::size_t n = std::size_t(NPAT);
  const std::size_t items = std::size_t(IVB);
  // The fill comes before the size checks, so an early return leaves NaN in every output rather
  // than old values.
  for (auto s : {PINFIT, POUTFIT}) std::fill(s.begin(), s.end(), kNaN);
  for (auto s : {IINFIT, IOUTFIT, QOUT, QIN}) std::fill(s.begin(), s.end(), kNaN);
  if (IY.size() < n * (items + 1) || THETA.size() < n * std::size_t(D)) return;
  // A case table that is too small counts as no cases; every pattern is then skipped and all
  // results stay NaN.
  const int32_t NCASE =
      IC.size() >= std::size_t(std::max(NTOTAL, 0)) * (items + 1) ? std::max(NTOTAL, 0) : 0;
  const std::vector<int32_t> group = pattern_groups(NPAT);
  // The pattern number stands in the column after the items: with 3 items and 10 cases, case 2
  // reads IC[31]. A number out of range, or a pattern without a group, gives 0, which both loops
  // over the cases skip.
  const auto case_pattern = [&](int32_t i) {
    const int32_t p = IC[items * std::size_t(NCASE) + std::size_t(i - 1)];
    return p >= 1 && p <= NPAT && group[std::size_t(p - 1)] >= 1 ? p : 0;
  };
  // These counts only tell whether a pattern occurs among the cases; the weight of the item sums
  // comes from IY.
  std::vector<int32_t> cases_of(n, 0);
  for (int32_t i = 1; i <= NCASE; ++i)
    if (const int32_t p = case_pattern(i); p >= 1) ++cases_of[std::size_t(p - 1)];

  // Rows are laid out group by group: with 20 items, item 3 of group 2 has the zero-based index
  // 22. Rows beyond the record's limit are not resolved, and the loop below passes over them.
  std::vector<ItemTerms> terms(std::min(std::size_t(ngrp) * items,
                                        std::size_t(PatternMatrixRecord::ROWS)));
  for (std::size_t r = 0; r < terms.size(); ++r) resolve_item(int32_t(r + 1), X, terms[r]);
  // Item sums over the cases: y^2, y^2/W, W, C/W^2, C - W^2, answers.
  std::vector<double> sy(items, 0.0), sz(items, 0.0), sw(items, 0.0), sc(items, 0.0),
      scw(items, 0.0), answered(items, 0.0);
  std::vector<double> pin(n, kNaN), pout(n, kNaN);
  std::array<double, MAX_CATEGORIES> P{};
  double theta[MAX_DIMS], scaled[MAX_DIMS];
  ItemTerms own_terms;
  for (int32_t p = 1; p <= NPAT; ++p) {
    const std::size_t q = std::size_t(p - 1);
    const int32_t g = group[q];
    if (g < 1 || cases_of[q] == 0) continue;
    // The item sums count the pattern's cases: its frequency, where CL=
    // weights make a record count as that many cases.
    const double w = double(std::max(IY[items * n + q], 0));
    for (int32_t k = 0; k < D; ++k) theta[k] = THETA[std::size_t(k) * n + q];
    double cy = 0.0, cz = 0.0, cw = 0.0;
    int32_t items_answered = 0;
    for (int32_t i = 1; i <= IVB; ++i) {
      const int32_t u = IY[std::size_t(i - 1) * n + q];
      const std::size_t r = std::size_t(g - 1) * items + std::size_t(i - 1);
      if (u >= 998 || r >= terms.size()) continue;
      // The pattern's covariate terms, where the model has covariates.
      const std::span<const double> cov =
          OWN != nullptr ? OWN->covariates(q) : std::span<const double>{};
      const ItemTerms* row = &terms[r];
      const double* at = theta;
      if (!cov.empty()) {
        // The covariate terms go into a copy, because the shared row must stay unchanged for the
        // other patterns of the group.
        own_terms = *row;
        const double f = pattern_covariate_terms(int32_t(r + 1), X, cov, own_terms);
        for (int32_t k = 0; k < D; ++k) scaled[k] = f * theta[k];
        row = &own_terms;
        at = scaled;
      }
      const ItemTerms& it = *row;
      const int32_t K = std::clamp(it.K, 1, MAX_CATEGORIES);
      item_probs(it, at, std::span<double>(P.data(), std::size_t(K)));
      double E = 0.0;
      // Category 0 adds nothing to the mean. With two categories and P = 0.2, 0.8: E = 0.8, W =
      // 0.16 and C = 0.0832. Answer 1 then has y^2/W = 0.25, while the unexpected answer 0 has 4.
      for (int32_t c = 1; c < K; ++c) E += c * P[std::size_t(c)];
      double W = 0.0, C = 0.0;
      for (int32_t c = 0; c < K; ++c) {
        const double d2 = (c - E) * (c - E);
        W += d2 * P[std::size_t(c)];
        C += d2 * d2 * P[std::size_t(c)];
      }
      const double y = double(u) - E;
      ++items_answered;
      cy += y * y;
      // Where W underflows to zero this is infinite or NaN; it carries through the sum, and
      // finite_or_nan turns the final ratio into NaN.
      cz += y * y / W;
      cw += W;
      const std::size_t j = std::size_t(i - 1);
      // Only the item sums take the weight w; within a person each answered item counts once.
      sy[j] += w * y * y;
      sz[j] += w * y * y / W;
      sw[j] += w * W;
      sc[j] += w * C / (W * W);
      scw[j] += w * (C - W * W);
      answered[j] += w;
    }
    if (items_answered > 0) {
      pin[q] = finite_or_nan(cy / cw);
      pout[q] = finite_or_nan(cz / items_answered);
    }
  }
  for (int32_t i = 1; i <= NCASE; ++i) {
    const int32_t p = case_pattern(i);
    if (p < 1) continue;
    if (std::size_t(i) <= PINFIT.size()) PINFIT[std::size_t(i - 1)] = pin[std::size_t(p - 1)];
    if (std::size_t(i) <= POUTFIT.size()) POUTFIT[std::size_t(i - 1)] = pout[std::size_t(p - 1)];
  }
  for (std::size_t j = 0; j < items; ++j) {
    const double Nj = answered[j];
    // An item with no weighted answers keeps the NaN of the initial fill.
    if (Nj <= 0.0) continue;
    if (j < IINFIT.size()) IINFIT[j] = finite_or_nan(sy[j] / sw[j]);
    if (j < IOUTFIT.size()) IOUTFIT[j] = finite_or_nan(sz[j] / Nj);
    // Four answers at P = 0.2, 0.8 give C/W^2 = 3.25 each, so the root of 13/16 - 1/4, which is
    // 0.75.
    if (j < QOUT.size()) QOUT[j] = finite_or_nan(std::sqrt(sc[j] / (Nj * Nj) - 1.0 / Nj));
    if (j < QIN.size()) QIN[j] = finite_or_nan(std::sqrt(scw[j]) / sw[j]);
  }
}

void msfit_block(std::span<const double> IINFIT, std::span<const double> IOUTFIT,
                 std::span<const double> QOUT, std::span<const double> QIN,
                 std::span<const int32_t> INDX, std::span<const char> LABELS) {
  rt::write(UNIT_LISTING, "(5X,'PERSON INFIT AND OUTFIT STATISTICS ARE ','MEAN-SQUARE.')");
  rt::write(UNIT_LISTING, "(/,5X,'MEAN-SQUARE ITEM INFIT & OUTFIT')");
  runs(IINFIT, IOUTFIT, INDX, LABELS);
  // False for an empty span, so a block without items gets no note.
  const auto missing = [](std::span<const double> v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return !std::isfinite(x); });
  };
  if (missing(IINFIT) || missing(IOUTFIT))
    rt::write(
        UNIT_LISTING,
        "(/,5X,'-: NO CASE ANSWERED THE ITEM, OR A RESPONSE THE MODEL ALL BUT RULES OUT',/,5X,"
        "'TAKES THE MEAN SQUARE BEYOND THE RANGE OF DOUBLE PRECISION.')");
  if (CTLCOM.print_level != 9) return;
  rt::write(UNIT_LISTING, "(/,5X,'STANDARDIZED ITEM INFIT & OUTFIT')");
  const double third = double(0.3333f);
  // A mean square of exactly 1 gives q/3, so 0.25 at q = 0.75. A NaN value or scale, or a scale of
  // zero, ends as NaN.
  const auto t = [&](double v, double q) {
    return finite_or_nan((std::pow(v, third) - 1.0) * (3.0 / q) + q / 3.0);
  };
  std::vector<double> in(IINFIT.size()), out(IOUTFIT.size());
  // Infit pairs with QIN and outfit with QOUT; an item beyond the end of its scale array gets NaN
  // instead of a read out of bounds.
  for (std::size_t j = 0; j < in.size(); ++j) in[j] = t(IINFIT[j], j < QIN.size() ? QIN[j] : kNaN);
  for (std::size_t j = 0; j < out.size(); ++j)
    out[j] = t(IOUTFIT[j], j < QOUT.size() ? QOUT[j] : kNaN);
  runs(in, out, INDX, LABELS);
}

}  // namespace pellam
