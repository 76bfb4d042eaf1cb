// putlin.cpp: estimate rows and the factor block (see putlin.h).
#include "output/putlin.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/mldata.h"
#include "likelihood/girtfcn.h"
#include "model/patarg_listing.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The single-precision 1.7 of the loadings.
constexpr double kLogit = double(1.7f);

// A listing line built from cells of W columns: each cell goes after the
// last non-blank character, and every cell, the dash of a value that is
// not there included, is W columns wide, so each ends under its heading.
struct Line {
  std::string s;
  int W = 10, digits = 3;
  void cell(std::string_view c) {
    s.erase(s.find_last_not_of(' ') + 1);
    s += c;
  }
  // A number, or the dash above 1.0E30 and for a value that is not
  // finite (undefined: no family's table prints Inf or NaN). A zero is
  // written without a sign: a value fixed at 0, or derived from one (-0/a
  // in the difficulty form), is 0, not "-0.000".
  void value(double v) {
    cell(std::isfinite(v) && v <= 1.0E30 ? rt::real_field(v == 0.0 ? 0.0 : v, W, digits) : dash());
  }
  // A slope or loading, or the dash from 1.0E30 on and when not finite.
  void slope(double v) {
    cell(std::isfinite(v) && v < 1.0E30 ? rt::real_field(v == 0.0 ? 0.0 : v, W, digits) : dash());
  }
  std::string dash() const { return std::string(std::size_t(W - 1), ' ') + "-"; }
  void write() {
    s.erase(s.find_last_not_of(' ') + 1);
    rt::write(UNIT_LISTING, "(A)", {std::string_view(s)});
  }
};

bool prints(int32_t kind, int32_t t, int32_t ISE) {
  switch (kind) {
    // The difficulty form holds partial credit items by their places on the
    // trait; the Rasch form is of dichotomous and graded items only.
    case 2: return (t >= 1 && t <= 4) || t == 7 || (t == 5 && ISE != 3);
    case 3: return t == 5;
    case 4:
    case 5: return t == 8;
    default: return true;
  }
}

// Item types whose slopes have loadings in the tables that show them.
bool has_loadings(int32_t t) { return (t >= 1 && t <= 5) || t == 7; }

}  // namespace

int estimate_cell_width() { return std::max(10, std::clamp(CTLCOM.JDIGIT, 0, 9) + 5); }

TableColumns general_columns() {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t M = std::max(RUNOPT.MAXCAT, 1);
  const bool centred = RUNOPT.STATHS != 0;
  TableColumns c;
  c.B = centred ? M : M - 1;
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t t = display_type(ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]);
    c.loadings |= (t >= 1 && t <= 4) || t == 7;
    c.location |= t == 5;
    if (t == 6) c.S = std::max(c.S, 1);
    if (t == 8) c.S = std::max(c.S, centred ? M : M - 1);
  }
  return c;
}

void PUTLIN(bool IGUESS, std::span<const int32_t> INDX, std::span<const char> LABELS,
            EstimateTables& T, std::span<const double> BTAB, int32_t IOPT, int32_t ISE,
            std::span<const double> X, std::span<const double> SE) {
  const int32_t M = T.M, D = T.D, IVB = T.IVB;
  const int32_t NICOVT = std::clamp(COVCOM.NICOVT, 0, 10);  // effect columns of the item table
  const int32_t digits = std::clamp(CTLCOM.JDIGIT, 0, 9);
  const int W = estimate_cell_width();
  const auto b = [&](int32_t j, int32_t k) {
    return BTAB[std::size_t(k - 1) * std::size_t(IVB) + std::size_t(j - 1)];
  };
  // Every value derived from cells has no value (MISSING, the dash) when one
  // of the cells it is taken from has none, or when it is not finite (a
  // location over intersections that a slope of 0 left undefined): the sum
  // of columns FROM..TO of item J's row, and its quotient by N.
  const auto row_sum = [&](int32_t j, int32_t from, int32_t to) {
    double sum = 0.0;
    for (int32_t k = from; k <= to; ++k) {
      if (!(b(j, k) <= 1.0E30)) return MISSING;
      sum += b(j, k);
    }
    return sum;
  };
  const auto row_mean = [&](int32_t j, int32_t from, int32_t to, int32_t n) {
    const double sum = row_sum(j, from, to);
    const double mean = sum / n;
    return sum == MISSING || !std::isfinite(mean) ? MISSING : mean;
  };
  const auto centred = [](double v, double mean) {
    return v <= 1.0E30 && mean != MISSING ? v - mean : MISSING;
  };

  if (CTLCOM.print_level == 3) {
    rt::write(UNIT_LISTING, "('<PUTLIN> JPTYPE=',20I3)",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JPTYPE.data(), std::size_t(IVB))});
    rt::write(UNIT_LISTING, "(9X,'STD ERR=',I2)", {ISE});
    rt::write(UNIT_LISTING, "(9X,'IOPT=',I2)", {IOPT});
  }

  const TableColumns columns = general_columns();
  double SS = 0.0;
  double sd = 1.0;
  if (latent_variance_scales()) {
    double mean = 0.0;
    GETMEANSD(X, 1, mean, sd);
  }
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t K = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], M);
    int32_t t = display_type(ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]);
    const int32_t kind = IOPT >= 1 && IOPT <= 5 ? IOPT : 1;
    if (!prints(kind, t, ISE)) continue;

    SS = 0.0;
    for (int32_t m = 1; m <= D; ++m)
      if (T.a(j, m) < TECOPT.MISSVAL) SS += T.a(j, m) * T.a(j, m);
    if (ISE == 3 && t == 1) {
      t = 4;
      for (int32_t m = 1; m <= D; ++m) T.a(j, m) = 1.0;
    }

    const int32_t v = std::size_t(j) <= INDX.size() ? INDX[std::size_t(j - 1)] : 0;
    Line line{rt::format("(2X,I6,2X,A8,2X,A4)", {v, std::string_view(item_name(LABELS, v)),
                                                std::string_view(type_name(t))}),
              W, digits};
    if (IGUESS) line.value(T.c(j));
    // Intercepts, as held or centred over the item's categories.
    if (RUNOPT.STATHS == 0) {
      for (int32_t k = 1; k <= M - 1; ++k) line.value(b(j, k));
    } else {
      const double mean = row_mean(j, 1, K - 1, K);
      line.value(mean == MISSING ? MISSING : -mean);
      for (int32_t k = 1; k <= M - 1; ++k) line.value(centred(b(j, k), mean));
    }
    for (int32_t m = 1; m <= D; ++m) line.slope(T.a(j, m));
    // The loadings of a standard trait: a trait with a variance of its own
    // counts its slope times its SD.
    const auto loadings = [&] {
      double Q = 1.0;
      for (int32_t m = 1; m <= D; ++m)
        if (T.a(j, m) < 1.0E30) Q += (sd * T.a(j, m) / kLogit) * (sd * T.a(j, m) / kLogit);
      for (int32_t m = 1; m <= D; ++m)
        line.slope(has_loadings(t) && T.a(j, m) < 1.0E30 ? sd * T.a(j, m) / (std::sqrt(Q) * kLogit)
                                                         : MISSING);
    };
    // The category slopes of a nominal item (a rating scale item's location
    // in the first), as held or centred, filling COUNT cells.
    const auto category_slopes = [&](int32_t count) {
      int32_t n = 0;
      if (t == 6) {
        line.value(b(j, M));
        n = 1;
      } else if (t == 8) {
        if (RUNOPT.STATHS == 0) {
          for (int32_t k = M; k <= 2 * M - 2; ++k, ++n) line.value(b(j, k));
        } else {
          const double mean = row_mean(j, M, M + K - 2, K);
          line.value(mean == MISSING ? MISSING : -mean);
          ++n;
          for (int32_t k = M; k <= 2 * M - 2; ++k, ++n) line.value(centred(b(j, k), mean));
        }
      }
      for (; n < count; ++n) line.value(MISSING);
    };
    const auto covariates = [&] {
      for (int32_t L = 1; L <= NICOVT; ++L)
        line.value(report_value(std::max(ITEM_CATEGORY_TABLE.at(j, L + 2), 0), X));
    };
    if (kind == 1) {
      // Every family's columns of the group, each item's values under the
      // heading of what they are and a dash under the others'.
      if (columns.loadings) loadings();
      if (columns.location) line.value(t == 5 ? row_mean(j, 1, K - 1, K - 1) : MISSING);
      if (columns.S > 0) category_slopes(columns.S);
      covariates();
    } else {
      if (kind == 2) loadings();
      if (kind == 3) line.value(row_mean(j, 1, K - 1, K - 1));
      if (kind == 4 || kind == 5) category_slopes(0);
      covariates();
    }
    line.write();

    if (ISE == 1) {
      Line se{rt::format("(20X,A4)", {std::string_view("s.e.")}), W, digits};
      for (int32_t m = IGUESS ? 1 : 2; m <= D + M; ++m) se.value(T.se(j, m));
      // Under the further columns as the row above places them: a dash
      // under the loadings and the partial credit location, which have
      // none; the standard error of a rating-scale item's location, of a
      // nominal item's category slopes, of the item covariates' effects.
      // The line ends with its last standard error.
      std::vector<std::string> tail;
      std::size_t kept = 0;
      const auto add = [&](double v) {
        Line c{std::string(), W, digits};
        c.value(v);
        tail.push_back(c.s);
      };
      if (kind == 1) {
        if (columns.loadings)
          for (int32_t m = 1; m <= D; ++m) add(MISSING);
        if (columns.location) add(MISSING);
        for (int32_t k = 1; k <= columns.S; ++k) {
          double v = MISSING;
          if (t == 6 && k == 1) v = T.se(j, M + D + 1);
          if (t == 8 && k <= M - 1) v = T.se(j, M + D + k);
          add(v);
          if (t == 6 || t == 8) kept = tail.size();
        }
      } else if (NICOVT >= 1) {
        add(MISSING);
      }
      for (int32_t L = 1; L <= NICOVT; ++L) {
        add(report_error(ITEM_CATEGORY_TABLE.at(j, L + 2), SE));
        kept = tail.size();
      }
      for (std::size_t i = 0; i < kept; ++i) se.cell(tail[i]);
      se.write();
    }
  }

  if (MLRCOM.MLFLAG >= 1) return;
  rt::write(UNIT_LISTING, "(/3X,'FACTOR VARIANCE/COVARIANCE')");
  // The factors' heads in the cells' width.
  const auto factor_head = [&](int32_t i) {
    return std::string(std::size_t(W - 10), ' ') + rt::format("('        F',I1)", {i});
  };
  Line head{std::string(10, ' '), W, digits};
  head.s += factor_head(std::min(1, D));
  for (int32_t i = 2; i <= D; ++i) head.cell(factor_head(i));
  if (D >= 1) head.write();
  for (int32_t i = 1; i <= D; ++i) {
    Line row{rt::format("('        F',I1)", {i}), W, digits};
    if (ISE == 3) {
      row.value(SS);
    } else {
      for (int32_t m = 1; m <= i; ++m) {
        const std::size_t at = std::size_t(i * (i - 1) / 2 + m);
        const int32_t code = at <= PATTERN_MATRIX.RPATMX.size() ? PATTERN_MATRIX.RPATMX[at - 1] : 0;
        // A variance that is not free is the standard trait's 1, with one
        // trait as with several (its code 0 or -1).
        if (code == -1 || (m == i && code == 0))
          row.cell(std::string(std::size_t(W - 10), ' ') + rt::format("('         1')"));
        else
          row.value(report_value(code, X));
      }
    }
    row.write();
    // The standard errors of the row's free entries (a dash under the
    // others), as the item rows have them.
    if (ISE != 1) continue;
    Line se{std::string("      s.e."), W, digits};
    bool any = false;
    for (int32_t m = 1; m <= i; ++m) {
      const std::size_t at = std::size_t(i * (i - 1) / 2 + m);
      const int32_t code = at <= PATTERN_MATRIX.RPATMX.size() ? PATTERN_MATRIX.RPATMX[at - 1] : 0;
      any = any || code >= 1;
      se.value(code >= 1 ? report_error(code, SE) : MISSING);
    }
    if (any) se.write();
  }
}

}  // namespace pellam
