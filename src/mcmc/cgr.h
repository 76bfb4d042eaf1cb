// cgr.h: two chain diagnostics that no run calls.
//
// CGR(A, N1, N2, N3, S, NB, OUT, DIR): a batch convergence ratio of one chain
// stored along index DIR (1, 2 or 3; any other value 1) of the N1 x N2 x N3
// array A. After the first S values, NB batches of L = (n - S) / NB values
// (n the extent of DIR); with m_b and w_b = (sum x^2 - L m_b^2) / (L - 1) the
// batch means and variances, V_B = (sum m_b^2 - (sum m_b)^2 / NB) / (NB - 1),
// V_W = sum w_b / NB and OUT = (L - 1) / L + V_B / V_W, one value per
// position of the two other indices (in order, the first of them fastest).
// With L below 2 or NB below 2 the ratio is not defined and OUT is left as
// it was.
//
// BAYEDEV(TH, A, B, Y, THM, AM, BM, OUT, N, q, J, T, unused, BURN): the
// deviance summary of a 1PNO/2PNO chain: l_t = sum over cases i, factors d
// and items j with a free slope on d of y log Phi(z) + (1 - y) log(1 -
// Phi(z)), z = theta(i, d, t) a(j, t) - b(j, t), for t = BURN + 1 .. T
// (TH N x q x T, A and B J x T, every iteration); OUT(1) D-bar = -2 mean of
// the l_t that are numbers (a response predicted with certainty gives 0 log 0
// and leaves its iteration out), OUT(2) D-hat = -2 l at the means THM (N x
// q), AM, BM (J), OUT(3) pD = D-bar - D-hat, OUT(4) DIC = D-bar + pD.
// Responses other than 0 and 1 enter neither sum.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void CGR(std::span<const double> A, int32_t N1, int32_t N2, int32_t N3, int32_t S, int32_t NB,
         std::span<double> OUT, int32_t DIR);

void BAYEDEV(std::span<const double> TH, std::span<const double> A, std::span<const double> B,
             std::span<const int32_t> Y, std::span<const double> THM,
             std::span<const double> AM, std::span<const double> BM, std::span<double> OUT,
             int32_t N, int32_t q, int32_t J, int32_t T, int32_t UNUSED, int32_t BURN);

}  // namespace pellam
