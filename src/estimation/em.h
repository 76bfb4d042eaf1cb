// em.h: the EM method of the MML driver: its model check GEMCHECK and the
// choice between the EM variants.
//
// GEMCHECK() tests, reporting the first failure as one window line and
// returning 1 (else 0):
//   NGRP >= 1             "EM only supports single group model only!"
//   HASCONSTRAINTS() = 0  "EM method does not support constraints now!"
//
// run_em(X, FVAL, NITER, IY, COV) picks the variant, the first match winning:
//   FACTORS = 1, NCOVT = 0 and BSP = 0   EM1 (em1.h)
//   ADAPTIVE = 1                         EMQ, adaptive quadrature
//   NCOVT = 0                            EM_M, several or correlated dimensions
//                                        or a Ramsay-curve density
//   otherwise                            EM, covariates
// and returns true after an estimation. The adaptive, multidimensional and
// covariate variants are not available in this version: they are refused
// before any cycle with the window line "<name> estimation (<model>) is not
// available in this version!", X and FVAL are left as they were and the
// result is false, so that no estimate is reported.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

int32_t GEMCHECK();

bool run_em(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
            std::span<const int32_t> IY, std::span<const double> COV);

}  // namespace pellam
