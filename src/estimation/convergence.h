// convergence.h: the verdict on the end point of an MML estimation, which
// the convergence line of the estimate report prints from SOLVER_END
// (model_records.h).
//
// Each method first records how its solver stopped: SOLVER_END.converged 1
// when the solver's own stop rule was met; else 0 with the solver's reason,
// and SOLVER_END.no_descent 1 when the only complaint was a line search or
// global step that found no lower point (at a maximum no step lowers F in
// its last digits). settle_convergence(X, IY, COV) then tests the point
// itself, so that "CONVERGED" is printed only at a maximum:
//   1. an item answered in one category only (of a group whose row has a
//      free parameter): its likelihood rises without end along its
//      parameters, so no point is a maximum;
//   2. a category that the data hold but whose probability is held at the
//      floor 0.001 at every grid point (models with probability tables):
//      the likelihood is flat there, its gradient zero, and raising the
//      category's probability above the floor gains likelihood;
//   3. the largest entry of the model gradient (GIRTFCNGDNALL at X) above
//      GRADIENT_TOLERANCE times the square root of the number of cases (the
//      sum of the pattern frequencies; not tested for a Ramsay-curve
//      density, whose reported item parameters are re-expressed for the
//      curve's mean and SD): a parameter held at a bound of its range (a lower
//      asymptote, a threshold increment, a standard deviation) with the
//      likelihood still rising across the bound fails here, named as such.
// Any failure sets converged 0 with its reason (the first failure found,
// in this order), replacing the solver's, except after a stop for another
// reason than no descent (a limit, an error), whose reason stays; a
// method's own Hessian test (uncmin_branch.h) adds to these. When every
// test passes and the solver's only complaint was no_descent, the point
// meets the optimality conditions: converged 1, the reason cleared. The
// iteration limit stays a stop (the report's own test). The test costs one
// evaluation of F and G; nothing is written (the likelihood's diagnosis
// lines are held back), and the probability tables are sized for the call.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

// Gradient entries up to this times the square root of the number of cases
// count as zero. The distance to the maximum is about the entry over the
// information, which grows with the cases as the squared standard error
// shrinks: where each case adds an information of 0.2 to a parameter, such
// a point lies within 0.02 standard errors of the maximum, at any number
// of cases.
inline constexpr double GRADIENT_TOLERANCE = 0.01;

// The first failed test of the point X (1 to 3 above): its kind and
// reason; gmax the largest gradient entry (0 when the gradient was not
// reached).
enum class PointFault { none, one_category, floor, gradient };
struct PointCheck {
  PointFault fault = PointFault::none;
  std::string reason;
  double gmax = 0.0;
};
PointCheck maximum_check(std::span<const double> X, std::span<const int32_t> IY,
                         std::span<const double> COV);

// True when the present responses of item J in the pattern table IY
// (NPAT rows, NITEM items, then the frequency; rows of frequency 0 and
// responses of 998 and up left out) exist and fall in one category.
bool answered_in_one_category(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM,
                              int32_t J);

// The number of cases of the pattern table IY (NPAT rows, NITEM items, then
// the frequency): the sum of its frequencies, a negative one counting none.
double table_cases(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM);

void settle_convergence(std::span<const double> X, std::span<const int32_t> IY,
                        std::span<const double> COV);

}  // namespace pellam
