// patarg.cpp: the PATTERN MATRIX construction.
#include "model/patarg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "data/ncaseg.h"
#include "data/sort.h"
#include "model/patarg_constraints.h"
#include "model/patarg_listing.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t kRows = PatternMatrixRecord::ROWS;    // 600 item and multilevel rows
constexpr int32_t kSlots = PatternMatrixRecord::SLOTS;  // 30 slots a row
constexpr int32_t kItems = ItemCategoryTable::ITEMS;    // 200 items
constexpr int32_t kParams = 600;                        // room of FRCE and FXCE
constexpr int32_t kParked = 500;  // FRCE(501..) hold the parked correlation start values
constexpr int32_t kGroups = 300;  // room of the group records
constexpr int32_t kMultilevelRow = 500;
constexpr int32_t kCovariates = 10;
constexpr int32_t kLevels = 10;
constexpr int32_t kKnots = 50;

int32_t& P(int32_t r, int32_t s) { return PATTERN_MATRIX.at(r, s); }
int32_t& jitemc(int32_t j) { return ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]; }
int32_t& jptype(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]; }
double& frce(int32_t n) { return PARVAL.FRCE[std::size_t(n - 1)]; }
// Start value of free parameter CODE; a code that is no free number (a
// mark the parsers left) has no start value.
void set_start(int32_t code, double v) {
  if (code >= 1 && code <= kParams) frce(code) = v;
}

// A model beyond a table of the layout: one listing error, counted.
void limit_error(std::string_view what, int64_t value, int32_t limit) {
  // The value widens beyond six digits rather than print as stars.
  rt::write(UNIT_LISTING, "(/' *** ERROR *** ',A,A,' EXCEEDS THE LIMIT OF',I5)",
            {what, rt::int_field(value, 6), limit});
  RUNOPT.ERRCODE += 1;
}

// The running count of free numbers. A number past the room of FRCE is
// refused once; the caller tests failed() after each step.
struct Numbers {
  int32_t count = 0;
  int32_t limit = kParams;
  bool bad = false;
  int32_t next() {
    if (count >= limit) {
      if (!bad) limit_error("NUMBER OF FREE PARAMETERS", count + 1, limit);
      bad = true;
      return 0;
    }
    return ++count;
  }
  bool failed() const { return bad; }
};

// Last slot of an item row of model code TYPE.
int32_t family_range(int32_t type, int32_t M, int32_t D) {
  if (type == 5) return 2 * M + D + 3;
  if (type == 3) return M + D + 4;
  return M + D + 2;
}

// The value a slot's code stands for (diagnosis lines).
double slot_value(int32_t code) {
  if (code > 0) return code <= kParams ? frce(code) : 0.0;
  if (code == 0) return 0.0;
  if (code == -1) return 1.0;
  const int32_t k = -code - 1;
  return k <= kParams ? PARVAL.FXCE[std::size_t(k - 1)] : 0.0;
}

void list_rows(std::string_view title, int32_t rows, int32_t last) {
  rt::write(UNIT_LISTING, "(A)", {title});
  for (int32_t r = 1; r <= rows; ++r) {
    std::vector<int32_t> codes;
    for (int32_t s = 1; s <= last; ++s) codes.push_back(P(r, s));
    rt::write(UNIT_LISTING, "('ITEM',I4,' >',30I4)", {r, std::span<const int32_t>(codes)});
  }
}

// Checks of the counts that size the tables before anything is written.
bool entry_limits(int32_t N, std::span<const int32_t> INDX) {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  if (N > kItems) return limit_error("NUMBER OF ITEMS", N, kItems), false;
  if (N > int32_t(INDX.size()))
    return limit_error("NUMBER OF ITEMS", N, int32_t(INDX.size())), false;
  // In 64 bits: M and D are counts read from the model file and the data.
  const int64_t slots = std::max(2 * int64_t(M) + D + 3, int64_t(D) + 4);
  if (slots > kSlots)
    return limit_error("PARAMETER SLOTS OF AN ITEM", slots, kSlots), false;
  if (D > 30) return limit_error("NUMBER OF DIMENSIONS", D, 30), false;
  // Every row is laid out for M categories: an item with more would put its
  // intercepts on the slopes or past the row.
  for (int32_t j = 1; j <= std::min(N, kItems); ++j)
    if (jitemc(j) > M) return limit_error("CATEGORIES OF AN ITEM", jitemc(j), M), false;
  if (COVCOM.NICOVT > std::min<int32_t>(kCovariates, int32_t(RUNOPT.NIRTS.size())))
    return limit_error("NUMBER OF ITEM COVARIATES", COVCOM.NICOVT,
                       std::min<int32_t>(kCovariates, int32_t(RUNOPT.NIRTS.size()))),
           false;
  if (COVCOM.NSCOVT > kCovariates)
    return limit_error("NUMBER OF SUBJECT COVARIATES", COVCOM.NSCOVT, kCovariates), false;
  if (COVCOM.NGCOVT > kCovariates)
    return limit_error("NUMBER OF GROUP COVARIATES", COVCOM.NGCOVT, kCovariates), false;
  if (COVCOM.NGCOVT > 0) {
    const int32_t L = COVCOM.GCOVT[std::size_t(COVCOM.NGCOVT - 1)] / 1000;
    if (L > kLevels) return limit_error("LEVELS OF A GROUP COVARIATE", L, kLevels), false;
  }
  if (MLRCOM.BSP > 0 && MLRCOM.KNOTS > kKnots)
    return limit_error("NUMBER OF SPLINE COEFFICIENTS", MLRCOM.KNOTS, kKnots), false;
  if (MLRCOM.MLFLAG > 0) {
    const int32_t ndim = MLRCOM.MLSIZE1, ngam = MLRCOM.MLSIZE2, nu = MLRCOM.MLNRAND;
    if (ndim > kSlots || kMultilevelRow + ndim > kRows)
      return limit_error("LEVEL-1 COEFFICIENTS", ndim, kSlots), false;
    if (ngam > kSlots) return limit_error("LEVEL-2 COEFFICIENTS", ngam, kSlots), false;
    if (nu > 30) return limit_error("LEVEL-2 RANDOM EFFECTS", nu, 30), false;
  }
  return true;
}

// Step 2: covariate variables standing among the items move behind them.
void move_covariates(std::span<int32_t> INDX, int32_t M, int32_t D) {
  int32_t& IVB = DATDES.IVB;
  const int32_t ni = COVCOM.NICOVT, ns = COVCOM.NSCOVT, ng = COVCOM.NGCOVT;
  int32_t marked = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    if (is_covariate_variable(INDX[std::size_t(j - 1)])) {
      jptype(j) = 9999;
      ++marked;
    }
  }
  if (CTLCOM.print_level >= 1) {
    rt::write(UNIT_LISTING, "('<PATARG-COV> JPTYPE=',20I5)",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JPTYPE.data(), std::size_t(IVB))});
    rt::write(UNIT_LISTING, "('<PATARG-COV> JITEMC=',20I5)",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JITEMC.data(), std::size_t(IVB))});
  }

  COVCOM.NIDUP = 0;
  if (ni > 0 || ns > 0 || ng > 0) {
    std::vector<int32_t> list;
    for (int32_t k = 0; k < ni; ++k) list.push_back(RUNOPT.NIRTS[std::size_t(k)]);
    for (int32_t k = 0; k < ns; ++k) list.push_back(COVCOM.JCOVT[std::size_t(k)]);
    for (int32_t k = 0; k < ng; ++k) list.push_back(COVCOM.GCOVT[std::size_t(k)] % 1000);
    NCOVT = int32_t(list.size());
    SORT(NCOVT, list);
    for (int32_t k = 2; k <= NCOVT; ++k)
      if (list[std::size_t(k - 1)] == list[std::size_t(k - 2)]) COVCOM.NIDUP += 1;
  }
  if (marked == 0) return;

  // The unmarked items close up in their order, with their rows; the
  // marked items' JITEMC and INDX entries follow in theirs.
  const int32_t width = std::min(std::max(M + D + 2, D + 4), kSlots);
  std::vector<int32_t> cov_index, cov_cats;
  int32_t kept = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    if (jptype(j) == 9999) {
      cov_index.push_back(INDX[std::size_t(j - 1)]);
      cov_cats.push_back(jitemc(j));
      continue;
    }
    ++kept;
    if (kept != j) {
      jitemc(kept) = jitemc(j);
      jptype(kept) = jptype(j);
      INDX[std::size_t(kept - 1)] = INDX[std::size_t(j - 1)];
      for (int32_t s = 1; s <= width; ++s) P(kept, s) = P(j, s);
    }
  }
  for (std::size_t k = 0; k < cov_index.size(); ++k) {
    const int32_t j = kept + 1 + int32_t(k);
    INDX[std::size_t(j - 1)] = cov_index[k];
    jitemc(j) = cov_cats[k];
    jptype(j) = 0;
    for (int32_t s = 1; s <= width; ++s) P(j, s) = 0;
  }
  // Only the covariates that stood among the items leave them (a covariate
  // that is no item takes no item with it).
  IVB = kept;
  if (CTLCOM.print_level >= 1) {
    rt::write(UNIT_LISTING, "('<PARARG> AFTER MOVING COVARIATES')");
    rt::write(UNIT_LISTING, "(' INDX=',20I5)",
              {std::span<const int32_t>(INDX.data(), std::size_t(IVB + marked))});
    list_rows(" ROWS", IVB, width);
  }
}

// Step 3: the parser's short layout (slopes in slots 5..4+D) becomes the
// full one (slopes in slots M+3..M+2+D, intercepts cleared).
void input_layout(int32_t M, int32_t D) {
  for (int32_t j = 1; j <= DATDES.IVB; ++j) {
    for (int32_t d = D; d >= 1; --d) P(j, M + 2 + d) = P(j, 4 + d);
    for (int32_t s = 3; s <= M + 2; ++s) P(j, s) = 0;
  }
}

// Clears slots FROM..TO of row J (within the row).
void clear_slots(int32_t j, int32_t from, int32_t to) {
  for (int32_t s = std::max(from, 1); s <= std::min(to, kSlots); ++s) P(j, s) = 0;
}

}  // namespace

void PATARG(std::span<const double> BETA1, std::span<const double> SSTART,
            std::span<const double> ASTART, std::span<double> /*WORK*/, std::span<int32_t> INDX,
            std::span<const char> LABELS, std::span<const int32_t> CONSTR,
            std::span<const float> CONSTS, bool LISTED) {
  const int32_t M = RUNOPT.MAXCAT;
  const int32_t D = FACINF.FACTORS;
  const int32_t N = DATDES.IVB;  // items on entry, covariate variables included
  const int32_t print = CTLCOM.print_level;
  const bool constrained = has_constraints(CONSTR);

  if (print >= 1) {
    rt::write(UNIT_LISTING, "('<PATARG> NGRP=',I4,' IVB=',I4)", {GRPCOM.NGRP, N});
    const std::size_t n = std::size_t(std::clamp(N, 0, kItems));
    rt::write(UNIT_LISTING, "('<PATARG> JPTYPE=',20I5)",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JPTYPE.data(), n)});
    rt::write(UNIT_LISTING, "('<PATARG> JITEMC=',20I5)",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JITEMC.data(), n)});
    rt::write(UNIT_LISTING, "('<PATARG> INDX=',20I5)",
              {std::span<const int32_t>(INDX.data(), std::min(n, INDX.size()))});
    rt::write(UNIT_LISTING, "('<PATARG> NICOVT=',I3,' NSCOVT=',I3,' NGCOVT=',I3)",
              {COVCOM.NICOVT, COVCOM.NSCOVT, COVCOM.NGCOVT});
    rt::write(UNIT_LISTING, "('<PATARG> KNOTS=',I3)", {MLRCOM.KNOTS});
  }
  if (!entry_limits(N, INDX)) return;

  // 1. Multilevel run: the groups are the clusters.
  const bool multilevel = MLRCOM.MLFLAG > 0;
  if (multilevel) {
    NCLUST = GRPCOM.NGRP;
    GRPCOM.NGRP = 1;
  }
  const int32_t ngrp = GRPCOM.NGRP;

  // 2. Covariate variables among the items.
  move_covariates(INDX, M, D);
  const int32_t IVB = DATDES.IVB;

  // Rows of the groups: they must stay within the table (and below the
  // multilevel rows in a multilevel run).
  if (ngrp > kGroups) return limit_error("NUMBER OF GROUPS", ngrp, kGroups);
  if (multilevel && IVB >= kMultilevelRow)
    return limit_error("ITEM ROWS OF A MULTILEVEL MODEL", IVB, kMultilevelRow - 1);
  if (int64_t(std::max(ngrp, 1)) * IVB > kRows)
    return limit_error("ITEM ROWS (GROUPS X ITEMS)", std::max(ngrp, 1) * IVB, kRows);

  // 3. The parser's layout, unless a SIMULATION section wrote the rows.
  if (SIMOPT.SIMPRES == 0) input_layout(M, D);

  Numbers num;
  auto type = [](int32_t j) { return jptype(j); };
  auto cats = [](int32_t j) { return jitemc(j); };

  // 4. Lower asymptotes and intercepts.
  int32_t L = 0;
  for (int32_t j = 1; j <= IVB; ++j) L = std::max(L, cats(j));
  for (int32_t j = 1; j <= IVB; ++j)
    if (type(j) == 13) P(j, 1) = num.next();
  int32_t first_rs = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t t = type(j), K = cats(j);
    if (t >= 11 && t <= 14) {
      P(j, 3) = num.next();
      clear_slots(j, K + 2, L + 1);
    } else if (t == 2) {
      for (int32_t k = 1; k <= K - 1; ++k) P(j, k + 2) = num.next();
      clear_slots(j, K + 2, L + 1);
    } else if (t == 3) {
      if (first_rs == 0) {
        // The thresholds shared by the rating-scale items and the items'
        // locations leave one direction free: moving every location by c
        // and threshold k by -k c keeps every probability. The last
        // threshold is fixed at 0, which centres the steps between the
        // thresholds (they sum to 0) and leaves the locations the items'
        // mean difficulties.
        first_rs = j;
        for (int32_t k = 1; k <= K - 2; ++k) P(j, k + 2) = num.next();
        if (K >= 2 && K + 1 <= kSlots) P(j, K + 1) = 0;
      } else {
        for (int32_t s = 3; s <= std::min(K + 1, kSlots); ++s) P(j, s) = P(first_rs, s);
      }
    } else if (t < 11) {
      for (int32_t k = 1; k <= K - 1; ++k) P(j, k + 2) = num.next();
      clear_slots(j, K + 2, L + 2);
    }
  }
  if (num.failed()) return;

  // 5. Slopes.
  int32_t common = 0;  // the common slope number, from its first use
  auto common_slope = [&]() {
    if (common == 0) common = num.next();
    return common;
  };
  // A rating-scale item has no slope: its predictor takes each trait its
  // factor lists name with weight 1 (rating_traits), and its slope slots
  // stay 0 (no parameter, none counted, listed or saved).
  auto& rating_traits = ITEM_CATEGORY_TABLE.rating_traits;
  for (int32_t j = 1; j <= IVB; ++j) rating_traits[std::size_t(j - 1)] = 0;
  if (D == 1) {
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t t = type(j);
      int32_t& a = P(j, M + 3);
      if (t == 3) rating_traits[std::size_t(j - 1)] = 1;
      if (t == 3 || t == 5) {
        a = 0;
      } else if (t < 11) {
        a = RUNOPT.JNPARA == 1 ? common_slope() : RUNOPT.JNPARA == 4 ? -1 : num.next();
      } else if (t == 12 || t == 13) {
        a = num.next();
      } else if (t == 14) {
        a = -1;
      } else if (t == 11) {
        a = common_slope();
      }
    }
  } else if (D >= 2 && FACINF.FACPRES == 0) {
    for (int32_t d = 1; d <= D; ++d)
      for (int32_t j = 1; j <= IVB; ++j) {
        int32_t& a = P(j, M + 2 + d);
        if (a <= 0) continue;
        if (type(j) == 3) {
          rating_traits[std::size_t(j - 1)] |= uint32_t(1) << (d - 1);
          a = 0;
          continue;
        }
        a = type(j) == 14 ? -1 : type(j) == 11 ? common_slope() : num.next();
      }
  } else if (D >= 2) {
    for (int32_t d = 1; d <= D; ++d)
      for (int32_t j = d; j <= IVB; ++j) {
        if (type(j) == 3) {
          rating_traits[std::size_t(j - 1)] |= uint32_t(1) << (d - 1);
          P(j, M + 2 + d) = 0;
        } else {
          P(j, M + 2 + d) = num.next();
        }
      }
  }
  if (num.failed()) return;
  if (print >= 1) {
    rt::write(UNIT_LISTING, "(' -- MULTIDIMENSION-PATTERN MATRIX',I6)", {num.count});
    list_rows(" ROWS", IVB, std::min(M + D + 2, kSlots));
  }

  // 6. Nominal slopes and rating-scale locations.
  for (int32_t j = 1; j <= IVB; ++j) {
    if (type(j) == 5) {
      for (int32_t k = 1; k <= cats(j) - 1; ++k) P(j, M + D + 3 + k) = num.next();
    } else if (type(j) == 3) {
      P(j, M + D + 4) = num.next();
    }
  }
  if (num.failed()) return;

  // 7. Latent correlations; their start values were parked in FRCE(501..).
  // A number above 500 would land on a parked value not yet read.
  auto correlation = [&](int32_t p, int32_t e) {
    const int32_t n = num.next();
    if (n == 0) return false;
    if (n > kParked) {
      limit_error("NUMBER OF FREE PARAMETERS BEFORE THE LATENT CORRELATIONS", n, kParked);
      return false;
    }
    PATTERN_MATRIX.RPATMX[std::size_t(p - 1)] = n;
    frce(n) = frce(kParked + e);
    frce(kParked + e) = 0.0;
    return true;
  };
  if (D == 1 && !multilevel) {
    if (PATTERN_MATRIX.RPATMX[0] > 0 && !correlation(1, 1)) return;
  } else if (D >= 2) {
    int32_t e = 0;
    for (int32_t p = 1; p <= D * (D + 1) / 2; ++p) {
      if (PATTERN_MATRIX.RPATMX[std::size_t(p - 1)] <= 0) continue;
      ++e;
      if (kParked + e > kParams) return limit_error("LATENT CORRELATION START VALUES", e, 100);
      if (!correlation(p, e)) return;
    }
  }

  // 8. Every rating-scale item has the first one's number of categories.
  // One rating-scale item has nothing to share its thresholds with: its
  // thresholds and location describe one item's categories twice over.
  if (first_rs > 0) {
    int32_t rating_items = 0;
    for (int32_t j = 1; j <= IVB; ++j) rating_items += type(j) == 3 ? 1 : 0;
    if (rating_items == 1) {
      constexpr std::string_view line =
          "*** ERROR *** A RATING SCALE MODEL NEEDS AT LEAST TWO ITEMS: THE RS ITEMS SHARE "
          "THEIR THRESHOLDS";
      rt::write(UNIT_LISTING, "(/1X,A)", {line});
      rt::console(line);
      RUNOPT.ERRCODE += 1;
      return;
    }
    for (int32_t j = first_rs + 1; j <= IVB; ++j) {
      if (type(j) == 3 && cats(j) != cats(first_rs)) {
        // A counted error, so that the run ends with its closing lines.
        rt::write(UNIT_LISTING, "(' RSM HAS DIFFERENT NUMBER OF CATEGORIES')");
        const std::string line = rt::format(
            "(' *** ERROR *** RATING SCALE ITEMS SHARE THEIR THRESHOLDS: ITEM',I5,' HAS',I3,"
            "' CATEGORIES, ITEM',I5,' HAS',I3,'.')",
            {first_rs, cats(first_rs), j, cats(j)});
        rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
        rt::console(line);
        RUNOPT.ERRCODE += 1;
        return;
      }
    }
  }

  // 9.
  PARVAL.NFRCE = num.count;

  // 10. Groups: every later group gets its own copy of every free item
  // parameter.
  GRPCOM.MEANCD[0] = 0;
  GRPCOM.SDCD[0] = -1;
  if (ngrp > 1) {
    const int32_t nf = PARVAL.NFRCE;
    if (int64_t(ngrp) * nf > kParams)
      return limit_error("NUMBER OF FREE PARAMETERS", ngrp * nf, kParams);
    for (int32_t g = 2; g <= ngrp; ++g) {
      for (int32_t j = 1; j <= IVB; ++j) {
        const int32_t r = (g - 1) * IVB + j;
        const int32_t last = std::min(family_range(type(j), M, D), kSlots);
        for (int32_t s = 1; s <= last; ++s) {
          const int32_t v = P(j, s);
          if (v > 0)
            P(r, s) = (g - 1) * nf + v;
          else if (v < 0)
            P(r, s) = v;
        }
      }
    }
    PARVAL.NFRCE = ngrp * nf;
    num.count = PARVAL.NFRCE;
    for (int32_t g = 2; g <= ngrp; ++g) {
      // With constraints the means and SDs are free; they are numbered
      // after the constraints are in place.
      GRPCOM.MEANCD[std::size_t(g - 1)] = constrained ? 1 : 0;
      GRPCOM.SDCD[std::size_t(g - 1)] = constrained ? 1 : -1;
    }
  }
  if (print >= 1 && ngrp <= 1) list_rows(" <PATTERN MATRIX>", IVB, std::min(2 * M + D + 3, kSlots));

  // 11. Start values of the first group's free item parameters.
  const bool classical = RUNOPT.STATPRES == 1;
  auto table = [&](std::span<const double> T, int32_t j, int32_t k) {
    const std::size_t at = std::size_t(k - 1) * std::size_t(N) + std::size_t(j - 1);
    return at < T.size() ? T[at] : 0.0;
  };
  if (classical && print >= 1) {
    for (int32_t j = 1; j <= IVB; ++j) {
      std::vector<double> b;
      for (int32_t k = 1; k <= M; ++k) b.push_back(table(BETA1, j, k));
      rt::write(UNIT_LISTING, "('<BETA1>',10F8.2)", {std::span<const double>(b)});
    }
  }
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t K = std::min(cats(j), kSlots);
    // The classical analysis gives a nominal item's category slopes no
    // start value (they stay 0). With every slope 0 the likelihood takes
    // theta and -theta alike, so its slope derivatives vanish there: an
    // estimation started there never moves a slope and ends at once, every
    // slope 0, far below the maximum. Such slopes start at 1.0, as without
    // the classical values.
    bool slopes = false;
    for (int32_t k = 1; k <= K; ++k) slopes = slopes || table(SSTART, j, k) != 0.0;
    const bool classical_slopes = classical && (slopes || type(j) != 5);
    if (P(j, 1) > 0) set_start(P(j, 1), classical ? double(0.05f) : double(0.15f));
    for (int32_t k = 1; k <= K; ++k) {
      if (k + 1 <= kSlots && P(j, k + 1) > 0) {
        if (classical) {
          set_start(P(j, k + 1), table(BETA1, j, k));
        } else {
          const float step = 2.0f / float(K - 1);
          const float v = -1.0f + float(k - 1) * step;
          set_start(P(j, k + 1), double(v));
        }
      }
      const int32_t s = M + D + 2 + k;
      if (s <= kSlots && P(j, s) > 0)
        set_start(P(j, s), classical_slopes ? table(SSTART, j, k) : 1.0);
    }
    for (int32_t d = 1; d <= D; ++d) {
      const int32_t s = M + 2 + d;
      if (P(j, s) > 0) {
        const std::size_t at = std::size_t(j - 1);
        set_start(P(j, s), classical ? (at < ASTART.size() ? ASTART[at] : 0.0) : 1.0);
      }
    }
  }
  if (print >= 1) {
    rt::write(UNIT_LISTING, "(' START VALUES')");
    for (int32_t r = 1; r <= std::max(ngrp, 1) * IVB; ++r) {
      const int32_t j = (r - 1) % std::max(IVB, 1) + 1;
      std::vector<double> v;
      for (int32_t s = 1; s <= std::min(family_range(type(j), M, D), kSlots); ++s)
        v.push_back(slot_value(P(r, s)));
      rt::write(UNIT_LISTING, "(15F8.2)", {std::span<const double>(v)});
    }
  }

  // 12. Covariate effects, numbered on, each starting at 0.5.
  auto effect = [&](int32_t& code) {
    code = num.next();
    set_start(code, 0.5);
  };
  for (int32_t n = 1; n <= COVCOM.NICOVT; ++n)
    for (int32_t j = 1; j <= IVB; ++j) effect(ITEM_CATEGORY_TABLE.at(j, 2 + n));
  for (int32_t k = 1; k <= COVCOM.NSCOVT; ++k) effect(COVCOM.SCCODE[std::size_t(k - 1)]);
  if (COVCOM.NGCOVT > 0) {
    const int32_t levels = COVCOM.GCOVT[std::size_t(COVCOM.NGCOVT - 1)] / 1000;
    for (int32_t l = 1; l <= levels - 1; ++l)
      for (int32_t j = 1; j <= IVB; ++j)
        effect(COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)]);
  }
  if (num.failed()) return;
  PARVAL.NFRCE = num.count;
  if (LISTED) list_group_covariate_codes();

  // 13.
  if (LISTED) list_model_information(INDX, LABELS);

  // 14. The multilevel model, numbered on.
  if (multilevel) {
    const int32_t ndim = MLRCOM.MLSIZE1, ngam = MLRCOM.MLSIZE2, nu = MLRCOM.MLNRAND;
    // A coefficient's fixed part is free where its level-2 equation has the
    // term Gq0 (slot 1), which then carries its number; one whose equation
    // has none (B1=G11*W+U1;) has no fixed part of its own, and a number
    // for it would be a parameter that enters no likelihood.
    for (int32_t m = 1; m <= ndim; ++m) {
      if (P(kMultilevelRow, m) <= 0) continue;
      P(kMultilevelRow, m) = ngam >= 1 && P(kMultilevelRow + m, 1) > 0 ? num.next() : 0;
    }
    if (D1CODE > 0) D1CODE = num.next();
    for (int32_t m = 1; m <= ndim; ++m) {
      const int32_t r = kMultilevelRow + m;
      if (ngam >= 1 && P(r, 1) > 0) P(r, 1) = P(kMultilevelRow, m);
      for (int32_t k = 2; k <= ngam; ++k)
        if (P(r, k) > 0) P(r, k) = num.next();
    }
    // With a VARIANCES section its statements alone free the random parts'
    // elements, and their start values are parked in packed order as for
    // latent correlations: each goes with its element's number (the
    // estimator takes it as the variance or correlation of the part).
    const bool parked = FACINF.VARFORM != 0;
    int32_t e = 0;
    for (int32_t p = 1; p <= nu * (nu + 1) / 2; ++p) {
      int32_t& code = PATTERN_MATRIX.RPATMX[std::size_t(p - 1)];
      if (code <= 0) continue;
      code = num.next();
      ++e;
      if (!parked || code < 1 || code > kParked || kParked + e > kParams ||
          double(kParked + e) > frce(kParked))
        continue;
      frce(code) = frce(kParked + e);
      frce(kParked + e) = 0.0;
    }
    if (num.failed()) return;
    PARVAL.NFRCE = num.count;
  }

  // 15. Constraints.
  if (constrained) {
    if (print >= 2 && ngrp > 1) {
      rt::write(UNIT_LISTING, "('BEFORE CONSTRAINTS ARE INSERTED')");
      for (int32_t g = 1; g <= ngrp; ++g) {
        rt::write(UNIT_LISTING, "(' GROUP',I3,'  MEAN=',I5,'  S.D.=',I5)",
                  {g, GRPCOM.MEANCD[std::size_t(g - 1)], GRPCOM.SDCD[std::size_t(g - 1)]});
        for (int32_t j = 1; j <= IVB; ++j) {
          const int32_t r = (g - 1) * IVB + j;
          std::vector<int32_t> codes;
          for (int32_t s = 1; s <= std::min(family_range(type(j), M, D), kSlots); ++s)
            codes.push_back(P(r, s));
          rt::write(UNIT_LISTING, "('ITEM',I4,' >',30I4)", {r, std::span<const int32_t>(codes)});
        }
      }
    }
    if (!check_constraints(INDX, LABELS, CONSTR, CONSTS)) return;
    if (!insert_constraints(INDX, LABELS, CONSTR, CONSTS, LISTED)) return;
    num.count = PARVAL.NFRCE;
  }

  // 16. Spline coefficients, the last free numbers.
  if (MLRCOM.BSP > 0) {
    const int32_t knots = std::max(MLRCOM.KNOTS, 0);
    if (PARVAL.NFRCE + knots > kParams)
      return limit_error("NUMBER OF FREE PARAMETERS", PARVAL.NFRCE + knots, kParams);
    for (int32_t k = 1; k <= knots; ++k) MLRCOM.IKNOTS[std::size_t(k - 1)] = PARVAL.NFRCE + k;
    PARVAL.NFRCE += knots;
  }

  // 17.
  if (!LISTED) return;
  list_pattern_matrix(INDX, LABELS, constrained);
  list_multilevel_layout(LABELS);
}

}  // namespace pellam
