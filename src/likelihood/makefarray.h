// makefarray.h: the probability and derivative tables of the table-driven
// likelihood (prob_arrays.h), built for one model parameter vector X.
//
// MAKEFARRAY(NPAR, X, IY, FA): FA.f(r, k, l) = PFUNC(r, X, k-1, point l) for
// every group g, item j (r = (g-1)*IVB + j), category k = 1..JITEMC(j) and
// grid point l = 1..FA.points (node numbers by QMULTIITER). For groups g >= 2
// the nodes are first rescaled, QNODE(q) := SD*QNODE(q) + MEAN with (MEAN,
// SD) = GETMEANSD(X, g), the same for every dimension; group 1 keeps the
// unscaled nodes unless its one dimension has a variance of its own
// (latent_variance_scales, girtfcn.h: SD = its square root). Group 1's
// correlated traits with variances of their own are read at sqrt(V_d) times
// the nodes (TraitScales, girtfcn.h). QNODE and NODE_SCALE are restored bit
// for bit at the end.
// MAKEGARRAY(NPAR, X, IY, GA): GA.g(r, s, k, l) = PGRAD(r, s, X, k-1, l) for
// the slots s = 1..2*MAXCAT+FACTORS+3 whose code in row r is 1 or more.
// MAKEHARRAY(NPAR, X, IY, HA): HA.h(r, s, t, k, l) = PHESSIAN(r, s, t, X,
// k-1, l) for slot pairs s <= t whose codes are both 1 or more (no run calls
// it).
// The tables must be sized by the caller (size_prob_array) with rows NGRP*IVB,
// cats MAXCAT, points NQUAD^FACTORS and slots 2*MAXCAT+FACTORS+3; entries not
// listed are left as they are. IY and NPAR are not read.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "likelihood/prob_arrays.h"

namespace pellam {

// Sets QUADGR.QNODE to group G's nodes as the tables have them: SAVED, the
// unscaled nodes, rescaled by the group's (MEAN, SD) for G >= 2, and for
// group 1 when its one dimension has a variance of its own; otherwise SAVED.
// NODE_SCALE too (TraitScales::set): the caller restores both.
void group_nodes(std::span<const double> X, int32_t G, const std::array<double, 150>& SAVED);

void MAKEFARRAY(int32_t NPAR, std::span<const double> X, std::span<const int32_t> IY,
                ProbArray& FA);
void MAKEGARRAY(int32_t NPAR, std::span<const double> X, std::span<const int32_t> IY,
                ProbArray& GA);
void MAKEHARRAY(int32_t NPAR, std::span<const double> X, std::span<const int32_t> IY,
                ProbArray& HA);

}  // namespace pellam
