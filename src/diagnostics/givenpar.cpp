// givenpar.cpp: the item parameters of the MODEL keyword PF's file (see
// givenpar.h). The file is read and checked whole before the first change,
// so a refused file leaves X and the labels as they were.
#include "diagnostics/givenpar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/parcheck.h"
#include "data/readpar.h"
#include "data/zuvpar.h"
#include "model/item_terms.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

[[noreturn]] void refuse_parameter_file(const std::string& name, const std::string& what) {
  const std::string text = " PARAMETER FILE " + name + what;
  rt::write(UNIT_LISTING, "(' *** ERROR ***',A)", {std::string_view(text)});
  rt::stop(1, " *** ERROR ***" + text);
}

// The file PF names, as its reader finds it: beside the model file, then in
// the listing's folder.
std::string given_file_path(const std::string& name) {
  return input_file_name(name, listing_folder());
}

std::string given_file_name() { return std::string(FILENM[195].trimmed()); }
bool given_file_named() { return !given_file_name().empty() && FILENM[195][0] != ' '; }

// The parameter numbers (1-based, into X) that the last file read set.
std::vector<int32_t>& given_numbers() {
  static std::vector<int32_t> numbers;
  return numbers;
}

// Item J's family code and number of categories as its PATTERN MATRIX
// row has them (a dichotomous item of any parameter type: 2).
int32_t item_type(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]; }
int32_t item_categories(int32_t j) {
  const int32_t t = item_type(j);
  return (t == 1 || t >= 10) ? 2 : ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
}

// Whether item J's model has a lower asymptote (a 3PL item, or slot 1 of
// its row holds a code).
bool has_asymptote(int32_t j) { return item_type(j) == 13 || PATTERN_MATRIX.at(j, 1) != 0; }

// A parameter file as the scorers take it, whichever its form: the values
// as the ZUV form holds them (a CSV file's beta turned into a*b, the beta
// of the logit a theta - beta), and a CSV file's difficulties as given.
struct GivenFile {
  std::string name;  // as PF gives it
  bool zuv = false;
  ItemParameterFile f;
  std::vector<double> b;  // a CSV file's difficulties
  bool guessing_column() const { return !f.guessing.empty(); }
  // Where row I (0-based) stands: " LINE n" of a CSV file (the header is
  // line 1), " ROW n" of the ZUV file.
  std::string place(int32_t i) const {
    return zuv ? rt::format("(' ROW',I5)", {i + 1}) : rt::format("(' LINE',I5)", {i + 2});
  }
};

// The ZUV item parameter file that PF names, read into F; false for a file
// that is no ZUV file (a parameter CSV file). A ZUV file of other columns,
// or one that cannot be read, stops the run.
bool read_given_zuv(const std::string& name, ItemParameterFile& f) {
  std::string why;
  switch (read_item_parameter_zuv(given_file_path(name), f, why)) {
    case ZuvParameters::read:
      return true;
    case ZuvParameters::damaged:
      refuse_parameter_file(name, ": THE ZUV FILE CANNOT BE READ: " + why);
    case ZuvParameters::other_layout:
      if (!why.empty())
        refuse_parameter_file(name, ": THE ZUV FILE HOLDS THE COLUMN " + why + " TWICE");
      refuse_parameter_file(name,
                            ": A ZUV FILE WITHOUT THE COLUMNS OF THE ITEM PARAMETER FILE "
                            "(ITEMNAME, BETA(B), ALPHA)");
    case ZuvParameters::not_zuv:
      break;
  }
  return false;
}

// The file NAME in either form; with LIST the listing gets its reader's
// lines (READPAR's for a CSV file, " OUTFIL=" and " DSN   =" for the ZUV
// file).
GivenFile read_given(const std::string& name, bool list) {
  GivenFile g;
  g.name = name;
  if (read_given_zuv(name, g.f)) {
    g.zuv = true;
    if (list) list_parameter_file(name);
    return g;
  }
  ParameterCsv csv;
  if (list) {
    std::vector<double> p;
    int32_t n = 0;
    READPAR(p, csv.names, name, n, &csv.guessing_column);
    for (int32_t i = 0; i < n; ++i) {
      csv.beta.push_back(p[3 * std::size_t(i)]);
      csv.alpha.push_back(p[3 * std::size_t(i) + 1]);
      if (csv.guessing_column) csv.guessing.push_back(p[3 * std::size_t(i) + 2]);
    }
  } else {
    csv = read_parameter_csv(name);
  }
  const std::size_t n = csv.names.size();
  g.b = csv.beta;
  g.f.names = std::move(csv.names);
  g.f.beta.assign(1, std::vector<double>(n));
  for (std::size_t i = 0; i < n; ++i) g.f.beta[0][i] = csv.alpha[i] * csv.beta[i];
  g.f.alpha.assign(1, std::move(csv.alpha));
  g.f.guessing = std::move(csv.guessing);
  return g;
}

// The model's side: every item of a family the file's form can hold (a
// CSV file: dichotomous items; the ZUV file: every family, a rating scale
// item's location from its LOCATION column and a nominal item's category
// slopes from its CSLOPE1 .. columns, which a file needs for such items),
// and room for the slots in the parameter tables.
void check_model_for(const GivenFile& g) {
  const std::string& name = g.name;
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t t = item_type(j);
    if (!g.zuv && t != 1 && t < 10)
      refuse_parameter_file(name, rt::format("(A,I4,A)", {": ITEM", j,
                                                          " IS NOT DICHOTOMOUS; GIVEN PARAMETERS "
                                                          "NEED A MODEL OF DICHOTOMOUS ITEMS"}));
    if (g.zuv && t == 3 && g.f.location.empty())
      refuse_parameter_file(name, rt::format("(A,I4,A)",
                                             {": ITEM", j,
                                              " IS A RATING SCALE ITEM; THE FILE HAS NO LOCATION "
                                              "COLUMN FOR ITS LOCATION"}));
    if (g.zuv && t == 5 && int32_t(g.f.cslope.size()) < item_categories(j) - 1)
      refuse_parameter_file(
          name, rt::format("(A,I4,A,I3,A,I3,A)",
                           {": ITEM", j, " IS A NOMINAL ITEM OF", item_categories(j),
                            " CATEGORIES; THE FILE HAS", int32_t(g.f.cslope.size()),
                            " CSLOPE COLUMNS FOR ITS CATEGORY SLOPES"}));
  }
  if (RUNOPT.MAXCAT + FACINF.FACTORS + 2 > PatternMatrixRecord::SLOTS ||
      NGRP * IVB > PatternMatrixRecord::ROWS)
    refuse_parameter_file(name, ": THE MODEL HAS NO ROOM FOR THEM");
}

// A name as the file and the model compare it: without blanks around it,
// in upper case.
std::string comparable(std::string_view text) {
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const std::size_t b = text.find_last_not_of(' ');
  std::string out(text.substr(a, b - a + 1));
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return out;
}

// The labels of the model's items (variable INDX(j) for item j), as
// compared, cut to their first KEPT characters.
std::vector<std::string> item_labels(std::span<const int32_t> INDX, std::span<const char> LABELS,
                                     int32_t IVB, std::size_t kept) {
  std::vector<std::string> label(std::size_t(std::max(IVB, 0)));
  for (int32_t j = 1; j <= IVB && std::size_t(j) <= INDX.size(); ++j) {
    const int64_t at = (int64_t(INDX[std::size_t(j - 1)]) - 1) * 32;
    if (at >= 0 && at + 32 <= int64_t(LABELS.size()))
      label[std::size_t(j - 1)] = comparable(std::string_view(LABELS.data() + at, kept));
  }
  return label;
}

// The item (1..IVB) that each item line of a CSV file names. A name that
// is no item, an item named on two lines, or an item without a line stops
// the run naming the file (and the line).
std::vector<int32_t> match_names(const std::string& file, std::span<const std::string> NAMES,
                                 std::span<const int32_t> INDX, std::span<const char> LABELS,
                                 int32_t IVB) {
  const std::vector<std::string> label = item_labels(INDX, LABELS, IVB, 32);
  std::vector<int32_t> item_of(NAMES.size(), 0);
  std::vector<int32_t> line_of(label.size(), 0);
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    const int32_t line = int32_t(i) + 2;
    const std::string want = comparable(NAMES[i]);
    const auto found = std::find(label.begin(), label.end(), want);
    if (want.empty() || found == label.end())
      refuse_parameter_file(file, rt::format("(' LINE',I5,': ',A,' IS NO ITEM OF THE MODEL')",
                                             {line, std::string_view(want)}));
    const std::size_t j = std::size_t(found - label.begin());
    if (line_of[j] != 0)
      refuse_parameter_file(file,
                            rt::format("(' LINE',I5,': ITEM ',A,' STANDS ON LINE',I5,' ALREADY')",
                                       {line, std::string_view(want), line_of[j]}));
    line_of[j] = line;
    item_of[i] = int32_t(j) + 1;
  }
  for (std::size_t j = 0; j < label.size(); ++j)
    if (line_of[j] == 0)
      refuse_parameter_file(file, rt::format("(': ITEM ',A,' OF THE MODEL HAS NO LINE')",
                                             {std::string_view(label[j])}));
  return item_of;
}

// The item (1..IVB) that each row of the ZUV item parameter file names. The
// file keeps a label's first 8 characters: a row's name picks the item
// whose label is the name or begins with it as its first 8 characters
// (letter case and blanks around it aside). A name that fits several items
// (labels alike in their first 8 characters) cannot tell them apart, for
// rows may stand in any order; such rows, a name that is no item, an item
// named on two rows, or an item without a row stop the run naming the file
// and the rows.
std::vector<int32_t> match_rows(const std::string& file, std::span<const std::string> NAMES,
                                std::span<const int32_t> INDX, std::span<const char> LABELS,
                                int32_t IVB) {
  const std::vector<std::string> label = item_labels(INDX, LABELS, IVB, 32);
  const std::vector<std::string> key = item_labels(INDX, LABELS, IVB, 8);
  std::vector<int32_t> item_of(NAMES.size(), 0), row_of(key.size(), 0);
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    const int32_t row = int32_t(i) + 1;
    const std::string want = comparable(NAMES[i]);
    std::vector<std::size_t> fits;
    for (std::size_t j = 0; j < key.size(); ++j)
      if (!want.empty() && (key[j] == want || label[j] == want)) fits.push_back(j);
    if (fits.empty())
      refuse_parameter_file(file, rt::format("(' ROW',I5,': ',A,' IS NO ITEM OF THE MODEL')",
                                             {row, std::string_view(want)}));
    if (fits.size() > 1) {
      std::string rows, items;
      for (std::size_t k = 0; k < NAMES.size(); ++k)
        if (comparable(NAMES[k]) == want) rows += (rows.empty() ? "" : ",") + std::to_string(k + 1);
      for (std::size_t k = 0; k < fits.size(); ++k)
        items += (k == 0 ? "" : k + 1 == fits.size() ? " AND " : ", ") + label[fits[k]];
      refuse_parameter_file(file, " ROWS " + rows + ": THE NAME " + want + " FITS ITEMS " + items +
                                      ", WHOSE LABELS BEGIN ALIKE IN THE 8 CHARACTERS THE FILE "
                                      "KEEPS: ITS ROWS CANNOT TELL THEM APART");
    }
    const std::size_t j = fits.front();
    if (row_of[j] != 0)
      refuse_parameter_file(file,
                            rt::format("(' ROW',I5,': ITEM ',A,' STANDS ON ROW',I5,' ALREADY')",
                                       {row, std::string_view(label[j]), row_of[j]}));
    row_of[j] = row;
    item_of[i] = int32_t(j) + 1;
  }
  for (std::size_t j = 0; j < key.size(); ++j)
    if (row_of[j] == 0)
      refuse_parameter_file(file, rt::format("(': ITEM ',A,' OF THE MODEL HAS NO ROW')",
                                             {std::string_view(label[j])}));
  return item_of;
}

// The value of every slot of item J (1-based slots of its PATTERN MATRIX
// row in group 1) that the file's row I gives, NaN where it gives none:
// the lower asymptote (slot 1), the category values (slots k + 2; a
// partial credit item's intersections B_k turned back into its values
// a_1 B_k + v_(k-1), v the value the model holds for slot k + 1, as the
// writer took them apart) and the slopes (slots MAXCAT + 2 + d).
std::vector<double> row_slot_values(const ItemParameterFile& f, int32_t i, int32_t j,
                                    std::span<const double> X) {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  const std::size_t r = std::size_t(i);
  std::vector<double> v(std::size_t(PatternMatrixRecord::SLOTS) + 1, kNone);
  // The value the model will hold in slot S: the file's for a free slot,
  // else the slot's own.
  const auto held = [&](int32_t s) {
    return PATTERN_MATRIX.at(j, s) >= 1 ? v[std::size_t(s)]
                                        : code_value(PATTERN_MATRIX.at(j, s), X);
  };
  if (!f.guessing.empty()) v[1] = f.guessing[r];
  for (int32_t d = 1; d <= D && std::size_t(d) <= f.alpha.size(); ++d)
    v[std::size_t(M + 2 + d)] = f.alpha[std::size_t(d - 1)][r];
  const int32_t t = item_type(j);
  const int32_t K = item_categories(j);
  // The divisor of the intersections: the slope with one trait, the length
  // of the slopes with several (a slope the item has not counts 0).
  double divisor = held(M + 3);
  if (D > 1) {
    double ss = 0.0;
    for (int32_t d = 1; d <= D; ++d)
      if (const double a = held(M + 2 + d); std::isfinite(a) && std::fabs(a) <= 1.0E30) ss += a * a;
    divisor = std::sqrt(ss);
  }
  for (int32_t k = 1; k <= K - 1 && std::size_t(k) <= f.beta.size() && k + 2 <= M + 1; ++k) {
    double b = f.beta[std::size_t(k - 1)][r];
    if (t == 2 && PATTERN_MATRIX.at(j, k + 2) >= 1)
      b = divisor * b + (k == 1 ? 0.0 : held(k + 1));
    v[std::size_t(k + 2)] = b;
  }
  // A rating scale item's location and a nominal item's category slopes.
  if (t == 3 && !f.location.empty()) v[std::size_t(M + D + 4)] = f.location[r];
  if (t == 5)
    for (int32_t k = 1; k <= K - 1 && std::size_t(k) <= f.cslope.size(); ++k)
      v[std::size_t(M + D + 3 + k)] = f.cslope[std::size_t(k - 1)][r];
  return v;
}

// The name of slot S of item J as the file's column names it.
std::string column_name(int32_t s, int32_t j) {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  if (s == 1) return "GUESSING";
  if (s > M + D + 2) return item_type(j) == 3 ? "LOCATION" : "CSLOPE" + std::to_string(s - M - D - 3);
  if (s > M + 2) return slope_column(s - M - 2, D);
  return M == 2 ? std::string("BETA(B)") : "BETA(B" + std::to_string(s - 2) + ")";
}

// The slots of item J's row that the file holds.
std::vector<int32_t> file_slots(int32_t j) {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  const int32_t K = item_categories(j);
  std::vector<int32_t> slots{1};
  for (int32_t k = 1; k <= K - 1; ++k) slots.push_back(k + 2);
  for (int32_t d = 1; d <= D; ++d) slots.push_back(M + 2 + d);
  if (item_type(j) == 3) slots.push_back(M + D + 4);
  if (item_type(j) == 5)
    for (int32_t k = 1; k <= K - 1; ++k) slots.push_back(M + D + 3 + k);
  return slots;
}

// A value the listing shows in F12.5, a value the row has not as a dash.
std::string listed_value(double x) {
  return std::isfinite(x) ? rt::format("(F12.5)", {x}) : std::string(11, ' ') + "-";
}

// The listing's lines of the values a ZUV file gave: its columns and one
// line per row.
void list_zuv_parameters(const ItemParameterFile& f) {
  std::string heading = "ITEMNAME    ";
  const auto cell = [](std::string text) {
    return text.size() >= 12 ? text : std::string(12 - text.size(), ' ') + text;
  };
  const int32_t K = int32_t(f.beta.size()), D = int32_t(f.alpha.size());
  for (int32_t k = 1; k <= K; ++k) heading += cell(beta_column(k, K));
  for (int32_t d = 1; d <= D; ++d) heading += cell(slope_column(d, D));
  if (!f.guessing.empty()) heading += cell("GUESSING");
  if (!f.location.empty()) heading += cell("LOCATION");
  for (std::size_t k = 1; k <= f.cslope.size(); ++k) heading += cell("CSLOPE" + std::to_string(k));
  rt::write(UNIT_LISTING, "(/,/,'INTERCEPTED ITEM PARAMETERS')");
  rt::write(UNIT_LISTING, "(A)", {std::string_view(heading)});
  for (int32_t i = 0; i < f.rows(); ++i) {
    std::string line = rt::format("(A12)", {std::string_view(f.names[std::size_t(i)])});
    for (const auto& col : f.beta) line += listed_value(col[std::size_t(i)]);
    for (const auto& col : f.alpha) line += listed_value(col[std::size_t(i)]);
    if (!f.guessing.empty()) line += listed_value(f.guessing[std::size_t(i)]);
    if (!f.location.empty()) line += listed_value(f.location[std::size_t(i)]);
    for (const auto& col : f.cslope) line += listed_value(col[std::size_t(i)]);
    rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
  }
}

// The listing's lines of a CSV file's values: name, b, a and the guessing.
void list_csv_parameters(const GivenFile& g) {
  rt::write(UNIT_LISTING, "(/,/,'INTERCEPTED ITEM PARAMETERS')");
  if (g.guessing_column())
    rt::write(UNIT_LISTING, "('ITEMNAME         BETA(B)      ALPHA    GUESSING')");
  else
    rt::write(UNIT_LISTING, "('ITEMNAME         BETA(B)      ALPHA')");
  for (int32_t i = 0; i < g.f.rows(); ++i) {
    const std::size_t r = std::size_t(i);
    std::string line =
        rt::format("(A12,2F12.5)", {std::string_view(g.f.names[r]), g.b[r], g.f.alpha[0][r]});
    if (g.guessing_column()) line += listed_value(g.f.guessing[r]);
    rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
  }
}

// The value that free code CODE stands for in X, as its number (1-based)
// into X; 0 when the code is not a free parameter.
int32_t free_number(int32_t code, std::span<const double> X) {
  const int32_t m =
      code >= 1 && code <= Parmap::PARAMS ? PARMAP.renumber[std::size_t(code - 1)] : 0;
  return m >= 1 && std::size_t(m) <= X.size() && m <= std::max(PARVAL.NFRCE, 0) ? m : 0;
}

// Values that a model holding them equal takes as one: equal within 1E-6
// relative to their size (a CSV file's a*b of one difficulty and slope
// written to eight decimals).
bool same_value(double v, double w) {
  return std::fabs(v - w) <= 1e-6 * std::max({1.0, std::fabs(v), std::fabs(w)});
}

// One item's values as the rules of parcheck.h see them: the values its
// model has places for (the category values of its own categories; its
// lower asymptote where it has one).
GivenItem given_values(const GivenFile& g, int32_t i, int32_t j) {
  const std::size_t r = std::size_t(i);
  GivenItem item;
  if (g.zuv) {
    const int32_t K = item_categories(j);
    for (int32_t k = 1; k <= K - 1 && std::size_t(k) <= g.f.beta.size(); ++k)
      item.beta.push_back(g.f.beta[std::size_t(k - 1)][r]);
  } else {
    item.beta.push_back(g.b[r]);
  }
  for (const auto& col : g.f.alpha) item.alpha.push_back(col[r]);
  if (g.guessing_column() && has_asymptote(j)) item.guessing = g.f.guessing[r];
  return item;
}

// What item J, on row I, carries that its model does not take: values of
// categories it does not have, a lower asymptote other than 0 where its
// model has none; empty when nothing.
std::string beyond_the_model(const GivenFile& g, int32_t i, int32_t j) {
  const std::size_t r = std::size_t(i);
  const int32_t K = item_categories(j), columns = int32_t(g.f.beta.size());
  for (int32_t k = K; k <= columns; ++k)
    if (const double v = g.f.beta[std::size_t(k - 1)][r]; std::isfinite(v))
      return " HAS A VALUE IN " + beta_column(k, columns) + " (" + value_text(v) +
             "), AND ITS MODEL HAS " + std::to_string(K) + " CATEGORIES";
  if (g.guessing_column() && !has_asymptote(j))
    if (const double c = g.f.guessing[r]; std::isfinite(c) && c != 0.0)
      return " HAS A GUESSING VALUE (" + value_text(c) + "), AND ITS MODEL HAS NO LOWER ASYMPTOTE";
  return {};
}

// The family of a model code: 1 dichotomous (codes 1, 10 to 14), 2 partial
// credit, 3 rating scale, 4 graded, 5 nominal; 0 for another code.
int32_t family_of(int32_t code) {
  if (code == 1 || (code >= 10 && code <= 14)) return 1;
  return code >= 2 && code <= 5 ? code : 0;
}

const char* family_name(int32_t family) {
  switch (family) {
    case 1:
      return "DICHOTOMOUS";
    case 2:
      return "PARTIAL CREDIT";
    case 3:
      return "RATING SCALE";
    case 4:
      return "GRADED";
    case 5:
      return "NOMINAL";
    default:
      return "UNKNOWN";
  }
}

// The article before a family's name: "AN UNKNOWN", "A GRADED".
const char* article(int32_t family) { return family == 0 ? "AN " : "A "; }

// Each row's item as the file's ITEMTYPE column records it against the
// model's family of that item; a row of another family stops the run. A
// file without the column (written before it was kept) cannot say: the
// listing notes that its values are taken as the model's.
void check_families(const GivenFile& g, std::span<const int32_t> item_of,
                    std::span<const int32_t> INDX, std::span<const char> LABELS, int32_t IVB,
                    bool list) {
  if (!g.zuv) return;
  if (g.f.item_type.empty()) {
    if (!list) return;
    rt::write(UNIT_LISTING,
              "(' *** NOTE *** PARAMETER FILE ',A,': THE FILE RECORDS NO ITEM TYPES (NO "
              "ITEMTYPE COLUMN); ITS VALUES ARE TAKEN AS THOSE OF THE FAMILIES OF THE MODEL')",
              {std::string_view(g.name)});
    return;
  }
  const std::vector<std::string> label = item_labels(INDX, LABELS, IVB, 32);
  for (int32_t i = 0; i < g.f.rows(); ++i) {
    const int32_t j = item_of[std::size_t(i)];
    const double code = g.f.item_type[std::size_t(i)];
    // A code that is no whole number (12.5) is no model's.
    const bool whole = std::isfinite(code) && code == std::floor(code) && std::fabs(code) < 1E6;
    const int32_t in_file = whole ? family_of(int32_t(code)) : 0;
    const int32_t in_model = family_of(item_type(j));
    if (in_file != in_model)
      refuse_parameter_file(g.name, g.place(i) + ": ITEM " + label[std::size_t(j - 1)] +
                                        " IS " + article(in_file) + family_name(in_file) +
                                        " ITEM IN THE FILE AND " + article(in_model) +
                                        family_name(in_model) +
                                        " ITEM IN THE MODEL");
  }
}

// The file holds one row per item, for every group alike: an item whose
// free parameters differ between groups (group-specific estimates) cannot
// take its values from it, and the run stops naming the item and group.
void check_groups(const std::string& name, std::span<const int32_t> item_of,
                  std::span<const int32_t> INDX, std::span<const char> LABELS, int32_t IVB) {
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const std::vector<std::string> label = item_labels(INDX, LABELS, IVB, 32);
  for (const int32_t j : item_of)
    for (int32_t gr = 2; gr <= NGRP; ++gr)
      for (const int32_t s : file_slots(j)) {
        const int32_t code = PATTERN_MATRIX.at((gr - 1) * IVB + j, s);
        if (code >= 1 && code != PATTERN_MATRIX.at(j, s))
          refuse_parameter_file(
              name, rt::format("(A,A,A,I3,A)",
                               {": ITEM ", std::string_view(label[std::size_t(j - 1)]),
                                " HAS PARAMETERS OF ITS OWN IN GROUP", gr,
                                "; THE FILE HOLDS ONE ROW PER ITEM, THE SAME FOR EVERY GROUP"}));
      }
}

// A value for a free parameter: the free code, where it goes (group row,
// slot) and the value.
struct GivenValue {
  int32_t row, slot, code;
  double value;
};

// The file NAME read and checked whole against the model (every refusal of
// givenpar.h); the values of its rows for every group's free and fixed
// slots.
std::vector<GivenValue> given_values_checked(const std::string& name, std::span<const int32_t> INDX,
                                             std::span<const char> LABELS,
                                             std::span<const double> X, bool list, GivenFile& g) {
  g = read_given(name, list);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const int32_t D = FACINF.FACTORS, N = g.f.rows();
  if (N == 0)
    refuse_parameter_file(
        name, g.zuv ? ": THE FILE HOLDS NO ITEM" : ": NO ITEM LINE AFTER THE HEADER LINE");
  if (N > IVB)
    refuse_parameter_file(name, g.place(IVB) + rt::format("(': MORE ITEMS THAN THE MODEL HAS (',"
                                                          "I4,')')",
                                                          {IVB}));
  if (int32_t(g.f.alpha.size()) != D)
    refuse_parameter_file(name, rt::format("(': THE FILE HOLDS',I3,' SLOPES PER ITEM; THE MODEL "
                                           "HAS',I3,' DIMENSIONS')",
                                           {int32_t(g.f.alpha.size()), D}));
  const std::vector<int32_t> item_of = g.zuv ? match_rows(name, g.f.names, INDX, LABELS, IVB)
                                             : match_names(name, g.f.names, INDX, LABELS, IVB);
  check_model_for(g);
  check_families(g, item_of, INDX, LABELS, IVB, list);
  check_groups(name, item_of, INDX, LABELS, IVB);

  // The lower asymptotes the model estimates need the file's.
  if (!g.guessing_column())
    for (int32_t gr = 1; gr <= NGRP; ++gr)
      for (int32_t j = 1; j <= IVB; ++j)
        if (PATTERN_MATRIX.at((gr - 1) * IVB + j, 1) >= 1) {
          const std::vector<std::string> label = item_labels(INDX, LABELS, IVB, 32);
          refuse_parameter_file(name, ": THE FILE HAS NO GUESSING COLUMN, AND ITEM " +
                                          label[std::size_t(j - 1)] +
                                          " OF THE MODEL HAS A LOWER ASYMPTOTE IT ESTIMATES");
        }

  // Each row: nothing beyond its item's model, every value usable.
  std::vector<std::vector<double>> values(static_cast<std::size_t>(N));
  for (int32_t i = 0; i < N; ++i) {
    const int32_t j = item_of[std::size_t(i)];
    const std::string item = ": ITEM " + g.f.names[std::size_t(i)];
    if (const std::string beyond = beyond_the_model(g, i, j); !beyond.empty())
      refuse_parameter_file(name, g.place(i) + item + beyond);
    const int32_t t = item_type(j);
    const BetaKind kind = !g.zuv   ? BetaKind::difficulty
                          : t == 2 ? BetaKind::intersection
                                   : BetaKind::logit;
    if (const std::string fault = given_item_fault(given_values(g, i, j), kind, t == 4);
        !fault.empty())
      refuse_parameter_file(name, g.place(i) + item + ": " + fault);
    values[std::size_t(i)] = row_slot_values(g.f, i, j, X);
    // A location or category slope beyond the bounds of the slopes: the
    // tables could not show it, and the trait's grid would give one answer
    // to the item whatever it is.
    for (const int32_t s : file_slots(j)) {
      const double v = values[std::size_t(i)][std::size_t(s)];
      if (s > RUNOPT.MAXCAT + D + 2 && std::isfinite(v) && std::fabs(v) > GIVEN_LIMIT)
        refuse_parameter_file(name, g.place(i) + item + ": " + column_name(s, j) +
                                        " IS OUTSIDE -1000 TO 1000 (" + value_text(v) + ")");
    }
  }

  // Every group's slots: a value for each free one, one value for the
  // slots of one free parameter.
  std::vector<GivenValue> out;
  std::map<int32_t, std::pair<double, int32_t>> first;  // code: value, row
  for (int32_t gr = 1; gr <= NGRP; ++gr)
    for (int32_t i = 0; i < N; ++i) {
      const int32_t j = item_of[std::size_t(i)];
      for (const int32_t s : file_slots(j)) {
        const int32_t r = (gr - 1) * IVB + j;
        const int32_t code = PATTERN_MATRIX.at(r, s);
        const double v = values[std::size_t(i)][std::size_t(s)];
        if (code >= 1) {
          const std::string item = ": ITEM " + g.f.names[std::size_t(i)];
          if (!std::isfinite(v))
            refuse_parameter_file(name, g.place(i) + item + " HAS NO VALUE IN " + column_name(s, j));
          const auto [at, fresh] = first.try_emplace(code, v, i);
          if (!fresh && at->second.second != i && !same_value(v, at->second.first))
            refuse_parameter_file(name, g.place(i) + item + "'S " + column_name(s, j) + " " +
                                            value_text(v) + " DIFFERS FROM ITEM " +
                                            g.f.names[std::size_t(at->second.second)] + "'S " +
                                            value_text(at->second.first) +
                                            ", AND THE MODEL HOLDS THEM EQUAL");
          out.push_back({r, s, code, at->second.first});
        } else {
          out.push_back({r, s, code, v});
        }
      }
    }
  return out;
}

}  // namespace

void take_given_parameters(std::span<double> X, std::span<const int32_t> INDX,
                           std::span<const char> LABELS) {
  given_numbers().clear();
  if (!given_file_named()) return;
  const std::string name = given_file_name();
  rt::write(UNIT_LISTING, "('PARA FILE=',A)", {std::string_view(name)});
  GivenFile g;
  const std::vector<GivenValue> values = given_values_checked(name, INDX, LABELS, X, true, g);
  if (g.zuv)
    list_zuv_parameters(g.f);
  else
    list_csv_parameters(g);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  for (const GivenValue& v : values) {
    if (const int32_t m = v.code >= 1 ? free_number(v.code, X) : 0; m > 0) {
      X[std::size_t(m - 1)] = v.value;
      given_numbers().push_back(m);
    } else if (v.row <= IVB && std::isfinite(v.value) && v.value != code_value(v.code, X)) {
      rt::write(UNIT_LISTING,
                "(' *** NOTE *** ITEM',I4,': ITS ',A,' IS NOT FREE AND KEEPS ITS VALUE')",
                {v.row, std::string_view(column_name(v.slot, v.row))});
    }
  }
}

bool given_parameter_file_named() { return given_file_named(); }

bool given_parameters_read() {
  return given_file_named() && ((RUNOPT.LTRAIT >= 1 && RUNOPT.LTRAIT <= 3) || TECOPT.LDMETH >= 1);
}

std::span<const int32_t> given_parameter_numbers() { return given_numbers(); }

void check_given_file_opens() {
  if (!given_file_named()) return;
  const std::string name = given_file_name();
  if (rt::open(UNIT_PARREAD, given_file_path(name), rt::Status::Old) != 0)
    refuse_parameter_file(name, " CANNOT BE OPENED");
  rt::close(UNIT_PARREAD);
}

void check_given_parameter_model(std::span<const int32_t> INDX, std::span<const char> LABELS) {
  if (!given_file_named()) return;
  GivenFile g;
  given_values_checked(given_file_name(), INDX, LABELS, {}, false, g);
}

}  // namespace pellam
