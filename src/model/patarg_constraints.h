// patarg_constraints.h: the constraints of the constraint store applied to
// the PATTERN MATRIX, the renumbering of the free parameters that follows,
// and the codes of the later groups' latent means and SDs.
//
// Each element of a constraint (conelm.h) names a group, an item, a
// parameter kind and index; its slot is MAXCAT + 2 + index (A),
// index + 2 (B), 1 (C) or MAXCAT + FACTORS + 3 + index (S), its row
// (group - 1)*IVB + item. An equality constraint gives all its elements one
// new free parameter; a fixed-value constraint fixes them at 1.0 (code -1)
// or at a new FXCE entry (code -1 - NFXCE).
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

namespace pellam {

// Highest number of constraints the constants can hold.
inline constexpr int32_t MAX_CONSTRAINTS = 400;

// True when the store holds at least one constraint (word 1 above 0 and at
// least one element).
bool has_constraints(std::span<const int32_t> CONSTR);

// Checks every element of the store against the model as it stands (the
// constraint and element counts, the variable among the items INDX(1..IVB),
// the group within NGRP, the kind 1..4 and an index that names a slot of
// the item row within 30). A fault gets a listing error naming the element,
// RUNOPT.ERRCODE + 1, and false.
bool check_constraints(std::span<const int32_t> INDX, std::span<const int32_t> CONSTR,
                       std::span<const float> CONSTS);

// Writes the constrained codes, renumbers every family of free codes and
// numbers the means and SDs of groups 2..NGRP (see above). The store must
// have passed check_constraints. The renumbering lists are sized from the
// run. More than 600 free parameters or fixed values get a listing error,
// ERRCODE + 1, and false.
bool insert_constraints(std::span<const int32_t> INDX, std::span<const int32_t> CONSTR,
                        std::span<const float> CONSTS);

}  // namespace pellam
