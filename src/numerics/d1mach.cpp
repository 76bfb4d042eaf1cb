// d1mach.cpp: see d1mach.h.
#include "numerics/d1mach.h"

#include <cfloat>

#include "runtime/rt.h"

namespace pellam {

double D1MACH(int32_t I) {
  static constexpr double table[5] = {DBL_MIN, DBL_MAX, DBL_EPSILON / 2.0, DBL_EPSILON,
                                      0.30102999566398119521};
  // Entries outside the table are refused rather than read past its end.
  if (I < 1 || I > 5) return 0.0;
  return table[I - 1];
}

int32_t I1MACH(int32_t I) {
  static constexpr int32_t table[16] = {5,          6, 7,  6,    32,  4,  2,     31,
                                        2147483647, 2, 24, -125, 128, 53, -1021, 1024};
  if (I < 1 || I > 16) {
    // Unit 6 of the table is the standard output, the program window.
    rt::write(rt::CONSOLE, "('1error    1 in i1mach  i out of bounds')");
    rt::stop(1);
  }
  return table[I - 1];
}

}  // namespace pellam
