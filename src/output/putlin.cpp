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
// last non-blank character, so the short dash of a slope (two columns
// fewer) draws the rest of the line two columns to the left.
struct Line {
  std::string s;
  int W = 10, digits = 3;
  void cell(std::string_view c) {
    s.erase(s.find_last_not_of(' ') + 1);
    s += c;
  }
  // A number, or the long dash above 1.0E30 and for a value that is not
  // finite (undefined: no family's table prints Inf or NaN).
  void value(double v) {
    cell(std::isfinite(v) && v <= 1.0E30 ? rt::real_field(v, W, digits) : long_dash());
  }
  // A slope or loading, or the short dash from 1.0E30 on and when not finite.
  void slope(double v) {
    cell(std::isfinite(v) && v < 1.0E30 ? rt::real_field(v, W, digits) : short_dash());
  }
  std::string long_dash() const { return std::string(std::size_t(W - 1), ' ') + "-"; }
  std::string short_dash() const { return std::string(std::size_t(W - 3), ' ') + "-"; }
  void write() {
    s.erase(s.find_last_not_of(' ') + 1);
    rt::write(UNIT_LISTING, "(A)", {std::string_view(s)});
  }
};

bool prints(int32_t kind, int32_t t) {
  switch (kind) {
    case 2: return (t >= 1 && t <= 4) || t == 7;
    case 3: return t == 5;
    case 4:
    case 5: return t == 8;
    default: return true;
  }
}

}  // namespace

int estimate_cell_width() { return std::max(10, std::clamp(CTLCOM.JDIGIT, 0, 9) + 5); }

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

  double SS = 0.0;
  double sd = 1.0;
  if (latent_variance_scales()) {
    double mean = 0.0;
    GETMEANSD(X, 1, mean, sd);
  }
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t K = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], M);
    int32_t t = display_type(ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]);
    const int32_t kind = t == 5 ? 3 : IOPT;
    if (!prints(kind, t)) continue;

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
    if ((kind == 1 || kind == 2) && t != 6 && t != 8) {
      // The loadings of a standard trait: a trait with a variance of its
      // own counts its slope times its SD.
      double Q = 1.0;
      for (int32_t m = 1; m <= D; ++m)
        if (T.a(j, m) < 1.0E30) Q += (sd * T.a(j, m) / kLogit) * (sd * T.a(j, m) / kLogit);
      for (int32_t m = 1; m <= D; ++m)
        line.slope(T.a(j, m) < 1.0E30 ? sd * T.a(j, m) / (std::sqrt(Q) * kLogit) : MISSING);
    }
    if (kind == 3) line.value(row_mean(j, 1, K - 1, K - 1));
    if (t == 6) line.value(b(j, M));
    for (int32_t L = 1; L <= NICOVT; ++L)
      line.value(report_value(std::max(ITEM_CATEGORY_TABLE.at(j, L + 2), 0), X));
    if (t == 8 && (kind == 1 || kind == 4 || kind == 5)) {
      if (RUNOPT.STATHS == 0) {
        for (int32_t k = M; k <= 2 * M - 2; ++k) line.value(b(j, k));
      } else {
        const double mean = row_mean(j, M, M + K - 2, K);
        line.value(mean == MISSING ? MISSING : -mean);
        for (int32_t k = M; k <= 2 * M - 2; ++k) line.value(centred(b(j, k), mean));
      }
    }
    line.write();

    if (ISE == 1) {
      Line se{rt::format("(20X,A4)", {std::string_view("s.e.")}), W, digits};
      for (int32_t m = IGUESS ? 1 : 2; m <= D + M; ++m) se.value(T.se(j, m));
      // Under the location of a rating-scale item, and under the category
      // slopes of a nominal one, as the row above places them.
      if (t == 6) se.value(T.se(j, M + D + 1));
      if (NICOVT >= 1) {
        se.cell(se.short_dash());
        for (int32_t L = 1; L <= NICOVT; ++L)
          se.value(report_error(ITEM_CATEGORY_TABLE.at(j, L + 2), SE));
      }
      if (t == 8 && kind == 1)
        for (int32_t k = 1; k <= M - 1; ++k) se.value(T.se(j, M + D + k));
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
        if (code == -1)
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
