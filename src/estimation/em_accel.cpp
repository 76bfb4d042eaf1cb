// em_accel.cpp: the squared extrapolation of the EM cycles (see em_accel.h).
#include "estimation/em_accel.h"

#include <algorithm>
#include <cmath>

namespace pellam {

void EmAccelerator::first(std::span<const double> X) {
  std::copy(X.begin(), X.begin() + std::ptrdiff_t(x0_.size()), x0_.begin());
}

void EmAccelerator::second(std::span<const double> X, double F1) {
  std::copy(X.begin(), X.begin() + std::ptrdiff_t(x1_.size()), x1_.begin());
  F1_ = F1;
}

bool EmAccelerator::extrapolate(std::span<double> X) {
  const std::size_t n = x0_.size();
  std::copy(X.begin(), X.begin() + std::ptrdiff_t(n), x2_.begin());
  double sr = 0.0, sv = 0.0;
  const auto held = [&](std::size_t i) { return i < held_.size() && held_[i] != 0; };
  for (std::size_t i = 0; i < n; ++i) {
    if (held(i)) continue;
    const double r = x1_[i] - x0_[i];
    const double v = x2_[i] - 2.0 * x1_[i] + x0_[i];
    sr += r * r;
    sv += v * v;
  }
  // |r| / |v|: with v = 0 (the cycles move in a straight line at an even
  // pace) the longest step allowed.
  double a = sv > 0.0 ? std::sqrt(sr / sv) : step_max_;
  if (!std::isfinite(a) || !std::isfinite(sr)) a = 1.0;
  alpha_ = std::clamp(a, 1.0, step_max_);
  if (alpha_ == step_max_) step_max_ *= GROWTH;
  if (alpha_ == 1.0) return false;
  const double a2 = alpha_ * alpha_;
  for (std::size_t i = 0; i < n; ++i) {
    if (held(i)) continue;
    const double r = x1_[i] - x0_[i];
    const double v = x2_[i] - 2.0 * x1_[i] + x0_[i];
    X[i] = x0_[i] + 2.0 * alpha_ * r + a2 * v;
  }
  return true;
}

bool EmAccelerator::accept(std::span<double> X, double F) {
  if (std::isfinite(F) && F <= F1_) return true;
  std::copy(x2_.begin(), x2_.end(), X.begin());
  // The step was too long: the next may reach a quarter as far.
  if (alpha_ * GROWTH == step_max_) step_max_ = std::max(1.0, step_max_ / (GROWTH * GROWTH));
  else step_max_ = std::max(1.0, step_max_ / GROWTH);
  alpha_ = 1.0;
  return false;
}

}  // namespace pellam
