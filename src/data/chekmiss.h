// chekmiss.h: the missing-code rule of a ZUV column applied to one value.
#pragma once

#include <cstdint>

namespace pellam {

// Returns X, or 10 x M when X is missing: X > M (strictly: X = M passes to
// the rule of its kind), or by the column's kind of missing codes C1, C2, C3:
//   kind < 1  never by the codes
//   1         X = C1
//   2         X = C1 or X = C2
//   3         X = C1, C2 or C3
//   4         C3 <= X <= C2
//   5 and up  X = C1, or C3 <= X <= C2
// A NaN is never missing by the codes. (In line: the ZUV reader applies it
// to every value of a column.)
inline double CHEKMISS(double X, int32_t kind, double M, double C1, double C2, double C3) {
  const double missing = 10.0 * M;
  if (X > M) return missing;
  if (kind < 1) return X;
  bool is_missing = false;
  switch (kind) {
    case 1: is_missing = X == C1; break;
    case 2: is_missing = X == C1 || X == C2; break;
    case 3: is_missing = X == C1 || X == C2 || X == C3; break;
    case 4: is_missing = C3 <= X && X <= C2; break;
    default: is_missing = X == C1 || (C3 <= X && X <= C2); break;
  }
  return is_missing ? missing : X;
}

}  // namespace pellam
