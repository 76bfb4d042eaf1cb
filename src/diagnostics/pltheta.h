// pltheta.h: the score plot files of the person scorers.
//
// PLTHETA(RS, ES, TH, SE, IC, TAG) writes, beside the model file and named
// after its stem (derived_stem of MODELFN):
//   <stem>_theta.dat  the heading "R_SCORES", "E_SCORES", "THETA", "STDERR"
//                     (TAB separated; each further trait k adds "THETAk",
//                     "STDERRk"), then per case i = 1..NTOTAL of a pattern
//                     p = IC(i, IVB+1) >= 1: RS(p) truncated (I5), ES(p)
//                     and the pairs TH(p, k), SE(p, k) (F10.5, or fewer
//                     decimals or E notation where that does not hold
//                     them: score_cell; the SE of a bound, not a number,
//                     as NA), TAB separated, one line per case;
//   <stem>_theta.r    the R script that reads the table (by its absolute
//                     name, so that it runs from any folder) and draws the
//                     histograms of the observed (red) and expected (blue)
//                     scores on common unit breaks from floor(min) to
//                     ceiling(max);
// then the listing lines "  Latent Trait Estimates are written in " and
// "  The R script to plot scores is in     " with the two names. TH and SE
// are NPAT x (D+2) by columns. TAG (the scorer: 3 ML, 2 MAP, 1 EAP) is not
// used. The two files take their names together, only when both are
// complete (core/output_files.h); a file that cannot be opened or written
// is named with the reason, neither is put in place, and what stood under
// their names stays.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

// The score table's heading for D traits, and whether LINE is the heading
// of a score table of any number of traits (by which an earlier run's
// table is known, so that a rerun may replace it).
std::string score_table_heading(int32_t D);
bool is_score_table_heading(std::string_view LINE);

void PLTHETA(std::span<const double> RS, std::span<const double> ES, std::span<const double> TH,
             std::span<const double> SE, std::span<const int32_t> IC, int32_t TAG);

}  // namespace pellam
