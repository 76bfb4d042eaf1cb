// rotout.h: the listing that finishes every rotation, and the loading
// cutoff.
//
// ROTOUT, after the chosen rotation (FIRST 1) or after the target rotation
// (FIRST 0): unless the rotation code is 0 it sorts the factors by
// decreasing VP (not for the lower-triangular rotation, one factor or
// NOSORT), reflects every factor whose largest loading is negative, lists
// the loadings with their VP under the rotation's title and, for an oblique
// solution, the standardised factor correlations. It then either applies the
// loading cutoff (FIRST 0, or no target) or builds the target of the target
// rotation in L with its weights in W (1 for a specified cell), and lists the
// resulting matrix with its VP. All arithmetic is done whatever UNIT is;
// nothing is listed when UNIT is 0. Reads FACINF (FACTORS, ROTATION, TARGET,
// LOADING).
//   L       IVB x FACTORS loadings (leading dimension IVB), in/out
//   W       IVB x FACTORS target weights, out (first stage with a target)
//   VP      FACTORS doubles, out: the VP of the matrix listed last
//   PHI     FACTORS x FACTORS factor correlations, reordered and reflected
//           with the factors (oblique solutions)
//   PPHI    FACTORS(FACTORS+1)/2, out: PHI packed and standardised
//   LABELS  32-character row labels, row i labelled by LABELS(ITEMNO(i))
//   FLABELS 32-character entries, out: the factor labels "F1", "F2", ...
//           (written when an oblique solution is listed)
//
// FACZRO: in every row of L (IVB x FACTORS) the loadings of magnitude below
// LOADING become 0; when the largest magnitude of the row (the last factor on
// ties) is itself below LOADING, that loading stays and the others become 0.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pellam {

void ROTOUT(std::span<double> L, std::span<double> W, std::span<double> VP, std::span<double> PHI,
            std::span<double> PPHI, std::span<const char> LABELS, std::span<char> FLABELS,
            int32_t IVB, int32_t FIRST, int32_t UNIT, bool NOSORT, std::span<const int32_t> ITEMNO);

// ROTOUT as for the rotation code ROTATION in place of FACINF.ROTATION (the
// dispatcher lists an unrotated solution as for code 0).
void rotout_as(int32_t ROTATION, std::span<double> L, std::span<double> W, std::span<double> VP,
               std::span<double> PHI, std::span<double> PPHI, std::span<const char> LABELS,
               std::span<char> FLABELS, int32_t IVB, int32_t FIRST, int32_t UNIT, bool NOSORT,
               std::span<const int32_t> ITEMNO);

void FACZRO(int32_t IVB, std::span<double> L);

// The 44-character title of rotation code CODE (blanks for 0 and unknown
// codes) and of target code TARGET.
std::string_view rotation_title(int32_t CODE);
std::string_view target_title(int32_t TARGET);

}  // namespace pellam
