// irtxml.h: the XML result file of an ML (or MCEM) estimation, and what it
// shares with the MCMC result writer (irtmcxml2.h).
//
// The file: the listing's name without the extension of its last component,
// then ".xml" ("run.out" gives "run.xml"), on its own unit (122). Without a
// SIMULATION section every call writes a whole document (result type
// "REGULAR "); with one, the first replication opens the file and writes the
// envelope (result type "SIMULATE"), every replication adds one IRTtable
// element, and the last one closes the document. After the closing lines the
// file is closed and the stylesheet copied beside it (CPXSL). Envelope: the
// declaration, the stylesheet instruction naming "orvex.xsl", RESULTS and
// one RESULT element. Labels are escaped for XML; a file that cannot be
// opened or completely written gives the listing line
// "(/' *** ERROR *** THE FILE ',A,' COULD NOT BE WRITTEN')" and is removed.
//
// IRTXML(X, F, SE, INDX, LABELS): DATAINF (NVARS = IVB, CASES = NTOTAL,
// IS3PL: some item's guessing slot is free; ISSMT: some item is a rating
// scale or nominal item; JCAT = MAXCAT; JFACTER = FACTORS), for ESTIMATE 1
// or 2 MODELFIT (-2 log L = 2F, AIC, BIC, CAIC over NFRCE parameters and
// NTOTAL cases), and per item its number, label, type word, categories,
// factors and the LOGISTIC and NORMAL blocks of BETA (slots 3 ..), ALPHA
// (slopes), GAMMA (with IS3PL, factor 1) and SVEC (with ISSMT: one for a
// rating-scale item, else MAXCAT - 1) elements. Metric factors: ESTIMATE 1
// or 2: 1 and 1/1.7; otherwise 1.7 and 1.
// WRITEITEMS(unit, kind, value): one element of kind 1 ALPHA, 2 BETA,
// 3 GAMMA, 4 SVEC: tags, "<EST>" F15.3, and "<STD>999</STD>" for a standard
// error of exactly 999.0, else "<STD>" F15.3.
// XMLGETVALUES(value, X, SE, row, slot, factor, type): estimate and standard
// error of one slot. With one factor, the category slots of type indexes up
// to 4 and 7 give X(code)/a and SE(code), of a partial-credit item (type
// index 5) (X(code) - b)/a with b the previous category's value (0 for the
// first); a the slope and b resolved by the code rule (free: X, -1: 1, below
// -1: FXCE, 0: 0); a slope of 0 or a code that is not free gives 999.0 for
// both. Otherwise: a free code X(code) x factor and SE(code) (999.0 after a
// rotation), -1 the factor, below -1 FXCE x factor (standard error 999.0),
// 0 999.0 for both.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

void IRTXML(std::span<const double> X, double F, std::span<const double> SE,
            std::span<const int32_t> INDX, std::span<const char> LABELS);
void WRITEITEMS(int32_t unit, int32_t kind, const std::array<double, 2>& value);
void XMLGETVALUES(std::array<double, 2>& value, std::span<const double> X,
                  std::span<const double> SE, int32_t row, int32_t slot, double factor,
                  int32_t type);

// The item type index of item J: JPTYPE - 10 above 10, else JPTYPE + 3.
int32_t xml_type_index(int32_t J);
// The item type word of type index T ("1PL " .. "NRM ", up to LAST; four
// blanks otherwise).
std::string_view xml_type_word(int32_t T, int32_t LAST = 10);
// TEXT as XML character data: & < > " ' as entities; a control character
// that XML cannot carry, or bytes that are not UTF-8, as U+FFFD.
std::string xml_text(std::string_view TEXT);
// The XML result file's name for the listing LISTING.
std::string xml_result_name(const std::string& LISTING);

// The file's start for this call, before the table: opens the file and
// writes the envelope at the first call of a run or simulation. False when
// nothing can be written (the file could not be opened).
bool xml_begin();
// The file's end after the table: at the last call of a run or simulation
// the closing lines, the close and the stylesheet copy.
void xml_end();

}  // namespace pellam
