// casewords.h: run-wide words of the case readers that no option block holds.
//
//   NTOTAL  the number of cases of the problem: the run sequencer sets it to
//           the case count before the second pass over the cases (READDA
//           reads that many), and again to NNN once the pattern table is
//           built; the information criteria and the bootstrap draws read it.
//   NCOVT   covariate values per pattern of a single-level run (item,
//           subject and group covariates together); NCOVARIATE sets it.
#pragma once

#include <cstdint>

namespace pellam {

inline int32_t NTOTAL = 0;
inline int32_t NCOVT = 0;

// Restores the program-start values of NTOTAL and NCOVT.
void reset_case_words();

}  // namespace pellam
