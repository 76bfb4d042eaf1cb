// hitech.h: the TECHNICAL section and the quadrature grid.
//
// HITECH is a line parser: the model-file reader calls it when it meets the
// TECHNICAL header; it reads the section's records itself through READIN and
// returns with the next header in the statement buffer. A keyword is known by
// its first letter (the second for C/CM, T/TR and SL/SE/ST/SU). Values go to
// TECOPT, CTLCOM.JDIGIT, RUNOPT (STATQU, STATHS, TECSL, NQUAD, THRANGE) and
// FILENM slots 190 (translation text) and 191 (K text). At every section
// start TRANSFLAG, TRANSLEN, TECSL, LDMETH and ARBADF become 0, CMETHOD 2.
// When the section ends the grid is built (build_quadrature_grid).
//
// Errors, each counted through TECERR (ERRCODE 1):
//   1 no "=" before ";"         2 invalid first letter
//   4 Q=(r,n) with n above 150  "(10X,'ERROR: NUMBER OF QUADRATURE POINTS',' MAY NOT EXCEED 150')"
//   5 Q=(r,n) with n = 1        "(10X,'ERROR: NUMBER OF QUADRATURE POINTS',' MUST BE AT LEAST 2')"
//   6 D=n with n above 9        "(10X,'ERROR: NUMBER OF DIGITS (D)',' MAY NOT EXCEED 9')"
// After 4 and 5 NQUAD, after 6 JDIGIT keep their earlier values. Value errors
// are the scanners' (GLBERR); the real numbers (C, T and the range of Q) are
// read by the rule of every real number of the model file (one number and
// nothing else, statement_value.h) and held in their ranges: C above 0 to
// 3.4E+38 and not 0 in single precision, T above 0 and below 1, the range of
// Q above 0 to 37 (beyond it the density at the grid's ends underflows). A
// refusal is a LINEERR naming the keyword, the value as written and the
// range; the setting keeps its earlier value; B, the burn-in, is read by read_burn_in
// (counts.h), its refusal a LINEERR. Q without the comma after its range writes
// "(' QUADRATURE SYNTAX ERROR')" and stops the run (rt::stop, status 1).
#pragma once

#include <cstdint>

namespace pellam {

void HITECH();

// The largest half-width of the quadrature grid (the range of Q, and of
// the other keywords that set it): beyond it the normal density at the
// grid's end points underflows (exp(-x*x/2) leaves the normal range of a
// double near 37.6), so the grid would carry no weight where it is written
// to reach.
inline constexpr double MAX_GRID_RANGE = 37.0;

// The refusal of a half-width RANGE (above 0, within MAX_GRID_RANGE) so
// small that the normal density at the grid's end points equals its value
// at the centre in double precision (below about 1.1E-8, 1E-46 among them):
// every node would carry the same weight, a grid of one point spread thin.
// HEAD names the value as written (Q=(1E-46); empty when RANGE is sound.
// Lines of at most 65 characters, "\n" between them.
std::string grid_range_fault(std::string_view HEAD, double RANGE);

// Builds QUADGR from RUNOPT.NQUAD and THRANGE: NQUAD 0 becomes 15, THRANGE
// 0.0 becomes 4.0, NQWGT = NQUAD; nodes -THRANGE + h(i-1) with
// h = 2 THRANGE/(NQUAD-1), weights exp(-x^2/2)/2.5066282749176025*h, not
// renormalised. Nothing is written past the grid's 150 entries: a larger
// NQUAD is cut to 150; NQUAD 1 gives the single node 0 with weight 1.
void build_quadrature_grid();

// For the run sequencer, after the first pass: builds the default grid
// (15 points on +-THRANGE, THRANGE 4 when unset) when no grid was built
// (NQWGT still 0, as in a run without a TECHNICAL section). Returns true
// when it built one.
bool build_default_grid();

}  // namespace pellam
