// spofa.h: LINPACK positive definite factorisation A = R'R carried out in
// double precision, with the program's own SDOT for its inner products. Used
// by the multivariate normal generator. A is stored by columns with leading
// dimension LDA; R replaces the upper triangle.
//   INFO 0  factored
//        j  the reduced diagonal of column j is zero or negative (the
//           leading minor of order j is not positive definite)
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void SPOFA(std::span<double> A, int32_t LDA, int32_t N, int32_t& INFO);

}  // namespace pellam
