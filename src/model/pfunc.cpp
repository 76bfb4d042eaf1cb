// pfunc.cpp: category probability at a node-number vector.
#include "model/pfunc.h"

#include "model/item_terms.h"

namespace pellam {

double PFUNC(int32_t row, std::span<const double> X, int32_t cat, std::span<const int32_t> g) {
  ItemTerms it;
  resolve_item(row, X, it);
  double theta[MAX_DIMS];
  node_traits(g, it.D, theta);
  return item_prob(it, theta, cat);
}

}  // namespace pellam
