// dtrsl.h: solution of a triangular system (LINPACK DTRSL, J. J. Dongarra,
// C. B. Moler, J. R. Bunch, G. W. Stewart, LINPACK Users' Guide, 1979).
//
// DTRSL(T, LDT, N, B, JOB, INFO): T holds an N-by-N triangular matrix by
// columns with leading dimension LDT; B (N) is overwritten by the solution.
//   JOB 00  T*x = b,  T lower triangular
//       01  T*x = b,  T upper triangular
//       10  T'*x = b, T lower triangular
//       11  T'*x = b, T upper triangular
//   INFO 0 solved; k > 0 the first zero diagonal element T(k,k), B unchanged.
// Only the triangle named by JOB is read. T and B may lie in the same array
// as long as B does not overlap the triangle.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DTRSL(std::span<const double> T, int32_t LDT, int32_t N, std::span<double> B, int32_t JOB,
           int32_t& INFO);

}  // namespace pellam
