// wrpara.h: the item parameter file of the SAVE section (CONTENT 2 PARA or
// 3 HESS), written after each problem or replication; the file holds the
// last one.
//
// WRPARA(X, INDX, LABELS, FVAL2, H, IY, COV): the first group's items 1 ..
// IVB to SAVEFN(1), the name the SAVE section resolved (beside the model
// file, core/output_files.h). Values as the listing's tables hold them
// (file_values.h, its "logit" form): guessing c, slopes a_d, category
// values -B_k for dichotomous and graded items, the intersections for
// partial-credit items, B_k for rating scale and nominal items.
//   TYPE 1, text: "(3I6)" IVB, FACTORS, MAXCAT; "(3(F15.5,1X))" -2 log L
//     FVAL2, AIC = FVAL2 + 2 NFRCE and BIC = FVAL2 + ln(NTOTAL) NFRCE, the
//     listing's figures (double precision); the labels' first 12 characters,
//     100 to a line; per item JPTYPE, JITEMC "(2I6)" and F14.5 fields
//     each followed by a blank (NA right-aligned for a value the item's
//     model has not; a value too wide in full), 30 to a line: its
//     JITEMC - 1 category values, its slopes, c when any item has a
//     guessing code, then the location or category slopes (below); for a
//     multilevel model the
//     block "1 NMLB NMLG", the level-1 coefficients (row 500) and D1, one
//     line of level-2 coefficients per level-1 one (rows 500 + j), the
//     lower triangle of the random-effect covariances (RPATMX, 0 where not
//     free) -- row 500 codes and D1CODE by the code rule, 0 giving 0.0; for
//     CONTENT 3 the block "2 NFRCE NFRCE" and the rows of the numerical
//     Hessian of the negative log-likelihood (GIRTNUMHESSIAN of the pattern
//     table IY with its covariate values COV, on a copy of X) in E15.7, 400
//     to a line; the end line "0 0 0".
//   Other TYPE, ZUV (file kind 2): ITEMNAME, BETA(B) or BETA(B1) ..,
//     ALPHA or ALPHA1 .., GUESSING when any item has a guessing code; one
//     row per item.
// The values are those the listing prints (output/file_values.h): NA in
// the text form and 1.0E35 in the ZUV form where the item's model has none;
// the text form adds a rating scale item's location and a nominal item's
// category slopes after the slopes (and c), the ZUV form the columns
// LOCATION and CSLOPE1.. when any item has them, and last ITEMTYPE, every
// item's JPTYPE. The file holds the first group's values: when items have
// parameters of their own in a later group, the listing says so after
// naming the file.
// H receives the Hessian (NFRCE x NFRCE) for CONTENT 3. The file takes its
// name only when complete (open_output, close_output): then the listing
// says "(/' ITEM PARAMETER FILE WRITTEN IN ',A)" with the name; a file that
// cannot be opened or completely written (also a name the run reads) is
// named with the reason as close_output says, whatever stood under its
// name stays, and the run goes on (it ends with status 2).
//
// PARHED(unit, n, IERR, HASGUESS, kind, unused): the 176-byte ZUV header,
// file kind 0 for kind 1 and 2 otherwise, FACTORS + MAXCAT variables (+1
// with HASGUESS), n rows and cases. IERR 0, or 1 when a write failed.
// PARLBL(unit, IERR, HASGUESS, kind, LABELS): for kind 3 the name records
// above; a failed write lists "(//' PARAMETER FILE WRITE ERROR')" and sets
// IERR to 1. Other kinds write nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pellam {

void WRPARA(std::span<const double> X, std::span<const int32_t> INDX,
            std::span<const char> LABELS, double FVAL2, std::span<double> H,
            std::span<const int32_t> IY, std::span<const double> COV);
void PARHED(int32_t unit, int32_t n, int32_t& IERR, bool HASGUESS, int32_t kind, int32_t unused);
void PARLBL(int32_t unit, int32_t& IERR, bool HASGUESS, int32_t kind, std::span<const char> LABELS,
            bool rating = false, bool nominal = false);

// The item parameter file's names of the ZUV form.
std::vector<std::string> parameter_file_names(bool HASGUESS, bool rating = false,
                                             bool nominal = false);

}  // namespace pellam
