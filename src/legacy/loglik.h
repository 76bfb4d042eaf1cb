// loglik.h: the older one-dimensional marginal likelihood of a dichotomous
// item response model (one-, two- or three-parameter logistic), its analytic
// gradient, and one reported stepping call.
//
// Model: item j of NITEM = DATDES.IVB has c_j, b_j, a_j from the codes of
// slots 1, 3 and MAXCAT + 3 of its PATTERN MATRIX row (legacy_tables.h; a
// code K > 0 reads X(K) directly); at node theta_q (QNODE, weights QWGT,
// q = 1..NQUAD) P = c + (1 - c) psi, psi = E/(1 + E), E = exp(a (theta - b)),
// no scaling constant. A response of 1 is correct; any other value, missing
// codes included, counts as incorrect. Over the NNN patterns of the pattern
// table (frequencies f_i):
//   F = -sum_i f_i ln L_i,  L_i = sum_q w_q prod_j p_ij(q),
// p_ij = P for a correct response, 1 - P otherwise. The three-parameter form
// holds for every item (c = 0 gives the two-parameter value bit for bit), so
// a fixed nonzero asymptote counts in F as in the gradient. A pattern whose
// L_i underflows to 0 gives a non-finite F; nothing guards against it.
//
// LOGLIK(N, X, F): F as above; N is not read (the minimiser's form).
// LGRADN(N, X, GRAD): GRAD(1..NFRCE) = dF/dX. The item terms G(j, k), k = 1
//   (c), 2 (b), 3 (a), are added into GRAD at the code of their slot, so a
//   code shared by several slots gets the sum of their terms; codes outside
//   1..NFRCE are passed over. With parameter type 1 (RUNOPT.JNPARA, common
//   slope) the entry of the last item's slope code is sum_j G(j, 3).
// Debug lines on the listing: LOGLIK at print level above 2 the flag of a
//   free asymptote, the parameters, the first ten patterns and the node
//   probabilities, above 1 "(/' LOGLIK log likelihood=',F15.5)"; LGRADN
//   above 0 its three header lines, above 2 the parameters, the first and
//   last ten patterns and the node probabilities, above 1 the item
//   gradients and "LGRADN VECTORIZED GRADIENTS".
//
// STEPP: STEP's 31 arguments in STEP's order (diagnostics/step.h), two
//   unused words and the iteration number ITER. Before the call it sets rows
//   1..NR to status 20 with bounds -1.0E30 and 1.0E30, rows NR+1..NG to
//   status 30, the row offsets IOFF(i) = i(i-1)/2 for rows 1..NG and the
//   mask switch MASKON to false. After it writes "parameter estimates" (X),
//   "delta P" (DX), "diag H" (the swept diagonal) and "inn" (INN) for the NP
//   parameters, and the line "(' ITERATION ',I4,' LOG LIKELIHOOD = ',F15.4)"
//   with LOGLIK at X, the estimates before the change.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void LOGLIK(int32_t N, std::span<const double> X, double& F);
void LGRADN(int32_t N, std::span<const double> X, std::span<double> GRAD);

void STEPP(std::span<double> A, std::span<const float> CC, std::span<const float> CCONST,
           std::span<const double> X, std::span<const double> G, std::span<float> BL,
           std::span<float> BU, std::span<int32_t> INN, std::span<double> DX,
           std::span<double> D, std::span<double> E, std::span<double> W,
           std::span<int32_t> IOFF, int32_t NP, int32_t NC, int32_t NR, int32_t NG, int32_t IDG,
           double& F0, float TOL, int32_t& ICONS, int32_t MODE, int32_t LDC,
           std::span<const char> LAB, int32_t& PROC, float SIGLEV, float N, int32_t NAPR,
           std::span<const int32_t> APRIORI, bool& MASKON, std::span<const int32_t> MASK,
           int32_t UNUSED1, int32_t UNUSED2, int32_t ITER);

}  // namespace pellam
