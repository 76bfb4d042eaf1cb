// labsyn.h: the LABELS section.
//
// LABSYN turns statements Vn=name; and Fn=name; into entries of the label
// array LAB (32 characters each): entry n for Vn (n at most NVAR), NVAR+1 for
// V999, NVAR+1+n for Fn. Entries skipped over are blanked; a label is cut to
// 32 characters and copied unchanged. LABFLG (runwords.h) is set by the
// first label that is not the variable's own name (V5 for V5). Statements
// with another first letter or a V number above NVAR (other than 999) are
// skipped with one warning after the section. Number errors go through the
// scanner (GLBERR).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// NSTM statements with lengths LENS lie back to back in TEXT. NLAB (in/out):
// entries in LAB. ROOM (in/out): entries LAB has room for (also cut to
// LAB's size); set to -1, and the rest of the section left unread, when an
// entry would lie beyond it.
void LABSYN(int32_t NSTM, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<char> LAB, int32_t& NLAB, int32_t& ROOM);

}  // namespace pellam
