// prirt.h: the first pass over the model file.
//
// PRIRT reads group 1 of the model file into the statement store and leaves
// what the second pass and the run sequencer need before it:
//   - the banner block on the listing and, while the echo unit is positive,
//     the heading records of the echo file ("KHF START", its control line,
//     the banner, "PROGRAM CONTROL INFORMATION" and its control line);
//   - the group's statements through LIST80 (readin.h), with the TECHNICAL,
//     PRINT, SAVE and OUTPUT sections parsed as they are read;
//   - the SIMULATION type (SIMTYP) and the SPECIFICATION pre-parse (SUBSPE in
//     pre-parse mode), which set IVB, NVAR and the data description;
//   - the LABELS section turned into the label table that follows the
//     group's statement characters (LABSYN), its position in slot 3 as
//     statement characters * 1000 + label count; with a ZUV data file
//     (no FORMAT, no generated data) the section is not read and the
//     listing notes "THE LABELS SECTION IS NOT USED: ..." instead;
//   - the group's character word, block size word, DATDES.NSTCHR (first
//     free character after the group), CTLCOM.NUSE 0 and VARCODE 1..IVB 0.
// An EQUATE run stores its statements only (no pre-parses, no labels).
//
// The four line parsers are plugged into LINE_PARSERS (readin.h) at the
// start of every PRIRT call, by install_line_parsers(), so that the reader
// hands their sections to them.
//
// ERRCODE is raised by the reader, the pre-parses and the "HAS MORE THAN ...
// CHARACTERS" error of a model file (plus labels) too large for the
// character work area; the pass returns at the first check after an error.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pellam {

// ISTM: the statement index (the last LEN/10 words of the work array), IDXLEN
// of its words used; CW: the character work area, CWLEN of its characters
// used; DEFOK: handed to LIST80 (false in every run); NGREAD (out): groups
// read (1). Nothing outside ISTM(1..IDXLEN) and CW(1..CWLEN) is touched.
void PRIRT(std::span<int32_t> ISTM, std::span<char> CW, bool DEFOK, int32_t& NGREAD,
           int32_t IDXLEN, int32_t CWLEN);

// Plugs HITECH, PRTOUT, SAVSYN and INFSYN into LINE_PARSERS.
void install_line_parsers();

// The two banner lines that open the listing and the echo file.
inline constexpr std::string_view BANNER_TITLE =
    "PELLAM: ITEM RESPONSE THEORY AND PSYCHOMETRIC ANALYSES";
inline constexpr std::string_view BANNER_VERSION = "VERSION 1.0";

}  // namespace pellam
