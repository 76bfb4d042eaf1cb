// simtyp.h: the simulation type, known before the second pass.
//
// SIMTYP looks through the stored statements of the group's SIMULATION
// section for TY statements: the first character after the "=" sets
// SIMOPT.SIMTYPE: G 1 (generate), B 2 (bootstrap), J 3 (jackknife); any
// other leaves it. A later TY statement overrides an earlier one. The rest of
// the section is parsed in the second pass by SIMSYN (simsyn.h).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// SECPOS: the group's position table (slots 0..14); STMLIST: its statement
// list; CWG: the character work area from the group's first character.
void SIMTYP(std::span<const int32_t> SECPOS, std::span<const int32_t> STMLIST,
            std::span<const char> CWG);

}  // namespace pellam
