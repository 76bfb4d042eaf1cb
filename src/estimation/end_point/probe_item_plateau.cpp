// probe_item_plateau.cpp: the probe of items that lie where the
// likelihood is all but flat in their parameters (see probes.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "estimation/end_point/probe_steps.h"
#include "estimation/end_point/probes.h"
#include "likelihood/girtfcn.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

// The Newton steps of a trial's re-fit.
constexpr int32_t REFIT_STEPS = 6;

// An item row the probe moves: its kind, the code it moves and the row's
// other free codes (re-fitted at each trial), the codes scaled along (a
// step's intercepts and slopes), and the trial values of the code moved.
struct PlateauItem {
  ItemPlateauFall::Kind kind = ItemPlateauFall::Kind::none;
  int32_t row = 0, code = 0;
  std::vector<int32_t> others, scaled;
  std::array<double, 3> factors{};
  int32_t trials = 0;
};

// The free codes of row R's asymptote, intercepts (through slot LAST_B)
// and slopes, each once, in slot order.
std::vector<int32_t> row_codes(int32_t r, int32_t last_b, int32_t D, std::span<const double> X) {
  const int32_t M = RUNOPT.MAXCAT;
  std::vector<int32_t> codes;
  for (int32_t s = 1; s <= std::min(M + 2 + D, PatternMatrixRecord::SLOTS); ++s) {
    if (s == 2 || (s > last_b && s < M + 3)) continue;
    const int32_t u = PATTERN_MATRIX.at(r, s);
    if (free_code(u, X) && std::find(codes.begin(), codes.end(), u) == codes.end())
      codes.push_back(u);
  }
  return codes;
}

std::vector<int32_t> without(std::vector<int32_t> codes, int32_t u) {
  codes.erase(std::remove(codes.begin(), codes.end(), u), codes.end());
  return codes;
}

// The rows to probe, each set of codes once: a dichotomous, partial credit
// or graded row whose free slope makes a step on the grid, and unless
// STEPS_ONLY a dichotomous row whose curve lies on its asymptote over the
// whole grid and a free lower asymptote inside its range that fewer than
// RIDGE_CASES of the CASES hold.
std::vector<PlateauItem> plateau_items(std::span<const double> X, double CASES,
                                       bool STEPS_ONLY = false) {
  std::vector<PlateauItem> items;
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS), M = RUNOPT.MAXCAT;
  if (RUNOPT.NQUAD < 2) return items;
  const double h = grid_step();
  double reach = 0.0;
  for (int32_t q = 0; q < RUNOPT.NQUAD; ++q)
    reach = std::max(reach, std::abs(QUADGR.QNODE[std::size_t(q)]));
  std::array<double, MAX_DIMS> sd{};
  sd.fill(1.0);
  if (trait_variances_scale() && !trait_sds(X, sd)) sd.fill(1.0);
  std::vector<std::vector<int32_t>> done;
  ItemTerms it;
  each_item_row(X, it, [&](int32_t r, int32_t) {
    if (it.family != 1 && it.family != 2 && it.family != 4) return true;
    const int32_t last_b = it.family == 1 ? 3 : it.K + 1;
    double steepest = 0.0, spread = 0.0;
    int32_t steepest_code = 0;
    for (int32_t d = 1; d <= D && M + 2 + d <= PatternMatrixRecord::SLOTS; ++d) {
      const double a = std::abs(it.a[std::size_t(d - 1)]) * sd[std::size_t(d - 1)];
      spread += a * reach;
      const int32_t u = PATTERN_MATRIX.at(r, M + 2 + d);
      if (free_code(u, X) && a > steepest) {
        steepest = a;
        steepest_code = u;
      }
    }
    const bool step = steepest_code != 0 && steepest * h > STEEP;
    // The predictor z - b_1 over the grid lies within -b_1 -+ spread.
    const int32_t b = PATTERN_MATRIX.at(r, 3), c = PATTERN_MATRIX.at(r, 1);
    const bool flat = it.family == 1 && free_code(b, X) &&
                      (spread - it.b[1] < -FLAT_PREDICTOR || -spread - it.b[1] > FLAT_PREDICTOR);
    // A lower asymptote is held by the cases where the curve lies near
    // it (its predictor below -2: within 0.12 of the way from c to 1); the
    // predictor's spread over the trait, z of SD the root of the sum of
    // the squared slopes times the traits' SDs.
    double z_sd = 0.0;
    for (int32_t d = 0; d < D; ++d) {
      const double a = it.a[std::size_t(d)] * sd[std::size_t(d)];
      z_sd += a * a;
    }
    z_sd = std::sqrt(z_sd);
    const double low_share =
        z_sd > 0.0 ? 0.5 * std::erfc(-(-2.0 + it.b[1]) / (z_sd * std::sqrt(2.0))) : 1.0;
    const bool ridge = it.family == 1 && free_code(c, X) &&
                       X[std::size_t(c - 1)] > ASYMPTOTE_LOW + NEAR_BOUND &&
                       X[std::size_t(c - 1)] < ASYMPTOTE_HIGH - NEAR_BOUND &&
                       low_share * CASES < RIDGE_CASES;
    if (!step && (STEPS_ONLY || (!flat && !ridge))) return true;
    std::vector<int32_t> codes = row_codes(r, last_b, D, X);
    if (codes.empty() || std::find(done.begin(), done.end(), codes) != done.end()) return true;
    const auto add = [&](ItemPlateauFall::Kind kind, int32_t code, std::array<double, 3> factors,
                         int32_t trials) -> PlateauItem& {
      PlateauItem& item = items.emplace_back();
      item.kind = kind;
      item.row = r;
      item.code = code;
      item.others = without(codes, code);
      item.factors = factors;
      item.trials = trials;
      return item;
    };
    // a step's intercepts and slopes are scaled along
    if (step)
      add(ItemPlateauFall::Kind::step, steepest_code,
          {0.5 * STEEP / (steepest * h), 0.5 * GENTLE / (steepest * h), 0.0}, 2)
          .scaled = without(codes, c);
    if (flat && !STEPS_ONLY) add(ItemPlateauFall::Kind::asymptote, b, {0.5, 0.25, 0.0}, 3);
    if (ridge && !STEPS_ONLY) add(ItemPlateauFall::Kind::ridge, c, {0.0, 0.5, 0.0}, 2);
    done.push_back(std::move(codes));
    return true;
  });
  return items;
}

// Y := X with ITEM's trial FACTOR: a step's codes scaled, the code moved
// else.
void set_trial(std::span<const double> X, const PlateauItem& item, double factor,
               std::span<double> Y) {
  if (item.kind == ItemPlateauFall::Kind::step) {
    for (const int32_t u : item.scaled) Y[std::size_t(u - 1)] = factor * X[std::size_t(u - 1)];
  } else {
    const double v = X[std::size_t(item.code - 1)];
    Y[std::size_t(item.code - 1)] =
        item.kind == ItemPlateauFall::Kind::ridge ? ASYMPTOTE_LOW + factor * (v - ASYMPTOTE_LOW)
                                                  : factor * v;
  }
}

bool within(std::span<const double> y, std::span<const ModelBound> bounds) {
  return std::all_of(bounds.begin(), bounds.end(), [&](const ModelBound& b) {
    const double v = bound_value(b, y);
    return v >= b.lo && v <= b.hi;
  });
}

}  // namespace

std::vector<GentleStart> gentle_item_starts(std::span<const double> X) {
  std::vector<GentleStart> out;
  std::vector<PlateauItem> items = plateau_items(X, 0.0, true);
  // The steepest first (the smallest factor that makes it gentle).
  std::stable_sort(items.begin(), items.end(), [](const PlateauItem& l, const PlateauItem& r) {
    return l.factors[1] < r.factors[1];
  });
  if (items.size() > std::size_t(GENTLE_STARTS)) items.resize(std::size_t(GENTLE_STARTS));
  for (const PlateauItem& item : items) {
    GentleStart& start = out.emplace_back();
    start.row = item.row;
    start.code = item.code;
    start.slope = X[std::size_t(item.code - 1)];
    start.x.assign(X.begin(), X.end());
    set_trial(X, item, item.factors[1], start.x);
    start.gentle = start.x[std::size_t(item.code - 1)];
  }
  return out;
}

ItemPlateauFall probe_item_plateaus(std::span<const double> X, double F0,
                                    const ProbeValue& VALUE, double CASES,
                                    std::span<const ModelBound> BOUNDS) {
  ItemPlateauFall fall;
  if (!std::isfinite(F0) || X.empty()) return fall;
  const std::vector<PlateauItem> items = plateau_items(X, CASES);
  if (items.empty()) return fall;
  const std::size_t n = X.size();
  std::vector<double> y(X.begin(), X.end()), best_item;
  // Where several items lie on their asymptotes: each one's best trial, together.
  std::vector<double> together(X.begin(), X.end());
  int32_t on_asymptote = 0;
  const double counting = ROUNDING * std::abs(F0);
  for (const PlateauItem& item : items) {
    double item_best = HUGE_VAL;
    for (int32_t t = 0; t < item.trials; ++t) {
      std::copy(X.begin(), X.end(), y.begin());
      set_trial(X, item, item.factors[std::size_t(t)], y);
      // Only points of the model: a trial outside the bounds is no trial.
      if (!within(y, BOUNDS)) continue;
      double f = VALUE(y);
      ++fall.evaluations;
      if (!std::isfinite(f)) continue;
      refit_entries(y, f, item.others, VALUE, REFIT_STEPS, BOUNDS, F0);
      if (f < item_best) {
        item_best = f;
        best_item = y;
      }
      if (F0 - f > fall.gain) {
        fall.gain = F0 - f;
        fall.kind = item.kind;
        fall.row = item.row;
        fall.code = item.code;
        fall.from = X[std::size_t(item.code - 1)];
        fall.to = y[std::size_t(item.code - 1)];
        fall.items = 1;
        fall.point = y;
      }
      // An asymptote that the data hold: half of the way loses as well.
      if (item.kind == ItemPlateauFall::Kind::ridge && f - F0 > 100.0 * TAU) break;
    }
    if (item.kind == ItemPlateauFall::Kind::asymptote && F0 - item_best > counting &&
        best_item.size() == n) {
      ++on_asymptote;
      for (const int32_t u : item.others) together[std::size_t(u - 1)] = best_item[std::size_t(u - 1)];
      together[std::size_t(item.code - 1)] = best_item[std::size_t(item.code - 1)];
    }
  }
  if (on_asymptote > 1) {
    const double f = VALUE(together);
    ++fall.evaluations;
    if (std::isfinite(f) && F0 - f > fall.gain) {
      fall.gain = F0 - f;
      fall.items = on_asymptote;
      fall.point = std::move(together);
    }
  }
  return fall;
}

ItemPlateauFall probe_gentler_steps(std::span<const double> X, double F0,
                                    const ProbeValue& VALUE,
                                    std::span<const ModelBound> BOUNDS) {
  ItemPlateauFall fall;
  if (!std::isfinite(F0) || X.empty()) return fall;
  const std::vector<PlateauItem> items = plateau_items(X, 0.0, true);
  std::vector<double> y(X.begin(), X.end());
  for (const PlateauItem& item : items) {
    // The item's slope times the spacing, from its first trial's factor.
    const double span = 0.5 * STEEP / item.factors[0];
    for (const double level : {2.0 * STEEP, STEEP}) {
      // (A level within a fifth of the item's own is no trial.)
      const double factor = level / span;
      if (!(factor < 0.8 || factor > 1.25)) continue;
      std::copy(X.begin(), X.end(), y.begin());
      set_trial(X, item, factor, y);
      if (!within(y, BOUNDS)) continue;
      double f = VALUE(y);
      ++fall.evaluations;
      if (!std::isfinite(f)) continue;
      refit_entries(y, f, item.others, VALUE, REFIT_STEPS, BOUNDS, F0);
      if (F0 - f > fall.gain) {
        fall.gain = F0 - f;
        fall.kind = ItemPlateauFall::Kind::step;
        fall.row = item.row;
        fall.code = item.code;
        fall.from = X[std::size_t(item.code - 1)];
        fall.to = y[std::size_t(item.code - 1)];
        fall.items = 1;
        fall.point = y;
      }
    }
  }
  return fall;
}

}  // namespace pellam
