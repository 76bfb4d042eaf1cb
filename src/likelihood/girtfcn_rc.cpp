// girtfcn_rc.cpp: the one-group likelihood and gradient under a Ramsay-curve
// latent density with probabilities from the model kernel, GIRTFCNRC and
// GIRTGDNRC (see girtfcn.h, girtgdn.h, latent_weights.h).
#include <algorithm>

#include "core/option_blocks.h"
#include "core/units.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/latent_weights.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The NQUAD nodes in order with their Ramsay-curve weights at X. The curve
// is a one-dimensional density: other models stop the run (the model check
// refuses them first).
int64_t ramsay_grid(std::span<const double> X, const char* name) {
  if (FACINF.FACTORS != 1) variant_not_available(name);
  const int64_t points = std::max(RUNOPT.NQUAD, 1);
  product_grid(points);
  ramsay_weights(X, GRID_SCRATCH.W);
  return points;
}

}  // namespace

void GIRTFCNRC(int32_t, std::span<const double> X, double& F, std::span<const int32_t> IY) {
  const int64_t points = ramsay_grid(X, "GIRTFCNRC ON SEVERAL DIMENSIONS");
  kernel_likelihood(X, points, IY, F);
  if (CTLCOM.print_level > 1) rt::write(UNIT_LISTING, "(/,' 4 log likelihood=',F15.5)", {F});
}

void GIRTGDNRC(int32_t, std::span<const double> X, std::span<double> G,
               std::span<const int32_t> IY) {
  clear_gradient(G);
  const int64_t points = ramsay_grid(X, "GIRTGDNRC ON SEVERAL DIMENSIONS");
  kernel_gradient(X, points, IY, G);
}

}  // namespace pellam
