// llikmdd.h: the older multidimensional marginal likelihood of a
// compensatory dichotomous model and its gradients for two slope layouts.
//
// D = FACINF.FACTORS, raised to 1 when below. Item j has c (slot 1), b
// (slot 3) and slopes a_d (slot MAXCAT + 2 + d) as legacy_tables.h reads
// them; at a point (q_1..q_D) of the product grid (Q^D points of QNODE,
// weight prod_d QWGT(q_d)):
//   z_j = sum_d a_jd (theta_{q_d} - b_j), P_j = c_j + (1 - c_j) psi_j,
//   psi_j = E_j/(1 + E_j), E_j = exp(z_j);
// Lambda = prod_j p_ij times the weight (p_ij = P_j for a response of 1,
// 1 - P_j otherwise), L_i the sum over the points, F = -sum_i f_i ln L_i.
// The gradient terms per item: c, b (through S_j = sum_d a_jd), and a_d.
//
// LLIKMDD(N, X, F): F; points walked with the last dimension fastest; at
//   print level above 2 "(' Q INDEX=',8I4)" per point and pattern and the
//   parameter lines, above 0 "(/' LLIKMDD log likelihood=',F15.5)".
// LGRADMDD(N, X, GRAD): dF/dX for the same layout; E, P and S are held in
//   4-byte reals. The item terms are added into GRAD at the codes of their
//   slots (a code shared by several slots gets the sum); with parameter type
//   1 every slope code of dimension d on items j >= d gets
//   s_d = sum_{j >= d} G(j, d+2).
// LGRADNMUT(N, X, GRAD): the layout in which item j loads on dimensions
//   1..min(j, D) only: the slope code k3 of slot MAXCAT + 3 decides the
//   slopes (k3 > 0 free, 0 gives 0.0, -1 gives 1.0, below -1 FXCE(-k3-1));
//   the free loading of item j on dimension d is number
//     m_jd = ((2K - d + 2)(d - 1))/2 + k3(j) - k3(d-1) + k3(1) - 1
//   (m_j1 = k3(j)), K = NITEM, which numbers the loadings of dimension d
//   directly after those of dimensions 1..d-1 when the k3 run consecutively.
//   A number outside 1..NFRCE writes
//     "(' *** ERROR *** LGRADNMUT: LOADING NUMBER',I6,' OF ITEM',I4,
//       ' ON DIMENSION',I3,' IS OUTSIDE 1 ..',I5)"
//   and is neither read (the loading counts as 0.0) nor written. Points are
//   walked with the first dimension fastest.
// Codes outside 1..NFRCE in the slots are passed over by every scatter.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void LLIKMDD(int32_t N, std::span<const double> X, double& F);
void LGRADMDD(int32_t N, std::span<const double> X, std::span<double> GRAD);
void LGRADNMUT(int32_t N, std::span<const double> X, std::span<double> GRAD);

}  // namespace pellam
