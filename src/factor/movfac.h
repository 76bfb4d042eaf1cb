// movfac.h: factor loadings from the slopes of a fitted multidimensional
// item response model.
//
// MOVFAC reads the slope of item i on dimension k from slot
// MAXCAT + 2 + k of PATTERN MATRIX row i (code q: X(q) for q >= 1, 1.0 for
// -1, PARVAL.FXCE(-q-1) below -1, 0.0 for 0), lists the slopes under
// "ITEM DISCRIMINATION PARAMETERS", converts each row to the loadings of the
// normal-ogive factor model, lambda_ik = (a_ik/g) / sqrt(1 + sum_k (a_ik/g)^2)
// with g = 1.7 held in single precision, and lists them under "UNROTATED
// FACTOR LOADINGS". The lines hold ten factors; further factors continue on
// lines of their own indented past the label. Reads DATDES.IVB,
// FACINF.FACTORS, RUNOPT.MAXCAT. Writes to the listing whatever the print
// settings.
//   X       the parameter vector (a code beyond it, or beyond FXCE, counts
//           as 0.0)
//   LOAD    IVB x FACTORS, out (leading dimension IVB); nothing is done when
//           it is shorter
//   ITEMNO  the variable number of each item: printed, and the label of
//           item i is LABELS(ITEMNO(i)), of which 8 characters are printed
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void MOVFAC(std::span<const double> X, std::span<double> LOAD, std::span<const int32_t> ITEMNO,
            std::span<const char> LABELS);

}  // namespace pellam
