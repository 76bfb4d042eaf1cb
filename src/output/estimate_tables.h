// estimate_tables.h: the per-group item tables of the estimate report and
// the derived parameter forms computed in them.
//
// For group g the tables take, item by item (j = 1..IVB, K = JITEMC(j),
// D = FACTORS, M = MAXCAT), the values of the PATTERN MATRIX row
// (g-1)*IVB + j resolved through the code rule (model_records.h):
//   CTAB(j)     the guessing value (slot 1)
//   BTAB(j, k)  k = 1..K-1 the intercepts B_k in the logit's sign
//               (-X for dichotomous and graded items, +X for partial-credit,
//               rating-scale and nominal items); columns K..M-1 missing;
//               column M the rating-scale location; columns M..M+K-2 the
//               nominal category slopes s_1..s_(K-1). Location and category
//               slopes sit from column M on for every K, where the row
//               printer reads them, so items with fewer categories than
//               MAXCAT keep them apart from the intercept columns.
//   ATAB(j, m)  the slopes a_1..a_D
//   SETAB(j, .) column 1 the guessing value's standard error, k+1 that of
//               intercept k, M+m that of slope m, M+D+1 that of the
//               rating-scale location, M+D+k that of nominal slope s_k
//               (a threshold the layout fixes at 0, code 0, shows 0)
//   XTAB(j, .)  the nominal form: columns 1..M-1 the category intersections,
//               M..2M-2 the boundary discriminations
// A cell without a value holds MISSING (1.0E35); printers write every value
// above 1.0E30 as a dash. Every function below leaves MISSING in each cell
// whose value is not finite (a NaN estimate, a difficulty or intersection
// divided by a slope of 0), so such cells print the dash too. Codes that name no element of X (beyond its end)
// count as missing values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

inline constexpr double MISSING = 1.0E35;  // the missing marker of the tables

struct EstimateTables {
  int32_t IVB = 0, M = 0, D = 0;
  std::vector<double> CTAB, BTAB, ATAB, SETAB, XTAB;  // by columns, leading dimension IVB
  bool guessing = false;  // some item of the group has a guessing value

  EstimateTables(int32_t ivb, int32_t maxcat, int32_t factors);
  double& c(int32_t j) { return CTAB[std::size_t(j - 1)]; }
  double& b(int32_t j, int32_t k) { return BTAB[at(j, k)]; }
  double& a(int32_t j, int32_t m) { return ATAB[at(j, m)]; }
  double& se(int32_t j, int32_t m) { return SETAB[at(j, m)]; }
  double& x(int32_t j, int32_t k) { return XTAB[at(j, k)]; }

 private:
  std::size_t at(int32_t j, int32_t k) const {
    return std::size_t(k - 1) * std::size_t(IVB) + std::size_t(j - 1);
  }
};

// Display type of a model code: JPTYPE + 3 below 10, JPTYPE - 10 from 11:
// 1 1PL, 2 2PL, 3 3PL, 4 Rasch, 5 GPCM, 6 RSM, 7 GRM, 8 NRM. Code 10 (a
// dichotomous item without parameter type, estimated with its own slope)
// is type 2.
int32_t display_type(int32_t JPTYPE);
// Its four-character name; blanks for a type without a name.
const char* type_name(int32_t t);

// The value and standard error behind parameter code CODE.
double report_value(int32_t CODE, std::span<const double> X);
double report_error(int32_t CODE, std::span<const double> SE);

// Fills T from X, SE and the rows of group G.
void build_item_tables(EstimateTables& T, int32_t G, std::span<const double> X,
                       std::span<const double> SE);
// The difficulty form of the items of display type 1 to 4 and 7: with one
// dimension b = -B/a, the trait level where the curve (a graded item's
// boundary k) crosses 1/2, whatever the slope's sign; with several, the
// multidimensional difficulty -B/sqrt(a_1^2 + ... + a_D^2), the signed
// distance from the origin to that point along the direction of the slopes
// (so an item whose slopes all point down the traits has the opposite sign
// of its one-trait b). Partial credit items (type 5) get their places on
// the trait by the same divisor: the intersections B_1/a and
// (B_k - B_(k-1))/a.
void difficulty_form(EstimateTables& T);
// With one dimension, those items' intercepts back from b: B = -b*a.
void rasch_form(EstimateTables& T);
// With one dimension, the intersections of the partial-credit items
// (JPTYPE 2): B_1/a and (B_k - B_(k-1))/a.
void gpcm_intersections(EstimateTables& T);
// XTAB of every item: boundary discriminations s_k - s_(k-1) and
// intersections -(B_k - B_(k-1))/(s_k - s_(k-1)), B_0 = s_0 = 0.
void nominal_boundaries(EstimateTables& T);

}  // namespace pellam
