// pgrad.cpp: derivative by a slot value at a node-number vector.
#include "model/pgrad.h"

#include "model/item_terms.h"

namespace pellam {

double PGRAD(int32_t row, int32_t s, std::span<const double> X, int32_t cat,
             std::span<const int32_t> g) {
  ItemTerms it;
  resolve_item(row, X, it);
  double theta[MAX_DIMS];
  node_traits(g, it.D, theta);
  return item_slot_grad(it, theta, s, cat);
}

}  // namespace pellam
