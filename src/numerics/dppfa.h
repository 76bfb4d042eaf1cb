// dppfa.h: LINPACK DPPFA, Cholesky factorisation A = R'R of a symmetric
// positive definite matrix in packed form: the upper triangle by columns,
// (i,j), i <= j, at j(j-1)/2 + i. This is the same sequence as the program's
// packed symmetric storage (lower triangle by rows), so a packed matrix is
// passed as it is and R comes back in the same positions.
//   INFO 0  factored
//        j  the leading minor of order j is not positive definite
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DPPFA(std::span<double> AP, int32_t N, int32_t& INFO);

}  // namespace pellam
