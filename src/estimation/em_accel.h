// em_accel.h: the squared extrapolation of the EM cycles (SQUAREM, with the
// step length S3 and its monotone safeguard), which the EM variants take
// over the item and latent parameters of X together.
//
// An iteration makes two EM cycles from its start x0: x1 = M(x0), x2 =
// M(x1), with r = x1 - x0 and v = x2 - 2 x1 + x0. The extrapolated point is
//   x' = x0 + 2 a r + a^2 v,   a = |r| / |v| held in [1, STEP_MAX],
// which at a = 1 is x2 itself. STEP_MAX starts at 1 and grows fourfold each
// time the step takes it whole; a step that fails shrinks it fourfold (never
// below 1). The caller projects x' onto the bounds of the M-steps (so that
// a lower asymptote stays in its range and a graded item's thresholds stay
// in order) and gives the likelihood F there: x' is taken when F is finite
// and no higher than at x1 (so that -2 log L falls along the accepted
// points, as the plain cycles have it: F(x2) <= F(x1)); else X returns to
// x2, the plain cycles' point. The next iteration starts where this one
// ended; its first cycle is the step that SQUAREM calls stabilisation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

// Whether the EM variants extrapolate their cycles. The plain cycles reach
// the same maximum in more cycles; the tests compare the two.
inline bool EM_ACCELERATE = true;

class EmAccelerator {
 public:
  explicit EmAccelerator(std::size_t n) : x0_(n), x1_(n), x2_(n) {}
  // The start of an iteration, before its first cycle.
  void first(std::span<const double> X);
  // After the first cycle: X = x1, F1 the likelihood there.
  void second(std::span<const double> X, double F1);
  // After the second cycle (X = x2): X becomes x' and the result is true,
  // or, where a is 1 (x' = x2) or the step has no finite length, X stays
  // and the result is false.
  bool extrapolate(std::span<double> X);
  // F at the projected x' in X: true when taken, else X = x2 and false.
  bool accept(std::span<double> X, double F);
  double step() const { return alpha_; }
  // Coordinates the step leaves at x2 (they take no part in a either).
  void hold(std::vector<char> held) { held_ = std::move(held); }

  static constexpr double GROWTH = 4.0;

 private:
  std::vector<double> x0_, x1_, x2_;
  std::vector<char> held_;
  double F1_ = 0.0;
  double alpha_ = 1.0;
  double step_max_ = 1.0;
};

}  // namespace pellam
