// conelm.h: decoding of constraint elements and the renumbering of free-
// parameter codes after constraints.
//
// A constraint element is two words of the constraint store (see
// input/subcon.h). A positive first word marks an element of an equality
// constraint; otherwise both words are stored negated and the element
// belongs to a fixed-value constraint. With A and B the words made
// non-negative:
//   A = constraint*10000 + group*100 + index
//   B = constraint*10000 + kind*1000 + variable
// kind 1 A slope (index = dimension), 2 B intercept (index = k of b_k),
// 3 C lower asymptote, 4 S nominal slope or rating-scale location.
//
// SORTUQ, MAKEUQ and IGPATN turn a list of free-parameter codes into the
// consecutive numbers 1, 2, 3, ...: equal codes stay equal, distinct codes
// stay distinct, ascending order of the old codes is kept.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// The letters of the parameter kinds, two characters per kind 1..4.
inline constexpr char CONSTRAINT_KIND_LETTERS[] = "A_B_C_S_";

// W: the element's two words (W[0], W[1]). Out: the constraint number, the
// group, the item position (the first j = 1..IVB with INDX(j) = variable;
// 0 when the variable is not among the items), the kind, the index and
// whether the element belongs to an equality constraint. At print level 1
// or more a line with the decoded fields goes to the listing.
void CONELM(std::span<const int32_t> W, int32_t& constraint, int32_t& group, int32_t& item,
            int32_t& kind, int32_t& index, bool& equality, std::span<const int32_t> INDX);

// The variable number that element W names (its second word's last three
// digits).
int32_t constraint_variable(std::span<const int32_t> W);

// Sorts LIST(1..N) ascending (through SORTIV's index vector IV, room N) and
// counts its distinct codes (1 also for N = 0).
void SORTUQ(int32_t N, std::span<int32_t> LIST, int32_t& COUNT, std::span<int32_t> IV);

// LIST(1..N) ascending in; out: its distinct codes replaced by 1, 2, 3, ...
// PARTNER(i) receives the old code of position i.
void MAKEUQ(std::span<int32_t> LIST, std::span<int32_t> PARTNER, int32_t N);

// The new number of CODE: NEWLIST(i) for the first i = 1..N with
// OLDLIST(i) = CODE; 0 when CODE is not in OLDLIST.
int32_t IGPATN(int32_t CODE, std::span<const int32_t> NEWLIST, std::span<const int32_t> OLDLIST,
               int32_t N);

}  // namespace pellam
