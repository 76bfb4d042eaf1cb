// pfuncab.h: the category probability at a latent-trait vector held by the
// caller (person scoring, item fit, the multilevel likelihood), and the slope
// matrix of the item rows.
//
// PFUNCAB(row, X, cat, theta): the probability of PFUNC (pfunc.h) with the
// trait on dimension d taken from THETA(d) as it stands (no group mean or
// standard deviation is applied); through prob_guard.
// It computes exactly what PFUNCAQ computes.
//
// GETALPHAAB(SLOPES, X): fills the slope matrix, the derivative of each item
// row's linear predictor by each trait: NGRP*IVB rows (group-major, row
// (g-1)*IVB + j) by FACTORS columns, stored by columns with leading dimension
// NGRP*IVB. Entry (row, d) is the slot value of a_d (slot MAXCAT+2+d, by the
// code rule) for dichotomous, partial credit and graded rows, and 1.0 for
// every other model code. Every entry is overwritten; entries that SLOPES has
// no room for are not written.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

double PFUNCAB(int32_t row, std::span<const double> X, int32_t cat, std::span<const double> theta);
void GETALPHAAB(std::span<double> SLOPES, std::span<const double> X);

}  // namespace pellam
