// ptpoly.cpp: the parameter estimate report (see ptpoly.h).
#include "output/ptpoly.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "likelihood/girtfcn.h"
#include "model/patarg_listing.h"
#include "output/estimate_tables.h"
#include "output/pcurve.h"
#include "output/putlin.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Table headings: the pieces of the heading's format with the column
// counts written between them. Counts are written in as many digits as they
// take (one for the usual 1 to 9 columns); a count of 0 is a zero repeat.
// Each column's name ends at the end of its cell of W columns
// (estimate_cell_width), as the rows' numbers do.
enum class Heading { Guess, Dichotomous, DichotomousCov, Gpcm, GpcmCov, Nominal, NominalCov };

std::string build(std::initializer_list<std::string_view> pieces,
                  std::initializer_list<int32_t> counts) {
  std::string f;
  auto c = counts.begin();
  for (std::string_view p : pieces) {
    f += p;
    if (c != counts.end()) f += std::to_string(*c++);
  }
  return f;
}

// The format of a heading; LOWER selects the b columns of the difficulty form.
std::string heading_format(Heading h, bool lower, int32_t n1, int32_t n2, int32_t n3,
                           int32_t n4) {
  const int W = estimate_cell_width();
  const std::string x3 = std::to_string(W - 3) + "X", x8 = std::to_string(W - 8) + "X";
  const std::string names = "(4X,'ITEM',2X,'NAMES',5X,'TYPE',";
  const std::string guess = names + x3 + ",'c_1',";
  const std::string B = "(" + x3 + (lower ? ",'b_',I1)," : ",'B_',I1),");
  const std::string slopes = "(" + x3 + ",'a_',I1),";
  const std::string loadings = "(" + x3 + ",'f_',I1),";
  const std::string labels = "(" + x8 + ",A8))";
  switch (h) {
    case Heading::Guess:
      return build({guess, B, slopes, loadings, labels}, {n1, n2, n3, n4});
    case Heading::Dichotomous:
      return build({names, B, slopes, "(" + x3 + ",'f_',I1))"}, {n1, n2, n3});
    case Heading::DichotomousCov:
      return build({names, B, slopes, loadings, labels}, {n1, n2, n3, n4});
    case Heading::Gpcm:
      return build({names, B, "(" + x3 + ",'a_',I1)," + x8 + ",A)"}, {n1, n2});
    case Heading::GpcmCov:
      return build({names, B, "(" + x3 + ",'a_',I1)," + x8 + ",A,", labels}, {n1, n2, n4});
    case Heading::Nominal:
      return build({names, B, slopes, "(" + x3 + ",'S_',I1))"}, {n1, n2, n3});
    case Heading::NominalCov:
      return build({names, B, slopes, "(" + x3 + ",'S_',I1)", labels}, {n1, n2, n3, n4});
  }
  return {};
}

// Writes a heading: its three (or two, for GPCM with "Location") index
// lists 1..n and, for the covariate forms, the item-covariate labels.
struct HeadingWriter {
  std::span<const char> LABELS;
  std::vector<int32_t> iota;
  std::vector<std::string> covariates;

  explicit HeadingWriter(std::span<const char> labels) : LABELS(labels) {
    const int32_t n = std::max({RUNOPT.MAXCAT, FACINF.FACTORS, 1});
    iota.resize(std::size_t(n));
    std::iota(iota.begin(), iota.end(), 1);
    // Each label ends at the end of its cell, as the other names do: its
    // trailing blanks moved before it.
    for (int32_t k = 1; k <= COVCOM.NICOVT && k <= int32_t(RUNOPT.NIRTS.size()); ++k) {
      std::string name = item_name(LABELS, RUNOPT.NIRTS[std::size_t(k - 1)]);
      const std::size_t end = name.find_last_not_of(' ') + 1;
      covariates.push_back(std::string(name.size() - end, ' ') + name.substr(0, end));
    }
  }
  std::span<const int32_t> list(int32_t n) const {
    return std::span<const int32_t>(iota.data(), std::size_t(std::clamp<int32_t>(n, 0, int32_t(iota.size()))));
  }
  // The first table's heading: the columns of general_columns (putlin.h),
  // each family's under its own names, after the guessing column where an
  // item has one, before the item covariates' labels.
  void write_general(bool guessing) const {
    const TableColumns c = general_columns();
    const int32_t D = std::max(FACINF.FACTORS, 0);
    const int W = estimate_cell_width();
    const std::string x3 = std::to_string(W - 3) + "X", x8 = std::to_string(W - 8) + "X";
    const auto group = [&](int32_t n, std::string_view name) {
      return "," + std::to_string(n) + "(" + x3 + ",'" + std::string(name) + "',I1)";
    };
    std::string f = "(4X,'ITEM',2X,'NAMES',5X,'TYPE'";
    if (guessing) f += "," + x3 + ",'c_1'";
    f += group(c.B, "B_") + group(D, "a_");
    std::vector<rt::Item> items{list(c.B), list(D)};
    if (c.loadings) {
      f += group(D, "f_");
      items.push_back(list(D));
    }
    if (c.location) {
      f += "," + x8 + ",A";
      items.push_back(std::string_view("Location"));
    }
    if (c.S > 0) {
      f += group(c.S, "S_");
      items.push_back(list(c.S));
    }
    if (!covariates.empty()) {
      f += "," + std::to_string(covariates.size()) + "(" + x8 + ",A8)";
      items.push_back(std::span<const std::string>(covariates));
    }
    f += ")";
    rt::write(UNIT_LISTING, f, std::span<const rt::Item>(items));
  }
  void write(Heading h, bool lower, int32_t n1, int32_t n2, int32_t n3) const {
    const int32_t n4 = int32_t(covariates.size());
    const std::string f = heading_format(h, lower, n1, n2, n3, n4);
    std::vector<rt::Item> items{list(n1), list(n2)};
    if (h == Heading::Gpcm || h == Heading::GpcmCov)
      items.push_back(std::string_view("Location"));
    else
      items.push_back(list(n3));
    if (h == Heading::DichotomousCov || h == Heading::GpcmCov || h == Heading::NominalCov)
      items.push_back(std::span<const std::string>(covariates));
    rt::write(UNIT_LISTING, f, std::span<const rt::Item>(items));
  }
};

// The method label of the metric line: the estimator whose estimates the
// tables give. METHOD 1 is the MML driver, by its method; METHOD 2 the
// result steps of MCEM and MCMC.
std::string_view method_label(int32_t METHOD) {
  if (METHOD == 2) return RUNOPT.ESTIMATE == 2 ? "  MCEM  " : "  MCMC  ";
  switch (TECOPT.NEWTON) {
    case 2:
      return " MML/EM ";
    case 3:
      return " MML/UNCMIN ";
    case 7:
      return " MML/SQP ";
    default:
      return " MML/BFGS ";
  }
}

void suspension_note() {
  rt::write(UNIT_LISTING,
            "(/4X,'STANDARD ERRORS NEED TO BE CONVERTED. PRINTING',' OF SE IS TEMPORARILY "
            "SUSPENDED')");
}

// A multilevel line: cells of W + 1 columns after a 13-column lead, W the
// estimate tables' width, each value with their decimals (TECHNICAL D, at
// least 3).
int multilevel_digits() { return std::clamp(CTLCOM.JDIGIT, 3, 9); }
int multilevel_width() { return std::max(10, multilevel_digits() + 5); }

struct CellLine {
  std::string s;
  void cell(int32_t code, std::span<const double> X) {
    s.erase(s.find_last_not_of(' ') + 1);
    const int W = multilevel_width();
    if (code >= 1 && std::size_t(code) <= X.size())
      s += " " + rt::real_field(X[std::size_t(code - 1)], W, multilevel_digits());
    else
      s += std::string(std::size_t(W), ' ') + "-";
    if (s.size() > 256) s.resize(256);
  }
  void write() {
    s.erase(s.find_last_not_of(' ') + 1);
    rt::write(UNIT_LISTING, "(A)", {std::string_view(s)});
  }
};

std::vector<int32_t> from_zero(int32_t n) {
  std::vector<int32_t> v(std::size_t(std::max(n, 0)));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

void multilevel_tables(std::span<const double> X) {
  const int32_t NMLB = std::clamp(MLRCOM.MLSIZE1, 0, 99);
  const int32_t NMLG = std::clamp(MLRCOM.MLSIZE2, 0, PatternMatrixRecord::SLOTS);
  const int32_t NMLU = std::clamp(MLRCOM.MLNRAND, 0, 30);
  const auto code = [](int32_t r, int32_t s) {
    return r <= PatternMatrixRecord::ROWS && s <= PatternMatrixRecord::SLOTS
               ? PATTERN_MATRIX.at(r, s)
               : 0;
  };
  rt::write(UNIT_LISTING, "(3X,'MULTILEVEL MODEL ESTIMATIONS')");
  const std::vector<int32_t> b = from_zero(NMLB), g = from_zero(NMLG), u = from_zero(NMLU);
  const std::string gap = std::to_string(multilevel_width() - 1) + "X";
  rt::write(UNIT_LISTING, build({"(/13X,", "(" + gap + ",'B',I1)," + gap + ",'D1')"}, {NMLB}),
            {std::span<const int32_t>(b)});
  CellLine l1{rt::format("(4X,'L1: THETA ')")};
  for (int32_t m = 1; m <= NMLB; ++m) l1.cell(code(500, m), X);
  l1.cell(D1CODE, X);
  l1.write();
  rt::write(UNIT_LISTING, build({"(/13X,", "(" + gap + ",'G',I1))"}, {NMLG}),
            {std::span<const int32_t>(g)});
  for (int32_t j = 1; j <= NMLB; ++j) {
    CellLine l2{rt::format("(4X,'L2:',4X,'B',I1)", {j - 1})};
    for (int32_t k = 1; k <= NMLG; ++k) l2.cell(code(500 + j, k), X);
    l2.write();
  }
  rt::write(UNIT_LISTING, build({"(/4X,'L2:',6X", "(" + gap + ",'U',I1))"}, {NMLU}),
            {std::span<const int32_t>(u)});
  for (int32_t r = 1; r <= NMLU; ++r) {
    CellLine lu{rt::format("(11X,'U',I1)", {r - 1})};
    for (int32_t m = 1; m <= r; ++m) {
      const std::size_t at = std::size_t(r * (r - 1) / 2 + m);
      lu.cell(at <= PATTERN_MATRIX.RPATMX.size() ? PATTERN_MATRIX.RPATMX[at - 1] : 0, X);
    }
    lu.write();
  }
}

// The stem of the curve files: the model file's name without its extension.
std::string curve_stem() { return derived_stem(MODELFN.str()); }

void spline_section(std::span<const double> X, std::span<const double> SE) {
  const int32_t K = std::clamp(MLRCOM.KNOTS, 0, 50);
  const int32_t first = PARVAL.NFRCE - K + 1;
  const auto at = [](std::span<const double> v, int32_t i) {
    return i >= 1 && std::size_t(i) <= v.size() ? v[std::size_t(i - 1)] : 0.0;
  };
  for (int32_t lo = 1; lo <= K; lo += 10) {
    const int32_t hi = std::min(lo + 9, K);
    std::vector<int32_t> knots;
    std::vector<double> coef, err;
    for (int32_t k = lo; k <= hi; ++k) {
      knots.push_back(k);
      coef.push_back(at(X, first + k - 1));
      err.push_back(at(SE, first + k - 1));
    }
    rt::write(UNIT_LISTING, "(/' KNOTS ',10I10)", {std::span<const int32_t>(knots)});
    rt::write(UNIT_LISTING, "(7X,10F10.2)", {std::span<const double>(coef)});
    if (TECOPT.ARBADF == 1)
      rt::write(UNIT_LISTING, "(7X,10F10.2)", {std::span<const double>(err)});
  }
  // The names as the curve-file writer creates them.
  const std::string digits =
      rt::format("(I1,I1,I1)", {std::clamp(MLRCOM.BSP, 0, 9), (K / 10) % 10, K % 10});
  const std::string stem = curve_stem() + "RC" + digits;
  rt::write(UNIT_LISTING, "(/' B-SPLINE curve data is written in    ',A)",
            {std::string_view(stem + ".ZUV")});
  rt::write(UNIT_LISTING, "(38X,A)", {std::string_view(stem + ".DAT")});
  rt::write(UNIT_LISTING, "(' The R script to plot BSP curve is in ',A)",
            {std::string_view(stem + ".R")});
}

// The subject covariates' effects and the DIF table of the first group
// covariate, each value in a cell of the estimate tables' width with their
// decimals (TECHNICAL D), as the item covariates' effects have them, so that
// the scores can be computed again from the listing: a subject covariate's
// effect ends where its standard error below it ends, a DIF effect under
// its heading DIF_Bk.
void covariate_sections(std::span<const double> X, std::span<const double> SE,
                        std::span<const int32_t> INDX, std::span<const char> LABELS) {
  const int32_t IVB = DATDES.IVB;
  const int W = estimate_cell_width();
  const int digits = std::clamp(CTLCOM.JDIGIT, 0, 9);
  // A value that is not there (a slot not estimated: no standard error)
  // is the dash at the cell's end, as in the item tables.
  const auto cell = [&](double v) {
    return std::isfinite(v) && v <= 1.0E30 ? rt::real_field(v == 0.0 ? 0.0 : v, W, digits)
                                          : std::string(std::size_t(W - 1), ' ') + "-";
  };
  for (int32_t i = 1; i <= std::min(COVCOM.NSCOVT, 10); ++i) {
    const int32_t v = COVCOM.JCOVT[std::size_t(i - 1)];
    const int32_t code = COVCOM.SCCODE[std::size_t(i - 1)];
    rt::write(UNIT_LISTING, "(/4X,I4,2X,A8,2X,'COVAR.',A)",
              {v, std::string_view(item_name(LABELS, v)),
               std::string_view(cell(report_value(code, X)))});
    if (TECOPT.ARBADF == 1)
      rt::write(UNIT_LISTING, "(26X,A)", {std::string_view(cell(report_error(code, SE)))});
  }
  if (COVCOM.NGCOVT < 1) return;
  const int32_t L = std::clamp(COVCOM.GCOVT[0] / 1000, 1, Covcom::LD_GCEFF + 1);
  const int32_t v = COVCOM.GCOVT[0] - 1000 * (COVCOM.GCOVT[0] / 1000);
  rt::write(UNIT_LISTING, "(//4X,'DIF FOCAL GROUP (',A,')')",
            {std::string_view(item_name(LABELS, v))});
  const std::vector<int32_t> levels = [&] {
    std::vector<int32_t> l(std::size_t(L - 1));
    std::iota(l.begin(), l.end(), 1);
    return l;
  }();
  // The heading's cells are W wide after an 18-column lead, as the rows'.
  rt::write(UNIT_LISTING,
            build({"(4X,'ITEM',2X,'NAMES',3X,", "(" + std::to_string(W - 6) + "X,'DIF_B',I1))"},
                  {L - 1}),
            {std::span<const int32_t>(levels)});
  for (int32_t j = 1; j <= std::min(IVB, 200); ++j) {
    std::string eff, err;
    for (int32_t k = 1; k <= L - 1; ++k) {
      const int32_t code = COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(k - 1)];
      eff += cell(report_value(code, X));
      err += cell(report_error(code, SE));
    }
    const int32_t var = std::size_t(j) <= INDX.size() ? INDX[std::size_t(j - 1)] : 0;
    rt::write(UNIT_LISTING, "(5X,I3,A10,A)",
              {var, std::string_view(item_name(LABELS, var)), std::string_view(eff)});
    if (TECOPT.ARBADF == 1) rt::write(UNIT_LISTING, "(18X,A)", {std::string_view(err)});
  }
}

// Latent mean and SD, multilevel, B-spline and covariate sections of group G.
void group_sections(int32_t G, std::span<const double> X, std::span<const double> SE,
                    std::span<const int32_t> INDX, std::span<const char> LABELS) {
  const int32_t mean = GRPCOM.MEANCD[std::size_t(G - 1)];
  const int32_t sd = GRPCOM.SDCD[std::size_t(G - 1)];
  if (CTLCOM.print_level >= 1) {
    rt::write(UNIT_LISTING, "(/'<PTPOLY> GMEAN(',I1,')=',I3)", {G, mean});
    rt::write(UNIT_LISTING, "('<PTPOLY> GSD  (',I1,')=',I3)", {G, sd});
  }
  if (mean == 0)
    rt::write(UNIT_LISTING, "(/3X,'MEAN               ',F12.4)", {0.0});
  else if (mean >= 1)
    rt::write(UNIT_LISTING, "(/3X,'MEAN               ',F12.4)", {report_value(mean, X)});
  if (sd == -1) {
    // 1, or the SD of a trait with a variance of its own (GETMEANSD).
    double m = 0.0, s = 1.0;
    GETMEANSD(X, G, m, s);
    rt::write(UNIT_LISTING, "(3X,'STANDARD DEVIATION ',F12.4/)", {s});
  }
  else if (sd >= 1)
    rt::write(UNIT_LISTING, "(3X,'STANDARD DEVIATION ',F12.4/)", {report_value(sd, X)});
  if (MLRCOM.MLFLAG >= 1) multilevel_tables(X);
  if (MLRCOM.BSP >= 1) spline_section(X, SE);
  covariate_sections(X, SE, INDX, LABELS);
}

void title() {
  switch (RUNOPT.JMODEL) {
    case 1: rt::write(UNIT_LISTING, "(/4X,'A DICHOTOMOUS IRT MODEL')"); break;
    case 2: rt::write(UNIT_LISTING, "(/4X,'A POLYTOMOUS PARTIAL CREDIT MODEL')"); break;
    case 3: rt::write(UNIT_LISTING, "(/4X,'A POLYTOMOUS RATING SCALE MODEL')"); break;
    case 4: rt::write(UNIT_LISTING, "(/4X,'A POLYTOMOUS GRADED RESPONSE MODEL')"); break;
    case 5: rt::write(UNIT_LISTING, "(/4X,'A POLYTOMOUS NOMINAL RESPONSE MODEL')"); break;
    case 6: rt::write(UNIT_LISTING, "(/4X,'MOKKEN SCALES ANALYSIS')"); break;
    default: break;
  }
}

void convergence_and_fit(std::span<const double> FVAL, int32_t NITER) {
  if (RUNOPT.ESTIMATE == 3) {
    const int32_t burn = TECOPT.ITRELP;
    const int32_t total = burn >= 1000 ? burn + 1000 : 2 * burn;
    rt::write(UNIT_LISTING, "(//2X,'MCMC ESTIMATION PERFORMS ',I5,' RUNS WITH ',I4,' BURN-INS')",
              {total, burn});
  } else if (NITER >= TECOPT.ITENOR || SOLVER_END.converged == 0) {
    // The iteration limit, or a stop of the solver other than its own
    // convergence rule: the line says so, with the solver's reason and the
    // iterations done. Counts of more than five digits are written in full,
    // after a blank.
    if (NITER > 99999)
      rt::write(UNIT_LISTING, "(//2X,'ESTIMATION MAY NOT CONVERG AT ',I0,' ITERATIONS')", {NITER});
    else
      rt::write(UNIT_LISTING, "(//2X,'ESTIMATION MAY NOT CONVERG AT',I5,' ITERATIONS')", {NITER});
    if (!SOLVER_END.reason.empty())
      rt::write(UNIT_LISTING, "(2X,'SOLVER STOPPED: ',A)", {std::string_view(SOLVER_END.reason)});
    else if (NITER >= TECOPT.ITENOR)
      rt::write(UNIT_LISTING, "(2X,'SOLVER STOPPED: ITERATION LIMIT REACHED')");
  } else {
    if (NITER > 99999 || TECOPT.ITENOR > 99999)
      rt::write(UNIT_LISTING,
                "(//2X,'ESTIMATION CONVERGED AT ',I0,' ITERATIONS WITH A MAXIMUM OF ',I0)",
                {NITER, TECOPT.ITENOR});
    else
      rt::write(UNIT_LISTING,
                "(//2X,'ESTIMATION CONVERGED AT',I5,' ITERATIONS WITH A MAXIMUM OF ',I5)",
                {NITER, TECOPT.ITENOR});
    if (!SOLVER_END.note.empty())
      rt::write(UNIT_LISTING, "(2X,'NOTE: ',A)", {std::string_view(SOLVER_END.note)});
  }
  const double D = FVAL.size() >= 2 ? FVAL[1] : 0.0;
  const double p = PARVAL.NFRCE;
  const double lnN = std::log(fit_cases());
  rt::write(UNIT_LISTING, "(/2X,'-2 LOG LIKELIHOOD FUNCTION',F15.3)", {D});
  rt::write(UNIT_LISTING, "(/2X,'ITEM AIC   ',F15.3)", {D + 2.0 * p});
  rt::write(UNIT_LISTING, "(2X,'ITEM BIC   ',F15.3)", {D + lnN * p});
  rt::write(UNIT_LISTING, "(2X,'ITEM CAIC  ',F15.3)", {D + lnN * p + p});
}

void diagnosis(std::span<const char> LABELS) {
  const int32_t nic = std::clamp(COVCOM.NICOVT, 0, int32_t(RUNOPT.NIRTS.size()));
  const int32_t nsc = std::clamp(COVCOM.NSCOVT, 0, int32_t(COVCOM.JCOVT.size()));
  rt::write(UNIT_LISTING, "('<PTPOLY> ICOVARIATE=',I4,' NIRTS=',5I4)",
            {COVCOM.NICOVT, std::span<const int32_t>(RUNOPT.NIRTS.data(), std::size_t(nic))});
  rt::write(UNIT_LISTING, "(9X,'SCOVARIATE=',I4,' JCOVT=',5I4)",
            {COVCOM.NSCOVT, std::span<const int32_t>(COVCOM.JCOVT.data(), std::size_t(nsc))});
  rt::write(UNIT_LISTING, "(9X,'NIDUP=',I4)", {COVCOM.NIDUP});
  std::vector<std::string> names;
  const int32_t n = COVCOM.NICOVT + DATDES.IVB + COVCOM.NSCOVT - COVCOM.NIDUP;
  for (int32_t v = 1; v <= n; ++v) names.push_back(item_name(LABELS, v));
  rt::write(UNIT_LISTING, "(9X,'LABELS=',10(2X,A8))", {std::span<const std::string>(names)});
}

// The families of the items listed, for the closing notes.
struct Families {
  bool binary = false, guessing = false, gpcm = false, rating = false, graded = false,
       nominal = false;
};

// The notes after the tables: for every family listed, the formula in which
// its printed parameters enter the model (B, a, S and c as the general
// table prints them; aθ the sum of slope times trait over the dimensions).
void closing_notes(const Families& f) {
  // The trait letter of the notes.
  constexpr std::string_view kTheta = "\xce\xb8";
  const std::string_view t = kTheta;
  if (f.binary) {
    rt::write(UNIT_LISTING, "(//' NOTE FOR BINARY MODEL')");
    rt::write(UNIT_LISTING,
              "(' Logit function in display is \"a',A,' + B\", f_x are factor loadings')", {t});
    if (f.guessing)
      rt::write(UNIT_LISTING, "(' P(1) = c_1 + (1 - c_1)/(1 + exp(-(a',A,' + B)))')", {t});
    else
      rt::write(UNIT_LISTING, "(' P(1) = 1/(1 + exp(-(a',A,' + B)))')", {t});
  }
  if (f.gpcm) {
    rt::write(UNIT_LISTING, "(//' NOTE FOR GENERALIZED PARTIAL CREDIT',' MODEL')");
    rt::write(UNIT_LISTING,
              "(' Logit function in display is \"k*a',A,' - B(k)\", category k against category 0')",
              {t});
    rt::write(UNIT_LISTING,
              "(' P(k) = exp(k*a',A,' - B(k))/sum over m = 0..K-1 of exp(m*a',A,' - B(m)), B(0) = 0')",
              {t, t});
    if (FACINF.FACTORS == 1)
      rt::write(UNIT_LISTING,
                "(' Intersections B_v: k*a',A,' - B(k) = a(',A,' - B_1) + ... + a(',A,' - B_k)')",
                {t, t, t});
  }
  if (f.rating) {
    rt::write(UNIT_LISTING, "(//' NOTE FOR RATING SCALE MODEL')");
    rt::write(UNIT_LISTING,
              "(' Logit function in display is \"k*(',A,' - S_1) - B(k)\", category k against',"
              "' category 0')",
              {t});
    rt::write(UNIT_LISTING,
              "(' P(k) = exp(k*(',A,' - S_1) - B(k))/sum over m = 0..K-1 of exp(m*(',A,"
              "' - S_1) - B(m)), B(0) = 0, B(K-1) = 0')",
              {t, t});
  }
  if (f.graded) {
    rt::write(UNIT_LISTING, "(//' NOTE FOR GRADED RESPONSE MODEL')");
    rt::write(UNIT_LISTING,
              "(' Logit function in display is \"a',A,' + B(k)\", f_x are factor loadings')", {t});
    rt::write(UNIT_LISTING, "(' P(X >= k) = 1/(1 + exp(-(a',A,' + B(k)))), k = 1..K-1')", {t});
  }
  if (f.nominal) {
    rt::write(UNIT_LISTING, "(//' NOTE FOR NOMINAL RESPONSE MODEL')");
    rt::write(UNIT_LISTING, "(' Logit function in display is \"S(k)',A,' + B(k)\"')", {t});
    rt::write(UNIT_LISTING,
              "(' P(k) = exp(S(k)',A,' + B(k))/sum over m = 0..K-1 of exp(S(m)',A,' + B(m)),',"
              "' S(0) = B(0) = 0')",
              {t, t});
    rt::write(UNIT_LISTING,
              "(' Boundaries: S(k)',A,' + B(k) - S(k-1)',A,' - B(k-1) = S_k(',A,' - B_k);',"
              "' centred: P(k) as above over categories 1..K')",
              {t, t, t});
  }
}

}  // namespace

void PTPOLY(std::span<const double> X, std::span<const double> FVAL, std::span<const double> SE,
            std::span<const int32_t> INDX, std::span<const char> LABELS, int32_t METHOD,
            int32_t NITER) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t M = std::max(RUNOPT.MAXCAT, 1);
  const int32_t D = std::max(FACINF.FACTORS, 0);
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const std::string_view label = method_label(METHOD);

  title();
  if (rotation_applies())
    rt::write(UNIT_LISTING,
              "(4X,'STANDARD ERRORS WERE NOT COMPUTED DUE TO ','FACTOR ROTATION')");
  if (PARVAL.DSCALE == double(1.7f))
    rt::write(UNIT_LISTING, "(/12X,' PARAMETER ESTIMATES --',A,'(NORMAL OGIVE MODEL)')", {label});
  else
    rt::write(UNIT_LISTING, "(/12X,' PARAMETER ESTIMATES --',A,'(LOGISTIC MODEL)')", {label});

  EstimateTables T(IVB, M, D);
  const HeadingWriter heading(LABELS);
  const bool cov = COVCOM.NICOVT >= 1;
  int32_t last_type = 0;
  Families families;
  // Item rows beyond the PATTERN MATRIX belong to no group it holds.
  const int32_t groups = IVB >= 1 ? std::min(NGRP, PatternMatrixRecord::ROWS / IVB) : NGRP;
  for (int32_t g = 1; g <= groups; ++g) {
    build_item_tables(T, g, X, SE);
    if (g == 1) convergence_and_fit(FVAL, NITER);
    if (CTLCOM.print_level >= 2) diagnosis(LABELS);
    if (g == 1)
      rt::write(UNIT_LISTING,
                "(/34X,'PARAMETERS',/14X,'------------------LOGISTIC METRIC------------------')");
    if (NGRP >= 2)
      rt::write(UNIT_LISTING, "('   GROUP ',I2,': N=',I8)", {g, GRPCOM.NCASEG[std::size_t(g - 1)]});

    // General table.
    heading.write_general(T.guessing);
    bool dichotomous = false, gpcm = false, nominal = false;
    for (int32_t j = 1; j <= IVB; ++j) {
      last_type = display_type(ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]);
      dichotomous |= (last_type >= 1 && last_type <= 4) || last_type == 7;
      gpcm |= last_type == 5;
      nominal |= last_type == 8;
      families.binary |= last_type >= 1 && last_type <= 4;
      families.gpcm |= last_type == 5;
      families.rating |= last_type == 6;
      families.graded |= last_type == 7;
      families.nominal |= last_type == 8;
    }
    families.guessing |= T.guessing;
    PUTLIN(T.guessing, INDX, LABELS, T, T.BTAB, 1, TECOPT.ARBADF, X, SE);

    // Derived tables, without standard errors.
    const int32_t saved = TECOPT.ARBADF;
    TECOPT.ARBADF = 0;
    if (dichotomous) {
      // The places on the trait, in a copy: the later tables take the
      // estimates as they are.
      EstimateTables P = T;
      difficulty_form(P);
      rt::write(UNIT_LISTING, "(/)");
      if (cov)
        heading.write(Heading::DichotomousCov, true, M - 1, D, D);
      else if (P.guessing)
        heading.write(Heading::Guess, true, M - 1, D, D);
      else
        heading.write(Heading::Dichotomous, true, M - 1, D, D);
      PUTLIN(P.guessing, INDX, LABELS, P, P.BTAB, 2, TECOPT.ARBADF, X, SE);
      rt::write(UNIT_LISTING, "(/10X,'Note: b = -B/a')");
      // With several traits the form divides by the length of the slopes.
      if (D > 1)
        rt::write(UNIT_LISTING,
                  "(16X,'with several traits b = -B/sqrt(a_1^2 + ... + a_D^2),',"
                  "' the multidimensional difficulty')");
      if (gpcm)
        rt::write(UNIT_LISTING,
                  "(16X,'GPCM items: b_1 = B_1/a, b_k = (B_k - B_(k-1))/a,',"
                  "' their intersections')");
      if (saved >= 1) suspension_note();
      if (last_type == 1) {
        rasch_form(P);
        rt::write(UNIT_LISTING, "(/)");
        heading.write(cov ? Heading::DichotomousCov : Heading::Dichotomous, false, M - 1, D, D);
        PUTLIN(P.guessing, INDX, LABELS, P, P.BTAB, 2, 3, X, SE);
      }
    }
    if (gpcm && D == 1) {
      rt::write(UNIT_LISTING, "(/2X,'GPCM INTERSECTION PARAMETERS')");
      gpcm_intersections(T);
      heading.write(cov ? Heading::GpcmCov : Heading::Gpcm, false, M - 1, D, 0);
      PUTLIN(T.guessing, INDX, LABELS, T, T.BTAB, 3, TECOPT.ARBADF, X, SE);
      if (saved >= 1) suspension_note();
    }
    if (nominal) {
      // The boundary table plain, the last table centred; the user's choice
      // comes back for the next group's first table, whose heading follows it.
      const int32_t staths = RUNOPT.STATHS;
      RUNOPT.STATHS = 0;
      rt::write(UNIT_LISTING,
                "(/2X,'CATEGORY BOUNDARY DISCRIMINATION AND ',' CATEGORY INTERSECTION "
                "PARAMETERS')");
      nominal_boundaries(T);
      heading.write(cov ? Heading::NominalCov : Heading::Nominal, false, M - 1, D, M - 1);
      PUTLIN(T.guessing, INDX, LABELS, T, T.XTAB, 4, TECOPT.ARBADF, X, SE);
      if (saved >= 1) suspension_note();
      RUNOPT.STATHS = 1;
      rt::write(UNIT_LISTING, "(/2X,'CATEGORY INTERCEPTS and CATEGORY SLOPES')");
      heading.write(cov ? Heading::NominalCov : Heading::Nominal, false, M, D, M);
      PUTLIN(T.guessing, INDX, LABELS, T, T.BTAB, 5, TECOPT.ARBADF, X, SE);
      if (saved >= 1) suspension_note();
      RUNOPT.STATHS = staths;
    }
    TECOPT.ARBADF = saved;
    group_sections(g, X, SE, INDX, LABELS);
  }
  closing_notes(families);
  if (MLRCOM.BSP >= 1) PCURVE(X, 1000);
}

}  // namespace pellam
