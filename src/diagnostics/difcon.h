// difcon.h: the cross-group equality constraints of the DIF tests and the
// free-parameter count per group.
//
// DIFCON(CONSTR, MODE, NPG, NTOT, INDX) overwrites the constraint store
// CONSTR (subcon.h: word 1 constraints, word 2 elements, element e in words
// 2e+3 and 2e+4) in build mode, or counts in count mode:
//   GRPCOM.DIFTEST = 0 (Lagrange-multiplier test), MODE <= 1: build; per
//     item k = 1..IVB in order, of m categories: C1, B1..B(m-1), A1, then
//     S1..S(m-1), each only where the item has that parameter
//     (missing_parameter, patarg_constraints.h): a 3PL item C1, B1, A1;
//     another binary item B1, A1; a graded or partial credit item
//     B1..B(m-1), A1; a nominal item B1..B(m-1), S1..S(m-1); a rating
//     scale item B1..B(m-2) and S1.
//   GRPCOM.DIFTEST >= 1 (item DIF table), any MODE: build; one constraint on
//     A1 per item that has one when the parameter type RUNOPT.JNPARA is 2
//     (2PL) or 3 (3PL), or 0 (none given: a slope per item, as the 2PL),
//     none for 1PL and Rasch (intercepts and thresholds free per group).
//   A build replaces what the CONSTRAINTS section stored; in a run with a
//     DIF section whose store held its statements the listing gets a note
//     that the section is not used.
//   GRPCOM.DIFTEST = 0, MODE >= 2: count. NPG(g) = the positive PATTERN
//     MATRIX codes of row (g-1)*IVB + k, slots 1..MAXCAT+FACTORS+2, over the
//     items k, plus 1 for a positive MEANCD(g) and 1 for a positive SDCD(g);
//     NTOT their sum. A parameter shared by groups counts in each of them.
// A constraint has one element per group g = 1..NGRP in order, the words
//   c*10000 + g*100 + index   and   c*10000 + kind*1000 + INDX(k)
// (kind 1 A, 2 B, 3 C). Before writing, the build checks the room: past
// CONSTR_ELEMENTS elements (or fewer when CONSTR is shorter) or
// MAX_CONSTRAINTS constraints it writes the CONSTRAINTS section's error line,
// raises RUNOPT.ERRCODE by one and leaves the store empty (0 and 0); the run
// sequencer then ends the run before the parameter layout.
// At a print level above 3 the four debug lines of NVAR, VARCODE, JITEMC
// and INDX come first.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// A build also writes the constants CONSTS of its constraints (when given):
// 1.0E+30, no value, so that each equality starts from its parameters' own
// start values.
void DIFCON(std::span<int32_t> CONSTR, int32_t MODE, std::span<int32_t> NPG, int32_t& NTOT,
            std::span<const int32_t> INDX, std::span<float> CONSTS = {});

}  // namespace pellam
