// pfuncsc.cpp: probability and derivatives of covariate models.
#include "model/pfuncsc.h"

#include <algorithm>
#include <limits>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

constexpr int32_t kCovariates = 10;  // item and subject covariates, group levels
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Value at position I (1-based) of the covariate row; NaN beyond its end.
inline double cov_at(std::span<const double> cov, int32_t i) {
  return std::size_t(i) <= cov.size() ? cov[std::size_t(i - 1)] : NaN;
}

// Level of a group-covariate value, truncated toward zero. Values below 1
// (and NaN) give 0; values of 11 and more give 11, which no table entry
// holds; neither selects an effect.
inline int32_t level_of(double v) {
  if (!(v >= 1.0)) return 0;
  if (v >= double(kCovariates + 1)) return kCovariates + 1;
  return int32_t(v);
}

// One call's item terms with the covariate terms applied.
struct Covariate {
  ItemTerms it;
  double theta[MAX_DIMS];  // trait values as the family's predictor takes them
  double theta_sum = 0.0;  // the sum of the nodes of the traits the term joins, unscaled
  int32_t j = 0;           // item of the row
  int32_t ni = 0, ns = 0;  // item and subject covariates
  int32_t level = 0;       // level of the last group covariate
  double SC = 0.0;
};

void resolve(int32_t row, std::span<const double> X, std::span<const double> cov,
             std::span<const int32_t> g, Covariate& c) {
  ItemTerms& it = c.it;
  resolve_item(row, X, it);
  node_traits(g, it.D, c.theta);
  if (it.family == 0) return;
  const uint32_t slopes = covariate_slopes(row);
  c.theta_sum = it.D >= 1 ? slope_trait_sum(it.D, slopes, c.theta) : NaN;
  c.j = row % DATDES.IVB;
  if (c.j == 0) c.j = DATDES.IVB;
  c.ni = std::clamp(COVCOM.NICOVT, int32_t(0), kCovariates);
  c.ns = std::clamp(COVCOM.NSCOVT, int32_t(0), kCovariates);
  const double scale = covariate_terms(c.j, slopes, X, cov, it, c.SC, c.level);
  for (int32_t d = 0; d < it.D; ++d) c.theta[d] = scale * c.theta[d];
}

}  // namespace

double covariate_terms(int32_t j, uint32_t slopes, std::span<const double> X,
                       std::span<const double> cov, ItemTerms& it, double& SC, int32_t& level) {
  const int32_t ni = std::clamp(COVCOM.NICOVT, int32_t(0), kCovariates);
  const int32_t ns = std::clamp(COVCOM.NSCOVT, int32_t(0), kCovariates);
  const int32_t ng = std::max(COVCOM.NGCOVT, int32_t(0));
  double IC = 0.0;
  for (int32_t r = 1; r <= ni; ++r)
    IC += code_value(ITEM_CATEGORY_TABLE.at(j, 2 + r), X) * cov_at(cov, r);
  SC = 0.0;
  for (int32_t q = 1; q <= ns; ++q)
    SC += code_value(COVCOM.SCCODE[std::size_t(q - 1)], X) * cov_at(cov, ni + q);
  double GC = 0.0;
  level = 0;
  for (int32_t n = 1; n <= ng; ++n) {
    const int32_t l = level_of(cov_at(cov, ni + ns + n));
    level = l;
    if (l >= 1 && l <= kCovariates)
      GC += code_value(COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)], X);
  }
  // The subject-covariate term joins the slopes the item has (the rating
  // scale family's theta); without subject covariates the item terms stay
  // exactly those of PFUNC.
  add_covariate_terms(it, IC, GC, ns > 0, SC, slopes);
  return ns > 0 && it.family == 3 ? 1.0 + SC : 1.0;
}

double pattern_covariate_terms(int32_t row, std::span<const double> X, std::span<const double> cov,
                               ItemTerms& it) {
  if (cov.empty() || it.family == 0 || DATDES.IVB < 1) return 1.0;
  int32_t j = row % DATDES.IVB;
  if (j == 0) j = DATDES.IVB;
  double SC = 0.0;
  int32_t level = 0;
  return covariate_terms(j, covariate_slopes(row), X, cov, it, SC, level);
}

uint32_t covariate_slopes(int32_t row) {
  const int32_t D = std::clamp(FACINF.FACTORS, int32_t(0), int32_t(MAX_DIMS));
  const uint32_t every = all_traits(D);
  const int32_t ivb = DATDES.IVB, M = RUNOPT.MAXCAT;
  if (ivb < 1 || row < 1 || row > PatternMatrixRecord::ROWS || M < 0 ||
      M + 2 + D > PatternMatrixRecord::SLOTS)
    return every;
  int32_t j = row % ivb;
  if (j == 0) j = ivb;
  if (j > ItemCategoryTable::ITEMS) return every;
  const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
  // A rating-scale item takes the traits its factor lists name.
  if (t == 3 && D > 1) {
    const uint32_t on = ITEM_CATEGORY_TABLE.rating_traits[std::size_t(j - 1)] & every;
    return on != 0 ? on : every;
  }
  if (!(t >= 10 || t == 1 || t == 2 || t == 4)) return every;
  uint32_t slopes = 0;
  for (int32_t d = 1; d <= D; ++d) {
    const int32_t code = PATTERN_MATRIX.at(row, M + 2 + d);
    const bool zero = code == 0 || (code < -1 && code_value(code, {}) == 0.0);
    if (!zero) slopes |= uint32_t(1) << (d - 1);
  }
  return slopes;
}

void item_covariate_effects(int32_t j, int32_t NI, std::span<const double> X, double* beta,
                            int32_t levels, double* delta) {
  for (int32_t r = 1; r <= NI; ++r) beta[r - 1] = code_value(ITEM_CATEGORY_TABLE.at(j, 2 + r), X);
  for (int32_t l = 1; l <= levels; ++l)
    delta[l - 1] =
        code_value(COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)], X);
}

double PFUNCSC(int32_t row, std::span<const double> X, int32_t cat, std::span<const double> cov,
               std::span<const int32_t> g) {
  Covariate c;
  resolve(row, X, cov, g, c);
  return item_prob(c.it, c.theta, cat);
}

double PGRADSC(int32_t row, int32_t s, std::span<const double> X, int32_t cat,
               std::span<const double> cov, std::span<const int32_t> g) {
  Covariate c;
  resolve(row, X, cov, g, c);
  const ItemTerms& it = c.it;
  if (it.family == 0) return 0.0;
  const int32_t R = 2 * it.M + it.D + 3;
  if (s >= 1 && s <= R) return item_slot_grad(it, c.theta, s, cat);
  const int32_t e = s - R;  // effect number
  if (e >= 1 && e <= c.ni) return item_shift_grad(it, c.theta, cat) * cov_at(cov, e);
  if (e > c.ni && e <= c.ni + c.ns) {
    // The effect joins the slopes the item has (the nominal family's
    // category slopes, the rating scale family's scale of theta), so the
    // predictor moves by the sum of their nodes; for the partial credit and
    // rating scale families the predictor of category k carries k times it.
    const double G = it.family == 2 || it.family == 3 ? item_trait_grad(it, c.theta, cat)
                                                      : item_shift_grad(it, c.theta, cat);
    return G * c.theta_sum * cov_at(cov, e);
  }
  const int32_t l = e - c.ni - c.ns;
  if (l >= 1 && l <= kCovariates && l == c.level) return item_shift_grad(it, c.theta, cat);
  return 0.0;
}

}  // namespace pellam
