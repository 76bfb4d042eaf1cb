// dppdet.h: determinant of a packed symmetric positive definite matrix
// through the LINPACK packed factorisation (DPPFA, DPPDI). A is not
// changed; W is work of the same length.
//   INFO  0  DET and LOGDET (= ln DET) set
//        >0  the leading minor of that order is not positive definite; the
//            listing names the matrix; DET = LOGDET = 0
//        -1  the determinant is out of range or not a number (a matrix
//            holding NaN or infinity among them): LOGDET = -EXPLIM, DET = 0
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pellam {

void DPPDET(std::span<const double> A, int32_t N, std::string_view NAME, std::span<double> W,
            double& DET, double& LOGDET, int32_t& INFO);

}  // namespace pellam
