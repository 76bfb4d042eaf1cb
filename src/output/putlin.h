// putlin.h: the body of one estimate table of the listing.
//
// PUTLIN writes, for every item that the table kind IOPT prints, a line of
// estimates (24-character head "(2X,I6,2X,A8,2X,A4)": variable number, the
// first 8 characters of its label, the type name; then cells of
// estimate_cell_width() columns, each value with JDIGIT decimals by
// rt::real_field: a value too wide for them keeps its cell with fewer
// decimals or in E notation, so the cells stay apart and never hold
// asterisks) and, when ISE is 1, a line of standard errors below it; after
// the items, for single-level models, the factor variance/covariance block.
// A line holds all its cells, however long.
//
//   IOPT 1 general table (all items, in the columns of general_columns),
//        2 difficulty or Rasch form (display types 1-4, 7, and in the
//        difficulty form type 5 by its places on the trait, with the
//        loadings), 3 GPCM intersections (type 5), 4 nominal boundaries and intersections
//        (type 8; the report passes XTAB as BTAB), 5 nominal category
//        intercepts and slopes (type 8); any other value as 1.
//   ISE  1 standard-error lines; 3 the Rasch form: 1PL items print as "  RM"
//        with unit slopes (left at 1 in ATAB) and the block shows the sum of
//        the last item's squared slopes; otherwise no standard-error lines.
// Cells above 1.0E30 print as dashes (the dash at the cell's end, a cell
// as wide as any other, so that every later cell of the line still ends
// under its heading), and so does
// every value derived from cells (the centred intercepts and their mean,
// the partial-credit location) when a cell it is taken from has no value or
// the result is not finite. Reads IVB, MAXCAT, FACTORS, the item category
// table, NICOVT, STATHS, MISSVAL, JDIGIT (limited to 0..9), the print level,
// the multilevel flag, RPATMX and FXCE. Item-covariate cells with a code that
// names no free parameter print as dashes. The loadings f_d are those of the
// slopes on a standard trait: (a/1.7)/sqrt(1 + sum (a/1.7)^2), each a times
// the trait's SD when the one dimension has a variance of its own
// (latent_variance_scales). With ISE 1 the block adds below each row with a
// free entry the line "      s.e." with their standard errors.
#pragma once

#include <cstdint>
#include <span>

#include "output/estimate_tables.h"

namespace pellam {

// The width of the estimate tables' cells: 10 columns, or JDIGIT + 5 where
// that is more, room for a sign, two digits before the point, the JDIGIT
// decimals and a blank. The headings take the same width.
int estimate_cell_width();

// The columns of a group's first table, which its heading names and every
// item row fills, each from the families of the model's items: the
// intercepts B_k (M-1 of them, M when STATHS centres them), the slopes,
// then the loadings f_d where an item is dichotomous or graded (a partial
// credit item there has its loadings too), the partial credit items'
// Location where one is such an item, and the S_k columns where one is a
// rating scale item (S_1, its location) or a nominal item (its category
// slopes S_1 .. S_(M-1), M when centred). An item shows a dash under a
// column its family has not.
struct TableColumns {
  int32_t B = 0;
  bool loadings = false;
  bool location = false;
  int32_t S = 0;
};
TableColumns general_columns();

void PUTLIN(bool IGUESS, std::span<const int32_t> INDX, std::span<const char> LABELS,
            EstimateTables& T, std::span<const double> BTAB, int32_t IOPT, int32_t ISE,
            std::span<const double> X, std::span<const double> SE);

}  // namespace pellam
