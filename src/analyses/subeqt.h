// subeqt.h: IRT test equating of two forms X and Y through common anchor
// items (the EQUATE section).
//
// SUBEQT parses the EQUATE section's statements
//   XF=, YF=   the X and Y form files (apostrophes dropped)
//   XA=, YA=   the anchor items of each form, a list of names and ranges
//              ended by ";" (EQTLAB)
//   ME=MM|MS|LI  the linking method: MEAN/MEAN, MEAN/SIGMA, LINEAR, by its
//              code or by that name (another word, or none, is refused: a
//              line naming it and the three, counted as a model-file error,
//              and the equating stops before it reads a form; DONE stays
//              false)
//   TR=IR|EQ   kept in EQTCOM, not used
// (an unknown keyword: SUBERR 2; no "=": SUBERR 1; parsing goes on), reads
// the two forms, pairs the k-th anchor of X with the k-th anchor of Y, and
// finds the constants of b* = A b + B, a* = a / A that put X on Y's scale
// (Kolen and Brennan, Test Equating, Scaling, and Linking, ch. 6):
//   MEAN/MEAN   A = mean a_X / mean a_Y,  B = mean b_Y - A mean b_X
//   MEAN/SIGMA  A = SD b_Y / SD b_X,      B = mean b_Y - A mean b_X
//   LINEAR (also without an ME statement, and named so): the MEAN/SIGMA
// line over the anchors (population SDs); the chosen pair is held in single
// precision. It lists the assignment table, the anchor statistics, both sets
// of constants, the given and the equated parameters, the IRT true-score
// equating table (theta of each X true score S by safeguarded Newton steps
// on sum_j P_Xj(theta) = S within [-9, 9]; the Y true score
// sum_j P_Yj(A theta + B)) and the observed-score table A theta(s) + B, and
// writes the equated X form and the Y form as parameter CSV files in the
// listing's folder: "X" and "Y" before the form file's last path component
// with its last three characters replaced by "DAT", with a GUESSING column
// (each item's lower asymptote, which the linear link leaves as it is) when
// the form carries asymptotes. DONE becomes true: the run ends normally.
//
// Forms, each read by its kind: the item parameter file a SAVE section
// writes (its ZUV form, read by its columns ITEMNAME, BETA(B), ALPHA and
// GUESSING, data/zuvpar.h), whose beta is that of the logit a theta - beta,
// so that b = beta / a (items of one dimension and two categories only);
// another ZUV file (OPENPA; at least 3 variables: its rows are the items,
// value 2 the difficulty b, 3 the slope a, 4 the guessing when there are
// more than 3 variables; the item names are the values of its text column);
// or, when it is no ZUV file, a parameter CSV file (READPAR: name, b, a and
// the guessing of a GUESSING column, else 0). Each form keeps its own item
// names, and each output file carries its own form's; the output files hold
// b under BETA(B).
//
// Refused with a line on the listing and the window and a stop (status 1),
// before any output file is written: a form that cannot be read, a ZUV form
// of fewer than 3 variables or with a missing value, an item parameter file
// of several dimensions or with an item of more than two categories, a
// value of a form or of the equated X form that no reader of parameter
// files takes (data/parcheck.h: the line names the item and the value),
// a form of more than PARFILE_ITEMS items or one naming an item twice
// (letter case and blanks around names aside; the line names both rows or
// lines), forms of different lengths, no anchor, an anchor named twice in
// its list, anchor lists of different lengths, anchors whose constants are
// not finite or whose A is not positive for the chosen method.
// Output names are checked as every output's are (check_planned_outputs of
// core/output_files.h, with the listing): a name that is a file the run
// reads, the listing or the other output is refused with its cause on the
// listing and the window, counted as a model-file error (the run then ends
// with status 2), before either file is written; DONE stays false.
//
// With ESTIMATE = 2 the raw-score path runs instead (EQTRAW): nothing is
// listed and DONE stays false.
//
// Records read: EQTCOM, RUNOPT.ESTIMATE, CTLCOM.print_level, CTLCOM.NVAR,
// DATDES.NNN, DATDES.DATUNIT. Written: EQTCOM (method, TR word, anchor
// marks), FILENM(194) and FILENM(195) (the form names), FACINF.FACTORS := 0,
// TECOPT.MISCHAR := "*", TECOPT.NOALFN := 1, RUNOPT.ERRCODE (a refused
// output name).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellam {

// WORK is the reader's room for a ZUV form's values (at most 1,000,000
// words of it are offered).
void SUBEQT(int32_t NSTM, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<double> WORK, bool& DONE);

// Marks the labels named in TEXT(IFIRST..ILAST) (1-based positions): names
// separated by "," and ended by ";" ("'" is skipped, blanks belong to the
// name, at most 31 characters), a range "first-last" marking every label
// from the first's index to the last's. A name matches the first label that
// begins with it followed by a blank (letter case aside). MARKS(k) := k for
// a marked label k; unknown names mark nothing (and are added to UNKNOWN,
// when given); a label marked when it was marked already (named twice, or
// within two ranges) is added to TWICE, when given; a name not ended by ","
// or ";" before ILAST is dropped. N labels are looked at.
void EQTLAB(std::span<const char> TEXT, int32_t IFIRST, int32_t ILAST,
            std::span<const std::string> LABELS, int32_t N, std::span<int32_t> MARKS,
            std::vector<std::string>* UNKNOWN = nullptr, std::vector<int32_t>* TWICE = nullptr);

// Three-parameter logistic response without scaling constant:
// P = C + (1 - C) / (1 + exp(-A (THETA - B))), DP = A (1 - P)(P - C)/(1 - C).
void EQTIRF(double A, double B, double C, double THETA, double& P, double& DP);

// A form as the equating holds it: item names (32 characters,
// blank-padded) and per item b, a and the guessing c.
struct EquatingForm {
  std::vector<std::string> names;
  std::vector<double> b, a, c;
  bool guessing = false;  // the form file gives the guessing (its equated form carries it)
  int32_t n() const { return int32_t(b.size()); }
};

// The anchor statistics (population SDs) and constants of both methods over
// the items whose mark is positive, and the pair of METHOD in single
// precision (1 MEAN/MEAN, 2 MEAN/SIGMA, else the linear line). A value the
// anchors cannot give is not finite.
struct LinkingConstants {
  double mean_bx = 0.0, sd_bx = 0.0, mean_ax = 0.0;
  double mean_by = 0.0, sd_by = 0.0, mean_ay = 0.0;
  double a_mm = 0.0, b_mm = 0.0, a_ms = 0.0, b_ms = 0.0;
  float A = 0.0f, B = 0.0f;
};
LinkingConstants linking_constants(const EquatingForm& X, std::span<const int32_t> MX,
                                   const EquatingForm& Y, std::span<const int32_t> MY,
                                   int32_t METHOD);

// IRT true-score equating: THETA(S) for the X true scores S = 0..n and
// TAU(S) = sum_j P_Yj(A THETA(S) + B), the Y true score (items 1..n of Y).
// A form whose slopes are all positive or 0 solves sum_j P_Xj(theta) = S by
// Newton steps from 2 within [-9, 9], a step that would leave the bracket
// of the root or has no slope replaced by bisection, until the residual of
// a step was at most 1.0E-6; a root outside gives the bound. A form with
// reverse-keyed items (a slope below 0), whose curve need not rise, takes
// the lowest root on [-9, 9] (the first change of sign on a grid of step
// 0.05, narrowed by bisection). A score is attainable when it lies strictly
// between the curve's limits as theta goes down and up (sum of c_j, or 1
// for a negative slope, and sum of 1, or c_j for a negative slope; an item
// without slope stays at its middle) or the curve passes it within
// [-9, 9]; ATTAINABLE (when given) holds that per score. A score that is
// not (at or below the sum of the lower asymptotes, the top score, beyond
// the ends of a reverse-keyed form) gets the bound on its side (-9 below,
// 9 above; with reverse-keyed items the bound where the curve comes
// nearer to it) and the TAU of that theta, which the listing does not
// show: it marks the score NOT_ATTAINABLE.
void true_score_equating(const EquatingForm& X, const EquatingForm& Y, float A, float B,
                         std::vector<double>& THETA, std::vector<double>& TAU,
                         std::vector<bool>* ATTAINABLE = nullptr);

// What the listing's equating tables show for a score no theta reaches.
inline constexpr std::string_view NOT_ATTAINABLE = "NOT ATTAINABLE";

// The raw-score path: the row totals of the X and the Y form file (each
// row's NVAR values truncated to integers and added), both sorted
// ascending. A form that cannot be read as a ZUV file gives no totals.
void EQTRAW(std::span<double> WORK, const std::string& XNAME, const std::string& YNAME,
            std::vector<int32_t>& XTOTAL, std::vector<int32_t>& YTOTAL);

}  // namespace pellam
