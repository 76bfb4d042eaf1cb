// mleqn.h: the multilevel model equations of the MODEL section.
//
// A level-1 equation (keyword TH) such as THETA=B0+B1*AGE+D1; has
// coefficients B0, B1, ... (each but B0 times a person-level covariate) and a
// disturbance D; a level-2 equation such as B1=G10+G11*SIZE+U1; has
// coefficients G (each but the first times a cluster-level covariate) and a
// random effect U. SUBMOD hands these statements over; at the end of the
// section the structure goes to MLRCOM, to the PATTERN MATRIX rows 500 and
// up and to RPATMX:
//   row 500              slot d + 1 = d + 1 for each term Bd of TH
//   row 501 + q          slot e2 + 1 = e1 + 1 for each term Ge1e2 of Bq
//   row 500 + MLFLAG + MLSIZE1          level-1 covariates: count, numbers
//   row 500 + MLFLAG + MLSIZE1 + q + 1  covariates of Bq: count, numbers
//   RPATMX diagonal of dimension q + 1 = q + 1 for the U term of Bq
// (so that U0, U1, ... sit on the dimensions that VARIANCES names by them,
// and a coefficient without a U term has no random part: code 0)
// A coefficient of TH without a level-2 equation is a fixed coefficient:
// at the end of the section it gets the term Gq0 (as if Bq=Gq0; stood in
// the section). When MLSIZE1 is 2 or more the level-1 covariates leave the
// item list.
//
// Tables are never written past their end: a row beyond the 600 rows of the
// PATTERN MATRIX, a slot beyond 30, a covariate list beyond its room (the
// level-1 list 49 covariates, a level-2 list 29) or a U term beyond dimension
// 30 gets a counted model-file error (ERRCODE + 1) with a listing line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pellam {

// The working tables of one MODEL section, cleared at each SUBMOD entry.
struct MultilevelLists {
  std::array<int32_t, 50> level1{};       // count, then variable numbers
  std::array<int32_t, 50 * 30> level2{};  // list i (1..50): count, then numbers, at [(i-1)*30..]
  std::array<bool, 10> equation{};        // B0 .. B9 have a level-2 equation
  int32_t& l2(int32_t list, int32_t k) { return level2[std::size_t((list - 1) * 30 + (k - 1))]; }
  int32_t l2(int32_t list, int32_t k) const {
    return level2[std::size_t((list - 1) * 30 + (k - 1))];
  }
};

// The level-1 equation: STMT one statement, FIRST the position (1-based) of
// the first character after its "=". LAB(1..NVAR) the variable labels.
void level1_equation(std::span<const char> STMT, int32_t FIRST, MultilevelLists& L,
                     std::span<const char> LAB, int32_t NVAR);

// A level-2 equation (a statement beginning with B, read only once MLFLAG is
// nonzero).
void level2_equation(std::span<const char> STMT, MultilevelLists& L, std::span<const char> LAB,
                     int32_t NVAR);

// End of the section: the covariate rows, the removal of level-1 covariates
// from the items, and the listing at print level 2 or more.
void multilevel_finish(const MultilevelLists& L, std::span<const char> LAB, int32_t NVAR);

}  // namespace pellam
