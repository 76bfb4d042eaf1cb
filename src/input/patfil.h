// patfil.h: the item lists of the MODEL section and the parameter patterns
// they leave in the PATTERN MATRIX.
//
// Two statement forms carry item lists: a factor list "labels ON Fn" (the
// items load on factor n) and a family list "BI=labels" (GP, RS, GR, NR, MO,
// CO: the items follow that family). A list holds labels separated by ",",
// ranges "A-B" (over list positions), and category counts "(k)" (one digit,
// in force for this and the later labels of the statement).
//
// Every named item j (its position in VARCODE) gets JPTYPE(j) = JMODEL,
// JITEMC(j) = the declared count and the pending free code 999 in the slot
// that JTYPE selects: JTYPE 1 slot 1, JTYPE 2 slot 3, JTYPE t > 2 slot t + 2
// (a factor list for factor n has JTYPE n + 2, slope slot n + 4).
//
// After the section, a model with several factors gets its slope layout
// (exploratory when no item list was read in the run, confirmatory
// otherwise) and the codes of its factor correlation matrix (RPATMX: -1 on
// the diagonal, 0 below).
//
// Tables are never written past their end: an item position beyond the item
// category table (200 items), a slot beyond the 30 slots of a row, or a
// factor number above 26 gets a counted model-file error (ERRCODE + 1) with a
// listing line, and nothing is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

inline constexpr int32_t PENDING_FREE = 999;    // free parameter, number given later
inline constexpr int32_t MAX_LIST_FACTOR = 26;  // slope slot 30 is factor 26

// Applies one label (IDASH 0, label CLAB2) or one range (IDASH 1, CLAB1 to
// CLAB2; IDASH is set back to 0) of an item list. Any other IDASH does
// nothing. ISTAT is set to 0. LMODEL is only printed; IFLAG and START are
// not used. Labels are compared with LAB(1..NVAR) (32 characters each,
// trailing blanks ignored). A label naming no variable, a range end that
// is not an analysed item, or a range that runs backwards is a counted
// error (STMERR of the MODEL section, naming STMT, the list's statement, and
// its record), and nothing of it is applied.
void PATFIL(int32_t& IDASH, int32_t JTYPE, int32_t IFLAG, float START, std::string_view CLAB1,
            std::string_view CLAB2, std::span<const char> LAB, bool LMODEL, int32_t NVAR,
            int32_t& ISTAT, int32_t JITCAT1, int32_t JITCAT2, std::span<const char> STMT = {});

// Copies LABEL1 and LABEL2 to OUT1 and OUT2 with a parameter-type suffix
// "(d.." removed (the "(" and the two characters after it become blanks).
// MODE 1 treats only LABEL2 (into OUT2); any other mode treats both and
// stops the run (status 1) when their digits differ. JNPARA and JMODEL are
// not used.
void PATYPE(std::string& OUT1, std::string& OUT2, std::string_view LABEL1, std::string_view LABEL2,
            int32_t JNPARA, int32_t JMODEL, int32_t MODE);

// Reads the item list of STMT (one statement, its ";" included) from
// position FIRST (1-based) to its end and applies each label and range
// through PATFIL. FAMILY: a family list, whose labels are applied with
// JTYPE 2 (JTYPE is set to 2); otherwise a factor list, applied with JTYPE
// as it stands. LMODEL is cleared when a family list ends at ";" (a list
// that ends at ON Fn leaves it as it was). An entry that is no name nor
// range (A-B-C), a "(" without a digit after it, a label longer than 32
// characters: one counted error each, naming STMT and its record, and the
// entry is not applied.
void scan_item_list(std::span<const char> STMT, int32_t FIRST, bool FAMILY, int32_t& JTYPE,
                    bool& LMODEL, std::span<const char> LAB, int32_t NVAR);

// A MODEL statement without keyword whose first character is not "B": the
// factor list "labels ON Fn". Sets JTYPE = n + 2, raises FACTORS to n, clears
// EFA and applies the list. ON not followed by F writes its message and
// drops the statement; a factor number outside 1..26 is a counted error.
void factor_list(std::span<const char> STMT, int32_t& JTYPE, bool& EFA, bool& LMODEL,
                 std::span<const char> LAB, int32_t NVAR);

// The slopes of a model with FACTORS above 1, numbered from a running count
// starting at 0: the exploratory triangle when JTYPE is 0 (no item list read
// in the run), the confirmatory numbering of the pending codes otherwise
// (which clears EFA); then the factor correlation codes in RPATMX. IVB items
// (item rows 1..IVB).
void slope_patterns(int32_t JTYPE, bool& EFA, int32_t IVB);

}  // namespace pellam
