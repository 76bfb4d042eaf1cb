// irthtml.cpp: the interactive results page of Monte Carlo EM runs (see
// irthtml.h).
#include "output/irthtml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/casewords.h"
#include "html/html_text.h"
#include "output/estimate_tables.h"
#include "output/hgetparest.h"
#include "output/irthparest.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int kIndent = 2;

// I5, or the whole number when it does not fit five columns.
void add_i5(std::string& out, int64_t v) {
  if (v > 99999 || v < -9999)
    out += std::to_string(v);
  else
    append_int(out, v, 5);
}

// A value as a script string: F15.3, trimmed, in double quotes; a value that
// is not finite shows as the dash.
void add_value(std::string& out, double v) {
  out += '"';
  if (!std::isfinite(v)) {
    out += '-';
  } else {
    std::string field;
    append_fixed(field, v, 15, 3);
    out += left_adjusted(field);
  }
  out += '"';
}

int32_t items() { return std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS); }
int32_t categories(int32_t j) { return ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]; }
int32_t model_code(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]; }
int32_t replications() { return SIMOPT.SIMPRES != 0 ? std::max(SIMOPT.REPLICATION, 1) : 1; }
// The slots of an item row that the page reads.
int32_t last_slot() {
  return std::min(2 * RUNOPT.MAXCAT + FACINF.FACTORS + 3, PatternMatrixRecord::SLOTS);
}
int32_t code(int32_t j, int32_t s) { return report_code(j, s); }
// Whether the run computed standard errors (no rotation, ARBADF 1): only
// then has the page tables with them and the switch to them.
bool page_errors() { return FACINF.ROTATION == 0 && TECOPT.ARBADF == 1; }

// The per-replication arrays of the head.
constexpr std::string_view kArrays[] = {"LOGTWO", "AIC", "BIC",    "CAIC", "Gamma", "GammaF",
                                        "GSE",    "B",   "BF",     "BSE",  "Alpha", "AlphaF",
                                        "ASE",    "S",   "SF",     "SSE"};

struct Writer {
  HtmlLines L;
  explicit Writer(int unit) : L(unit) {}

  // "  " + TEXT
  void line(std::string_view text) { L.line(kIndent, text); }
  std::string& begin() {
    L.start(kIndent);
    return L.text();
  }
  void end() { L.end(); }
};

void declarations(Writer& w, std::span<const int32_t> INDX, std::span<const char> LABELS) {
  const int32_t n = items();
  const bool sim = SIMOPT.SIMPRES != 0;
  w.begin() += sim ? "var RTYPE=\"SIMULATE\"" : "var RTYPE=\"REGULAR\"";
  w.end();
  {
    static constexpr std::string_view kTypes[] = {"MML", "MCEM", "MCMC"};
    std::string& t = w.begin();
    t += "var TTYPE=\"";
    if (RUNOPT.ESTIMATE >= 1 && RUNOPT.ESTIMATE <= 3) t += kTypes[RUNOPT.ESTIMATE - 1];
    t += '"';
    w.end();
  }
  auto array_line = [&](std::string_view name, int64_t size) {
    std::string& t = w.begin();
    t += "var ";
    t += name;
    t += "=new Array(";
    add_i5(t, size);
    t += ')';
    w.end();
  };
  auto element = [&](std::string_view name, int32_t i) -> std::string& {
    std::string& t = w.begin();
    t += name;
    t += '[';
    add_i5(t, i);
    t += "]=";
    return t;
  };
  array_line("CPTYPE", n);
  for (int32_t j = 1; j <= n; ++j) {
    std::string& t = element("CPTYPE", j - 1);
    t += '"';
    t += page_model_type(model_code(j));
    t += '"';
    w.end();
  }
  array_line("ITEMC", n);
  for (int32_t j = 1; j <= n; ++j) {
    add_i5(element("ITEMC", j - 1), categories(j));
    w.end();
  }
  array_line("INDX", n);
  for (int32_t j = 1; j <= n; ++j) {
    add_i5(element("INDX", j - 1), std::size_t(j - 1) < INDX.size() ? INDX[std::size_t(j - 1)] : 0);
    w.end();
  }
  array_line("CLABEL", n);
  for (int32_t j = 1; j <= n; ++j) {
    // The label goes through the page's markup when the script writes it:
    // HTML-escaped first, then a script string.
    append_js_string(element("CLABEL", j - 1), html_escaped(item_label(LABELS, INDX, j)));
    w.end();
  }
  auto scalar = [&](std::string_view name, int64_t v) {
    std::string& t = w.begin();
    t += "var ";
    t += name;
    t += '=';
    add_i5(t, v);
    w.end();
  };
  bool guess = false;
  for (int32_t j = 1; j <= n; ++j) guess = guess || code(j, 1) > 0;
  scalar("NVARS", n);
  scalar("CASES", int32_t(fit_cases()));
  scalar("IS3PL", guess ? 1 : 0);
  scalar("JCAT", RUNOPT.MAXCAT);
  scalar("JFACTER", FACINF.FACTORS);
  scalar("NREP", replications());
  for (std::string_view a : kArrays) array_line(a, replications());
}

// The page cannot be written: the new file goes (the name stays as it
// was), the listing says why, and later calls write nothing.
void close_failed() {
  IrthtmlPage& P = IRTHTML_PAGE;
  if (P.open) close_output(UNIT_HTMLRESULT, P.name, false);
  P.open = false;
  P.failed = true;
}

// Builds the name and opens the page's new file (it takes the name when
// complete). False (the listing says why) when the page cannot be made.
bool open_page() {
  IrthtmlPage& P = IRTHTML_PAGE;
  P = IrthtmlPage{};
  P.started = true;
  const std::string listing(trim_right(rt::name_of(UNIT_LISTING)));
  if (listing.empty()) {
    P.failed = true;
    return false;
  }
  P.name = derived_stem(listing) + ".html";
  if (!open_output(UNIT_HTMLRESULT, P.name)) {
    P.failed = true;
    return false;
  }
  P.open = true;
  return true;
}

// The value of slot S of item J.
double slot_value(int32_t j, int32_t s, std::span<const double> X) {
  return FGETPAREST(code(j, s), X);
}

// The page's end: the script functions, the body with both panes, the
// close, and the page's own name. A page that holds fewer replications than
// the run asked for (replications without cases are skipped) says how many
// it holds.
void finish_page() {
  IrthtmlPage& P = IRTHTML_PAGE;
  const int unit = UNIT_HTMLRESULT;
  const bool sim = SIMOPT.SIMPRES != 0;
  if (sim && P.entries != replications()) {
    Writer w(unit);
    std::string& t = w.begin();
    t += "NREP=";
    add_i5(t, P.entries);
    t += ';';
    w.end();
  }
  IRTHTML_FUNC(unit);
  Writer w(unit);
  w.L.line(0, "//]]>");
  w.L.line(0, "</script>");
  w.L.line(0, "</head>");
  w.L.line(0, "<body>");
  w.L.line(0, "<script type=\"text/javascript\">");
  w.L.line(0, "//<![CDATA[");
  w.line("document.write(\"<h1>Pellam: results of the Monte Carlo EM estimation</h1>\");");
  if (!run_title().empty()) {
    std::string& t = w.begin();
    t += "document.write(\"<h2>\"+";
    append_js_string(t, html_escaped(run_title()));
    t += "+\"</h2>\");";
    w.end();
  }
  w.line("document.write(\"<p>Number of Variable: \",NVARS,\"<br/>\");");
  w.line("document.write(\"Used Cases: \",CASES,\"<br/>\");");
  w.line("document.write(\"Analysis Method: \",TTYPE,\"<br/>\");");
  if (sim) w.line("document.write(\"Number of Replication: \",NREP,\"</p>\");");
  w.line("document.write(\"<p><form id=\\\"Mainform\\\" method=\\\"post\\\" action=\\\"\\\">\");");
  w.line("document.write(\"<table width=\\\"100%\\\" border=\\\"1\\\">\");");
  w.line("document.write(\"<tr>\");");
  w.line("document.write(\"<td width=\\\"18%\\\" valign=\\\"top\\\">\");");
  IRTHTML_LEFT(unit);
  w.line("document.write(\"</td>\");");
  w.line("document.write(\"<td width=\\\"82%\\\" valign=\\\"top\\\">\");");
  IRTHTML_RIGHT(unit);
  w.line("document.write(\"</td>\");");
  w.line("document.write(\"</tr>\");");
  w.line("document.write(\"</table>\");");
  w.line("document.write(\"</form></p>\");");
  w.L.line(0, "//]]>");
  w.L.line(0, "</script>");
  w.L.line(0, "</body></html>");
  P.open = false;
  if (!close_output(unit, P.name, true)) P.failed = true;
}

}  // namespace

const char* page_model_type(int32_t JPTYPE) {
  static constexpr const char* kNames[] = {"1PL", "2PL", "3PL", "RM", "PCM", "RSM", "GRM", "NRM"};
  const int32_t t = display_type(JPTYPE);
  return t >= 1 && t <= 8 ? kNames[t - 1] : "";
}

void reset_irthtml_page() {
  IrthtmlPage& P = IRTHTML_PAGE;
  if (P.open) rt::close(UNIT_HTMLRESULT, false);
  P = IrthtmlPage{};
}

void IRTHTML(std::span<const double> X, double F, std::span<const double> SE,
             std::span<const int32_t> INDX, std::span<const char> LABELS,
             std::span<const double> COVARIANCE) {
  const bool sim = SIMOPT.SIMPRES != 0;
  IrthtmlPage& P = IRTHTML_PAGE;
  // The first replication estimated starts the page; the page numbers the
  // replications it holds 1, 2, ... (a replication without cases is
  // skipped and gets no entry).
  const bool first = !sim || !P.started;
  const bool last = !sim || SIMOPT.REPNO == SIMOPT.REPLICATION;
  const int unit = UNIT_HTMLRESULT;

  if (first) {
    if (P.open) reset_irthtml_page();
    if (!open_page()) return;
    Writer w(unit);
    w.L.line(0,
             "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
             "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");
    w.L.line(0, "<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    w.L.line(0, "<head>");
    w.L.line(0, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
    w.L.start(0)
        .add("<meta name=\"generator\" content=\"")
        .add(RESULTS_GENERATOR)
        .add("\" />")
        .end();
    w.L.start(0)
        .add("<title>")
        .add_escaped(run_title().empty() ? std::string_view("Results page") : run_title())
        .add("</title>")
        .end();
    // The scripts' texts hold "<" and "&": marked as character data, the
    // page stays well-formed XHTML and reads as HTML alike.
    w.L.line(0, "<script type=\"text/javascript\">");
    w.L.line(0, "//<![CDATA[");
    declarations(w, INDX, LABELS);
  }
  // A page that failed, or was never started in this run, gets nothing.
  if (!P.open || !rt::is_open(unit)) return;
  const int32_t repno = P.entries + 1;
  P.entries = repno;

  {
    Writer w(unit);
    const ModelFit fit = model_fit(F);
    const double v[] = {fit.minus2log, fit.AIC, fit.BIC, fit.CAIC};
    for (int i = 0; i < 4; ++i) {
      std::string& t = w.begin();
      t += kArrays[i];
      t += '[';
      add_i5(t, repno - 1);
      t += "]=";
      add_value(t, v[i]);
      w.end();
    }
  }
  IRTHTML_PAR(unit, repno, X, SE, COVARIANCE);

  if (last) {
    finish_page();
    return;
  }
  if (!rt::flush(unit)) close_failed();
}

void IRTHTML_END() {
  if (IRTHTML_PAGE.open && rt::is_open(UNIT_HTMLRESULT)) finish_page();
}

namespace {

// A figure of the estimate tables for the page: a cell without a value
// (MISSING) is not a finite number, which the page shows as the dash.
double table_figure(double v) { return v > 1.0E30 ? std::nan("") : v; }

// The delta-method variance of a figure of the tables from the covariances
// of the estimates (COVARIANCE, NFRCE x NFRCE by columns): the sum over
// pairs of its derivatives TERMS (parameter code, derivative) times their
// covariance. Terms of fixed parameters (code below 1) add nothing; NaN
// when a covariance it needs is not there.
struct Term {
  int32_t code;
  double derivative;
};
double delta_variance(std::span<const Term> terms, std::span<const double> COVARIANCE) {
  const std::size_t n = std::size_t(std::max(PARVAL.NFRCE, 0));
  if (COVARIANCE.size() < n * n) return std::nan("");
  double v = 0.0;
  for (const Term& p : terms)
    for (const Term& q : terms) {
      if (p.code < 1 || q.code < 1) continue;
      if (std::size_t(p.code) > n || std::size_t(q.code) > n) return std::nan("");
      v += p.derivative * q.derivative *
           COVARIANCE[std::size_t(q.code - 1) * n + std::size_t(p.code - 1)];
    }
  return v;
}

}  // namespace

void IRTHTML_PAR(int unit, int32_t REPNO, std::span<const double> X, std::span<const double> SE,
                 std::span<const double> COVARIANCE) {
  const int32_t n = items();
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  const int32_t S = last_slot();
  const int64_t r = REPNO - 1;
  const bool se_shown = page_errors();

  // The figures are those of the listing's estimate tables: the intercept
  // table (guessing, slopes, category slopes, the rating-scale location and
  // their standard errors) and its derived form (the difficulties of
  // dichotomous and graded items, the intersections of partial-credit
  // items), whose standard errors follow from the covariances of the
  // estimates by the delta method.
  EstimateTables T(n, std::max(M, 1), std::max(D, 0));
  build_item_tables(T, 1, X, SE);
  EstimateTables F = T;
  difficulty_form(F);

  // Sharing counts of the free parameters.
  std::vector<int32_t> count(std::size_t(std::max(PARVAL.NFRCE, 0)) + 1, 0);
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t s = 1; s <= S; ++s) {
      const int32_t q = code(j, s);
      if (q > 0) {
        if (std::size_t(q) >= count.size()) count.resize(std::size_t(q) + 1, 0);
        ++count[std::size_t(q)];
      }
    }
  auto cell_count = [&](int32_t q) { return q > 0 ? count[std::size_t(q)] : 0; };

  Writer w(unit);
  // NAME[r][i]...[k]= followed by the caller's text.
  auto head = [&](std::string_view name, std::initializer_list<int64_t> index) -> std::string& {
    std::string& t = w.begin();
    t += name;
    for (int64_t i : index) {
      t += '[';
      add_i5(t, i);
      t += ']';
    }
    t += '=';
    return t;
  };
  auto new_array = [&](std::string_view name, std::initializer_list<int64_t> index, int64_t size) {
    std::string& t = head(name, index);
    t += "new Array(";
    add_i5(t, size);
    t += ')';
    w.end();
  };
  auto value = [&](std::string_view name, std::initializer_list<int64_t> index, double v) {
    add_value(head(name, index), table_figure(v));
    w.end();
  };
  auto counted = [&](std::string_view name, std::initializer_list<int64_t> index, int32_t q) {
    add_i5(head(name, index), cell_count(q));
    w.end();
  };
  // The standard error E of a figure whose own parameter has code Q: the
  // dash for a fixed value, nothing for a slot fixed at 0 or without
  // standard errors.
  auto error = [&](std::string_view name, std::initializer_list<int64_t> index, int32_t q,
                   double e) {
    std::string& t = head(name, index);
    if (q < 0)
      t += "\"-\"";
    else if (q == 0 || !se_shown)
      t += "\" \"";
    else
      add_value(t, table_figure(e));
    w.end();
  };
  auto nb = [&](int32_t j) { return std::max(categories(j) - 1, 0); };
  auto slope_code = [&](int32_t j, int32_t d) {
    return code(j, std::min(M + 2 + d, PatternMatrixRecord::SLOTS));
  };
  auto intercept_code = [&](int32_t j, int32_t k) {
    return code(j, std::min(k + 2, PatternMatrixRecord::SLOTS));
  };
  // The location figure of item J, category boundary K, and its standard
  // error: the derived form where the listing derives one, else the
  // intercept table's.
  struct Location {
    double value, error;
  };
  auto location = [&](int32_t j, int32_t k) -> Location {
    const int32_t t = display_type(model_code(j));
    const bool difficulty = (t >= 1 && t <= 4) || t == 7;
    const bool intersection = model_code(j) == 2 && D == 1;
    const double v = F.b(j, k);
    if (!difficulty && !intersection) return {T.b(j, k), T.se(j, k + 1)};
    if (!se_shown || v > 1.0E30) return {v, std::nan("")};
    // The parameter vector holds the threshold X of a*theta - X for
    // dichotomous and graded items (b = X / |a| with several traits, X / a
    // with one) and the intercepts of partial-credit items (intersection
    // (X_k - X_(k-1)) / a).
    std::vector<Term> terms;
    if (difficulty) {
      double length = 0.0;
      for (int32_t d = 1; d <= D; ++d)
        if (T.a(j, d) < 1.0E30) length += T.a(j, d) * T.a(j, d);
      length = D == 1 ? T.a(j, 1) : std::sqrt(length);
      terms.push_back({intercept_code(j, k), 1.0 / length});
      for (int32_t d = 1; d <= D; ++d)
        if (T.a(j, d) < 1.0E30)
          terms.push_back(
              {slope_code(j, d), D == 1 ? -v / length : -v * T.a(j, d) / (length * length)});
    } else {
      const double a = T.a(j, 1);
      terms.push_back({intercept_code(j, k), 1.0 / a});
      if (k >= 2) terms.push_back({intercept_code(j, k - 1), -1.0 / a});
      terms.push_back({slope_code(j, 1), -v / a});
    }
    const double var = delta_variance(terms, COVARIANCE);
    return {v, var >= 0.0 ? std::sqrt(var) : std::nan("")};
  };
  // Whether any parameter behind location J, K is free (its standard
  // error is then that of the derived figure).
  auto location_code = [&](int32_t j, int32_t k) {
    const int32_t q = intercept_code(j, k);
    const int32_t t = display_type(model_code(j));
    if (q >= 1 || !((t >= 1 && t <= 4) || t == 7 || (model_code(j) == 2 && D == 1))) return q;
    for (int32_t d = 1; d <= D; ++d)
      if (slope_code(j, d) >= 1) return slope_code(j, d);
    return q;
  };
  // The category slopes of a nominal item, the location of a rating-scale
  // item (first entry); other slots as the parameter vector holds them.
  auto s_value = [&](int32_t j, int32_t k) -> Location {
    const int32_t s = std::min(M + D + 3 + k, PatternMatrixRecord::SLOTS);
    if (model_code(j) == 5 && M + k - 1 <= 2 * M) return {T.b(j, M + k - 1), T.se(j, M + D + k)};
    if (model_code(j) == 3 && k == 1) return {T.b(j, M), T.se(j, M + D + 1)};
    const int32_t q = code(j, s);
    return {slot_value(j, s, X),
            q >= 1 && std::size_t(q) <= SE.size() ? SE[std::size_t(q - 1)] : std::nan("")};
  };

  // Gamma
  new_array("Gamma", {r}, 1);
  new_array("GammaF", {r}, 1);
  for (int32_t j = 1; j <= n; ++j) {
    value("Gamma", {r, j - 1}, T.c(j));
    counted("GammaF", {r, j - 1}, code(j, 1));
  }
  new_array("GSE", {r}, 1);
  for (int32_t j = 1; j <= n; ++j) error("GSE", {r, j - 1}, code(j, 1), T.se(j, 1));

  // B: the difficulties, intersections or intercepts the listing gives.
  new_array("B", {r}, n);
  new_array("BF", {r}, n);
  for (int32_t j = 1; j <= n; ++j) {
    new_array("B", {r, j - 1}, nb(j));
    new_array("BF", {r, j - 1}, nb(j));
    for (int32_t k = 1; k <= nb(j); ++k) {
      value("B", {r, j - 1, k - 1}, k <= M - 1 ? location(j, k).value : MISSING);
      counted("BF", {r, j - 1, k - 1}, intercept_code(j, k));
    }
  }
  new_array("BSE", {r}, n);
  for (int32_t j = 1; j <= n; ++j) {
    new_array("BSE", {r, j - 1}, nb(j));
    for (int32_t k = 1; k <= nb(j); ++k)
      error("BSE", {r, j - 1, k - 1}, location_code(j, k),
            k <= M - 1 ? location(j, k).error : std::nan(""));
  }

  // Alpha
  new_array("Alpha", {r}, D);
  new_array("AlphaF", {r}, D);
  for (int32_t j = 1; j <= n; ++j) {
    new_array("Alpha", {r, j - 1}, D);
    new_array("AlphaF", {r, j - 1}, D);
    for (int32_t d = 1; d <= D; ++d) {
      value("Alpha", {r, j - 1, d - 1}, T.a(j, d));
      counted("AlphaF", {r, j - 1, d - 1}, slope_code(j, d));
    }
  }
  new_array("ASE", {r}, D);
  for (int32_t j = 1; j <= n; ++j) {
    new_array("ASE", {r, j - 1}, D);
    for (int32_t d = 1; d <= D; ++d)
      error("ASE", {r, j - 1, d - 1}, slope_code(j, d), T.se(j, M + d));
  }

  // S
  new_array("S", {r}, n);
  new_array("SF", {r}, n);
  for (int32_t j = 1; j <= n; ++j) {
    new_array("S", {r, j - 1}, nb(j));
    new_array("SF", {r, j - 1}, nb(j));
    for (int32_t k = 1; k <= nb(j); ++k) {
      const int32_t s = std::min(M + D + 3 + k, PatternMatrixRecord::SLOTS);
      value("S", {r, j - 1, k - 1}, s_value(j, k).value);
      counted("SF", {r, j - 1, k - 1}, code(j, s));
    }
  }
  new_array("SSE", {r}, n);
  for (int32_t j = 1; j <= n; ++j) {
    new_array("SSE", {r, j - 1}, nb(j));
    for (int32_t k = 1; k <= nb(j); ++k)
      error("SSE", {r, j - 1, k - 1}, code(j, std::min(M + D + 3 + k, PatternMatrixRecord::SLOTS)),
            s_value(j, k).error);
  }
}

void IRTHTML_FUNC(int unit) {
  static constexpr std::string_view kLines[] = {
      "function ClearSingleItem(NRow){",
      "var i=0;",
      "var elm=document.getElementById(\"ItemsToShown_\"+NRow);",
      "var elmrow;",
      "var isIE = false;",
      "if (document.all) isIE = true;",
      "NRow=NRow+1;",
      "if (elm.checked)",
      "{",
      "for (i=1;i<=NREP;i=i+1)",
      "{",
      "elmrow=document.getElementById(\"NR_\"+i+\"_\"+NRow);",
      "if (isIE) {elmrow.style.display = \"block\";}",
      "else {elmrow.style.display = \"table-row\";}",
      "elmrow=document.getElementById(\"SR_\"+i+\"_\"+NRow);",
      "if (isIE) {elmrow.style.display = \"block\";}",
      "else {elmrow.style.display = \"table-row\";}",
      "};",
      "}",
      "else{",
      "for (i=1;i<=NREP;i=i+1)",
      "{",
      "elmrow=document.getElementById(\"NR_\"+i+\"_\"+NRow);",
      "elmrow.style.display = \"none\";",
      "elmrow=document.getElementById(\"SR_\"+i+\"_\"+NRow);",
      "elmrow.style.display = \"none\";",
      "}",
      "}",
      "}",
      "function ShowAllItem(){",
      "var i=0;",
      "var elm;",
      "for (i=0;i<NVARS;i=i+1)",
      "{",
      "elm=document.getElementById(\"ItemsToShown_\"+i);",
      "elm.checked=true;",
      "ClearSingleItem(i);",
      "}",
      "}",
      "function ClearAllItem(){",
      "var i=0;",
      "var elm;",
      "for (i=0;i<NVARS;i=i+1)",
      "{",
      "elm=document.getElementById(\"ItemsToShown_\"+i);",
      "elm.checked=false;",
      "ClearSingleItem(i);",
      "}",
      "}",
      "function ShowFormSE(elm){",
      "var elmform;",
      "if(elm.checked) {",
      "elmform=document.getElementById(\"ShowNormal\");",
      "elmform.style.display=\"block\";",
      "elmform=document.getElementById(\"CompNormal\");",
      "elmform.style.display=\"block\";",
      "elmform=document.getElementById(\"ShowNoSE\");",
      "elmform.style.display=\"none\";",
      "elmform=document.getElementById(\"CompNoSE\");",
      "elmform.style.display=\"none\";",
      "}",
      "else",
      "{",
      "elmform=document.getElementById(\"ShowNormal\");",
      "elmform.style.display=\"none\";",
      "elmform=document.getElementById(\"CompNormal\");",
      "elmform.style.display=\"none\";",
      "elmform=document.getElementById(\"ShowNoSE\");",
      "elmform.style.display=\"block\";",
      "elmform=document.getElementById(\"CompNoSE\");",
      "elmform.style.display=\"block\";",
      "}",
      "}",
      "function ShowCompForm(elm){",
      "var elmform;",
      "if(elm.checked) {",
      "elmform=document.getElementById(\"CompForm\");",
      "elmform.style.display=\"block\";",
      "}",
      "else",
      "{",
      "elmform=document.getElementById(\"CompForm\");",
      "elmform.style.display=\"none\";",
      "}",
      "}",
  };
  Writer w(unit);
  for (std::string_view l : kLines) w.line(l);
}

void IRTHTML_LEFT(int unit) {
  Writer w(unit);
  w.line("document.write(\"<fieldset><legend>Items To Be Shown</legend>\");");
  w.line("document.write(\"<p>\");");
  const int32_t n = items();
  for (int32_t k = 0; k < n; ++k) {
    const std::string d = std::to_string(k);
    std::string& t = w.begin();
    t += "document.write(\"<label><input type=\\\"checkbox\\\" name=\\\"ItemsToShown\\\" "
         "value=\\\"\"+INDX[";
    t += d;
    t += "]+\"\\\" id=\\\"ItemsToShown_";
    t += d;
    t += "\\\" checked=\\\"checked\\\" onclick=\\\"ClearSingleItem(";
    t += d;
    t += ")\\\"/>\"+CLABEL[";
    t += d;
    t += "]+\"</label><br />\");";
    w.end();
  }
  w.line("document.write(\"</p>\");");
  w.line(
      "document.write(\"<input name=\\\"ShowAll\\\" type=\\\"button\\\" value=\\\"Show All "
      "Items\\\" onclick=\\\"ShowAllItem()\\\"/> &nbsp;<input name=\\\"ShowNone\\\" "
      "type=\\\"button\\\" value=\\\"Clear All Items\\\" onclick=\\\"ClearAllItem()\\\"/>\");");
  w.line("document.write(\"</fieldset>\");");
  // The switch between the tables with and without standard errors, only
  // in a run that has them.
  if (page_errors())
    w.line(
        "document.write(\"<p><label><input name=\\\"ShowSE\\\" checked=\\\"checked\\\" "
        "type=\\\"checkbox\\\" id=\\\"ShowSE\\\"  onclick=\\\"ShowFormSE(this)\\\"/></label>Show "
        "Standard Error </p>\");");
  w.line(
      "document.write(\"<p><label><input name=\\\"BtnCompForm\\\" type=\\\"checkbox\\\" "
      "id=\\\"ShowComp\\\"  onclick=\\\"ShowCompForm(this)\\\"/></label>Show Comparison Table "
      "</p>\");");
}

namespace {

// The layout of the right pane: columns every item gets.
struct Pane {
  int32_t n, M, D, R;
  bool guessing = false;
  int32_t family = 0;  // 2 nominal items, 1 rating-scale items, 0 neither
  int32_t P = 0;
};

Pane pane() {
  // The data sets the page holds (as many as the run asks for before the
  // page holds any).
  const int32_t held = IRTHTML_PAGE.entries > 0 ? IRTHTML_PAGE.entries : replications();
  Pane p{items(), RUNOPT.MAXCAT, FACINF.FACTORS, held};
  for (int32_t j = 1; j <= p.n; ++j) {
    if (code(j, 1) != 0) p.guessing = true;
    const int32_t t = model_code(j);
    if (t == 5) p.family = 2;
    if (t == 3 && p.family == 0) p.family = 1;
  }
  p.P = (p.M - 1) + p.D + (p.guessing ? 1 : 0) + (p.family == 2 ? p.M - 1 : 0) +
        (p.family == 1 ? 1 : 0);
  return p;
}

constexpr std::string_view kFit[] = {"LOGTWO", "AIC", "BIC", "CAIC"};

struct RightWriter {
  Writer w;
  const Pane& p;

  void line(std::string_view t) { w.line(t); }

  void headings(bool se) {
    const std::string_view tail = se ? "</td><td>S.E.</td>\");" : "</td>\");";
    auto heading = [&](std::string_view word, int32_t k, bool numbered) {
      std::string& t = w.begin();
      t += "document.write(\"<td>";
      t += word;
      if (numbered) t += std::to_string(k);
      t += tail;
      w.end();
    };
    if (p.guessing) heading("Guessing", 0, false);
    for (int32_t k = 1; k <= p.M - 1; ++k) heading("Location", k, true);
    for (int32_t d = 1; d <= p.D; ++d) heading("Discrimination", d, true);
    if (p.family == 2)
      for (int32_t k = 1; k <= p.M - 1; ++k) heading("S_", k, true);
    else if (p.family == 1)
      heading("S_1", 0, false);
  }

  // The value line of V, W at index list L (and the rating-scale "[0").
  void value(bool se, std::string_view V, std::string_view W, std::initializer_list<int64_t> L,
             bool rating = false) {
    std::string index;
    bool firstl = true;
    for (int64_t i : L) {
      if (!firstl) index += "][";
      add_i5(index, i);
      firstl = false;
    }
    if (rating) index += "][0";
    std::string& t = w.begin();
    t += "document.write(\"<td align=\\\"right\\\">\"+";
    t += V;
    t += '[';
    t += index;
    t += "]+\"</td>";
    if (se) {
      t += "<td align=\\\"right\\\">\"+";
      t += W;
      t += '[';
      t += index;
      t += "]+\"</td>";
    }
    t += "\");";
    w.end();
  }
  void blank(bool se, bool plain = false) {
    if (!se)
      line("document.write(\"<td align=\\\"right\\\">&nbsp;</td>\");");
    else if (plain)
      line("document.write(\"<td>&nbsp;</td><td>&nbsp;</td>\");");
    else
      line(
          "document.write(\"<td align=\\\"right\\\">&nbsp;</td><td "
          "align=\\\"right\\\">&nbsp;</td>\");");
  }
  void dash(bool se) {
    if (se)
      line(
          "document.write(\"<td align=\\\"center\\\">-</td><td "
          "align=\\\"center\\\">-</td>\");");
    else
      line("document.write(\"<td align=\\\"center\\\">-</td>\");");
  }

  void values(bool se, int32_t r, int32_t i, bool comparison) {
    const int32_t M = p.M, D = p.D;
    auto present = [&](int32_t s) { return s <= PatternMatrixRecord::SLOTS && code(i, s) != 0; };
    if (p.guessing) {
      if (present(1))
        value(se, "Gamma", "GSE", {r - 1, i - 1});
      else
        blank(se);
    }
    for (int32_t k = 1; k <= M - 1; ++k) {
      if (present(k + 2))
        value(se, "B", "BSE", {r - 1, i - 1, k - 1});
      else
        blank(se, comparison);
    }
    const int32_t t = model_code(i);
    for (int32_t d = 1; d <= D; ++d) {
      if (present(M + 2 + d))
        value(se, "Alpha", "ASE", {r - 1, i - 1, d - 1});
      else if (t == 3 || t == 5)
        dash(se);
      else
        blank(se);
    }
    if (p.family == 2) {
      for (int32_t k = 1; k <= M - 1; ++k) {
        if (present(M + D + 3 + k))
          value(se, "S", "SSE", {r - 1, i - 1, k - 1});
        else
          blank(se);
      }
    } else if (p.family == 1) {
      if (present(M + D + 4))
        value(se, "S", "SSE", {r - 1, i - 1}, true);
      else
        blank(se);
    }
  }

  void fit_cells(bool align, int32_t r) {
    for (std::string_view X : kFit) {
      std::string& t = w.begin();
      t += align ? "document.write(\"<td align=\\\"right\\\">\"+" : "document.write(\"<td>\"+";
      t += X;
      t += '[';
      add_i5(t, r - 1);
      t += "]+\"</td>\");";
      w.end();
    }
  }

  void comparison(bool se) {
    const int32_t span = se ? 2 * p.P : p.P;
    line("document.write(\"<h3>Results Comparison for All Data Set (Logistic Metric)</h3>\")");
    line("document.write(\"<p>\");");
    line("document.write(\"<table width=\\\"50\\\" border=\\\"1\\\">\");");
    line("document.write(\"<tr><th>&nbsp;</th><th colspan=\\\"4\\\">Model Fit</th>\");");
    for (int32_t i = 1; i <= p.n; ++i) {
      std::string& t = w.begin();
      t += "document.write(\"<th colspan=\\\"";
      t += std::to_string(span);
      t += "\\\">Item ";
      t += std::to_string(i);
      t += ": \"+CPTYPE[";
      add_i5(t, i - 1);
      t += "]+\"</th>\");";
      w.end();
    }
    line("document.write(\"</tr>\");");
    line(
        "document.write(\"<tr><td>Set</td><td>-2LOG</td><td>AIC</td><td>BIC</td><td>CAIC</"
        "td>\");");
    for (int32_t i = 1; i <= p.n; ++i) headings(se);
    line("document.write(\"</tr>\");");
    for (int32_t r = 1; r <= p.R; ++r) {
      line("document.write(\"<tr>\");");
      w.begin() += "document.write(\"<td>" + std::to_string(r) + "</td>\");";
      w.end();
      fit_cells(se, r);
      for (int32_t i = 1; i <= p.n; ++i) values(se, r, i, true);
      line("document.write(\"</tr>\");");
    }
    line("document.write(\"</table>\");");
    line("document.write(\"</p>\");");
  }

  void data_set(bool se, int32_t r) {
    const int32_t span = se ? 2 * p.P : p.P;
    w.begin() += "document.write(\"<h3>Results for Data Set " + std::to_string(r) + "</h3>\")";
    w.end();
    line("document.write(\"<p>ModelFit Result:\");");
    line("document.write(\"<table width=\\\"200\\\" border=\\\"1\\\">\");");
    line("document.write(\"<tr>\");");
    line("document.write(\"<td>-2LOG</td>\");");
    line("document.write(\"<td>AIC</td>\");");
    line("document.write(\"<td>BIC</td>\");");
    line("document.write(\"<td>CAIC</td>\");");
    line("document.write(\"</tr>\");");
    line("document.write(\"<tr>\");");
    fit_cells(true, r);
    line("document.write(\"</tr>\");");
    line("document.write(\"</table>\");");
    line("document.write(\"</p>\");");
    line("document.write(\"<p>Parameter Estimation Table:\");");
    line("document.write(\"<table width=\\\"50\\\" border=\\\"1\\\">\");");
    w.begin() += "document.write(\"<tr><th colspan=\\\"2\\\">&nbsp;</th><th colspan=\\\"" +
                 std::to_string(span) + "\\\">Logistic Metric</th></tr>   \");";
    w.end();
    line("document.write(\"<tr><td>Item_Names</td><td>Para._Type</td>\");");
    headings(se);
    line("document.write(\"</tr>\");");
    for (int32_t i = 1; i <= p.n; ++i) {
      w.begin() += std::string("document.write(\"<tr id=\\\"") + (se ? "NR_" : "SR_") +
                   std::to_string(r) + "_" + std::to_string(i) + "\\\">\");";
      w.end();
      std::string& t = w.begin();
      t += "document.write(\"<td>\"+CLABEL[";
      add_i5(t, i - 1);
      t += "]+\"</td><td>\"+CPTYPE[";
      add_i5(t, i - 1);
      t += "]+\"</td>\");";
      w.end();
      values(se, r, i, false);
      line("document.write(\"</tr>\");");
    }
    line("document.write(\"</table>\");");
    line("document.write(\"</p>\");");
  }
};

}  // namespace

void IRTHTML_RIGHT(int unit) {
  const Pane p = pane();
  RightWriter rw{Writer(unit), p};
  // Without standard errors the tables without them show from the start.
  const bool se = page_errors();
  const auto division = [&](std::string_view id, bool shown) {
    rw.line("document.write(\"<div id=\\\"" + std::string(id) + "\\\" style=\\\"display:" +
            (shown ? "block" : "none") + ";\\\" >\")");
  };
  division("CompForm", false);
  division("CompNormal", se);
  rw.comparison(true);
  rw.line("document.write(\"</div>\")");
  division("CompNoSE", !se);
  rw.comparison(false);
  rw.line("document.write(\"</div>\")");
  rw.line("document.write(\"</div>\")");
  division("ShowNormal", se);
  for (int32_t r = 1; r <= p.R; ++r) rw.data_set(true, r);
  rw.line("document.write(\"</div>\")");
  division("ShowNoSE", !se);
  for (int32_t r = 1; r <= p.R; ++r) rw.data_set(false, r);
  rw.line("document.write(\"</div>\")");
}

}  // namespace pellam
