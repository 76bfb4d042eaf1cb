// casewords.h: run-wide words of the case readers that no option block holds.
//
//   NTOTAL  the number of cases of the problem: the run sequencer sets it to
//           the case count before the second pass over the cases (READDA
//           reads that many), and again to NNN once the pattern table is
//           built; the information criteria and the bootstrap draws read it.
//   NFREQSUM  with a frequency column, the sum of the pattern frequencies:
//           the cases the likelihood counts (NTOTAL then counts rows); 0
//           without one. The run sequencer sets it after the pattern table
//           is read back.
//   NCOVT   covariate values per pattern of a single-level run (item,
//           subject and group covariates together); NCOVARIATE sets it.
#pragma once

#include <cstdint>

namespace pellam {

inline int32_t NTOTAL = 0;
inline int32_t NCOVT = 0;
inline int64_t NFREQSUM = 0;

// The cases of the fit, N of the information criteria and the reports'
// case count: NFREQSUM when a frequency column weights the rows, else NTOTAL.
inline double fit_cases() { return NFREQSUM > 0 ? double(NFREQSUM) : double(NTOTAL); }

// Restores the program-start values of NTOTAL, NCOVT and NFREQSUM.
void reset_case_words();

}  // namespace pellam
