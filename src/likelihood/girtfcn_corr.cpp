// girtfcn_corr.cpp: the one-group likelihood and gradient of correlated
// latent dimensions with probabilities from the model kernel, GIRTFCNC and
// GIRTGDNC (see girtfcn.h, girtgdn.h, latent_weights.h).
#include <cmath>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/prob_arrays.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The grid and its correlated weights at X; false when CORRM is not
// positive definite (or the grid has no points).
bool correlated_grid(std::span<const double> X, int64_t& points) {
  points = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
  if (points < 1) return false;
  product_grid(points);
  if (fill_corrm(X) != 0) return false;
  correlated_weights(std::span<double>(GRID_SCRATCH.W).first(std::size_t(points)));
  return true;
}

}  // namespace

void GIRTFCNC(int32_t, std::span<const double> X, double& F, std::span<const int32_t> IY) {
  int64_t points = 0;
  if (!correlated_grid(X, points)) {
    F = HUGE_VAL;
    return;
  }
  kernel_likelihood(X, points, IY, F);
  if (CTLCOM.print_level > 1) rt::write(UNIT_LISTING, "(/,' 3 log likelihood=',F15.5)", {F});
}

void GIRTGDNC(int32_t, std::span<const double> X, std::span<double> G, std::span<const int32_t> IY,
              std::vector<double>* POST) {
  clear_gradient(G);
  if (POST != nullptr) POST->clear();
  int64_t points = 0;
  if (!correlated_grid(X, points)) return;
  kernel_gradient(X, points, IY, G, POST);
}

}  // namespace pellam
