// dpofa.h: LINPACK DPOFA, Cholesky factorisation A = R'R of a symmetric
// positive definite matrix stored by columns with leading dimension LDA.
// Only the upper triangle is read; R replaces it. The strict lower triangle
// is not referenced.
//   INFO 0  factored
//        j  the leading minor of order j is not positive definite (its
//           reduced diagonal is zero or negative); columns 1..j-1 of R are
//           complete, column j holds partial values. A NaN pivot does not
//           stop the factorisation.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DPOFA(std::span<double> A, int32_t LDA, int32_t N, int32_t& INFO);

}  // namespace pellam
