// poly.h: the correlation stage of the factor analysis: the frequency table
// of the discrete variables, then their tetrachoric matrix (variables
// declared BINARY) or their polychoric matrix by the partition method with
// the average thresholds, left in RCOR for the factor analysis.
//
// Records read: DATDES.IVB, DATDES.DMETHOD and DATDES.DMETHR (the weight
// matrix of the tetrachoric path is built when DMETHOD > 1 or DMETHR > 0),
// CTLCOM.NUSE, CTLCOM.BINFLAG, TECOPT.WTVAR (case weights from column
// NUSE+1 of IDATA when positive), ITEM_CATEGORY_TABLE.JITEMC, ECHOIO (the
// average thresholds also go to the echo file when it is open). Written:
// TECOPT.SAMPN, RUNOPT.ERRCODE on an error.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// The open work space behind the stage's segments, viewed as integer words
// and as the doubles of the same words. NEEDED receives the words the
// stage's scratch needs; when they exceed INTS.size() nothing is computed
// and the caller ends the run with the memory message.
struct PolyScratch {
  std::span<int32_t> ints;
  std::span<double> reals;
  int64_t NEEDED = 0;
};

// Arguments as the run sequencer hands them (V = IVB, MC = MAXCAT,
// P = V(V+1)/2): MAXCAT; NCAT (V, out); IDATA (N x (NUSE+1), codes and case
// weights) with N its cases and leading dimension; two reserved areas; two
// integer work areas (V and P+2); the integer scratch of the matrix listing
// (2V); RCOR (packed P, out); a word that is not used; the scratch; LABELS
// (32 characters per label); a reserved area; CATCODE (NUSE x MC, out: the
// code listed for category j, j-1 for two categories, else j); ITEMNO (V:
// each variable's label number); a further area that is not used.
// Errors (listed, ERRCODE + 1, RCOR not written): IVB differing from NUSE
// (covariate columns), and CATHDR's BINARY error.
void POLY(int32_t MAXCAT, std::span<int32_t> NCAT, std::span<const int32_t> IDATA, int32_t N,
          std::span<int32_t> R5, std::span<int32_t> R6, std::span<int32_t> IW7,
          std::span<int32_t> IW8, std::span<int32_t> IWP, std::span<double> RCOR, int32_t& W0,
          PolyScratch& SCR, std::span<const char> LABELS, std::span<int32_t> R14,
          std::span<int32_t> CATCODE, std::span<const int32_t> ITEMNO, std::span<int32_t> R17);

// The frequency table of the NUSE discrete variables (Q continuous ones
// only counted in the total): per variable and category the listed code,
// the count over the N cases (codes below the first category counted in the
// first, above the last in the last) and its percentage of N. With BINARY
// set, a variable of more than two categories gives the error
//   "(/' *** ERROR *** A BINARY CATEGORICAL VARIABLE (ABOVE)'/15X,'HAS MORE THAN TWO GROUPS.')"
// once and ERRCODE + 1. FREQ (MAXCAT) is work.
void CATHDR(std::span<const int32_t> NCAT, int32_t Q, int32_t N, std::span<const int32_t> CATCODE,
            int32_t NR, std::span<const int32_t> IDATA, std::span<const char> LABELS,
            std::span<int32_t> FREQ, std::span<const int32_t> ITEMNO);

// The partition results: average thresholds THRAVG (NUSE x (MCM1+2)) of
// each variable, on the listing and, when the echo file is open, on it too;
// then the polychoric matrix RPOLY. W (max(NUSE, MCM1+2) doubles) and IW (2 NUSE) are
// work of the matrix listing.
void CATCHO(std::span<const double> THRAVG, std::span<double> RPOLY, std::span<const int32_t> NCAT,
            int32_t MCM1, std::span<const char> LABELS, std::span<double> W, std::span<int32_t> IW,
            std::span<const int32_t> ITEMNO);

// RCOR (packed IVB = Q + NUSE) from the continuous block CONT (packed Q)
// and RPOLY (packed NUSE) in rows Q+1.. and columns Q+1..; IVB set to
// Q + NUSE.
void POLYCOV(int32_t& IVB, int32_t Q, int32_t NUSE, std::span<double> RCOR,
             std::span<const double> CONT, std::span<const double> RPOLY);

}  // namespace pellam
