// sort.h: ascending sort of 32-bit integers by Singleton's quicksort (ACM
// Algorithm 347): median-of-three pivot, an explicit stack of pending
// segments with the larger part waiting, insertion sort of segments shorter
// than 12 elements (the segment at the left end is always partitioned).
// Equal values end up in the order the steps give, so the same input always
// gives the same permutation. The larger part of every partition waits on the
// stack, so the stack never holds more than log2(N) + 1 segments; it has
// room for any vector an int32_t can count.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Sorts A(1..N) ascending in place. N <= 1 returns at once.
void SORT(int32_t N, std::span<int32_t> A);

// Leaves the keys A(1..N) alone and writes the permutation IV(1..N) that
// lists them ascending: A(IV(1)) <= A(IV(2)) <= ... <= A(IV(N)).
void SORTIV(std::span<const int32_t> A, int32_t N, std::span<int32_t> IV);

}  // namespace pellam
