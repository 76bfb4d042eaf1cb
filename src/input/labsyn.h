// labsyn.h: the LABELS section.
//
// LABSYN turns statements Vn=name; and Fn=name; into entries of the label
// array LAB (32 characters each): entry n for Vn (n at most NVAR), NVAR+1 for
// V999, NVAR+1+n for Fn. Entries skipped over are blanked. Quotes around a
// name are no part of it, and it is kept in upper case, as the lists of the
// model file name it. LABFLG (runwords.h) is set by the first label that is
// not the variable's own name (V5 for V5). Statements with another first
// letter or a V number above NVAR (other than 999) are skipped with one
// warning after the section. Number errors go through the scanner (GLBERR).
//
// Counted errors naming the statement (STMERR), the entry left as it was: a
// name that is not valid (empty, longer than 32 characters, or other than a
// letter followed by letters, digits, "_" and "."), a second name of the same
// entry, and, after the section, a name given twice, or (with text or
// generated data, whose variables are called ITEM1, ITEM2, ... without a
// label) the name ITEMk of a variable k that keeps it.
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
