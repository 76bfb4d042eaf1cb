// go_on.cpp: the new starts of an estimator from the points that the
// end-point test leaves (go_on_from_end_point, verdict.h).
#include "estimation/end_point/verdict.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "core/model_records.h"

namespace pellam {

bool go_on_from_end_point(std::span<double> X, int32_t& NITER, int32_t LIMIT,
                          std::span<const int32_t> IY, std::span<const double> COV,
                          int32_t FROM_END_POINT, const GoOnStart& START) {
  GoOnRecord record;
  return go_on_from_end_point(X, NITER, LIMIT, IY, COV, FROM_END_POINT, START, record);
}

bool go_on_from_end_point(std::span<double> X, int32_t& NITER, int32_t LIMIT,
                          std::span<const int32_t> IY, std::span<const double> COV,
                          int32_t FROM_END_POINT, const GoOnStart& START, GoOnRecord& RECORD) {
  RECORD = GoOnRecord{};
  // The model vector's free parameters.
  const std::size_t n = std::min(X.size(), std::size_t(std::max(PARVAL.NFRCE, 0)));
  // The best end point tested (lowest F), with its verdict.
  std::vector<double> best;
  double best_F = HUGE_VAL;
  SolverEnd best_end;
  bool moved_onto_bound = false;
  PointCheck check;
  const auto test = [&] {
    const SolverEnd solver = SOLVER_END;
    check = settle_convergence(X, IY, COV);
    RECORD.moved = false;
    // A point on the way to the bound that the test moves onto it: the
    // run's end point is that one, tested as any (once).
    if (!moved_onto_bound && !check.onto_bound.empty() && check.onto_bound.size() <= X.size()) {
      moved_onto_bound = true;
      RECORD.moved = true;
      std::copy(check.onto_bound.begin(), check.onto_bound.end(), X.begin());
      SOLVER_END = solver;
      check = settle_convergence(X, IY, COV);
    }
    RECORD.value = check.value;
    RECORD.weight_off = RECORD.weight_off || check.weight_off;
    RECORD.slope_off = check.fault == PointFault::slope && check.no_maximum && check.better.empty();
    // A point outside a parameter's range is no end point of the model,
    // however low it lies.
    if (std::isfinite(check.value) && !check.outside_range && check.value < best_F) {
      best_F = check.value;
      best.assign(X.begin(), X.begin() + std::ptrdiff_t(n));
      best_end = SOLVER_END;
    }
  };
  test();
  bool started = false;
  for (int32_t round = 0; round < GO_ON_ROUNDS && may_go_on(check) && NITER < LIMIT; ++round) {
    const bool lower = !check.better.empty();
    if (!lower && round >= FROM_END_POINT) break;
    const std::vector<double>& from = lower ? check.better : check.nearer;
    std::copy(from.begin(), from.end(), X.begin());
    SOLVER_END = SolverEnd{};
    int32_t iterations = 0;
    const bool judged = START(lower, LIMIT - NITER, iterations);
    NITER += iterations;
    if (!judged) return false;
    started = true;
    test();
  }
  // A new start that ended higher than an end point tested before (a
  // probe's point from which the estimator strayed): the run ends at the
  // best one, with its verdict.
  if (started && best.size() == n && std::isfinite(check.value) &&
      2.0 * (check.value - best_F) > GO_ON_WORSE) {
    std::copy(best.begin(), best.end(), X.begin());
    SOLVER_END = best_end;
    RECORD.moved = true;
    RECORD.value = best_F;
  }
  return true;
}

}  // namespace pellam
