// phessian.h: PHESSIAN, the second derivative of an item row's category
// probability at a point of the quadrature grid by the values of two slots.
//
// Arguments as PGRAD (pgrad.h), with two slots S1 and S2 in either order (the
// value is symmetric in them). The derivative is that of the unguarded
// formula; a pair in which either slot lies outside the family's
// formula (the slots PGRAD lists) gives 0, as does a model code without a
// family. For partial credit, rating scale and nominal items, with w_k(s) the
// derivative of category k's linear predictor by slot s, m(s) its mean and
// C(s, t) its covariance under the category probabilities, the value is
// P(cat) [(w_cat(s1) - m(s1)) (w_cat(s2) - m(s2)) - C(s1, s2)].
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

double PHESSIAN(int32_t row, int32_t s1, int32_t s2, std::span<const double> X, int32_t cat,
                std::span<const int32_t> g);

}  // namespace pellam
