// save1.h: the second pass over the model file and the default item labels.
//
// SAVE1 hands the stored statements of every section of every group to the
// section parsers in a fixed order (EQUATE, SPECIFICATION, STATISTICS,
// FACTOR, MODEL, VARIANCES, SIMULATION, then the data open, CONSTRAINTS and
// DIF), collects the codes of the grouping variable into GRPCOM.GCODE and
// NGRP, and after the groups completes a FACTOR analysis of the FIML matrix,
// lists the quadrature grid, notes that the R output file of the PRINT
// section is not written (it is not created) and refuses the combinations
// that only unidimensional models allow.
//
// Ends:
//   - DONE true: the equating did the whole run;
//   - a parser error (ERRCODE >= 1 after any parser): the loop ends, the
//     SPECIFICATION note is written when that section was missing or empty,
//     and SAVE1 returns with ERRCODE set;
//   - DIF test 2 (Mantel-Haenszel): returns right after the DIF parser;
//   - an error of the final checks (or of the data open with no parser after
//     it): "PROGRAM TERMINATED BECAUSE OF SYNTAX ERRORS" and an immediate stop
//     (status 1).
//
// Only group 1 is kept in the statement store. A second group (a multilevel
// run without MODEL section defines two) has nothing stored and is passed
// over, so that group 1's data description stays as parsed. GCODE holds 300 codes: a grouping
// variable with more distinct codes is a counted error, and the codes past 300 are not kept.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// CONSTR, CONSTS: the constraint store (1000 words) and its constants (400).
// EQWORK: the double area handed to the equating (its second part starts
// 1200 words on). ISTM: the statement index; CW: the whole character work
// area. ROOM: words of the second pass's area. CWS: the label area (the
// parsers' character scratch). DATWORK: the double data area of the data
// open; the data open is told its real size, never more.
void SAVE1(std::span<int32_t> CONSTR, std::span<float> CONSTS, std::span<double> EQWORK,
           std::span<const int32_t> ISTM, std::span<char> CW, int32_t ROOM, std::span<char> CWS,
           bool& DONE, std::span<double> DATWORK);

// Default item labels: label i (i = 1..N) is "ITEM" followed by i, blank
// padded to 32 characters, at characters 32(i-1)+1 .. 32i of LABELS. Labels
// that would lie past the end of LABELS are not written.
void ITEMLB(std::span<char> LABELS, int32_t N);

}  // namespace pellam
