// lmcon.h: the Lagrange-multiplier test for DIF: after a multiple-group fit
// under the cross-group equality constraints, a stepwise table of the
// chi-square for releasing them, largest increment first.
//
// LMCON(X, LABELS, NPG, IY, COV): X the estimates (not changed), LABELS 32
// characters per variable, NPG the per-group counts of DIFCON (not read),
// IY and COV the pattern table and covariates of the likelihood.
//   The work matrix (packed, order n+1, n = NFRCE) holds the inverse of
//   GIRTNUMHESSIAN of the multiple-group likelihood in rows 1..n (DPINV,
//   tolerance 0, "HESSIAN ") and the gradient (GIRTGDNALL) in row n+1; its
//   last diagonal starts at 0. LMLABL sets the status codes and labels;
//   STEP runs process 4 in the release direction with the multiplier N =
//   the sum of NCASEG, and CHIVAL writes one row per entered parameter. No
//   parameter entered: the "NONE OF THE FREE PARAMETERS" lines. A Hessian
//   that does not invert: DPINV's warning, a listing line, and no table. One
//   group: a listing line, and no table.
//   Print level 6 lists the matrix before and after inversion, after the
//   steps, and the final codes.
// LMLABL(n, INN, LABELS, LAB): INN(i) = 20 (candidate) for every parameter
//   and 30 for the gradient row n+1; every positive code of slot l = 1 ..
//   MAXCAT+FACTORS+2 of an item row is held (50), but the last slot (the
//   last slope) is a candidate (20); the later groups' means and SDs are
//   held. LAB (32 characters per parameter, blank first, labels cut to 32):
//   G<g>_<name>_C1, _B<l-2>, _A<l-MAXCAT-2>; G<g>_MEAN, G<g>_S.D. (a group
//   of 10 or more prints "*"). Writes the anchor heading.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

// The label of the parameter in SLOT of group G's row of the item named NAME:
// G<g>_<name>_C1 (slot 1), _B<slot-2> (slots 2..MAXCAT+2), _A<slot-MAXCAT-2>
// (the slopes); a group of 10 or more prints "*" for its digit.
std::string dif_parameter_label(int32_t g, std::string_view name, int32_t slot);

void LMLABL(int32_t n, std::span<int32_t> INN, std::span<const char> LABELS, std::span<char> LAB);

void LMCON(std::span<const double> X, std::span<const char> LABELS, std::span<const int32_t> NPG,
           std::span<const int32_t> IY, std::span<const double> COV);

}  // namespace pellam
