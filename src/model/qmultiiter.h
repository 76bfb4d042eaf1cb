// qmultiiter.h: index arithmetic of the product quadrature grid and the
// points of adaptive quadrature.
//
// Every latent dimension uses the same Q = NQUAD nodes QNODE; a grid point is
// a node-number vector (k_1, ..., k_L), each entry in 1 .. Q, and its linear
// number is n = 1 + sum over d of (k_d - 1) Q^(L - d): the last dimension
// runs fastest, n = 1 is (1, ..., 1), n = Q^L is (Q, ..., Q). The ordinary
// grid has L = FACTORS dimensions; the multilevel grid has M + 1, M the
// number of level-1 coefficients (MLRCOM.MLSIZE1).
//
// QMULTIITER(n, k) and QMLMULTIITER(n, k) write the node-number vector of n
// into k(1 .. L); a number outside 1 .. Q^L wraps on the first dimension (all
// entries stay in 1 .. Q). IQMULTIITER(k) and IMLMULTIITER(k) return the
// linear number of k. GENAQX(x, k, mu, L) places the adaptive point
// x_i = mu_i + sum over h = 1 .. i of L(i, h) QNODE(k_h), i = 1 .. FACTORS,
// L a FACTORS-by-FACTORS matrix by columns of which only the lower triangle
// with its diagonal is read. Integer arithmetic only in the index routines;
// nothing is allocated. A grid of fewer than one node per dimension, or of
// no dimension, is taken as one node.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void QMULTIITER(int32_t n, std::span<int32_t> k);
int32_t IQMULTIITER(std::span<const int32_t> k);
void QMLMULTIITER(int32_t n, std::span<int32_t> k);
int32_t IMLMULTIITER(std::span<const int32_t> k);
void GENAQX(std::span<double> x, std::span<const int32_t> k, std::span<const double> mu,
            std::span<const double> L);

}  // namespace pellam
