// parcheck.h: the item parameter values that a parameter file may give,
// checked alike wherever such a file is read or written: MODEL PF= in its
// CSV and its ZUV form, the EQUATE forms and the equated forms EQUATE
// writes. No reader takes, and no writer writes, a value that another
// refuses.
//
// An item's values as a file gives them, NaN where it gives none (whether
// the model needs that value is the reader's matter, not a fault here):
//   alpha     the slopes, ALPHA or ALPHA1, ALPHA2, ... per dimension, each
//             within -1000 to 1000 (a reverse-keyed item's slope is
//             negative); a slope of 0 (of several dimensions: all of them
//             0) is refused, for it leaves the item no difficulty.
//   beta      the category values, BETA(B) or BETA(B1), BETA(B2), ...;
//             what they are says BetaKind:
//               difficulty    b of the logit a (theta - b): the CSV form and
//                             the forms EQUATE reads and writes;
//               logit         beta of the logit a theta - beta (the ZUV form
//                             of dichotomous and graded items): its place
//                             on the trait is beta / |a|, |a| the length of
//                             the slope vector (beta / a in one dimension);
//               intersection  a place on the trait already (the ZUV form of
//                             partial credit items).
//             Every place on the trait is a finite number within -1000 to
//             1000; with ORDERED (graded items) the beta values rise
//             strictly, as the thresholds of P(X >= k) must.
//   guessing  GUESSING, the lower asymptote: 0 to below 1.
// Beyond these bounds a trait on the grid of a few units would give one
// answer to the item whatever its value, the tables could not show the
// value, and the CSV form could not hold it.
#pragma once

#include <limits>
#include <string>
#include <vector>

namespace pellam {

// The largest slope, and the largest place on the trait (in size), that a
// parameter file may give.
inline constexpr double GIVEN_LIMIT = 1000.0;

enum class BetaKind { difficulty, logit, intersection };

struct GivenItem {
  std::vector<double> beta;   // BETA(B), or BETA(B1), BETA(B2), ...
  std::vector<double> alpha;  // ALPHA, or ALPHA1, ALPHA2, ...
  double guessing = std::numeric_limits<double>::quiet_NaN();
};

// The first value of ITEM that breaks the rules above, as the words a
// refusal shows after the item's name: the column, the rule and the value,
// such as "ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (5000)" or "BETA(B) / ALPHA (THE
// DIFFICULTY) IS NOT A FINITE NUMBER (0.749833 / 1E-310)"; empty when every
// value keeps them. Slopes are looked at first, then the places on the
// trait, their order, the lower asymptote.
std::string given_item_fault(const GivenItem& item, BetaKind kind, bool ordered);

// A value as the refusals show it: six significant digits ("0.749833",
// "5000", "1E+28", "1E-310"), INFINITE, -INFINITE or NOT A NUMBER.
std::string value_text(double v);

// The name of column K (1-based) of COUNT columns of PREFIX: PREFIX alone
// for one ("ALPHA"), else PREFIX K ("ALPHA2"); BETA columns are named
// BETA(B) and BETA(Bk).
std::string slope_column(int K, int COUNT);
std::string beta_column(int K, int COUNT);

}  // namespace pellam
