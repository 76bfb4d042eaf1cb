// pgrad.h: PGRAD, the first derivative of an item row's category probability
// at a point of the quadrature grid by the value of one parameter slot.
//
// Item, family, slot values, grid point and category as PFUNC (pfunc.h). The
// result is the derivative of the probability formula (without the guard
// of prob_guard) by the value of
// slot S (1 .. 2*MAXCAT + FACTORS + 3); a slot outside the family's formula,
// and a model code without a family, give 0. For a free slot that is the
// derivative by parameter renumber(code) of X; callers add the contributions
// of slots that share one free number. Slots that enter:
//   dichotomous     c (1), b_1 (3), a_d (MAXCAT+2+d)
//   partial credit  b_1 .. b_(K-1) (3 .. K+1), a_d
//   rating scale    b_1 .. b_(K-1), the location s_1 (MAXCAT+FACTORS+4)
//   graded          the boundaries of the category asked for, b_cat (cat+2)
//                   and b_(cat+1) (cat+3), and a_d
//   nominal         b_1 .. b_(K-1), s_1 .. s_(K-1) (MAXCAT+FACTORS+3+k)
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

double PGRAD(int32_t row, int32_t s, std::span<const double> X, int32_t cat,
             std::span<const int32_t> g);

}  // namespace pellam
