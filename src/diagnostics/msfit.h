// msfit.h: mean-square infit and outfit of persons and items at the trait
// estimates, and their block in the listing.
//
// MSFIT(THETA, PINFIT, POUTFIT, IINFIT, IOUTFIT, IC, X, QOUT, QIN, IY, OWN):
// for every case n of a pattern p >= 1 (IC column IVB+1) with group g (the
// NPATG ranges) and every answered item i (IY(p, i) below 998) of the
// group's item row r = (g-1) IVB + i, at theta = THETA(p, 1..D):
//   P_c the category probabilities (c = 0..K-1), E = sum c P_c,
//   W = sum (c-E)^2 P_c, C = sum (c-E)^4 P_c, y = u - E, z^2 = y^2 / W.
// The mean squares of the standardised residuals z (Wright and Masters):
//   outfit = mean of z^2, infit = sum y^2 / sum W (z^2 weighted by W),
// a person's over its answered items, an item's over the cases that
// answered it; the scales of the standardised item values
//   QOUT = sqrt(sum (C / W^2) / N^2 - 1 / N), QIN = sqrt(sum (C - W^2)) / sum W
// (N the item's answering cases), the variances of the two mean squares.
// A value without a denominator (a case without answered items, an item no
// case answered) is NaN, and so is an infinite one. Person arrays: NTOTAL
// values in case order; item arrays IVB values. The terms are formed once
// per pattern; the item sums weight them by its frequency (IY column
// IVB+1: its cases, a CLUSTER weight counting that many), the person values
// are each case's own. In a model with
// covariates (OWN's covariate rows, pscore_output.h) each pattern's items
// take its covariate terms (pattern_covariate_terms, pfuncsc.h).
//
// msfit_block(IINFIT, IOUTFIT, QOUT, QIN, INDX, LABELS) writes the listing
// block: "PERSON INFIT AND OUTFIT STATISTICS ARE MEAN-SQUARE.", "MEAN-SQUARE
// ITEM INFIT & OUTFIT" and the items in runs of eight (labels, OUTFIT and
// INFIT lines); at print level exactly 9 also "STANDARDIZED ITEM INFIT &
// OUTFIT" with t = (v^0.3333 - 1)(3/q) + q/3 (0.3333 the single-precision
// constant) for each value v and its scale q. NaN prints as a dash; where
// a mean square does, a line under the block says why (no case answered
// the item, or a mean square beyond double precision).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

struct PatternPriors;  // pscore_output.h

void MSFIT(std::span<const double> THETA, std::span<double> PINFIT, std::span<double> POUTFIT,
           std::span<double> IINFIT, std::span<double> IOUTFIT, std::span<const int32_t> IC,
           std::span<const double> X, std::span<double> QOUT, std::span<double> QIN,
           std::span<const int32_t> IY, const PatternPriors* OWN = nullptr);

void msfit_block(std::span<const double> IINFIT, std::span<const double> IOUTFIT,
                 std::span<const double> QOUT, std::span<const double> QIN,
                 std::span<const int32_t> INDX, std::span<const char> LABELS);

}  // namespace pellam
