// probe_plateau.cpp: the probe of the latent distribution's plateaus (see
// probes.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "estimation/end_point/probe_steps.h"
#include "estimation/end_point/probes.h"
#include "likelihood/girtfcn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

// The traits whose covariances RPATMX holds (the packed arrays' 13).
int32_t latent_traits() { return std::clamp(FACINF.FACTORS, int32_t(0), int32_t(13)); }

// The code of entry (I, K), K <= I, of RPATMX's packed lower triangle.
int32_t latent_code(int32_t I, int32_t K) {
  return PATTERN_MATRIX.RPATMX[std::size_t(I * (I - 1) / 2 + K - 1)];
}

// Trait I's variance at X.
double trait_variance(std::span<const double> X, int32_t I) {
  return population_value(X, latent_code(I, I));
}

bool in_plateau(const PlateauParameter& p) {
  const double v = p.value;
  switch (p.kind) {
    case PlateauParameter::Kind::correlation:
      return std::abs(v) > PLATEAU_CORRELATION && std::abs(v) < 1.0;
    case PlateauParameter::Kind::variance:
      return v < PLATEAU_VARIANCE_LOW || v > PLATEAU_VARIANCE_HIGH;
    case PlateauParameter::Kind::sd:
      return v < PLATEAU_SD_LOW || v > PLATEAU_SD_HIGH;
  }
  return false;
}

// P's value on the scale along which it moves to its neutral value 0: a
// correlation's Fisher z = atanh r, a variance's or SD's logarithm. On
// those scales the likelihood of a correlation or a scale is about
// quadratic near its maximum, where on r itself a plateau at 0.999 lies
// 0.04 from a maximum at 0.96 and 0.5 from r / 2.
double on_scale(const PlateauParameter& p, double v) {
  return p.kind == PlateauParameter::Kind::correlation ? std::atanh(v) : std::log(v);
}
double off_scale(const PlateauParameter& p, double s) {
  return p.kind == PlateauParameter::Kind::correlation ? std::tanh(s) : std::exp(s);
}

// The edge of P's plateau region on its side, on that scale.
double region_edge(const PlateauParameter& p) {
  using Kind = PlateauParameter::Kind;
  const bool high = p.kind == Kind::correlation ? p.value > 0.0 : p.value > 1.0;
  switch (p.kind) {
    case Kind::correlation:
      return on_scale(p, high ? PLATEAU_CORRELATION : -PLATEAU_CORRELATION);
    case Kind::variance:
      return on_scale(p, high ? PLATEAU_VARIANCE_HIGH : PLATEAU_VARIANCE_LOW);
    case Kind::sd:
      return on_scale(p, high ? PLATEAU_SD_HIGH : PLATEAU_SD_LOW);
  }
  return 0.0;
}

// The bound of P's range on its side of the region, where it has one (a
// correlation's working limit, a variance's or SD's floor; NaN else).
double region_bound(const PlateauParameter& p) {
  using Kind = PlateauParameter::Kind;
  if (p.kind == Kind::correlation) return std::copysign(CORRELATION_LIMIT, p.value);
  return p.value < 1.0 ? double(0.01f) : std::numeric_limits<double>::quiet_NaN();
}

// The trial values of P, into TO (at most 6): a quarter, half and all of
// the way to its neutral value on its scale, and first the edge of its
// region where the quarter still lies beyond it (an end point far out,
// as EM leaves a correlation of 0.99999: the quarter and half of the way
// lie on the plateau still); then the other way, half and all of the way
// to the bound of its range on that side, where it lies off the bound (an
// estimator that crawls towards a bound where the likelihood rises beyond
// it stops on the way). Returns their number.
int32_t trial_values(const PlateauParameter& p, std::span<double, 6> to) {
  const double s = on_scale(p, p.value), edge = region_edge(p);
  int32_t n = 0;
  if (std::abs(0.75 * s) > std::abs(edge)) to[std::size_t(n++)] = off_scale(p, edge);
  for (const double t : {0.25, 0.5, 1.0}) to[std::size_t(n++)] = off_scale(p, (1.0 - t) * s);
  if (const double b = region_bound(p); std::abs(p.value - b) > NEAR_BOUND) {
    to[std::size_t(n++)] = off_scale(p, 0.5 * (s + on_scale(p, b)));
    to[std::size_t(n++)] = b;
  }
  return n;
}

// Whether an item row of another group than G carries the code U.
bool carried_elsewhere(int32_t U, int32_t G) {
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300), IVB = DATDES.IVB;
  const int32_t R = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t j = 1; g != G && j <= IVB; ++j) {
      const int32_t r = (g - 1) * IVB + j;
      for (int32_t s = 1; r <= PatternMatrixRecord::ROWS && s <= R; ++s)
        if (PATTERN_MATRIX.at(r, s) == U) return true;
    }
  return false;
}

// Calls VISIT(u) for each free slope code u that reads the scale P sets
// (a code once a row): a variance's, those of group 1's item rows on the
// traits whose variance has P's code; an SD's, those of its group's rows
// that no other group's row carries (their items see its scale alone).
template <class Visit>
void scaled_slopes(std::span<const double> X, const PlateauParameter& p, Visit visit) {
  using Kind = PlateauParameter::Kind;
  if (p.kind == Kind::correlation) return;
  const int32_t D = std::clamp(FACINF.FACTORS, int32_t(1), MAX_DIMS), IVB = DATDES.IVB;
  const int32_t g = p.kind == Kind::sd ? p.trait : 1;
  for (int32_t d = 1; d <= D; ++d) {
    const int32_t s = RUNOPT.MAXCAT + 2 + d;
    if (s > PatternMatrixRecord::SLOTS) break;
    if (p.kind == Kind::variance && (d > latent_traits() || latent_code(d, d) != p.code)) continue;
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) break;
      const int32_t u = PATTERN_MATRIX.at(r, s);
      if (free_code(u, X) && (p.kind == Kind::variance || !carried_elsewhere(u, g))) visit(u);
    }
  }
}

// Whether the second trials of P move more than P: a variance or SD whose
// scale free slopes read.
bool moves_along(std::span<const double> X, const PlateauParameter& p) {
  bool any = false;
  scaled_slopes(X, p, [&](int32_t) { any = true; });
  return any;
}

// Y := X with P at the value TO, whatever else that moves held: a
// correlation sets its covariance at TO times the traits' SDs; a variance
// takes its trait's covariances along, so that the correlations stay.
// ALONG moves the free slopes that read a variance's or SD's scale too
// (scaled_slopes), each times the old SD over the new, so that their items
// see the trait as before and only the items of fixed slopes see the new
// scale.
void set_trial(std::span<const double> X, const PlateauParameter& p, double to, bool along,
               std::span<double> Y) {
  const std::size_t u = std::size_t(p.code - 1);
  switch (p.kind) {
    case PlateauParameter::Kind::correlation:
      Y[u] = to * std::sqrt(trait_variance(X, p.trait) * trait_variance(X, p.other));
      return;
    case PlateauParameter::Kind::variance: {
      Y[u] = to;
      const double scale = std::sqrt(to / p.value);
      const int32_t D = latent_traits();
      for (int32_t i = 2; i <= D; ++i)
        for (int32_t k = 1; k < i; ++k) {
          const int32_t c = latent_code(i, k);
          if (!free_code(c, X)) continue;
          double f = 1.0;
          if (latent_code(i, i) == p.code) f *= scale;
          if (latent_code(k, k) == p.code) f *= scale;
          Y[std::size_t(c - 1)] = X[std::size_t(c - 1)] * f;
        }
      if (along)
        scaled_slopes(X, p,
                      [&](int32_t a) { Y[std::size_t(a - 1)] = X[std::size_t(a - 1)] / scale; });
      return;
    }
    case PlateauParameter::Kind::sd:
      Y[u] = to;
      if (along)
        scaled_slopes(
            X, p, [&](int32_t a) { Y[std::size_t(a - 1)] = X[std::size_t(a - 1)] * p.value / to; });
      return;
  }
}

}  // namespace

std::vector<PlateauParameter> plateau_parameters(std::span<const double> X) {
  std::vector<PlateauParameter> out;
  const auto add = [&](PlateauParameter p) {
    if (!free_code(p.code, X) || !std::isfinite(p.value) || !in_plateau(p)) return;
    for (const PlateauParameter& o : out)
      if (o.code == p.code) return;
    out.push_back(p);
  };
  using Kind = PlateauParameter::Kind;
  // The latent variances and correlations of a single-level model with a
  // VARIANCES section (the traits' covariances divided by their SDs).
  const int32_t D = latent_traits();
  if (latent_variance_scales() || trait_variances_scale())
    for (int32_t i = 1; i <= D; ++i)
      add({Kind::variance, latent_code(i, i), i, 0, trait_variance(X, i)});
  if (correlated_traits())
    for (int32_t i = 2; i <= D; ++i)
      for (int32_t k = 1; k < i; ++k) {
        const int32_t c = latent_code(i, k);
        if (!free_code(c, X)) continue;
        const double scale = std::sqrt(trait_variance(X, i) * trait_variance(X, k));
        if (scale > 0.0) add({Kind::correlation, c, i, k, X[std::size_t(c - 1)] / scale});
      }
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300);
  for (int32_t g = 1; g <= NGRP; ++g)
    if (const int32_t sd = GRPCOM.SDCD[std::size_t(g - 1)]; free_code(sd, X))
      add({Kind::sd, sd, g, 0, X[std::size_t(sd - 1)]});
  return out;
}

PlateauFall probe_plateau(std::span<const double> X, double F0, const ProbeValue& VALUE) {
  PlateauFall fall;
  const std::vector<PlateauParameter> plateau = plateau_parameters(X);
  if (plateau.empty() || !std::isfinite(F0)) return fall;
  std::vector<double> y(X.begin(), X.end());
  std::array<double, 6> trials{};
  for (const PlateauParameter& p : plateau) {
    const bool second = moves_along(X, p);
    const int32_t n = trial_values(p, trials);
    for (const bool along : {false, true}) {
      if (along && !second) continue;
      for (int32_t k = 0; k < n; ++k) {
        const double to = trials[std::size_t(k)];
        set_trial(X, p, to, along, y);
        const double f = VALUE(y);
        ++fall.evaluations;
        if (!along && to == region_bound(p) && std::isfinite(f) &&
            (fall.at_bound.empty() || f < fall.at_bound_value)) {
          fall.at_bound = y;
          fall.at_bound_value = f;
          fall.bound_parameter = p;
        }
        if (F0 - f > fall.gain) {
          fall.gain = F0 - f;
          fall.parameter = p;
          fall.to = to;
          fall.along = along;
          fall.point = y;
        }
        std::copy(X.begin(), X.end(), y.begin());
      }
    }
  }
  return fall;
}

}  // namespace pellam
