// subvar.h: the VARIANCES section parser. It states which variances and
// covariances of the latent variables are free: factors F1, F2, ... and the
// level-2 random effects U0, U1, ... (Fn is dimension n, Un dimension n + 1).
//
// At entry RPATMX is rewritten: every code 0, the diagonal of dimensions
// 1..30 -1; the start-value count S is 500 and FACINF.VARFORM -1.
//   Fn=*;  Fn=v*;     variance of dimension n free (999), start 0.5 or v
//   Fn,Fm=*; Fn,Fm=v*; covariance free, start 0.5 or v (either order; v of
//                     either sign, a variance's v not negative)
//   Fn=v;  Fn,Fm=v;   nothing changes (stays fixed)
//   MO=ID; MO=FU;     whole-matrix form (VARFORM 0 or 1), only when it is the
//                     section's last statement
// At the end, for the FACTORS dimensions, VARFORM 0 sets the identity codes
// and VARFORM 1 frees every code below the diagonal with start value 0.5.
// Then the start values go to PARVAL.FRCE(501), FRCE(502), ... in packed
// order of the elements freed, the order in which the parameter layout
// takes the free codes, so each element starts where its statement puts
// it whatever the statements' order (a second statement on an element
// replaces its value); FRCE(500) = S, 500 + the values kept.
//
// Bounds: dimensions lie in 1..30 (RPATMX holds 30), start values in
// FRCE(501..600). A dimension outside 1..30 or an element whose start value
// would lie past FRCE(600) gets a counted model-file error (ERRCODE + 1)
// with a listing line and nothing is written for it (the element stays
// fixed).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pellam {

inline constexpr int32_t RPATMX_DIMENSIONS = 30;

// IIHPI(i) = (i-1)i/2 for i = 1..35: the codes of RPATMX before row i.
int32_t IIHPI(int32_t i);

// The statements of the last SUBVAR call that write a start value of an
// element they free (Fn=v*; Fn,Fm=v*;, not Fn=*;), each with the packed
// position (1-based) of its element in RPATMX, in packed order: the
// estimators that start from values of their own name them.
struct SubvarSaved {
  std::vector<std::pair<int32_t, std::string>> written;
};
inline SubvarSaved SUBVAR_SAVED;
void reset_subvar_saved();

// The section's NSTMT statements with lengths LENS, back to back in TEXT.
// LAB is passed and not used.
void SUBVAR(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<const char> LAB);

}  // namespace pellam
