// ldindex.cpp: the local dependence index (see ldindex.h).
#include "diagnostics/ldindex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "diagnostics/pscore_output.h"
#include "likelihood/girtfcn.h"
#include "likelihood/makefarray.h"
#include "model/pfunc.h"
#include "output/outfile.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Marks a statistic without a defined value; the listing code tests for it with isfinite to decide
// whether the note under a table is needed.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// VALUE in a field of WIDTH columns with DECIMALS decimals (score_cell: a
// value too wide loses decimals rather than turning into asterisks; one
// without a defined value is a dash at the field's end), followed by
// BLANKS blanks.
std::string cell(double value, int width, int decimals, int blanks) {
  std::string out = score_cell(value, width, decimals);
  out.append(std::size_t(blanks), ' ');
  return out;
}

// Drops trailing blanks only. The result is a view into s, so s must outlive it; a string that is
// empty or all blanks gives an empty view, because find_last_not_of then returns npos.
std::string_view trimmed(const std::string& s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string_view() : std::string_view(s).substr(0, end + 1);
}

// Pair (j, k), 0-based j > k, in pair order.
std::size_t pair_of(std::size_t j, std::size_t k) { return j * (j - 1) / 2 + k; }

}  // namespace

double GETPROB(std::span<const double> X, int32_t R, int32_t J, int32_t Q) {
  // The model's own probability of answer R at node Q, for every family:
  // no cap where the logit is large, and 1 - P as the model gives it.
  const int32_t g[1] = {Q};
  // One node number is enough because LDINDEX returns early when there is more than one factor. J
  // and Q count from 1, unlike the loop indices in ld_tables.
  return PFUNC(J, X, R, g);
}

// Each statistic starts as NaN and is filled in only when its own conditions hold, so one can be
// undefined while the others are not. For O = {10, 0, 5, 7} and E = {8, 2, 6, 6}, X^2 is 4/8 + 4/2
// + 1/6 + 1/6 = 2.83, while Tau stays NaN because one observed cell is empty.
PairStatistics ld_pair_statistics(const double O[4], const double E[4]) {
  PairStatistics s{kNaN, kNaN, kNaN, kNaN};
  bool positive = true;
  // A NaN expected count also fails this comparison, so it leaves X^2, G^2 and Tau undefined.
  for (int i = 0; i < 4; ++i) positive = positive && E[i] > 0.0;
  if (positive) {
    double x2 = 0.0, g2 = 0.0;
    for (int i = 0; i < 4; ++i) {
      x2 += (O[i] - E[i]) * (O[i] - E[i]) / E[i];
      // An empty observed cell adds nothing, the limit of O log(O/E) as O goes to 0; evaluated
      // directly, 0 times minus infinity would be NaN and spoil the sum.
      if (O[i] > 0.0) g2 += O[i] * std::log(O[i] / E[i]);
    }
    s.x2 = x2;
    s.g2 = 2.0 * g2;
  }
  // Phi: observed and expected phi coefficients and the variance of the
  // observed one from its margins.
  const double R0 = O[0] + O[1], R1 = O[2] + O[3], K0 = O[0] + O[2], K1 = O[1] + O[3];
  const double eR0 = E[0] + E[1], eR1 = E[2] + E[3], eK0 = E[0] + E[2], eK1 = E[1] + E[3];
  const double m = R0 * R1 * K0 * K1, em = eR0 * eR1 * eK0 * eK1;
  // Each product is zero as soon as one margin is zero, so this one test guards the square roots
  // and the divisions by margins in V.
  if (m > 0.0 && em > 0.0) {
    const double po = (O[0] * O[3] - O[1] * O[2]) / std::sqrt(m);
    const double pe = (E[0] * E[3] - E[1] * E[2]) / std::sqrt(em);
    const double V = 1.0 - po * po + (po + 0.5 * po * po * po) * (R0 - R1) * (K0 - K1) / std::sqrt(m) -
                     0.75 * po * po * ((R0 - R1) * (R0 - R1) / (R0 * R1) + (K0 - K1) * (K0 - K1) / (K0 * K1));
    // V can reach 0 when the table is perfectly associated: O = {5, 0, 0, 5} has po = 1 and equal
    // margins, so V = 1 - 1 = 0 and Phi stays NaN.
    if (V > 0.0) s.phi = (po - pe) / std::sqrt(V);
  }
  // Tau: log odds ratios.
  if (O[0] > 0.0 && O[1] > 0.0 && O[2] > 0.0 && O[3] > 0.0 && positive) {
    const double lo = std::log(O[0] * O[3] / (O[1] * O[2]));
    const double le = std::log(E[0] * E[3] / (E[1] * E[2]));
    const double V = 1.0 / O[0] + 1.0 / O[1] + 1.0 / O[2] + 1.0 / O[3];
    s.tau = (lo - le) / std::sqrt(V);
  }
  // An infinity from overflow is turned into NaN too, so callers have a single undefined value to
  // deal with.
  for (double* v : {&s.x2, &s.g2, &s.phi, &s.tau})
    if (!std::isfinite(*v)) *v = kNaN;
  return s;
}

void LDINDEX(std::span<const int32_t> IY, std::span<const double> X, std::span<const int32_t> INDX,
             std::span<const char> LABELS) {
  // Tested before the factor count, so data with more than two categories get the message even
  // when there are several factors.
  if (RUNOPT.MAXCAT > 2) {
    rt::write(UNIT_LISTING, "(//2X,'LDINDEX ONLY APPLIES TO BINARY DATA')");
    return;
  }
  if (FACINF.FACTORS > 1) return;
  LDINDEX1(IY, X, INDX, LABELS);
}

LdTables ld_tables(std::span<const int32_t> IY, std::span<const double> X) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t NQ = std::clamp(RUNOPT.NQUAD, 0, int32_t(QUADGR.QNODE.size()));
  const std::size_t P = std::size_t(NPAT), I = std::size_t(IVB), Q = std::size_t(NQ);
  const std::size_t NPAIR = I < 2 ? 0 : I * (I - 1) / 2;
  LdTables t;

  // Item probabilities, once per item, answer and node: (j, r, q) at
  // j + I (r + 2 q).
  // The nodes are group 1's as the probability tables have them (scaled
  // when the trait has a variance of its own), and restored.
  std::vector<double> prob(I * 2 * Q);
  const std::array<double, 150> nodes = QUADGR.QNODE;
  const TraitScales scales(X);
  group_nodes(X, 1, nodes);
  for (std::size_t j = 0; j < I; ++j)
    for (int r = 0; r < 2; ++r)
      for (std::size_t q = 0; q < Q; ++q)
        prob[j + I * (std::size_t(r) + 2 * q)] = GETPROB(X, r, int32_t(j + 1), int32_t(q + 1));
  // This must come after the loop above, because GETPROB works at the nodes held in QUADGR. The
  // expected tables below need only prob and the weights.
  QUADGR.QNODE = nodes;

  // Observed tables: one pass over the patterns, each pattern adding its
  // frequency to the pairs of the items it answered.
  std::vector<double>& O = t.O;
  std::vector<double>& E = t.E;
  O.assign(4 * NPAIR, 0.0);
  E.assign(4 * NPAIR, 0.0);
  std::vector<int32_t> answered;
  answered.reserve(I);
  for (std::size_t p = 0; p < P; ++p) {
    // IY is stored column by column, so entry (p, c) is at p + P * c and the frequency sits in the
    // column after the last item.
    const double f = double(IY[p + P * I]);
    answered.clear();
    for (std::size_t j = 0; j < I; ++j) {
      // Any code other than 0 or 1, such as 999, leaves the item out of this pattern's pairs but
      // keeps the pattern's other pairs.
      const int32_t x = IY[p + P * j];
      if (x == 0 || x == 1) answered.push_back(int32_t(j));
    }
    // answered is in ascending item order, so b < a gives k < j, as pair_of requires.
    for (std::size_t a = 1; a < answered.size(); ++a) {
      const std::size_t j = std::size_t(answered[a]);
      const int32_t rj = IY[p + P * j];
      for (std::size_t b = 0; b < a; ++b) {
        const std::size_t k = std::size_t(answered[b]);
        // The cell is 2 r_j + r_k. Pattern 1, 0, 1 with frequency 7 adds 7 to cell 1 of pair
        // (2,1), cell 3 of pair (3,1) and cell 2 of pair (3,2).
        O[4 * pair_of(j, k) + std::size_t(2 * rj + IY[p + P * k])] += f;
      }
    }
  }
  // Expected tables: the pair's cases times the model integral.
  for (std::size_t j = 1; j < I; ++j)
    for (std::size_t k = 0; k < j; ++k) {
      const std::size_t n = pair_of(j, k);
      // Needs the finished observed tables. A pair nobody answered together has 0 cases, hence
      // expected counts of 0 and four undefined statistics.
      const double cases = O[4 * n] + O[4 * n + 1] + O[4 * n + 2] + O[4 * n + 3];
      for (int rj = 0; rj < 2; ++rj)
        for (int rk = 0; rk < 2; ++rk) {
          double integral = 0.0;
          for (std::size_t q = 0; q < Q; ++q)
            integral += prob[j + I * (std::size_t(rj) + 2 * q)] *
                        prob[k + I * (std::size_t(rk) + 2 * q)] * QUADGR.QWGT[q];
          // The four cells add up to cases only as closely as the quadrature weights add up to 1.
          E[4 * n + std::size_t(2 * rj + rk)] = cases * integral;
        }
    }
  t.stats.resize(NPAIR);
  for (std::size_t n = 0; n < NPAIR; ++n) t.stats[n] = ld_pair_statistics(&O[4 * n], &E[4 * n]);
  return t;
}

void LDINDEX1(std::span<const int32_t> IY, std::span<const double> X,
              std::span<const int32_t> INDX, std::span<const char> LABELS) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  if (IVB == 0) return;
  const std::size_t I = std::size_t(IVB);
  const LdTables tables = ld_tables(IY, X);
  const std::vector<PairStatistics>& stats = tables.stats;

  // A position beyond the end of INDX is passed on as item number 0.
  const auto name = [&](std::size_t j) {
    return item_label(LABELS, j < INDX.size() ? INDX[j] : 0, 8);
  };
  const std::string dashes = "        --";
  rt::write(UNIT_LISTING, "(//'  LOCAL DEPENDENCY INDEX'/)");
  const int32_t method = TECOPT.LDMETH;
  if (method == 1 || method == 3) {
    for (std::size_t c1 = 0; c1 < I; c1 += 10) {
      const std::size_t c2 = std::min(c1 + 10, I);  // columns c1 .. c2 - 1
      std::vector<std::string> names;
      for (std::size_t k = c1; k < c2; ++k) names.push_back(name(k));
      std::vector<rt::Item> items;
      // The views point into names, so names is filled completely first; a later push_back could
      // move the strings.
      for (const std::string& s : names) items.emplace_back(std::string_view(s));
      rt::write(UNIT_LISTING, "(/18X,10(A8,2X))", std::span<const rt::Item>(items));
      for (std::size_t g = c1; g < I; ++g) {
        // Rows below the block fill all its columns; a row inside it stops before its own
        // diagonal. With eleven items the second block has c1 = 10 and c2 = 11, so it holds row 11
        // alone with just the diagonal mark.
        const std::size_t last = std::min(c2, g);
        std::string x2 = rt::format("(2X,A8,' X^2  ')", {std::string_view(name(g))});
        std::string g2 = rt::format("(10X,' G^2  ')");
        for (std::size_t k = c1; k < last; ++k) {
          const PairStatistics& s = stats[pair_of(g, k)];
          x2 += cell(s.x2, 8, 2, 2);
          g2 += cell(s.g2, 8, 2, 2);
        }
        // Trimming removes the two blanks after the last cell, so the ten-character dashes end in
        // the same column as a value of width 8 would. Row 3 is cut from 36 to 34 characters and
        // ends at 44.
        std::string lx(trimmed(x2)), lg(trimmed(g2));
        if (g < c2) {
          lx += dashes;
          lg += dashes;
        }
        rt::write(UNIT_LISTING, "(A)", {std::string_view(lx)});
        rt::write(UNIT_LISTING, "(A)", {std::string_view(lg)});
      }
    }
    // With a single item stats is empty, any_of is false and no note is written.
    if (std::any_of(stats.begin(), stats.end(), [](const PairStatistics& s) {
          return !std::isfinite(s.x2) || !std::isfinite(s.g2);
        }))
      rt::write(UNIT_LISTING,
                "(/2X,'-: NOT DEFINED: NO CASE ANSWERED BOTH ITEMS, OR AN EXPECTED COUNT ',"
                "'UNDERFLOWS TO 0')");
  }
  if (method == 2 || method == 3) {
    // Builds the heading's format at run time because the column count varies: three items give
    // (9X,9X,  3(A9,3x)). This table is not split into blocks.
    const std::string head = rt::format("(A,I3,A)", {"(9X,9X,", IVB, "(A9,3x))"});
    std::vector<std::string> names;
    for (std::size_t k = 0; k < I; ++k) names.push_back(name(k));
    std::vector<rt::Item> items;
    for (const std::string& s : names) items.emplace_back(std::string_view(s));
    rt::write(UNIT_LISTING, head, std::span<const rt::Item>(items));
    for (std::size_t f = 0; f < I; ++f) {
      std::string phi = rt::format("(A9,A)", {std::string_view(names[f]), "     Phi"});
      std::string tau = rt::format("(9X,A)", {"     Tau"});
      for (std::size_t k = 0; k < f; ++k) {
        const PairStatistics& s = stats[pair_of(f, k)];
        phi += cell(s.phi, 9, 3, 3);
        tau += cell(s.tau, 9, 3, 3);
      }
      // No trimming here: the row for index f has 17 + 12 f + 10 characters, 147 for the eleventh
      // item.
      phi += dashes;
      tau += dashes;
      rt::write(UNIT_LISTING, "(A)", {std::string_view(phi)});
      rt::write(UNIT_LISTING, "(A)", {std::string_view(tau)});
    }
    if (std::any_of(stats.begin(), stats.end(), [](const PairStatistics& s) {
          return !std::isfinite(s.phi) || !std::isfinite(s.tau);
        }))
      rt::write(UNIT_LISTING,
                "(/2X,'-: NOT DEFINED: PHI WHERE A ROW OR COLUMN OF THE OBSERVED OR EXPECTED ',"
                "'TABLE IS EMPTY OR THE',/5X,'VARIANCE OF THE OBSERVED PHI IS NOT POSITIVE; TAU ',"
                "'WHERE A CELL OF EITHER TABLE IS EMPTY')");
  }
}

}  // namespace pellam
