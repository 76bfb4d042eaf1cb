// patarg_constraints.h: the constraints of the constraint store applied to
// the PATTERN MATRIX, the renumbering of the free parameters that follows,
// and the codes of the later groups' latent means and SDs.
//
// Each element of a constraint (conelm.h) names a group, an item, a
// parameter kind and index; its slot is MAXCAT + 2 + index (A),
// index + 2 (B), 1 (C) or MAXCAT + FACTORS + 3 + index (S), its row
// (group - 1)*IVB + item.
//
// The constraints act in store order, which is the order of the statements:
//   - a fixed-value constraint fixes the parameters it names at 1.0 (code
//     -1) or at a new FXCE entry (code -1 - NFXCE), each alone: a parameter
//     held equal to others leaves them, and they stay equal;
//   - an equality constraint makes one free parameter of the parameters it
//     names and of every parameter that shares a code with one of them
//     (held equal by an earlier constraint, or by the model, as the common
//     slope of a 1PL or the shared thresholds of rating-scale items): a
//     constraint whose statement gives a start value starts them all there,
//     and frees a named parameter that was fixed; without a start value a
//     fixed parameter among them fixes them all at its value (two different
//     fixed values are refused);
//   - the list of constraints marks FIXED the parameters that end fixed, and
//     notes an equality that met a fixed parameter and a fixed value that a
//     later start value freed.
//
// The renumbering then gathers every free code of the run in one list: the
// item slots of every group (slot 1; slots 2..M+2; the slopes dimension by
// dimension; the nominal and location slots), the latent correlations,
// the item-, subject- and group-covariate effects, the multilevel codes
// (rows 500.., D1CODE, the level-2 random effects) and gives the distinct
// codes the numbers 1, 2, 3, ... in ascending order of their old values.
// Each new number takes the start value of its old number; a constrained
// parameter starts from the constraint's constant when the statement gives
// one, else from the start value of its first element. NFRCE is then the
// largest new number, and the means and SDs of groups 2..NGRP take the next
// numbers (start values 0.0 and 1.0); in a run of the item DIF table (DIF
// section, TEST=SI), whose intercepts are free in every group, the means of
// groups 2..NGRP stay fixed at 0 (code 0) and only the SDs are free.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

// Highest number of constraints the constants can hold.
inline constexpr int32_t MAX_CONSTRAINTS = 400;

// True when the store holds at least one constraint (word 1 above 0 and at
// least one element).
bool has_constraints(std::span<const int32_t> CONSTR);

// The parameters an item has, by its family and categories (K = JITEMC,
// at least 2; D = FACTORS): a binary item C1 (3PL only), B1 and A1..AD;
// partial credit, graded and other items B1..B(K-1) and A1..AD; a rating
// scale item the thresholds B1..B(K-2) (the last one is fixed at 0) and its
// location S1; a nominal item B1..B(K-1) and its category slopes
// S1..S(K-1). For item J (1..IVB) and a parameter of KIND (1 A, 2 B, 3 C,
// 4 S) and INDEX: empty when the item has it, else why not (a text for the
// listing). The one rule for every constraint, whether a statement of the
// CONSTRAINTS section wrote it or a DIF test built it.
std::string missing_parameter(int32_t J, int32_t KIND, int32_t INDEX);

// Checks every element of the store against the model as it stands (the
// constraint and element counts, the variable among the items INDX(1..IVB),
// the group within NGRP, and a parameter that the item has). The faults of
// the elements of one statement of the CONSTRAINTS section are listed under
// that statement (the first also on the window) and count 1 in
// RUNOPT.ERRCODE; an element of a constraint that no statement wrote gets a
// line of its own, counted. False after any fault.
bool check_constraints(std::span<const int32_t> INDX, std::span<const char> LABELS,
                       std::span<const int32_t> CONSTR, std::span<const float> CONSTS);

// Writes the constrained codes (see above), lists the constraints (LISTED
// false: without the list and its notes, as PATARG builds a layout that is
// not the run's model), renumbers
// every family of free codes and numbers the means and SDs of groups
// 2..NGRP. The store must have passed check_constraints. An equality of
// parameters fixed at different values is refused under its statement, and
// more than 600 free parameters or fixed values get a listing error; each
// adds 1 to ERRCODE and returns false. The renumbering lists are sized from
// the run.
bool insert_constraints(std::span<const int32_t> INDX, std::span<const char> LABELS,
                        std::span<const int32_t> CONSTR, std::span<const float> CONSTS,
                        bool LISTED = true);

}  // namespace pellam
