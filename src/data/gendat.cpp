// gendat.cpp: one replication of generated data.
#include "data/gendat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/fmrg.h"
#include "numerics/ranlib.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t kItems = 200;  // rows of the generating table
constexpr int32_t kSlots = 30;   // columns of the generating table

// Generating parameter of item j (1-based) at slot s; a slot past the table
// holds nothing the SIMULATION section could have set.
double par(int32_t j, int32_t s) {
  if (s < 1 || s > kSlots) return 0.0;
  return SIMPAR.TPATMX[std::size_t(s - 1) * Simpar::LD_TPATMX + std::size_t(j - 1)];
}

// The family a code stands for: 1 .. 5, codes above 10 being the dichotomous
// parameter types; 0 for a code without a generating model.
int32_t family(int32_t code) {
  if (code > 10) return 1;
  if (code >= 1 && code <= 5) return code;
  return 0;
}

void refuse(std::string_view listing_fmt, std::initializer_list<rt::Item> items) {
  rt::write(UNIT_LISTING, listing_fmt, items);
  rt::write_list(rt::CONSOLE, {"Simulation Initialize Error!"});
  RUNOPT.ERRCODE += 1;
}

// Response of a polytomous item: the first category whose cumulative
// probability reaches u, K at most.
int32_t draw_category(std::span<const double> p, int32_t K) {
  double u = 0.0;
  RANDU(1, std::span<double>(&u, 1));
  int32_t r = 1;
  for (;;) {
    u -= p[std::size_t(r - 1)];
    if (u <= 0.0 || r >= K) return r;
    ++r;
  }
}

// A line on the listing and the window.
void listed(const std::string& line) {
  rt::write(UNIT_LISTING, "(/A)", {std::string_view(line)});
  rt::console(line);
}

// A value of the TRUE table as a line shows it: ES11.4, or with "E" and
// three exponent digits where the edit descriptor would drop the E; an
// infinity (a value written beyond any double, such as 1E400) and NaN in
// words.
std::string shown_value(double v) {
  if (std::isnan(v)) return " NOT FINITE";
  if (std::isinf(v)) return " BEYOND ANY NUMBER HELD (1.8E+308)";
  if (std::fabs(v) < 9.99995e99) return rt::format("(ES11.4)", {v});
  char text[32];
  const int n = std::snprintf(text, sizeof text, " %.4E", v);
  return std::string(text, std::size_t(std::clamp(n, 0, int(sizeof text) - 1)));
}

}  // namespace

bool generating_table_usable() {
  const int32_t CA = SIMPAR.JSCAT, DI = SIMPAR.SIMNDIM, D = FACINF.FACTORS;
  const int32_t items = std::clamp(DATDES.IVB, 0, kItems);
  // Without these there is no table to look at; with them, each row is
  // judged by itself below (a row without a model word included).
  if (CA < 2 || DI < 1 || CA + DI + 2 > kSlots || SIMPAR.true_rows < 1) {
    listed(" *** ERROR *** TYPE=GENERATE NEEDS CATEGORIES (CA=2 OR MORE), DIMENSIONS (DI=)");
    listed("               AND A TRUE TABLE (TR=).");
    RUNOPT.ERRCODE += 1;
    return false;
  }
  constexpr int32_t kListed = 10;
  int32_t bad = 0;
  const auto refuse = [&](const std::string& line) {
    ++bad;
    if (bad <= kListed) listed(line);
    if (bad == kListed + 1)
      listed(" *** ERROR *** FURTHER VALUES OF THE TRUE TABLE ARE NOT LISTED.");
  };
  if (DI < D)
    refuse(rt::format(
        "(' *** ERROR *** THE TRUE TABLE HAS SLOPES FOR',I3,' DIMENSIONS, THE MODEL',I3,'.')",
        {DI, D}));
  const auto value = [&](int32_t j, const std::string& what, double v, bool asymptote) {
    const bool ok =
        asymptote ? v >= 0.0 && v < 1.0 : std::isfinite(v) && std::fabs(v) <= TRUE_VALUE_LIMIT;
    if (ok) return;
    const std::string shown = shown_value(v);
    refuse(rt::format("(' *** ERROR *** TRUE TABLE, ITEM',I5,': ',A,A,' IS OUTSIDE ',A,'.')",
                      {j, std::string_view(what), std::string_view(shown),
                       asymptote ? "0 TO BELOW 1" : "-100 TO 100"}));
  };
  for (int32_t j = 1; j <= items; ++j) {
    if (SIMPAR.MODELI[std::size_t(j - 1)] == 0) {
      refuse(rt::format("(' *** ERROR *** TRUE TABLE, ITEM',I5,': NO MODEL WORD.')", {j}));
      continue;
    }
    value(j, "LOWER ASYMPTOTE", par(j, 1), true);
    for (int32_t k = 1; k <= CA - 1; ++k)
      value(j, rt::format("('INTERCEPT',I3)", {k}), par(j, k + 2), false);
    for (int32_t d = 1; d <= DI; ++d)
      value(j, rt::format("('SLOPE',I3)", {d}), par(j, CA + 2 + d), false);
  }
  if (bad == 0) return true;
  RUNOPT.ERRCODE += 1;
  return false;
}

void GENDAT(bool& first, double& seed, std::span<int32_t> data, int32_t& missflag) {
  missflag = 0;
  const int32_t ld = DATDES.NNN;  // leading dimension of the data matrix
  rt::write_list(rt::CONSOLE, {"Simulating Data"});
  const int32_t CA = SIMPAR.JSCAT;
  if (CA < 2) {
    rt::write_list(rt::CONSOLE, {"Categories Initialize Error!"});
    return;
  }
  const int32_t IVB = DATDES.IVB;
  const int32_t D = std::max(FACINF.FACTORS, 0);

  if (IVB > kItems) {
    refuse("(/' *** ERROR *** ',I6,' ITEMS CANNOT BE SIMULATED; THE LIMIT IS',I4,'.')",
           {IVB, kItems});
    return;
  }
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t code = SIMPAR.MODELI[std::size_t(j - 1)];
    if (family(code) == 0) {
      refuse("(/' *** ERROR *** SIMULATED ITEM',I4,' HAS NO GENERATING MODEL (CODE',I6,').')",
             {j, code});
      return;
    }
  }
  const bool correlated =
      FACINF.VARFORM != 0 && SIMPAR.TRUECOR[0] * SIMPAR.TRUECOR[0] > 9.99999993922529e-9;
  if (correlated && std::size_t(D) * std::size_t(D + 1) / 2 > SIMPAR.TRUECOR.size()) {
    refuse("(/' *** ERROR *** THE TRUE CORRELATIONS OF',I4,' DIMENSIONS DO NOT FIT THE TABLE.')",
           {D});
    return;
  }
  if (ld < 0 || (IVB > 0 && data.size() < std::size_t(ld) * std::size_t(IVB))) {
    refuse("(/' *** ERROR *** NO ROOM FOR THE SIMULATED DATA OF',A,' CASES.')",
           {rt::int_field(ld, 9)});
    return;
  }

  if (first) {
    FMRGI(0, seed);
    first = false;
  } else {
    DATDES.NNN = NTOTAL;
  }
  // The cases never run past the rows of the matrix the caller laid out.
  DATDES.NNN = std::clamp(DATDES.NNN, 0, ld);
  const int32_t rows = DATDES.NNN;

  for (int32_t j = 1; j <= IVB; ++j)
    std::fill_n(data.begin() + std::ptrdiff_t(j - 1) * ld, rows, 0);

  const auto nD = std::size_t(D), nCA = std::size_t(CA), nI = std::size_t(IVB);
  std::vector<double> parm, theta(nD), work(nD);
  if (correlated) {
    std::vector<double> mean(nD, 0.0), cov(nD * nD);
    for (int32_t i = 1; i <= D; ++i)
      for (int32_t k = 1; k <= i; ++k) {
        const double r = SIMPAR.TRUECOR[std::size_t(i * (i - 1) / 2 + k - 1)];
        cov[std::size_t(k - 1) * std::size_t(D) + std::size_t(i - 1)] = r;
        cov[std::size_t(i - 1) * std::size_t(D) + std::size_t(k - 1)] = r;
      }
    parm.resize(std::size_t(D) * std::size_t(D + 3) / 2 + 1);
    SETGMN(mean, cov, D, parm);
  }

  std::vector<int32_t> seen(nI * nCA, 0);
  std::vector<double> p(nCA), E(nCA), B(nCA);
  std::vector<int32_t> record(nI);

  for (int32_t i = 1; i <= rows; ++i) {
    if (correlated)
      GENMN(parm, theta, work);
    else
      RANDN(D, theta);
    double T = 0.0;
    for (double t : theta) T += t;

    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t f = family(SIMPAR.MODELI[std::size_t(j - 1)]);
      const int32_t K = f == 1 ? 2 : CA;
      double z = 0.0;
      for (int32_t d = 1; d <= D; ++d) z += par(j, CA + 2 + d) * theta[std::size_t(d - 1)];
      int32_t response = 0;
      if (f == 1) {
        const double e = std::exp(z - par(j, K + 1));
        const double gamma = par(j, 1);
        const double P = gamma + (1.0 - gamma) * (std::isinf(e) ? 1.0 : e / (e + 1.0));
        double u = 0.0;
        RANDU(1, std::span<double>(&u, 1));
        response = u >= 1.0 - P ? 1 : 0;
      } else if (f == 4) {
        for (int32_t k = K - 1; k >= 1; --k)
          B[std::size_t(k - 1)] = 1.0 / (1.0 + std::exp(z - par(j, k + 2)));
        p[0] = B[0];
        for (int32_t k = 2; k <= K - 1; ++k)
          p[std::size_t(k - 1)] = B[std::size_t(k - 1)] - B[std::size_t(k - 2)];
        p[std::size_t(K - 1)] = 1.0 - B[std::size_t(K - 2)];
        response = draw_category(p, K);
      } else {
        double S = 1.0;
        for (int32_t k = K - 1; k >= 1; --k) {
          double x = 0.0;
          if (f == 2)
            x = double(k) * z - par(j, k + 2);
          else if (f == 3)
            x = double(k) * (T - par(j, CA + D + 4)) - par(j, k + 2);
          else
            x = par(j, CA + D + 3 + k) * T + par(j, k + 2);
          E[std::size_t(k - 1)] = std::exp(x);
          S += E[std::size_t(k - 1)];
        }
        p[0] = 1.0 / S;
        for (int32_t k = 1; k <= K - 1; ++k) p[std::size_t(k)] = E[std::size_t(k - 1)] / S;
        response = draw_category(p, K);
      }
      data[std::size_t(j - 1) * std::size_t(ld) + std::size_t(i - 1)] = response;
      const int32_t category = f == 1 ? response + 1 : response;
      seen[std::size_t(j - 1) * std::size_t(CA) + std::size_t(category - 1)] = 1;
    }
  }

  if (SIMOPT.SAVEDATA == 1) {
    for (int32_t i = 1; i <= rows; ++i) {
      for (int32_t j = 1; j <= IVB; ++j)
        record[std::size_t(j - 1)] =
            data[std::size_t(j - 1) * std::size_t(ld) + std::size_t(i - 1)];
      rt::write(UNIT_SIMDATA, "(200I2)", {std::span<const int32_t>(record)});
    }
  }

  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t K = family(SIMPAR.MODELI[std::size_t(j - 1)]) == 1 ? 2 : CA;
    const auto first_cat = seen.begin() + std::ptrdiff_t(j - 1) * CA;
    if (std::count(first_cat, first_cat + K, 1) < K) {
      missflag = 1;
      rt::write_list(rt::CONSOLE, {"Warning: Item ", j, " has missing categories!"});
    }
  }
}

}  // namespace pellam
