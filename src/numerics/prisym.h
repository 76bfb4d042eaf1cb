// prisym.h: the labelled printer of packed symmetric matrices and the
// in-place permutation of an integer vector that it uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

// IV(j) := old IV(IP(j)) for every j, in place, following the cycles of IP.
// IP is returned with the signs it had on entry. When IP is not a
// permutation of 1..N the listing receives
//   " ***  ERROR  ***' VECTOR I IS NOT A PERMUTATION IN SUBROUTINE PRMUIV."
// after an empty line; IV may then be partly permuted and IP keep negative
// marks. Nothing happens for N <= 1.
void PRMUIV(std::span<int32_t> IV, int32_t N, std::span<int32_t> IP);

// Prints the packed matrix W of order N on the listing, in blocks of columns
// headed by the first 8 characters of LABELS(IX(j)), each row starting with
// the first 7 characters of LABELS(IX(i)). Line width 72 when CTLCOM.JPROUT
// is not zero, else 124; columns per block width/(JDIGIT+10), at most 10;
// fields F(JDIGIT+8).JDIGIT, JDIGIT from CTLCOM.JDIGIT held to 1..9.
// IORD not zero: A is first reordered into W by ascending IX (IW receives the
// sorted numbers less any 10000 flag, IP the permutation); IORD negative
// returns after the reordering without printing. Clears the user-label
// flag LABFLG. With IORD zero W is printed
// as it stands (A is not read). LABELS is indexed by label number from 1.
void PRISYM(std::span<const double> A, std::span<const std::string> LABELS,
            std::span<double> W, std::span<int32_t> IW, std::span<int32_t> IP,
            int32_t IORD, int32_t N, std::span<const int32_t> IX);

}  // namespace pellam
