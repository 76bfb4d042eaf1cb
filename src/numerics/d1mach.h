// d1mach.h: the machine-constant functions of the PORT library, for IEEE
// arithmetic. The program's routines take their constants from MATHCN and
// their own tables; these two are kept for code that asks for them.
#pragma once

#include <cstdint>

namespace pellam {

// 1 the smallest positive normal number, 2 the largest number, 3 the
// smallest relative spacing 2^-53, 4 the largest relative spacing 2^-52,
// 5 log10(2). Any other I gives 0.
double D1MACH(int32_t I);
// Integer constants: 1..4 the standard input, output, punch and error units,
// 5 bits per integer, 6 characters per integer, 7..10 integer base, digits
// and largest integer, 11..16 floating base and the single and double
// precision digits and exponent ranges. I outside 1..16 writes the PORT
// error line on the error unit (entry 4, the program window) and stops
// the run (status 1).
int32_t I1MACH(int32_t I);

}  // namespace pellam
