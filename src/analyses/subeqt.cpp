// subeqt.cpp: IRT test equating of two forms through anchor items.
#include "analyses/subeqt.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/openpa.h"
#include "data/parcheck.h"
#include "data/readpar.h"
#include "data/sort.h"
#include "data/zuvpar.h"
#include "input/errors.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Keyword table: 30 two-letter slots, the six in use first.
constexpr std::string_view KEYS[30] = {"XF", "YF", "XA", "YA", "TR", "ME", "XX", "XX", "XX", "XX",
                                       "XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX",
                                       "XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX"};

constexpr int32_t NAME_CHARS = 32;
// The residual bound of the true-score iteration, 1.0E-6 in single precision.
constexpr double TRUE_SCORE_TOL = double(1.0e-6f);
constexpr double THETA_BOUND = 9.0;

using Form = EquatingForm;

// A refusal: its line on the listing (as FMT lays it out) and on the
// window, and the run stops (status 1).
[[noreturn]] void refuse(std::string_view fmt, std::initializer_list<rt::Item> items = {}) {
  rt::write(UNIT_LISTING, fmt, items);
  std::string text = rt::format(fmt, items);
  text.erase(0, std::min(text.size(), text.find_first_not_of('\n')));
  rt::stop(1, text);
}

std::string padded(std::string s) {
  s.resize(std::size_t(NAME_CHARS), ' ');
  return s;
}

std::string first12(const std::string& s) { return padded(s).substr(0, 12); }

// Refuses item ITEM (on PLACE, " ROW n" or " LINE n") of form file NAME
// when one of its values is one that no reader of parameter files takes
// (data/parcheck.h): the line names the item, the rule and the value.
void check_form_item(const std::string& name, const std::string& place, std::string_view item,
                     const GivenItem& values, BetaKind kind) {
  const std::string fault = given_item_fault(values, kind, false);
  if (fault.empty()) return;
  refuse("(//' FORM FILE ',A,A,': ITEM ',A,': ',A,'.  PROGRAM STOPPED.')",
         {name, std::string_view(place), trim_right(item), std::string_view(fault)});
}

bool missing_value(double v) { return !std::isfinite(v) || std::fabs(v) >= 1.0e29; }

double f64(const std::byte* p) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | std::to_integer<uint64_t>(p[k]);
  return std::bit_cast<double>(v);
}

// Reads the rows of the case scratch file that OPENPA left on the data unit,
// NVAR values each; the file is removed afterwards.
std::vector<std::vector<double>> case_rows(int32_t rows) {
  std::vector<std::vector<double>> out;
  std::vector<std::byte> rec;
  for (int32_t j = 0; j < rows; ++j) {
    if (rt::read_record(DATDES.DATUNIT, rec) != 0) break;
    std::vector<double> row(rec.size() / 8);
    for (std::size_t k = 0; k < row.size(); ++k) row[k] = f64(rec.data() + 8 * k);
    out.push_back(std::move(row));
  }
  rt::close(DATDES.DATUNIT, false);
  return out;
}

// Opens NAME with OPENPA. Returns its type: 2 when it is not a ZUV file (the
// data unit is closed again), 1 or another type for a ZUV file whose rows
// wait on the data unit, -2 when it could not be read. LABELS receives the
// values of its text columns, POSITION the characters they take.
int32_t open_form(std::span<double> WORK, const std::string& name, std::vector<char>& labels,
                  int32_t& position) {
  const int32_t errors = RUNOPT.ERRCODE;
  int32_t type = -2;
  int32_t available = int32_t(std::min<int64_t>(1000000, 2 * int64_t(WORK.size())));
  position = 0;
  labels.assign(std::size_t(NAME_CHARS) * std::size_t(PARFILE_ITEMS + 1), ' ');
  OPENPA(type, WORK, available, false, position, labels, name);
  if (type == 2) {
    rt::close(DATDES.DATUNIT);
    return 2;
  }
  if (type == -2 || RUNOPT.ERRCODE > errors) {
    if (rt::is_open(DATDES.DATUNIT)) rt::close(DATDES.DATUNIT, false);
    return -2;
  }
  return type;
}

// Reads form NAME into F when it is an item parameter file that a SAVE
// section wrote (its ZUV form, data/zuvpar.h); false when it is another
// file. That file holds each item's beta of the logit a theta - beta: the
// difficulty is b = beta / a. Items of one dimension and two categories
// only; PARAMS as read_form.
bool read_saved_form(const std::string& name, int32_t offset, std::vector<double>& params,
                     Form& F) {
  ItemParameterFile f;
  std::string why;
  const ZuvParameters kind =
      read_item_parameter_zuv(input_file_name(name, listing_folder()), f, why);
  if (kind == ZuvParameters::not_zuv || kind == ZuvParameters::other_layout) return false;
  if (kind == ZuvParameters::damaged) {
    refuse("(//' FORM FILE ',A,' CANNOT BE READ: ',A,'.  PROGRAM STOPPED.')", {name, why});
  }
  if (f.alpha.size() != 1) {
    refuse(
        "(//' FORM FILE ',A,' HOLDS THE SLOPES OF',I3,' DIMENSIONS; THE EQUATING LINKS',"
        "' ONE.  PROGRAM STOPPED.')",
        {name, int32_t(f.alpha.size())});
  }
  rt::write(UNIT_LISTING,
            "(/4X,'FORM ',A,' IS AN ITEM PARAMETER FILE OF',I5,' ITEMS: b = BETA(B) / ALPHA')",
            {name, f.rows()});
  params.resize(std::size_t(offset + f.rows()) * 3, 0.0);
  for (int32_t i = 0; i < f.rows(); ++i) {
    const std::size_t r = std::size_t(i);
    for (std::size_t k = 1; k < f.beta.size(); ++k)
      if (std::isfinite(f.beta[k][r])) {
        refuse(
            "(//' FORM FILE ',A,' ROW',I5,': ITEM ',A,' HAS MORE THAN TWO CATEGORIES;',"
            "' THE EQUATING LINKS DICHOTOMOUS ITEMS.  PROGRAM STOPPED.')",
            {name, i + 1, std::string_view(f.names[r])});
      }
    const double beta = f.beta[0][r], a = f.alpha[0][r];
    const double given_c = f.guessing.empty() ? NAN : f.guessing[r];
    const double c = std::isfinite(given_c) ? given_c : 0.0;
    if (!std::isfinite(beta) || !std::isfinite(a)) {
      refuse("(//' FORM FILE ',A,' HAS NO VALUE IN ROW',I5,'.  PROGRAM STOPPED.')", {name, i + 1});
    }
    check_form_item(name, rt::format("(' ROW',I5)", {i + 1}), f.names[r],
                    GivenItem{{beta}, {a}, given_c}, BetaKind::logit);
    std::string label = f.names[r];
    for (char& ch : label) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    F.names.push_back(padded(label));
    F.b.push_back(beta / a);
    F.a.push_back(a);
    F.c.push_back(c);
    F.guessing = !f.guessing.empty();
    const std::size_t col = (std::size_t(offset) + r) * 3;
    params[col] = beta / a;
    params[col + 1] = a;
    params[col + 2] = c;
  }
  return true;
}

// A name as the anchor lists compare it: without blanks around it, in
// upper case.
std::string comparable(std::string_view text) {
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  std::string out(text.substr(a, text.find_last_not_of(' ') - a + 1));
  for (char& ch : out) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

// Refuses form F (file NAME, its items on rows of a ZUV file or on lines of
// a CSV file after its header) when it holds more items than a form may,
// or names an item twice: the anchor lists and every reader of the
// equated form pick items by their names.
void check_form_items(const std::string& name, const Form& F, bool rows) {
  const auto place = [&](int32_t i) {
    return rows ? rt::format("(' ROW',I5)", {i + 1}) : rt::format("(' LINE',I5)", {i + 2});
  };
  if (F.n() > PARFILE_ITEMS)
    refuse(
        "(//' FORM FILE ',A,' HOLDS',I8,' ITEMS; A FORM HOLDS AT MOST',I5,"
        "'.  PROGRAM STOPPED.')",
        {name, F.n(), PARFILE_ITEMS});
  std::map<std::string, int32_t> first;
  for (int32_t i = 0; i < F.n(); ++i) {
    const std::string key = comparable(F.names[std::size_t(i)]);
    const auto [at, fresh] = first.try_emplace(key, i);
    if (!fresh)
      refuse("(//' FORM FILE ',A,A,': ITEM ',A,' STANDS ON',A,' ALREADY.  PROGRAM STOPPED.')",
             {name, place(i), std::string_view(key), place(at->second)});
  }
}

// Reads a form into F; PARAMS (3 x n, column-major) is the shared parameter
// table, the form's items from column OFFSET + 1.
void read_form(std::span<double> WORK, const std::string& name, int32_t offset,
               std::vector<double>& params, Form& F) {
  std::vector<char> labels;
  int32_t position = 0;
  if (name.empty()) {
    refuse("(//' NO FORM FILE IS NAMED.  PROGRAM STOPPED.')");
  }
  if (read_saved_form(name, offset, params, F)) {
    check_form_items(name, F, true);
    return;
  }
  const int32_t type = open_form(WORK, name, labels, position);
  if (type == -2) {
    refuse("(//' FORM FILE ',A,' CANNOT BE READ.  PROGRAM STOPPED.')", {name});
  }
  if (type == 2) {
    int32_t count = offset;
    READPAR(params, F.names, name, count, &F.guessing);
    for (int32_t i = 1; i <= count; ++i) {
      const std::size_t col = std::size_t(offset + i - 1) * 3;
      const double given_c = F.guessing ? params[col + 2] : NAN;
      check_form_item(name, rt::format("(' LINE',I5)", {i + 1}), F.names[std::size_t(i - 1)],
                      GivenItem{{params[col]}, {params[col + 1]}, given_c}, BetaKind::difficulty);
      params[col + 2] = std::isfinite(given_c) ? given_c : 0.0;
      F.b.push_back(params[col]);
      F.a.push_back(params[col + 1]);
      F.c.push_back(params[col + 2]);
    }
    for (auto& s : F.names) s = padded(s);
    check_form_items(name, F, false);
    return;
  }
  const int32_t nvar = CTLCOM.NVAR;
  if (nvar < 3) {
    rt::close(DATDES.DATUNIT, false);
    refuse("(//' FORM FILE ',A,' HAS FEWER THAN 3 VARIABLES.  PROGRAM STOPPED.')", {name});
  }
  const auto rows = case_rows(DATDES.NNN);
  const std::size_t nlab = std::size_t(std::max(position, 0)) / std::size_t(NAME_CHARS);
  params.resize(std::size_t(offset + int32_t(rows.size())) * 3, 0.0);
  F.guessing = nvar != 3;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const auto& v = rows[j];
    const double c = nvar != 3 && v.size() >= 4 ? v[3] : 0.0;
    if (v.size() < 3 || missing_value(v[1]) || missing_value(v[2]) || missing_value(c)) {
      refuse("(//' FORM FILE ',A,' HAS NO VALUE IN ROW',I5,'.  PROGRAM STOPPED.')",
             {name, int32_t(j + 1)});
    }
    const std::string label = j < nlab ? std::string(labels.data() + j * NAME_CHARS, NAME_CHARS)
                                       : std::string(NAME_CHARS, ' ');
    check_form_item(name, rt::format("(' ROW',I5)", {int32_t(j + 1)}), label,
                    GivenItem{{v[1]}, {v[2]}, c}, BetaKind::difficulty);
    F.b.push_back(v[1]);
    F.a.push_back(v[2]);
    F.c.push_back(c);
    const std::size_t col = (std::size_t(offset) + j) * 3;
    params[col] = v[1];
    params[col + 1] = v[2];
    params[col + 2] = c;
    F.names.push_back(label);
  }
  check_form_items(name, F, true);
}

// The name of an output file: the form file's last path component with its
// last three characters replaced by "DAT".
std::string output_name(const std::string& form) {
  std::string s(trim_right(form));
  const std::size_t cut = s.find_last_of("/\\");
  if (cut != std::string::npos) s = s.substr(cut + 1);
  s.resize(s.size() >= 3 ? s.size() - 3 : 0);
  return s + "DAT";
}

struct Anchors {
  double mean_b = 0.0, sd_b = 0.0, mean_a = 0.0;
};

Anchors anchor_statistics(const Form& F, std::span<const int32_t> marks) {
  double sb = 0.0, sbb = 0.0, sa = 0.0;
  int32_t n = 0;
  for (int32_t j = 0; j < F.n() && std::size_t(j) < marks.size(); ++j) {
    if (marks[std::size_t(j)] <= 0) continue;
    ++n;
    sb += F.b[std::size_t(j)];
    sbb += F.b[std::size_t(j)] * F.b[std::size_t(j)];
    sa += F.a[std::size_t(j)];
  }
  Anchors s;
  if (n == 0) return {NAN, NAN, NAN};
  s.mean_b = sb / n;
  s.mean_a = sa / n;
  s.sd_b = std::sqrt(std::max(0.0, n * sbb - sb * sb)) / n;
  return s;
}

double sum_p(const Form& F, double theta, double& dp) {
  double p = 0.0;
  dp = 0.0;
  for (int32_t j = 0; j < F.n(); ++j) {
    double pj = 0.0, dj = 0.0;
    EQTIRF(F.a[std::size_t(j)], F.b[std::size_t(j)], F.c[std::size_t(j)], theta, pj, dj);
    p += pj;
    dp += dj;
  }
  return p;
}

// The theta of true score S on form F within [-9, 9]: Newton steps from 2,
// a step that would leave the bracket of the root (or has no slope) being
// replaced by bisection; the bound when the root lies outside.
double true_score_theta(const Form& F, int32_t S) {
  double d = 0.0;
  double lo = -THETA_BOUND, hi = THETA_BOUND;
  if (sum_p(F, lo, d) >= S) return lo;
  if (sum_p(F, hi, d) <= S) return hi;
  double theta = 2.0;
  for (int32_t it = 1; it <= 500; ++it) {
    const double f = S - sum_p(F, theta, d);
    if (f > 0.0)
      lo = theta;
    else
      hi = theta;
    double next = d > 0.0 ? theta + f / d : lo;
    if (!std::isfinite(next) || next <= lo || next >= hi) next = 0.5 * (lo + hi);
    theta = next;
    if (std::fabs(f) <= TRUE_SCORE_TOL) break;
  }
  return theta;
}

// A parameter file as the equating writes its forms: its heading line.
bool equated_form_file(std::string_view head) {
  const std::string_view line = first_line(head);
  return line == "ITEMNAME,BETA(B),ALPHA" || line == "ITEMNAME,BETA(B),ALPHA,GUESSING";
}

// The theta of true score S on a form with reverse-keyed items, whose
// curve need not rise: the first change of sign of sum P - S on a grid of
// [-9, 9] in steps of 0.05, narrowed by bisection until the residual is at
// most the tolerance. Without one (the root lies beyond the bound, or no
// theta reaches S) THETA is the bound whose residual is smaller and the
// result false.
bool reversed_score_theta(const Form& F, int32_t S, double& THETA) {
  constexpr int32_t kSteps = 360;
  double d = 0.0;
  double lo = -THETA_BOUND, flo = sum_p(F, lo, d) - S;
  const double fbottom = flo;
  for (int32_t i = 1; i <= kSteps; ++i) {
    const double hi = -THETA_BOUND + 2.0 * THETA_BOUND * i / kSteps;
    const double fhi = sum_p(F, hi, d) - S;
    if (flo == 0.0) {
      THETA = lo;
      return true;
    }
    if ((flo < 0.0) != (fhi < 0.0) || fhi == 0.0) {
      double a = lo, b = hi, fa = flo;
      double mid = 0.5 * (a + b);
      for (int32_t it = 0; it < 200; ++it) {
        mid = 0.5 * (a + b);
        const double fm = sum_p(F, mid, d) - S;
        if (std::fabs(fm) <= TRUE_SCORE_TOL) break;
        if ((fm < 0.0) == (fa < 0.0)) {
          a = mid;
          fa = fm;
        } else {
          b = mid;
        }
      }
      THETA = mid;
      return true;
    }
    lo = hi;
    flo = fhi;
  }
  THETA = std::fabs(fbottom) <= std::fabs(flo) ? -THETA_BOUND : THETA_BOUND;
  return false;
}

}  // namespace

LinkingConstants linking_constants(const EquatingForm& X, std::span<const int32_t> MX,
                                   const EquatingForm& Y, std::span<const int32_t> MY,
                                   int32_t METHOD) {
  const Anchors sx = anchor_statistics(X, MX), sy = anchor_statistics(Y, MY);
  LinkingConstants k;
  k.mean_bx = sx.mean_b;
  k.sd_bx = sx.sd_b;
  k.mean_ax = sx.mean_a;
  k.mean_by = sy.mean_b;
  k.sd_by = sy.sd_b;
  k.mean_ay = sy.mean_a;
  auto ratio = [](double p, double q) { return q != 0.0 ? p / q : NAN; };
  k.a_mm = ratio(sx.mean_a, sy.mean_a);
  k.b_mm = sy.mean_b - k.a_mm * sx.mean_b;
  k.a_ms = ratio(sy.sd_b, sx.sd_b);
  k.b_ms = sy.mean_b - k.a_ms * sx.mean_b;
  if (METHOD == 1) {
    k.A = float(k.a_mm);
    k.B = float(k.b_mm);
  } else if (METHOD == 2) {
    k.A = float(k.a_ms);
    k.B = float(k.b_ms);
  } else {
    k.A = float(ratio(sy.sd_b, sx.sd_b));
    k.B = float(ratio(sx.sd_b * sy.mean_b - sy.sd_b * sx.mean_b, sx.sd_b));
  }
  return k;
}

void true_score_equating(const EquatingForm& X, const EquatingForm& Y, float A, float B,
                         std::vector<double>& THETA, std::vector<double>& TAU,
                         std::vector<bool>* ATTAINABLE) {
  const int32_t n = X.n();
  // The true scores the X form's curve tends to as theta goes down and up:
  // an item with a positive slope from c to 1, one with a negative slope
  // (reverse-keyed) from 1 to c, one without a slope stays at its middle.
  double down = 0.0, up = 0.0;
  bool reversed = false;
  for (int32_t j = 0; j < n; ++j) {
    const double a = X.a[std::size_t(j)], c = X.c[std::size_t(j)];
    const double mid = c + 0.5 * (1.0 - c);
    down += a > 0.0 ? c : (a < 0.0 ? 1.0 : mid);
    up += a > 0.0 ? 1.0 : (a < 0.0 ? c : mid);
    reversed = reversed || a < 0.0;
  }
  // The ends, less what rounding in their sums may leave (ten asymptotes of
  // 0.2 add to just under 2).
  const double slack = 1.0e-9 * std::max(1, n);
  const double low = std::min(down, up) + slack, high = std::max(down, up) - slack;
  THETA.assign(std::size_t(n) + 1, -THETA_BOUND);
  TAU.assign(std::size_t(n) + 1, 0.0);
  if (ATTAINABLE != nullptr) ATTAINABLE->assign(std::size_t(n) + 1, false);
  EquatingForm y = Y;
  for (auto* v : {&y.b, &y.a, &y.c}) v->resize(std::min(v->size(), std::size_t(n)));
  for (int32_t S = 0; S <= n; ++S) {
    // A score strictly between the two ends is reached (the root may lie
    // beyond the bound, which then stands for it); a score at or beyond an
    // end only where the curve, not monotone with items of both signs,
    // passes it on the way.
    bool reached = double(S) > low && double(S) < high;
    if (!reversed) {
      // A rising curve: a score at or beyond its top takes the upper bound.
      if (reached)
        THETA[std::size_t(S)] = true_score_theta(X, S);
      else if (double(S) >= high)
        THETA[std::size_t(S)] = THETA_BOUND;
    } else {
      double theta = -THETA_BOUND;
      const bool root = reversed_score_theta(X, S, theta);
      THETA[std::size_t(S)] = theta;
      reached = reached || root;
    }
    if (ATTAINABLE != nullptr) (*ATTAINABLE)[std::size_t(S)] = reached;
    double d = 0.0;
    TAU[std::size_t(S)] = sum_p(y, double(A) * THETA[std::size_t(S)] + double(B), d);
  }
}

void EQTIRF(double A, double B, double C, double THETA, double& P, double& DP) {
  const double x = A * (THETA - B);
  // e / (1 + e) with e = exp(x), written so that neither tail overflows.
  const double q = x >= 0.0 ? 1.0 / (1.0 + std::exp(-x)) : std::exp(x) / (1.0 + std::exp(x));
  P = C + (1.0 - C) * q;
  DP = C < 1.0 ? A * (1.0 - P) * (P - C) / (1.0 - C) : 0.0;
}

void EQTLAB(std::span<const char> TEXT, int32_t IFIRST, int32_t ILAST,
            std::span<const std::string> LABELS, int32_t N, std::span<int32_t> MARKS,
            std::vector<std::string>* UNKNOWN, std::vector<int32_t>* TWICE) {
  const auto mark = [&](int32_t k) {
    if (TWICE != nullptr && MARKS[std::size_t(k - 1)] > 0) TWICE->push_back(k);
    MARKS[std::size_t(k - 1)] = k;
  };
  const int32_t n = std::min<int32_t>(N, int32_t(std::min(LABELS.size(), MARKS.size())));
  auto lookup = [&](const std::string& name) {
    const std::string key = name + " ";
    for (int32_t k = 1; k <= n; ++k) {
      const std::string& l = LABELS[std::size_t(k - 1)];
      bool same = true;
      for (std::size_t i = 0; i < key.size() && same; ++i) {
        const char c = i < l.size() ? l[i] : ' ';
        same = std::toupper(static_cast<unsigned char>(c)) ==
               std::toupper(static_cast<unsigned char>(key[i]));
      }
      if (same) return k;
    }
    return 0;
  };
  std::string name;
  int32_t from = 0;
  bool range = false;
  const int32_t last = std::min<int32_t>(ILAST, int32_t(TEXT.size()));
  for (int32_t pos = std::max(IFIRST, 1); pos <= last; ++pos) {
    const char ch = TEXT[std::size_t(pos - 1)];
    if (ch == '\'') continue;
    if (ch == ',' || ch == ';') {
      const int32_t k = lookup(name);
      if (UNKNOWN != nullptr && k == 0) UNKNOWN->push_back(name);
      if (range) {
        if (from > 0 && k > 0)
          for (int32_t i = from; i <= k; ++i) mark(i);
      } else if (k > 0) {
        mark(k);
      }
      name.clear();
      range = false;
      from = 0;
    } else if (ch == '-') {
      from = lookup(name);
      if (UNKNOWN != nullptr && from == 0) UNKNOWN->push_back(name);
      range = true;
      name.clear();
    } else if (name.size() < 31) {
      name += ch;
    }
  }
}

void EQTRAW(std::span<double> WORK, const std::string& XNAME, const std::string& YNAME,
            std::vector<int32_t>& XTOTAL, std::vector<int32_t>& YTOTAL) {
  auto totals = [&](const std::string& name, std::vector<int32_t>& out) {
    out.clear();
    std::vector<char> labels;
    int32_t position = 0;
    if (name.empty() || open_form(WORK, name, labels, position) == -2) return;
    if (!rt::is_open(DATDES.DATUNIT)) return;
    for (const auto& row : case_rows(DATDES.NNN)) {
      int64_t t = 0;
      for (double v : row)
        if (std::isfinite(v) && std::fabs(v) < 2.0e9) t += int64_t(v);
      out.push_back(int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)));
    }
    SORT(int32_t(out.size()), out);
  };
  totals(XNAME, XTOTAL);
  totals(YNAME, YTOTAL);
}

void SUBEQT(int32_t NSTM, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<double> WORK, bool& DONE) {
  DONE = false;
  TECOPT.NOALFN = 1;
  TECOPT.MISCHAR = '*';
  FILENM[193].set_blank();
  FILENM[194].set_blank();
  FACINF.FACTORS = 0;
  EQTCOM.tr_word = 0;
  std::string xname, yname;
  std::span<const char> xlist, ylist;
  int32_t nerr = 0;
  // An ME= word that names no method of the equating: the run would link
  // by another method than the one asked.
  bool method_refused = false;
  std::vector<std::string> seen;  // the keywords met so far

  for (const Statement& st : SectionStatements(NSTM, LENS, TEXT)) {
    const std::span<const char> s = st.text;
    const int32_t len = int32_t(s.size());
    if (CTLCOM.print_level > 0)
      rt::write(UNIT_LISTING, "(' LINE ',I2,1X,I4,'-',200A1)",
                {st.k + 1, len, rt::Chars{std::string_view(s.data(), s.size())}});
    auto at = [&](int32_t i) { return i < len ? s[std::size_t(i)] : ' '; };  // 0-based
    int32_t key = 0;
    for (int32_t i = 0; i < 30 && key == 0; ++i)
      if (at(0) == KEYS[i][0] && at(1) == KEYS[i][1]) key = i + 1;
    if (key == 0) {
      SUBERR(2, nerr, s, len, "EQUATE");
      continue;
    }
    int32_t eq = 2;
    while (eq < len && s[std::size_t(eq)] != '=') ++eq;
    if (eq >= len) {
      SUBERR(1, nerr, s, len, "EQUATE");
      continue;
    }
    if (key <= 6 && !first_time(seen, KEYS[std::size_t(key - 1)]))
      STMNOTE("EQUATE", s, given_again(std::string_view(s.data(), std::size_t(eq))));
    const char v1 = at(eq + 1), v2 = at(eq + 2);
    auto file_name = [&]() {
      std::string n;
      for (int32_t i = eq + 1; i < len && s[std::size_t(i)] != ';'; ++i)
        if (s[std::size_t(i)] != '\'') n += s[std::size_t(i)];
      return std::string(trim_right(n));
    };
    switch (key) {
      case 1:
        xname = file_name();
        FILENM[193] = xname;
        break;
      case 2:
        yname = file_name();
        FILENM[194] = yname;
        break;
      case 3:
        xlist = s.subspan(std::size_t(eq + 1));
        break;
      case 4:
        ylist = s.subspan(std::size_t(eq + 1));
        break;
      case 5:
        if (v1 == 'I' && v2 == 'R') EQTCOM.tr_word = 1;
        if (v1 == 'E' && v2 == 'Q') EQTCOM.tr_word = 2;
        break;
      case 6: {
        // The code or the name the listing gives the method.
        const std::string word = comparable(file_name());
        if (word == "MM" || word == "MEAN/MEAN") {
          EQTCOM.link_method = 1;
        } else if (word == "MS" || word == "MEAN/SIGMA") {
          EQTCOM.link_method = 2;
        } else if (word == "LI" || word == "LINEAR") {
          EQTCOM.link_method = 3;
        } else if (!method_refused) {
          // An empty ME= is refused too: it would run a method it does not
          // name. The refusal names the statement and its record.
          method_refused = true;
          STMERR("EQUATE", s,
                 wrap_why("ME=" + word +
                          (word.empty() ? " GIVES NO LINKING METHOD" : " NAMES NO LINKING METHOD") +
                          " OF THE EQUATING: ME= TAKES MM (MEAN/MEAN), MS (MEAN/SIGMA) OR LI "
                          "(LINEAR)."));
        }
        break;
      }
      default:
        break;
    }
  }

  if (method_refused) {
    rt::write(UNIT_LISTING, "(/' EQUATING STOPPED BEFORE ANY FILE WAS WRITTEN.')");
    return;
  }

  // A statement of the section that was refused (its error stands above)
  // ends the run before the forms are read: no equated form is written
  // over what stands under its name.
  if (nerr > 0) {
    rt::write(UNIT_LISTING, "(/' EQUATING STOPPED BEFORE ANY FILE WAS WRITTEN.')");
    return;
  }

  DATDES.NNN = 0;
  // The forms are read on a unit of their own, never the model file's.
  const int32_t data_unit = DATDES.DATUNIT;
  if (DATDES.DATUNIT < 1 || DATDES.DATUNIT == UNIT_MODEL) DATDES.DATUNIT = UNIT_SPECDATA;
  if (RUNOPT.ESTIMATE == 2) {
    std::vector<int32_t> xt, yt;
    EQTRAW(WORK, xname, yname, xt, yt);
    DATDES.DATUNIT = data_unit;
    return;
  }

  // The forms: X in parameter columns 1..nX, Y after them.
  std::vector<double> params;
  Form X, Y;
  read_form(WORK, xname, 0, params, X);
  read_form(WORK, yname, X.n(), params, Y);
  DATDES.DATUNIT = data_unit;
  const int32_t n = X.n();
  if (Y.n() != n || n == 0) {
    refuse(
        "(//' THE FORMS HAVE DIFFERENT NUMBERS OF ITEMS (',I4,' AND',I4,')','.  PROGRAM "
        "STOPPED.')",
        {X.n(), Y.n()});
  }

  // Anchors.
  std::vector<int32_t> mx(std::size_t(n), 0), my(std::size_t(n), 0);
  // An anchor name that is no item of its form is named, with the form.
  const auto anchors = [&](std::span<const char> list, const std::string& form,
                           std::span<const std::string> names, std::span<int32_t> marks) {
    std::vector<std::string> unknown;
    std::vector<int32_t> twice;
    EQTLAB(list, 1, int32_t(list.size()), names, n, marks, &unknown, &twice);
    if (unknown.empty() && twice.empty()) return;
    // An anchor named twice would be paired twice, and every later anchor
    // with the wrong partner.
    const std::string text =
        !unknown.empty()
            ? rt::format(
                  "(' *** ERROR *** THE ANCHOR ITEM ',A,' IS NO ITEM OF THE FORM ',A,"
                  "'.  PROGRAM STOPPED.')",
                  {std::string_view(comparable(unknown.front())), std::string_view(form)})
            : rt::format(
                  "(' *** ERROR *** THE ANCHOR ITEM ',A,' OF THE FORM ',A,' IS NAMED "
                  "TWICE IN ITS ANCHOR LIST.  PROGRAM STOPPED.')",
                  {std::string_view(comparable(names[std::size_t(twice.front() - 1)])),
                   std::string_view(form)});
    rt::write(UNIT_LISTING, "(/,/,A)", {std::string_view(text)});
    rt::stop(1, text);
  };
  anchors(xlist, xname, X.names, mx);
  anchors(ylist, yname, Y.names, my);
  EQTCOM.x_anchor.fill(0);
  EQTCOM.y_anchor.fill(0);
  for (int32_t j = 0; j < std::min<int32_t>(n, 200); ++j) {
    EQTCOM.x_anchor[std::size_t(j)] = mx[std::size_t(j)];
    EQTCOM.y_anchor[std::size_t(j)] = my[std::size_t(j)];
  }
  std::vector<int32_t> ax, ay;
  for (int32_t j = 1; j <= n; ++j) {
    if (mx[std::size_t(j - 1)] > 0) ax.push_back(j);
    if (my[std::size_t(j - 1)] > 0) ay.push_back(j);
  }
  if (ax.size() != ay.size()) {
    refuse(
        "(//' NUMBER OF ANCHOR ITEMS ARE DIFFERENT',' BETWEEN TWO FORMS.  PROGRAM "
        "STOPPED.')");
  }
  if (ax.empty()) {
    refuse("(//' NO ANCHOR ITEMS ARE MARKED.  PROGRAM STOPPED.')");
  }
  const int32_t na = int32_t(ax.size());

  // Assignment table.
  rt::write(UNIT_LISTING, "(//4X,'EQUATING ASSIGNMENTS')");
  rt::write(UNIT_LISTING, "(/5X,'XFORM',20X,'ANCHOR ITEMS',20X,'YFORM')");
  rt::write(UNIT_LISTING, "(3X,70('-'))");
  for (int32_t j = 1; j <= n; ++j)
    if (mx[std::size_t(j - 1)] <= 0)
      rt::write(UNIT_LISTING, "(5X,A12,I3)", {first12(X.names[std::size_t(j - 1)]), j});
  for (int32_t i = 0; i < na; ++i) {
    const int32_t p = ax[std::size_t(i)], q = ay[std::size_t(i)];
    rt::write(UNIT_LISTING, "(22X,A12,I3,2X,I3,2X,A12)",
              {first12(X.names[std::size_t(p - 1)]), p, q, first12(Y.names[std::size_t(q - 1)])});
  }
  for (int32_t q = 1; q <= n; ++q)
    if (my[std::size_t(q - 1)] <= 0)
      rt::write(UNIT_LISTING, "(56X,I3,2X,A12)", {q, first12(Y.names[std::size_t(q - 1)])});
  rt::write(UNIT_LISTING, "(3X,70('-'))");

  // Anchor statistics and the constants.
  const int32_t method = EQTCOM.link_method;
  const LinkingConstants K = linking_constants(X, mx, Y, my, method);
  const float A = K.A, B = K.B;
  // Without ME= the linear line is the method used, and is named so.
  static constexpr std::string_view METHOD_NAMES[4] = {"LINEAR    ", "MEAN/MEAN ", "MEAN/SIGMA",
                                                       "LINEAR    "};
  const std::string_view method_name = METHOD_NAMES[method >= 1 && method <= 3 ? method : 0];
  // A link that turns the trait around (mean/mean of anchors whose mean
  // slopes differ in sign) is none.
  if (!std::isfinite(A) || !std::isfinite(B) || !(A > 0.0f)) {
    refuse("(//' THE ANCHOR ITEMS GIVE NO ',A,' CONSTANTS.  PROGRAM STOPPED.')",
           {std::string(trim_right(method_name))});
  }
  // A column the anchors cannot give (one anchor: no SD) prints 0.
  auto shown = [](double v) { return std::isfinite(v) ? v : 0.0; };
  rt::write(UNIT_LISTING, "(5X,'MEAN',11X,F12.3,4X,F12.3,' with',I3,' items anchoring')",
            {K.mean_bx, K.mean_by, na});
  rt::write(UNIT_LISTING, "(5X,'S.D.',11X,F12.3,4X,F12.3)", {K.sd_bx, K.sd_by});
  rt::write(UNIT_LISTING, "(//8X,'MEAN/MEAN',5X,'MEAN/SIGMA')");
  rt::write(UNIT_LISTING, "(5X,'A',2X,F9.3,6X,F9.3)", {shown(K.a_mm), shown(K.a_ms)});
  rt::write(UNIT_LISTING, "(5X,'B',2X,F9.3,6X,F9.3)", {shown(K.b_mm), shown(K.b_ms)});
  rt::write(UNIT_LISTING, "(//5X,'TRANSFORMATION EQUATION (',A,')')", {method_name});
  rt::write(UNIT_LISTING, "(5X,'Equated X.b = ',F6.3,'X.b + ',F6.3)", {double(A), double(B)});
  rt::write(UNIT_LISTING, "(5X,'Equated X.a = X.a/',F6.3)", {double(A)});

  rt::write(UNIT_LISTING, "(//5X,'ORIGINAL PARAMETER ESTIMATES')");
  rt::write(UNIT_LISTING, "(5X,51('-'))");
  rt::write(UNIT_LISTING, "(5X,'ITEM',4X,'X.a',9X,'X.b',9X,'Y.a',9X,'Y.b')");
  rt::write(UNIT_LISTING, "(5X,51('-'))");
  for (int32_t j = 1; j <= n; ++j) {
    const std::size_t k = std::size_t(j - 1);
    rt::write(UNIT_LISTING, "(5X,I3,1X,F7.2,3(5X,F7.2))", {j, X.a[k], X.b[k], Y.a[k], Y.b[k]});
  }
  rt::write(UNIT_LISTING, "(5X,51('-'))");

  // The equated X form and the Y form, in the listing's folder: each value
  // one that every reader of parameter files takes, and names that neither
  // stand for a file the run reads or writes nor for each other, all
  // checked before either file is written.
  std::string folder;
  int32_t flen = 0;
  FILDIR(CTLCOM.listing_unit, folder, flen);
  folder = folder.substr(0, std::size_t(std::max(flen, 0)));
  std::vector<double> equated(std::size_t(n) * 3, 0.0);
  for (int32_t j = 1; j <= n; ++j) {
    const std::size_t k = std::size_t(j - 1);
    const double b = double(A) * X.b[k] + double(B), a = X.a[k] / double(A);
    equated[3 * k] = b;
    equated[3 * k + 1] = a;
    equated[3 * k + 2] = X.c[k];
    const std::string fault =
        given_item_fault(GivenItem{{b}, {a}, X.c[k]}, BetaKind::difficulty, false);
    if (!fault.empty())
      refuse("(//' THE EQUATED FORM X CANNOT HOLD ITEM ',A,': ',A,'.  PROGRAM STOPPED.')",
             {trim_right(X.names[k]), std::string_view(fault)});
  }
  const std::string xout = folder + "X" + output_name(xname);
  const std::string yout = folder + "Y" + output_name(yname);
  // The forms' names are made by the run from the forms': like every name a
  // run makes, each replaces only a file that an earlier run wrote.
  const PlannedOutput outputs[] = {
      {std::string(trim_right(rt::name_of(UNIT_LISTING))), "THE LISTING"},
      {xout, "THE EQUATED FORM X", equated_form_file},
      {yout, "THE EQUATED FORM Y", equated_form_file}};
  if (check_planned_outputs(outputs) > 0) {
    rt::write(UNIT_LISTING, "(/' EQUATING STOPPED BEFORE ANY FILE WAS WRITTEN.')");
    return;
  }
  rt::write(UNIT_LISTING, "(//5X,'EQUATED PARAMETER ESTIMATES')");
  rt::write(UNIT_LISTING, "(5X,51('-'))");
  rt::write(UNIT_LISTING, "(5X,'ITEM',4X,'X.a',9X,'X.b',9X,'Y.a',9X,'Y.b')");
  rt::write(UNIT_LISTING, "(5X,51('-'))");
  for (int32_t j = 1; j <= n; ++j) {
    const std::size_t k = std::size_t(j - 1);
    rt::write(UNIT_LISTING, "(5X,I3,1X,F7.2,3(5X,F7.2))",
              {j, equated[3 * k + 1], equated[3 * k], Y.a[k], Y.b[k]});
  }
  rt::write(UNIT_LISTING, "(5X,51('-'))");
  write_parameter_file(UNIT_EQUATEX, xout, equated, X.names, n, 0, X.guessing);
  write_parameter_file(UNIT_EQUATEY, yout, params, Y.names, n, n, Y.guessing);

  // IRT true-score equating.
  rt::write(UNIT_LISTING, "(//5X,'IRT TRUE SCORE EQUATING'/9X,'X',5X,'THETA',9X,'Y')");
  rt::write(UNIT_LISTING, "(5X,25('-'))");
  std::vector<double> theta, tau;
  std::vector<bool> reached;
  true_score_equating(X, Y, A, B, theta, tau, &reached);
  // A score that no theta reaches (at or below the sum of the lower
  // asymptotes, the top score, or beyond the ends of a reverse-keyed
  // form's curve) has neither theta nor Y score.
  for (int32_t S = 1; S <= n; ++S)
    if (reached[std::size_t(S)])
      rt::write(UNIT_LISTING, "(6X,I4,2X,F8.3,2X,F8.3)",
                {S, theta[std::size_t(S)], tau[std::size_t(S)]});
    else
      rt::write(UNIT_LISTING, "(6X,I4,2X,A)", {S, std::string_view(NOT_ATTAINABLE)});
  rt::write(UNIT_LISTING, "(5X,25('-'))");
  bool unreached = false;
  for (int32_t S = 0; S <= n; ++S) unreached = unreached || !reached[std::size_t(S)];
  if (unreached)
    rt::write(UNIT_LISTING, "(5X,A,': NO THETA GIVES FORM X THIS TRUE SCORE')",
              {std::string_view(NOT_ATTAINABLE)});
  if (std::any_of(X.a.begin(), X.a.end(), [](double a) { return a < 0.0; }))
    rt::write(UNIT_LISTING,
              "(5X,'FORM X HAS ITEMS WITH A NEGATIVE SLOPE (REVERSE-KEYED): ITS TRUE SCORE',"
              "/5X,'DOES NOT RISE WITH THETA THROUGHOUT, SO THETA NEED NOT RISE WITH THE',"
              "/5X,'SCORE; WHERE SEVERAL THETAS GIVE A SCORE THE TABLE SHOWS THE LOWEST')");

  rt::write(UNIT_LISTING, "(//' OBSERVED SCORE EQUATING')");
  for (int32_t s = 0; s <= n; ++s)
    if (reached[std::size_t(s)])
      rt::write(UNIT_LISTING, "(' SCORE =',I5,5X,F9.4)",
                {s, double(A) * theta[std::size_t(s)] + double(B)});
    else
      rt::write(UNIT_LISTING, "(' SCORE =',I5,5X,A)", {s, std::string_view(NOT_ATTAINABLE)});
  rt::write(UNIT_LISTING, "(5X,25('-'))");
  DONE = true;
}

}  // namespace pellam
