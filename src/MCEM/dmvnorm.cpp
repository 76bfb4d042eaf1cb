// dmvnorm.cpp: the multivariate normal density.
#include "MCEM/dmvnorm.h"

#include <cmath>
#include <vector>

#include "numerics/cholesky.h"
#include "numerics/invmatrix.h"

namespace pellam {

void DMVNORM(int32_t P, std::span<const double> X, std::span<const double> MU,
             std::span<const double> SIGMA, double& DENSITY) {
  const std::size_t p = std::size_t(P);
  std::vector<double> d(p), inv(p * p);
  for (std::size_t i = 0; i < p; ++i) d[i] = X[i] - MU[i];
  double det = 0.0, q = 0.0;
  int32_t ier = 0;
  // Determinant and inverse are computed anew on each call, so an integrand built on this function
  // pays for both at every point.
  DETERMINANT(SIGMA.first(p * p), P, det);
  INVMATRIX(SIGMA.first(p * p), inv, P, ier);
  QUADRATIC(d, inv, P, q);
  // The float literal is widened before the power; the one-dimensional test compares with exactly
  // this value.
  const double kappa = std::pow(double(0.3989423f), P);
  DENSITY = kappa / std::sqrt(det) * std::exp(-0.5 * q);
}

}  // namespace pellam
