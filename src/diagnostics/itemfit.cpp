// itemfit.cpp: item fit over ability intervals (see itemfit.h).
#include "diagnostics/itemfit.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/readiy.h"
#include "diagnostics/apabili.h"
#include "diagnostics/pscore_output.h"
#include "model/item_terms.h"
#include "model/pfuncab.h"
#include "model/pfuncsc.h"
#include "runtime/rt.h"

namespace pellam {

// Measures item fit by lining up each group's response patterns by trait, cutting them into
// intervals and comparing observed with expected category proportions. The public entry points
// read the pattern table, clear the result array and hand over to interval_item_fit, which loops
// over groups and items. IntervalWalk carries the state between steps: order must run once per
// group, then answered once per item, before item_statistic walks the intervals. Patterns without
// cases are dropped, and a NaN trait sorts last because comparing NaN would break the sort's
// ordering rule.
void IntervalWalk::order(std::span<const int32_t> IY, int32_t NPAT, int32_t first, int32_t count,
                         std::span<const double> THETA) {
  iy_ = IY;
  npat_ = std::size_t(std::max(NPAT, 0));
  ivb_ = std::max(DATDES.IVB, 0);
  const std::size_t freq_col = std::size_t(ivb_) * npat_;
  // Trait and row side by side, so that the sort reads one array. A stable
  // sort gives exactly the order of neighbour exchanges made only when the
  // later trait is strictly smaller.
  keyed_.clear();
  for (int32_t p = first; p < first + count; ++p) {
    if (iy_[freq_col + std::size_t(p)] <= 0) continue;
    const double t = THETA[std::size_t(p)];
    keyed_.push_back({std::isnan(t) ? std::numeric_limits<double>::infinity() : t, p});
  }
  std::stable_sort(keyed_.begin(), keyed_.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  const std::size_t n = keyed_.size();
  rows_.resize(n);
  theta_.resize(n);
  freq_.resize(n);
  first_ = first;
  place_.assign(std::size_t(std::max(count, 0)), -1);
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t p = keyed_[i].row;
    rows_[i] = p;
    place_[std::size_t(p - first)] = int32_t(i);
    theta_[i] = THETA[std::size_t(p)];
    freq_[i] = iy_[freq_col + std::size_t(p)];
  }
}

// Loads one item's responses into trait order and returns the number of cases, not patterns, that
// answered it. That total is what the walk later divides into intervals, so the two calls must
// concern the same item. It relies on the places order stored: traits 0.5, -1 and 0.2 give places
// 2, 0 and 1.
int64_t IntervalWalk::answered(int32_t j, int32_t K) {
  K_ = K;
  resp_.resize(rows_.size());
  // The item's column is read in table order and each response put at its
  // pattern's place in trait order.
  const int32_t* col = iy_.data() + std::size_t(j - 1) * npat_ + std::size_t(first_);
  int64_t n = 0;
  for (std::size_t p = 0; p < place_.size(); ++p) {
    const int32_t i = place_[p];
    if (i < 0) continue;
    const int32_t r = col[p];
    // A code outside 0 to K - 1 counts as no answer and is stored as -1.
    const bool answers = r >= 0 && r < K;
    resp_[std::size_t(i)] = answers ? r : -1;
    if (answers) n += freq_[std::size_t(i)];
  }
  return n;
}

namespace {

std::string_view fit_name(IntervalFit kind) {
  switch (kind) {
    case IntervalFit::YenQ1:
    case IntervalFit::YenQ1Dichotomous:
      return "Yen's Q1 X^2";
    case IntervalFit::Bock:
    case IntervalFit::BockDichotomous:
      return "Bock's X^2";
    default:
      return "Mill's G^2";
  }
}

void window(std::string_view line) { rt::write_list(rt::CONSOLE, {line}); }

// The model's probability of each category of item row ROW at the trait
// THETA for an interval's cases. Without covariate rows (OWN null or
// without them) PFUNCAB's; with them (a model with item, subject or group
// covariates) the mean over the interval's parts, each case under its own
// item curves (its pattern's covariate terms, pattern_covariate_terms).
class IntervalCurves {
 public:
  IntervalCurves(std::span<const double> X, const PatternPriors* OWN) : X_(X), own_(OWN) {
    covs_ = OWN != nullptr && OWN->ncov > 0;
  }
  // Fills E with K probabilities. With covariates it reads the walk's current parts, so it has to
  // be called from inside the walk's callback, with n the number of cases in that interval.
  void expected(int32_t row, int32_t K, double theta, const IntervalWalk& walk, int64_t n,
                double* E) {
    const double th[1] = {theta};
    if (!covs_) {
      for (int32_t c = 0; c < K; ++c) E[c] = PFUNCAB(row, X_, c, std::span<const double>(th, 1));
      return;
    }
    // The item's terms are resolved again only when the row changes, since one item is asked for
    // interval after interval.
    if (row != row_) {
      resolve_item(row, X_, base_);
      row_ = row;
    }
    std::fill(E, E + K, 0.0);
    std::array<double, MAX_CATEGORIES> P{};
    const int32_t Kt = std::clamp(base_.K, 1, MAX_CATEGORIES);
    for (const IntervalWalk::Part& part : walk.parts()) {
      // Each part starts from a fresh copy, so one pattern's covariate terms do not carry over to
      // the next.
      ItemTerms it = base_;
      const double f = pattern_covariate_terms(row, X_, own_->covariates(std::size_t(part.row)), it);
      double at[MAX_DIMS] = {f * theta};
      item_probs(it, at, std::span<double>(P.data(), std::size_t(Kt)));
      // Parts weigh by their cases: 3 cases at 0.2 and 1 case at 0.6 sum to 1.2, which the
      // division by 4 below turns into 0.3.
      for (int32_t c = 0; c < K; ++c)
        E[c] += double(part.cases) * (c < Kt ? P[std::size_t(c)] : PROB_TINY);
    }
    for (int32_t c = 0; c < K; ++c) E[c] /= double(n);
  }

 private:
  std::span<const double> X_;
  const PatternPriors* own_;
  bool covs_ = false;
  int32_t row_ = -1;
  ItemTerms base_;
};

// The statistic of one item in one group from its walk.
double item_statistic(IntervalFit kind, IntervalWalk& walk, std::span<const double> X, int32_t row,
                      int32_t K, int32_t NINT, int64_t N, IntervalCurves& curves) {
  double stat = 0.0;
  double theta[1];
  // This view looks at theta, so assigning theta[0] in the callback changes what PFUNCAB receives.
  const std::span<const double> th(theta, 1);
  std::array<double, MAX_CATEGORIES> Ek{};
  walk.walk(NINT, N,
            [&](int32_t, int64_t n_k, std::span<const int64_t> counts, double sum, double median) {
              const double n = double(n_k);
              switch (kind) {
                case IntervalFit::YenQ1:
                case IntervalFit::Bock:
                  // Yen's and Bock's forms differ only in the trait that represents the interval,
                  // the mean or the median.
                  theta[0] = kind == IntervalFit::YenQ1 ? sum / n : median;
                  curves.expected(row, K, theta[0], walk, n_k, Ek.data());
                  for (int32_t c = 0; c < K; ++c) {
                    const double O = double(counts[std::size_t(c)]) / n;
                    const double E = Ek[std::size_t(c)];
                    // With 50 cases, O = 0.4 and E = 0.5 the category adds 50 * 0.01 / 0.5 = 1.
                    stat += n * (O - E) * (O - E) / E;
                  }
                  break;
                case IntervalFit::McKinleyMills:
                  theta[0] = sum / n;
                  curves.expected(row, K, theta[0], walk, n_k, Ek.data());
                  for (int32_t c = 0; c < K; ++c) {
                    const double O = double(counts[std::size_t(c)]) / n;
                    const double E = Ek[std::size_t(c)];
                    // An unobserved category adds nothing, the limit of O log O at zero;
                    // evaluating the logarithm there would spoil the sum.
                    if (O > 0.0) stat += 2.0 * n * O * std::log(O / E);
                  }
                  break;
                default: {
                  // The earlier forms: the mean response, against category 1.
                  double keyed = 0.0;
                  // With two categories this is simply the count of category 1, so O is the
                  // proportion in it.
                  for (int32_t c = 1; c < K; ++c) keyed += double(c) * double(counts[std::size_t(c)]);
                  const double O = keyed / n;
                  theta[0] = kind == IntervalFit::BockDichotomous ? median : sum / n;
                  // These forms call PFUNCAB directly, so covariates never enter their expected
                  // values.
                  const double E = PFUNCAB(row, X, 1, th);
                  if (kind == IntervalFit::McKinleyMillsDichotomous) {
                    double t = 0.0;
                    if (O > 0.0) t += O * std::log(O / E);
                    if (O < 1.0) t += (1.0 - O) * std::log((1.0 - O) / (1.0 - E));
                    stat += 2.0 * n * t;
                  } else {
                    // Dividing by E (1 - E) covers both categories at once: 50 cases, O = 0.4 and
                    // E = 0.5 give 50 * 0.01 / 0.25 = 2, the same as 1 from each category.
                    stat += n * (O - E) * (O - E) / (E * (1.0 - E));
                  }
                  break;
                }
              }
            });
  return stat;
}

// The current forms: read, clear, guard, dimension test, compute.
void interval_fit_of_run(IntervalFit kind, std::span<const double> X,
                         std::span<const double> THETA, int32_t NINT, std::span<double> FIT,
                         std::string_view dimension_error) {
  std::vector<double> DY;
  const std::vector<int32_t> IY = read_pattern_table(&DY);
  // Clearing comes before the checks, so a skipped procedure leaves zeros and not values from an
  // earlier call.
  std::fill(FIT.begin(), FIT.end(), 0.0);
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  // With JFREQ 0 the run needs on average two cases per interval and group: 10 intervals and 2
  // groups require 40. The 64-bit product cannot overflow.
  if (RUNOPT.JFREQ == 0 && int64_t(NTOTAL) < 2 * int64_t(NINT) * NGRP) {
    window("Too few Latent Traint! Item Fit Procedure Skipped!");
    return;
  }
  // A model of several dimensions is skipped without a message; only a count below 1 is announced.
  if (FACINF.FACTORS != 1) {
    if (FACINF.FACTORS < 1) window(dimension_error);
    return;
  }
  // Each case under its own item curves where the model has covariates.
  const PatternPriors own = pattern_priors(X, DY);
  interval_item_fit(kind, IY, X, THETA, NINT, FIT, &own);
}

}  // namespace

// Adds each statistic to FIT instead of assigning it, so the caller clears the array first.
// Arguments that do not fit the table's dimensions return with FIT untouched; the extra column in
// the IY test holds the pattern frequencies.
void interval_item_fit(IntervalFit kind, std::span<const int32_t> IY, std::span<const double> X,
                       std::span<const double> THETA, int32_t NINT, std::span<double> FIT,
                       const PatternPriors* OWN) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, int32_t(0), ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, int32_t(1), int32_t(GRPCOM.NPATG.size()));
  if (NINT < 1 || IY.size() < std::size_t(NPAT) * std::size_t(IVB + 1) ||
      THETA.size() < std::size_t(NPAT) || FIT.size() < std::size_t(NGRP) * std::size_t(IVB))
    return;
  IntervalWalk walk;
  // Covariates are used only if there is a full row for every pattern; otherwise the plain item
  // curves apply.
  IntervalCurves curves(X, OWN != nullptr && OWN->ncov > 0 &&
                                   OWN->cov.size() >= std::size_t(NPAT) * OWN->ncov
                               ? OWN
                               : nullptr);
  // The groups' patterns lie one after another in the table, so first advances by each group's
  // count.
  int32_t first = 0;
  for (int32_t g = 1; g <= NGRP; ++g) {
    // The limit keeps a group from reaching past the last pattern.
    const int32_t count = std::clamp(GRPCOM.NPATG[std::size_t(g - 1)], 0, NPAT - first);
    walk.order(IY, NPAT, first, count, THETA);
    first += count;
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
      const int64_t N = walk.answered(j, K);
      // Fewer cases than intervals could not fill them all, so the item's cell keeps its value and
      // the console names the item and group.
      if (N < NINT) {
        window("Too few answers to Item " + std::to_string(j) + " in Group " + std::to_string(g) +
               "! " + std::string(fit_name(kind)) + " Item Fit not computed!");
        continue;
      }
      // FIT runs through the groups within each item, while parameter rows run through the items
      // within each group. With 2 groups and 10 items, item 3 of group 2 goes to offset 5 and uses
      // row 13.
      FIT[std::size_t(j - 1) * std::size_t(NGRP) + std::size_t(g - 1)] +=
          item_statistic(kind, walk, X, (g - 1) * IVB + j, K, NINT, N, curves);
    }
  }
}

void ITEMFITQ1P(std::span<const double> X, std::span<const double> THETA,
                std::span<const int32_t>, std::span<double> Q1) {
  interval_fit_of_run(IntervalFit::YenQ1, X, THETA, 10, Q1,
                      "Dimension Error Detected in Yen's Q1 X^2 Item Fit!");
}

// The caller chooses the number of intervals here, while the Yen and Mills forms use 10.
void ITEMFITBOCKP(std::span<const double> X, std::span<const double> THETA,
                  std::span<const int32_t>, int32_t NINT, std::span<double> BOCK) {
  interval_fit_of_run(IntervalFit::Bock, X, THETA, NINT, BOCK,
                      "Dimension Error Detected in Bock's X^2 Item Fit!");
}

void ITEMFITMILLSP(std::span<const double> X, std::span<const double> THETA,
                   std::span<const int32_t>, std::span<double> MILLS) {
  interval_fit_of_run(IntervalFit::McKinleyMills, X, THETA, 10, MILLS,
                      "Dimension Error Detected in Mill's G^2 Item Fit!");
}

namespace {

// Unlike interval_fit_of_run, this path tests neither the number of cases nor the dimensions, and
// it passes no covariates.
void earlier_form(IntervalFit kind, std::span<const double> X, std::span<const double> THETA,
                  int32_t NINT, std::span<double> FIT) {
  const std::vector<int32_t> IY = read_pattern_table();
  std::fill(FIT.begin(), FIT.end(), 0.0);
  interval_item_fit(kind, IY, X, THETA, NINT, FIT);
}

}  // namespace

void ITEMFITQ1(std::span<const double> X, std::span<const double> THETA, std::span<const int32_t>,
               std::span<const int32_t>, std::span<double> Q1) {
  earlier_form(IntervalFit::YenQ1Dichotomous, X, THETA, 10, Q1);
}

void ITEMFITBOCK(std::span<const double> X, std::span<const double> THETA,
                 std::span<const int32_t>, std::span<const int32_t>, int32_t NINT,
                 std::span<double> BOCK) {
  earlier_form(IntervalFit::BockDichotomous, X, THETA, NINT, BOCK);
}

void ITEMFITMILLS(std::span<const double> X, std::span<const double> THETA,
                  std::span<const int32_t>, std::span<const int32_t>, std::span<double> MILLS) {
  earlier_form(IntervalFit::McKinleyMillsDichotomous, X, THETA, 10, MILLS);
}

}  // namespace pellam
