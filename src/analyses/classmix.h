// classmix.h: the latent class analysis of a run (analysis type 5) and the
// class assignment of the patterns.
//
// CLASSMIX(RESP, IY, LABELS, INDX, JNDX, Y), called once per problem after
// the pattern table has been read back (READIY):
//   RESP    the case matrix, NTOTAL rows by columns (leading dimension
//           NTOTAL), items in columns 1..IVB, column IVB + 1 the number of
//           each case's row in IY (0: the case belongs to no pattern)
//   IY      the pattern table, NPAT = DATDES.NNN rows by columns, with room
//           for IVB + 2 columns: responses (0-based categories, 998 and
//           above missing), the frequency, and the class written into
//           column IVB + 2
//   LABELS  the label store, 32 characters per data-file variable
//   INDX    data-file variable number of each item; JNDX of each
//           continuous variable
//   Y       per pattern the NCONT continuous values followed by the
//           covariate values READIY delivers (leading dimension NPAT)
//
// What it does, in order: raises the responses of the items of 3 to 10
// categories by one (categories 1..K, missing 999, as the model of cxem.h
// reads them); sorts the items into binary (2 categories), ordinal (3 to
// 10) and continuous variables (category count 11 or more); an item in
// none of these lists is named in a NOTE line and left out. Then the
// checks, each of which ends the run (status 1) after its listing line:
//   no item or variable to analyse, or more than there are:
//     "(3X,'***ERROR***  NUMBER OF VARIABLES',I4,' MISMATCHED WITH TOTAL # OF VARIABLES')"
//   NCLASS outside 1..10:
//     "(//3X,'NUMBER OF CLASSES EXCEEDS 10.  PROGRAM STOPPED')"
// A model of binary and ordinal items whose parameters outnumber what its
// data carry (degrees of freedom below 0, counted as LCFIT counts them) is
// refused before the EM: an ERROR line names the counts, ERRCODE is raised
// and CLASSMIX returns at once (the run then ends, status 2).
// The EM runs under latent_class_limits (below); nothing is sized by the
// iteration limit, so any limit serves.
// A frequency sum other than NTOTAL is told on the listing and the run goes
// on; the model takes the frequency sum as its number of cases. Then the
// item frequencies, the starting posteriors (draw_start_posteriors), the EM
// (CXEM; a continuous variable without variance ends the run as the checks
// do), the estimates, the expected frequencies (EXPECTO), the class of
// every pattern (ALLOCAT), COUNTWO, the posterior table, the fit statistics
// (LCFIT), and with ATTACH = 1 the class file "LCCLASS2KDF.TMP" in the
// listing's folder: per case of RESP, in case order, its class as an 8-byte
// little-endian double (0 for a case without a pattern). A class file that
// cannot be opened or written is reported on the listing, removed, and the
// run goes on without it.
//
// The hand-back for the multiple-group fit: GRPCOM.NGRP = NCLASS, NPATG(c)
// the patterns and NCASEG(c) the cases of class c; the pattern scratch file
// (unit 15) rewritten with the header JITEMC(1..IVB), one record per
// pattern of IVB + 2 integers (responses raised as the file holds them,
// frequency, class) grouped by class in ascending order, each class in the
// old pattern order, and the real records in the same order; IY, Y and the
// case-to-pattern map of RESP rearranged the same way, IY's responses back
// in the coding of entry and its column IVB + 2 holding the class. A
// pattern file that cannot be written ends the run (status 1) after
// "(/,/,2X,'PATTERN FILE WRITE ERROR')".
//
// ALLOCAT(NPAT, NCLASS, H, CLASS): the class of every pattern, the one of
// largest posterior H(i, c) (NPAT x NCLASS, pattern fastest); equal
// posteriors go to the later class.
//
// Records read: DATDES.NNN, DATDES.IVB, NTOTAL, NCOVT, MLRCOM, JITEMC,
// TECOPT.NCONT, ITENOR, TOL (and whether TECHNICAL gave them), RUNOPT.MAXCAT, NCLASS, ATTACH,
// CTLCOM.print_level. Written: GRPCOM.NGRP, NCASEG, NPATG, the generator's
// seed word.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void CLASSMIX(std::span<int32_t> RESP, std::span<int32_t> IY, std::span<const char> LABELS,
              std::span<const int32_t> INDX, std::span<const int32_t> JNDX,
              std::span<double> Y);

void ALLOCAT(int32_t NPAT, int32_t NCLASS, std::span<const double> H, std::span<int32_t> CLASS);

// The EM's tolerance on the relative change of the log-likelihood and its
// iteration limit: TECHNICAL TOL and ITER where given, otherwise 1.0E-12
// and 1000. The EM of a latent class model slows down near its maximum: at
// the estimators' defaults (1.0E-6, 100) it stops where the proportions
// still move in their third decimal.
struct LatentClassLimits {
  double tolerance;
  int32_t iterations;
};
LatentClassLimits latent_class_limits();
inline constexpr double kLatentClassTolerance = 1.0e-12;
inline constexpr int32_t kLatentClassIterations = 1000;
// The starts of the EM, each from random posteriors (CLASSMIX).
inline constexpr int32_t kLatentClassStarts = 20;

}  // namespace pellam
