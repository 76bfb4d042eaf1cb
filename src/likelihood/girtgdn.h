// girtgdn.h: the gradient of the negative marginal log-likelihood (girtfcn.h)
// by the parameter vector: the entry GIRTGDNALL and the analytic item-
// parameter gradients GIRTGDN1 and GIRTGDN_M.
//
// The analytic routines give -sum_p f_p (dL_p/dv)/L_p for every item
// parameter v: for every used item row and regular slot s (1 .. 2*MAXCAT +
// FACTORS + 3) whose PATTERN MATRIX code m0 is positive, the slot's sum goes
// to G(renumber(m0)), so slots that share a code add into one entry. The
// product over the other present items times a derivative is taken as the
// row's term times derivative / probability (pattern_walk.h), so a row costs
// points x (items + free slots), not points x items squared. Rows whose
// terms underflow are rescaled as the likelihood does.
//
// GIRTGDNALL(N, X, G, IY, COV, farray, garray) clears G(1..NFRCE) and:
//   one group, BSP = 0, MLFLAG != 1, VARFORM = 0, NCOVT = 0:
//       FACTORS = 1 GIRTGDN1, else GIRTGDN_M
//   several groups (NGRP != 1), BSP = 0, VARFORM = 0, NCOVT = 0:
//       F0 = GIRTFCN_M, GIRTGDN_M, then for g = 2..NGRP the forward
//       differences of MEANCD(g) and SDCD(g) (codes above 0): X(m) +=
//       FDSTEP, MAKEFARRAY at that X, F1 = GIRTFCN_M, G(m) += (F1-F0)/FDSTEP,
//       X(m) -= FDSTEP (a code shared by several groups adds once per group;
//       farray is left built for the last perturbed X)
//   several groups with VARFORM != 0, and BSP != 0 with several groups:
//       G = 0 (the refused combinations of the likelihood entry)
//   every other model (covariates, multilevel, correlated dimensions, a
//       Ramsay-curve density): not available yet; the run stops with the
//       listing line of variant_not_available (girtfcn.h)
// FDSTEP is the single-precision 1.0E-6 widened, 9.999999974752427E-7.
// farray and garray must be built at X (MAKEFARRAY, MAKEGARRAY) where
// GIRTGDN_M or GIRTFCN_M is used.
#pragma once

#include <cstdint>
#include <span>

#include "likelihood/prob_arrays.h"

namespace pellam {

inline constexpr double FDSTEP = double(1.0e-6f);

void GIRTGDNALL(int32_t N, std::span<double> X, std::span<double> G, std::span<const int32_t> IY,
                std::span<const double> COV, ProbArray& farray, const ProbArray& garray);

// One group, one dimension: tabulates P1 and DP1 of PRBONE at X (sized from
// the run), clears G(1..NFRCE) and sets the item-parameter gradient.
void GIRTGDN1(int32_t N, std::span<const double> X, std::span<double> G,
              std::span<const int32_t> IY);

// Any number of groups and dimensions over farray and garray, with the grid
// weights of GIRTFCN_M (correlated normal, Ramsay curve); ADDS the
// item-parameter gradient into G (nothing when CORRM is not positive
// definite, CORCOM.IER != 0). Correlations, group scales and spline
// coefficients are not differentiated here.
void GIRTGDN_M(int32_t N, std::span<const double> X, std::span<double> G,
               std::span<const int32_t> IY, const ProbArray& farray, const ProbArray& garray);

// Not available yet: the run stops (girtfcn.h).
[[noreturn]] void GIRTGDN(int32_t N, std::span<const double> X, std::span<double> G,
                          std::span<const int32_t> IY, std::span<const double> COV);
[[noreturn]] void GIRTGDN_ML(int32_t N, std::span<const double> X, std::span<double> G,
                             std::span<const int32_t> IY, std::span<const double> COV);

// The item-parameter gradients of GIRTFCNC and GIRTFCNRC (girtfcn.h): clear
// G(1..NFRCE), then set the entries of the items' free slots. GIRTGDNC
// leaves G cleared when CORRM is not positive definite (CORCOM.IER != 0).
void GIRTGDNC(int32_t N, std::span<const double> X, std::span<double> G,
              std::span<const int32_t> IY);
void GIRTGDNRC(int32_t N, std::span<const double> X, std::span<double> G,
               std::span<const int32_t> IY);

}  // namespace pellam
