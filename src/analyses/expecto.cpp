// expecto.cpp: expected pattern frequencies and fit statistics of a fitted
// latent class model.
#include "analyses/expecto.h"

#include <algorithm>
#include <cmath>

#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// IY is stored column by column with one row per pattern. The pattern index i is 0-based and the
// item number j is 1-based: with NPAT 10, pattern 2 of item 3 is at 2 + 10 * 2 = 22.
int32_t response(const LatentClassLayout& lay, std::span<const int32_t> IY, int i, int j) {
  return IY[std::size_t(i) + std::size_t(lay.NPAT) * std::size_t(j - 1)];
}

// Expected frequencies with the binary items and, when ORDINAL is set, the
// ordinal items.
void expected(const LatentClassLayout& lay, std::span<const int32_t> IY,
              const LatentClassFit& fit, bool ordinal, std::vector<double>& E) {
  // Sizes E to one entry per pattern and drops whatever the caller left in it.
  E.assign(std::size_t(lay.NPAT), 0.0);
  for (int i = 0; i < lay.NPAT; ++i) {
    double sum = 0.0;
    for (int c = 0; c < lay.NCLASS; ++c) {
      // The product starts from the class weight and takes one factor per item, the items being
      // independent within a class. With ETA 0.4, PI 0.5 and 0.9 and responses 1 and 0, p = 0.4 *
      // 0.5 * 0.1 = 0.02.
      double p = fit.ETA[std::size_t(c)];
      for (int k = 0; k < lay.NPB(); ++k) {
        const int32_t x = response(lay, IY, i, lay.OB[std::size_t(k)]);
        const double pi = fit.PI[lc_pi(lay, k, c)];
        // Codes other than 0 and 1 leave p as it is, which amounts to summing over both answers of
        // that item.
        if (x == 1)
          p *= pi;
        else if (x == 0)
          p *= 1.0 - pi;
      }
      if (ordinal)
        for (int k = 0; k < lay.NPO(); ++k) {
          // An entry of O packs the category count in the thousands and the item number in the
          // remainder: 4012 is item 12 with 4 categories. Item numbers must therefore stay below
          // 1000.
          const int32_t K = lay.O[std::size_t(k)] / 1000;
          const int32_t x = response(lay, IY, i, lay.O[std::size_t(k)] % 1000);
          // Codes run from 1 to K but lc_ord is given a 0-based category. The range test also
          // keeps a missing code from being used as an index.
          if (x >= 1 && x <= K) p *= fit.PROB[lc_ord(lay, k, x - 1, c)];
        }
      sum += p;
    }
    // Turns the pattern's probability, summed over the classes, into a frequency: 0.02 with N =
    // 200 gives 4.
    E[std::size_t(i)] = lay.N * sum;
  }
}

// P(x | class c) of binary slot k, x 0 or 1.
double cond(const LatentClassLayout& lay, const LatentClassFit& fit, int k, int x, int c) {
  const double pi = fit.PI[lc_pi(lay, k, c)];
  // Every x other than 1 is treated as 0, so callers must pass only 0 or 1.
  return x == 1 ? pi : 1.0 - pi;
}

}  // namespace

void EXPECTO(const LatentClassLayout& lay, std::span<const int32_t> IY,
             const LatentClassFit& fit, std::vector<double>& E) {
  expected(lay, IY, fit, true, E);
}

void EXPECT(const LatentClassLayout& lay, std::span<const int32_t> IY, const LatentClassFit& fit,
            std::vector<double>& E) {
  expected(lay, IY, fit, false, E);
}

void MARGIN(const LatentClassLayout& lay, std::span<const int32_t> IY,
            const LatentClassFit& fit) {
  const int nb = lay.NPB();
  // The frequencies follow the IVB item columns, so their 0-based column number is IVB itself.
  const auto freq = [&](int i) {
    return double(IY[std::size_t(i) + std::size_t(lay.NPAT) * std::size_t(lay.IVB)]);
  };
  const auto x_of = [&](int i, int k) { return response(lay, IY, i, lay.OB[std::size_t(k)]); };
  rt::write(UNIT_LISTING, "(//10X,'SECOND ORDER OBSERVED AND EXPECTED MARGINS')");
  static constexpr const char* kHeads[4] = {
      "(/5X,'RESPONSE (0,0) TO ITEMS (I,J):')", "(/5X,'RESPONSE (0,1) TO ITEMS (I,J):')",
      "(/5X,'RESPONSE (1,0) TO ITEMS (I,J):')", "(/5X,'RESPONSE (1,1) TO ITEMS (I,J):')"};
  for (int pair = 0; pair < 4; ++pair) {
    const int a = pair / 2, b = pair % 2;
    rt::write(UNIT_LISTING, kHeads[pair]);
    rt::write(UNIT_LISTING,
              "(5X,'I',5X,'J',5X,' OBS',5X,' EXP',5X,'  OBS-EXP',3X,'(OBS-EXP)**2/EXP')");
    // J stays below I, so each unordered pair is listed once per cell; three items give slots
    // (1,0), (2,0) and (2,1).
    for (int I = 0; I < nb; ++I)
      for (int J = 0; J < I; ++J) {
        double obs = 0.0, exp = 0.0;
        for (int i = 0; i < lay.NPAT; ++i)
          if (x_of(i, I) == a && x_of(i, J) == b) obs += freq(i);
        // Independence holds only inside a class, so the joint probability is formed per class and
        // then averaged with ETA. Two classes of weight 0.5 with PI 0.8 and 0.2 for both items
        // give (1,1) 0.32 + 0.02 = 0.34, not 0.5 * 0.5.
        for (int c = 0; c < lay.NCLASS; ++c)
          exp += fit.ETA[std::size_t(c)] * cond(lay, fit, I, a, c) * cond(lay, fit, J, b, c);
        exp *= lay.N;
        const double diff = obs - exp;
        const int32_t ii = lay.OB[std::size_t(I)], jj = lay.OB[std::size_t(J)];
        // The I7 field takes an integer; obs is a sum of whole frequencies and has no fraction to
        // lose.
        const int32_t whole = int32_t(obs);
        // With an expected count of practically zero the last column is left off the line, since
        // the quotient would divide by it.
        if (float(exp) < 1.0e-7f)
          rt::write(UNIT_LISTING, "(2(2X,I4),2X,I7,1X,F8.2,3X,F11.3)", {ii, jj, whole, exp, diff});
        else
          rt::write(UNIT_LISTING, "(2(2X,I4),2X,I7,1X,F8.2,3X,F11.3,8X,F11.4)",
                    {ii, jj, whole, exp, diff, diff * diff / exp});
      }
  }
  rt::write(UNIT_LISTING, "(//10X,'THIRD ORDER OBSERVED AND EXPECTED MARGINS')");
  rt::write(UNIT_LISTING, "(/5X,'RESPONSE (1,1,1) TO ITEMS (I,J,K)')");
  rt::write(UNIT_LISTING, "(/5X,'I',5X,'J',5X,'K',5X,'OBS-EXP',3X,'(OBS-EXP)**2/EXP')");
  // The order I < J < K visits each triple once. Only the all-ones cell is tabulated, and with
  // fewer than three binary items only the headings appear.
  for (int I = 0; I < nb; ++I)
    for (int J = I + 1; J < nb; ++J)
      for (int K = J + 1; K < nb; ++K) {
        double obs = 0.0, exp = 0.0;
        for (int i = 0; i < lay.NPAT; ++i)
          if (x_of(i, I) == 1 && x_of(i, J) == 1 && x_of(i, K) == 1) obs += freq(i);
        for (int c = 0; c < lay.NCLASS; ++c)
          exp += fit.ETA[std::size_t(c)] * cond(lay, fit, I, 1, c) * cond(lay, fit, J, 1, c) *
                 cond(lay, fit, K, 1, c);
        exp *= lay.N;
        const double diff = obs - exp;
        const int32_t ii = lay.OB[std::size_t(I)], jj = lay.OB[std::size_t(J)],
                      kk = lay.OB[std::size_t(K)];
        if (float(exp) < 1.0e-7f)
          rt::write(UNIT_LISTING, "(3(2X,I4),2X,F12.3)", {ii, jj, kk, diff});
        else
          rt::write(UNIT_LISTING, "(3(2X,I4),2X,F12.3,5X,F13.6)",
                    {ii, jj, kk, diff, diff * diff / exp});
      }
}

LatentClassSize latent_class_size(const LatentClassLayout& lay, std::span<const int32_t> JITEMC) {
  LatentClassSize s;
  int64_t per_class = 0;
  // The category probabilities of an item sum to 1 in each class, so an item with m categories has
  // m - 1 free ones.
  for (int j = 0; j < lay.IVB; ++j) per_class += int64_t(JITEMC[std::size_t(j)]) - 1;
  // The class weights also sum to 1, hence NCLASS - 1. Two classes and four binary items without
  // continuous variables give 2 * 4 + 1 = 9.
  const int64_t p = int64_t(lay.NCLASS) * per_class + lay.NCLASS - 1 +
                    int64_t(lay.NCLASS) * lay.NPC() + lay.NPC();
  s.parameters = int32_t(p);
  // The product of the category counts, no longer formed once it passes N.
  const int64_t N = int64_t(std::llround(lay.N));
  int64_t cells = 1;
  // Stopping once cells - 1 reaches N cannot change the minimum below, and it keeps the product
  // small: 40 binary items with N = 100 stop at 128. A count below 1 is taken as 1 so that it
  // cannot zero the product.
  for (int j = 0; j < lay.IVB && cells - 1 < N; ++j)
    cells *= std::max<int64_t>(int64_t(JITEMC[std::size_t(j)]), 1);
  // The result may be negative. Four binary items in four classes have p = 4 * 4 + 3 = 19 against
  // 15 free cells, which gives -4 for N of at least 15.
  s.degrees_of_freedom = int32_t(std::min(N, cells - 1) - p);
  return s;
}

LatentClassFitStatistics LCFIT(const LatentClassLayout& lay, const LatentClassFit& fit,
                               std::span<const int32_t> JITEMC, std::span<const double> OBSERVED,
                               std::span<const double> EXPECTED) {
  LatentClassFitStatistics s;
  const LatentClassSize size = latent_class_size(lay, JITEMC);
  s.parameters = size.parameters;
  s.degrees_of_freedom = size.degrees_of_freedom;
  const double p = double(size.parameters);
  double g2 = 0.0;
  // Entries are matched by position, and the loop ends with the shorter span.
  for (std::size_t i = 0; i < OBSERVED.size() && i < EXPECTED.size(); ++i) {
    const double o = OBSERVED[i], e = EXPECTED[i];
    // An observed count of 0 has a zero term in the limit, and an expected count of 0 would make
    // the quotient infinite. Observed 10 against expected 8 adds 20 * ln(1.25) = 4.463.
    if (o > 0.0 && e > 0.0) g2 += 2.0 * o * std::log(o / e);
  }
  s.chi_square = g2;
  s.loglik = fit.loglik;
  const double lnN = std::log(lay.N);
  // Smaller is better for both criteria. With loglik -500, p = 9 and N = 100, AIC is 1018 and BIC
  // is 1000 + 4.605 * 9 = 1041.4.
  s.aic = -2.0 * fit.loglik + 2.0 * p;
  // BIC is Schwarz's criterion: the line under each name gives the same figure.
  s.bic = -2.0 * fit.loglik + lnN * p;
  s.schwarz = s.bic;
  rt::write(UNIT_LISTING, "(/'   FIT STATISTICS')");
  rt::write(UNIT_LISTING, "('   Likelihood ratio chi-square      ',F9.3)", {s.chi_square});
  rt::write(UNIT_LISTING, "('   Number of estimated parameters  ',I6)", {s.parameters});
  rt::write(UNIT_LISTING, "('   Degrees of freedom          ',I10)", {s.degrees_of_freedom});
  rt::write(UNIT_LISTING, "('   Log-likelihood              ',F14.3)", {s.loglik});
  rt::write(UNIT_LISTING, "('   AIC                              ',F9.3)", {s.aic});
  rt::write(UNIT_LISTING, "('   BIC                              ',F9.3)", {s.bic});
  rt::write(UNIT_LISTING, "('   Schwarz index                    ',F9.3)", {s.schwarz});
  return s;
}

}  // namespace pellam
