// dlgama.h: ln Gamma(X) for X > 0 by Cody and Hillstrom's rational
// approximations (SPECFUN, Argonne): minimax forms on (0, 1.5], (1.5, 4]
// and (4, 12], Stirling's series beyond 12.
#pragma once

namespace pellam {

// ln Gamma(X). X <= 0 and X > 4.29E73 give 7.23E75; 0 < X <= machine
// epsilon (MATHCN) gives -ln X.
double DLGAMA(double X);

}  // namespace pellam
