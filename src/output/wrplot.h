// wrplot.h: the plot file of the item parameters, its comma-text copy and
// the R script that draws the item characteristic curves from the copy.
//
// WRPLOT(X, INDX, LABELS, FVAL2) writes, for the first group's items 1 ..
// IVB and the current REPNO, the values the listing prints (taken from its
// estimate tables, output/file_values.h):
//   - the plot file PLTNAM (ZUV, file kind 0): RUN, ITEMNAME, FACTOR d
//     (the loading s/sqrt(1+s^2), s = a_d/1.7 with the single-precision 1.7),
//     INTRCPT k (the category's place on the trait: a difficulty form, not
//     the listing's intercept B, under the name stored plot files carry;
//     docs/outputs.md lists the columns), SLOPE d, GUESSING when any item
//     has a lower asymptote, LOCATION when any item is a rating scale item
//     and CSLOPE k (the category slopes) when any item is nominal;
//   - the comma-text copy base + "dat": the heading "ALPHA1,...,BETA1,..."
//     with GUESSING, LOCATION and CSLOPE1,... as the plot file has them,
//     and per item its values, each F10.5, separated by commas; a missing
//     or non-finite value is written NA, a value too wide for F10.5 in
//     full, so that R's read.csv reads every column as numbers;
//   - the R script base + "r" (one dimension only), which reads the copy
//     and computes and draws the category curves of every item in base R
//     by its family's formula (the model's probabilities). The script names
//     its folder and the copy by absolute paths, so it runs from any
//     folder.
// Base: PLTNAM up to and with the first "." of its last path component, or
// PLTNAM and "." when that component has none ("data/run1.zuv" gives
// "data/run1.", "plot" gives "plot.").
// A value without a place in an item's model (a slope on a trait the item
// is not on, a category beyond its own) is the missing marker 1.0E35 in the
// plot file and NA in the copy.
// The files take their names together, only when all of them are complete
// (open_output, close_outputs of core/output_files.h). Listing: the four
// lines naming the files and the GPCM note (in place of the script's line,
// a note when there are several dimensions), and a note when items have
// parameters of their own in a later group, whose values the files do not
// hold. A file that cannot be opened
// or completely written (also a name the run reads) is named with the
// reason as output_not_written says; none of the files is put in place,
// what stood under their names stays, and the run goes on (it ends with
// status 2).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

void WRPLOT(std::span<const double> X, std::span<const int32_t> INDX,
            std::span<const char> LABELS, double FVAL2);

// The base of the plot's text outputs for NAME (see above).
std::string plot_base(std::string_view NAME);

}  // namespace pellam
