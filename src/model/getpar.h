// getpar.h: the classical item parameters of the first group's items read out
// of a parameter vector through the PATTERN MATRIX.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// X: parameter vector indexed by free-parameter number (X(n) at [n-1]).
// For each item j = 1..IVB: G(j) the lower asymptote (slot 1), B(j) the
// first intercept b_1 (slot 3), A(j) the slope of the last dimension (slot
// MAXCAT + 2 + FACTORS), each by the code rule of the PATTERN MATRIX.
// FOUND is true when some item's slot 1 code is not 0. A code whose
// parameter lies outside X gives 0.0.
void GETPAR(std::span<const double> X, std::span<double> B, std::span<double> A,
            std::span<double> G, bool& FOUND);

}  // namespace pellam
