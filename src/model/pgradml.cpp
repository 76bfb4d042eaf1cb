// pgradml.cpp: slot derivative at a multilevel trait value.
#include "model/pgradml.h"

#include "model/pfuncaq.h"

namespace pellam {

double PGRADML(int32_t row, int32_t s, std::span<const double> X, int32_t cat,
               std::span<const double> theta) {
  return PGRADAQ(row, s, X, cat, theta);
}

}  // namespace pellam
