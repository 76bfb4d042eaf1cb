// prnlb.h: printed reports and the summary file "iterate.dat" of the
// bound-constrained solver.
//
// Nothing is printed at a print level PRTLEV below 0. At 0 and above the
// start report, the projection notes, the final report and the message of
// the termination code go to the program window; at 1 and above the
// iteration lines follow every PRTLEV iterations and the summary file
// "iterate.dat" in the listing's folder receives a legend, one line per
// iteration and the closing lines; at 99 and above every iteration is
// reported in detail, above 100 with the vectors L, X0, U, X and G.
//
// PRN1LB  start report, before the start point is projected.
// PRN2LB  iteration report after each "NEW_X"; sets SUBWORD to "con"
//         (SUBEXIT 0), "bnd" (1) or "---".
// PRN3LB  final report, also after an input error (with TIME 0); the
//         message of INFO -4, -5, -6 (with BADINDEX), -7 (with BADINDEX), -9.
// open_summary_file  opens "iterate.dat" in the folder of the listing
//         (unit 3), written again from its start; returns UNIT_ITERATE, or 0
//         when it cannot be opened (reported on the listing).
#pragma once

#include "core/units.h"

#include <cstdint>
#include <span>
#include <string>

namespace pellam {


void PRN1LB(int32_t N, int32_t M, std::span<const double> L, std::span<const double> U,
            std::span<const double> X, int32_t PRTLEV, int32_t SUMUNIT, double EPSMCH);

void PRN2LB(int32_t N, std::span<const double> X, double F, std::span<const double> G,
            int32_t PRTLEV, int32_t SUMUNIT, int32_t ITER, int32_t NFG, int32_t NACT, double PGNORM,
            int32_t NSEG, std::string& SUBWORD, int32_t SUBEXIT, int32_t NBACK, double STP,
            double TSTEP);

void PRN3LB(int32_t N, std::span<const double> X, double F, const std::string& TASK, int32_t PRTLEV,
            int32_t INFO, int32_t SUMUNIT, int32_t ITER, int32_t NFG, int32_t NSEGTOT,
            int32_t NSKIP, int32_t NACT, double PGNORM, double TIME, int32_t NSEG,
            const std::string& SUBWORD, int32_t NBACK, double STP, double TSTEP, int32_t BADINDEX,
            double TCAUCHY, double TSUBSP, double TLNSRCH);

int32_t open_summary_file();

}  // namespace pellam
