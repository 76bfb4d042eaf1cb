// getcat.h: category coding of the data matrix, the group codes, and the
// ascending code list builder.
//
// GETCAT, once per replication on that replication's data matrix (leading
// dimension NNN; columns 1..IVB items, IVB+1 frequency, IVB+2 group):
//   - with continuous variables, reorders JITEMC, JPTYPE and VARCODE from
//     used-variable order into item order followed by the continuous
//     variables (SCRATCH: room IVB + NCONT);
//   - per item, collects its distinct codes (not MISCODE and above, not the
//     two OMITCODES, not 999) into CODES, sets JITEMC when it is 0, and
//     shifts the column so that a two-category item reads 0/1 and an item
//     with more categories starts at 1; an item with no codes is left alone;
//     an item whose JITEMC was given beforehand is shifted only where its
//     codes need it; an item whose JITEMC an earlier call set keeps that
//     call's coding (shift and highest code); on the first call, an item
//     with responses equal to an omitted code whose codes with them run
//     without a gap gets a note (the codes may be meant as responses);
//     covariate items are skipped (JITEMC -1 for item and subject
//     covariates); each recoding gets a listing line;
//   - RUNOPT.MAXCAT := the largest category count of an item, the count
//     the parameter layout uses (JITEMC, which codes far apart raise above
//     the number of distinct codes: 2 and 5 make 4), or the largest number
//     of distinct codes when that is more;
//   - the levels of a group covariate (first call only): GCODE and
//     GCOVT(NGCOVT) += 1000 x levels;
//   - CODES: the last item's codes, raised by 1 when they start at 0 and
//     MAXCAT > 2 (the run's category codes for the classical analysis);
//   - the group codes: NGRP and GCODE from column IVB+2 (NGRP 1 without a
//     grouping variable).
// More than 40 codes in an item or more than 300 group codes: a listing
// error, ERRCODE + 1, and the run stops. An item whose codes make more than
// 40 categories (10 and 101 make 92) is refused: a listing error naming it,
// ERRCODE + 1, the item neither counted nor recoded; the caller ends the run
// after the coding.
//   CODES   room 40;  WORK room 300;  SHIFT one per column (IVB + 2)
//   labels  the label store: 32 characters per variable, variable v from
//           (v-1) x 32
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellam {

void GETCAT(std::span<int32_t> data, std::span<const int32_t> INDX,
            std::span<const int32_t> JNDX, std::span<int32_t> codes, std::span<int32_t> work,
            std::span<int32_t> scratch, std::span<const char> labels, std::span<int32_t> shift);

// Inserts CODE into the ascending LIST of N entries unless it is there.
// A new code that finds the list full (N = its room) still raises N but is
// not stored, so the caller sees N above the room and can refuse the input.
void INSORT(std::span<int32_t> list, int32_t code, int32_t& n);

// Complete-case compaction of a data matrix (no phase calls it): keeps the
// cases with no item response equal to MISCODE, the OMITCODES or 999
// (KEPT(1..NNEW) their numbers), lists NNEW and the codes, and, unless every
// case is kept, copies them into TARGET (lowered by CODES(1) when MAXCAT is
// 2, TARGET_LIST := SOURCE_LIST then). Both matrices have leading dimension N.
void SHRINK(std::span<const int32_t> source, std::span<int32_t> target, int32_t n,
            int32_t& nnew, int32_t items, std::span<int32_t> kept,
            std::span<int32_t> target_list, std::span<const int32_t> codes,
            std::span<const int32_t> source_list);

// GETCAT's locals kept between calls.
struct GetcatSaved {
  bool levels_done = false;  // the group-covariate levels are counted (first call)
  bool codes_noted = false;  // the omitted codes of the data are looked at (first call)
  // Items whose category count GETCAT set itself, with the shift and the
  // highest code of that call. Every replication draws its cases from the
  // same data as read, so later calls code such an item's responses the
  // same way: the same code always gives the same category.
  std::array<bool, 200> counted{};
  std::array<int32_t, 200> counted_shift{};
  std::array<int32_t, 200> counted_top{};
};
inline GetcatSaved GETCAT_SAVED;

void reset_getcat_saved();

// How GETCAT read each item's data codes as categories (item j at [j-1];
// set by every call, for the items it codes), so that pages showing
// responses can show them as the data code them.
struct ItemCoding {
  std::array<bool, 200> coded{};     // GETCAT coded the item
  std::array<int32_t, 200> shift{};  // the shift S: code c reads as c - S
  std::array<int32_t, 200> top{};    // the code a two-category item reads as 1
  std::array<int32_t, 200> count{};  // the item's category count
};
inline ItemCoding ITEM_CODING;

// The data code of category C (counted from 0, as the pattern table holds
// it) of item J: for a two-category item the shift for 0 and the top code
// for 1, for any other C + 1 + shift; C itself for an item GETCAT did not
// code. A category of 998 or above (a response left out) is returned as it
// is: the caller marks it.
int64_t data_code(int32_t j, int32_t c);

}  // namespace pellam
