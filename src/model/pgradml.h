// pgradml.h: PGRADML, the derivative of an item row's category probability by
// one slot value at a trait value composed by the multilevel model.
//
// The same computation as PGRADAQ (pfuncaq.h): the derivative of the
// unguarded probability at THETA(1 .. FACTORS), 0 for a slot outside
// the family's formula and for a model code without a family. It returns bit
// for bit what PGRADAQ returns, and so what PFUNCAB's formula differentiates.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

double PGRADML(int32_t row, int32_t s, std::span<const double> X, int32_t cat,
               std::span<const double> theta);

}  // namespace pellam
