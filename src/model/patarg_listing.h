// patarg_listing.h: the model information that the PATTERN MATRIX
// construction writes to the listing: the group-covariate effect codes, the
// " I R T    M O D E L   INFORMATION" block, the list of constraints, the
// pattern matrix of every group with the latent mean, SD and correlation
// codes, and the layout of a multilevel model.
//
// Item names are the first 8 characters of the label of INDX(j) in the
// label store LABELS (32 characters per variable, variable v from (v-1)*32;
// blanks where the store is too short).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

// The 8-character name of variable V.
std::string item_name(std::span<const char> LABELS, int32_t V);

// The group-covariate effect codes GCEFF(l, 1..IVB) of every level
// l = 1..L-1 (L the levels of the last group covariate), when L >= 2: a
// line naming the effect and the items, then the codes, ten a line.
void list_group_covariate_codes();

// The model information block (only when there is no FACTOR section or it
// asks for FIML); at print level exactly 1 with the codes as they stand.
void list_model_information(std::span<const int32_t> INDX, std::span<const char> LABELS);

// One listing line per element of every constraint of the store; FIXED
// (element e at [e-3]) marks the parameters that ended fixed.
void list_constraints(std::span<const int32_t> INDX, std::span<const char> LABELS,
                      std::span<const int32_t> CONSTR, std::span<const char> FIXED);

// The final pattern matrix of every group (same condition as the model
// information); CONSTRAINED selects the title " PATTERN MATRIX WITH
// CONSTRAINTS".
void list_pattern_matrix(std::span<const int32_t> INDX, std::span<const char> LABELS,
                         bool CONSTRAINED);

// The multilevel layout, whenever the run is multilevel.
void list_multilevel_layout(std::span<const char> LABELS);

}  // namespace pellam
