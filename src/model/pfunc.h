// pfunc.h: PFUNC, the category probability of an item row at a point of the
// quadrature grid, for the five model families (formulas in item_terms.h).
//
// The item is j = ROW mod IVB (0 meaning IVB); its categories and model code
// come from the item category table, the slot values from PATTERN MATRIX row
// ROW by the code rule (free codes through PARMAP's renumbering table into X,
// fixed codes 0, 1 or FXCE). The trait on dimension d is QNODE(G(d)), d = 1 ..
// FACTORS, with whatever QNODE holds at the call (callers rescale it per
// group). CAT is 0-based. The result is the model's probability through
// prob_guard (item_terms.h): never below the smallest normal double, which
// is also what a model code without a family gives.
// Reads only; no state between calls; allocates nothing.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

double PFUNC(int32_t row, std::span<const double> X, int32_t cat, std::span<const int32_t> g);

}  // namespace pellam
