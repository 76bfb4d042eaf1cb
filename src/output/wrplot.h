// wrplot.h: the plot file of the item parameters, its comma-text copy and
// the R script that draws the item characteristic curves from the copy.
//
// WRPLOT(X, INDX, LABELS, FVAL2) writes, for the first group's items 1 ..
// IVB and the current REPNO:
//   - the plot file PLTNAM (ZUV, file kind 0): RUN, ITEMNAME, FACTOR d
//     (the loading s/sqrt(1+s^2), s = a_d/1.7 with the single-precision 1.7),
//     INTRCPT k (the category value below: a difficulty form, not the
//     listing's intercept B, under the name stored plot files carry;
//     docs/outputs.md lists the columns), SLOPE d, and GUESSING when any
//     item's guessing slot is not coded 0;
//   - the comma-text copy base + "dat": the heading "ALPHA1,...,BETA1,...,"
//     (blank-padded to 256 characters) and per item its slopes and category
//     values, each F10.5 and a comma; a missing or non-finite value is
//     written NA, a value too wide for F10.5 in full, so that R reads every
//     column as numbers;
//   - the R script base + "r" (one dimension only), which reads the copy
//     and builds an object of the R package ltm: "gpcm" when item 1 is a
//     partial-credit item (its values are the item's step parameters b_k and
//     slope a as they stand), else "ltm" for two categories, else "grm".
//     The script names its folder and the copy by absolute paths, so it runs
//     from any folder.
// Base: PLTNAM up to and with the first "." of its last path component, or
// PLTNAM and "." when that component has none ("data/run1.zuv" gives
// "data/run1.", "plot" gives "plot.").
// Category value k of item i (slot k + 2, code c, a the item's slope of the
// last dimension): free code, partial credit: X(c)/a for k = 1, else
// (X(c) - v)/a, v the value of category k - 1; free code, rating scale or
// nominal: X(c); any other free code: X(c)/a; fixed codes by their value,
// 0 the missing marker (1.0E35).
// The files take their names together, only when all of them are complete
// (open_output, close_outputs of core/output_files.h). Listing: the four
// lines naming the files and the GPCM note (in place of the script's line,
// a note when there are several dimensions). A file that cannot be opened
// or completely written (also a name the run reads) is named with the
// reason as output_not_written says; none of the files is put in place,
// what stood under their names stays, and the run goes on (it ends with
// status 2).
//
// CUSPLOT() writes the six comment lines on customising the plots to the
// script open on UNIT_RSCRIPT.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

void WRPLOT(std::span<const double> X, std::span<const int32_t> INDX,
            std::span<const char> LABELS, double FVAL2);
void CUSPLOT();

// The base of the plot's text outputs for NAME (see above).
std::string plot_base(std::string_view NAME);

}  // namespace pellam
