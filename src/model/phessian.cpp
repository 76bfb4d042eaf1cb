// phessian.cpp: second derivative by two slot values at a node-number vector.
#include "model/phessian.h"

#include "model/item_terms.h"

namespace pellam {

double PHESSIAN(int32_t row, int32_t s1, int32_t s2, std::span<const double> X, int32_t cat,
                std::span<const int32_t> g) {
  ItemTerms it;
  resolve_item(row, X, it);
  double theta[MAX_DIMS];
  node_traits(g, it.D, theta);
  return item_slot_hess(it, theta, s1, s2, cat);
}

}  // namespace pellam
