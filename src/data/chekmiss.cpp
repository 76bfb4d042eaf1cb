// chekmiss.cpp: missing-code rule of one ZUV value.
#include "data/chekmiss.h"

namespace pellam {

double CHEKMISS(double X, int32_t kind, double M, double C1, double C2, double C3) {
  // For a positive M the marker itself exceeds M, so a value already marked, 1E31 with M = 1E30,
  // comes back the same from a second call.
  const double missing = 10.0 * M;
  if (X > M) return missing;
  if (kind < 1) return X;
  bool is_missing = false;
  switch (kind) {
    case 1: is_missing = X == C1; break;
    case 2: is_missing = X == C1 || X == C2; break;
    case 3: is_missing = X == C1 || X == C2 || X == C3; break;
    // C3 is the lower end and C2 the upper, so a C3 above C2 leaves an empty range that matches
    // nothing.
    case 4: is_missing = C3 <= X && X <= C2; break;
    default: is_missing = X == C1 || (C3 <= X && X <= C2); break;
  }
  return is_missing ? missing : X;
}

}  // namespace pellam
