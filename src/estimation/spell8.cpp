// spell8.cpp: the built-in EM example (see spell8.h).
#include "estimation/spell8.h"

#include <cmath>

#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Fits two item parameters for each of four items to fixed response patterns and prints each
// stage. A call builds one Work on the stack and passes it through a fixed number of cycles, then
// computes the fit statistic. Inside a cycle the order matters: prior weights feed the
// likelihoods, these feed the expected counts, and the counts feed the Newton steps. The new items
// and the first group's new mean reach the likelihoods and weights only in the next cycle. Item
// parameters live in the global SPELL8_SAVED, so they alone carry over between calls.
constexpr int NG = 2, NL = 16, NJ = 4, NQ = 10;

// Responses of pattern L to item J, the same in both groups.
constexpr int RESP[NL][NJ] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {1, 0, 0, 1},
                              {0, 1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 1},
                              {1, 1, 0, 0}, {1, 1, 0, 1}, {1, 0, 1, 0}, {1, 0, 1, 1},
                              {0, 1, 1, 0}, {0, 1, 1, 1}, {1, 1, 1, 0}, {1, 1, 1, 1}};
constexpr float FREQ[NG][NL] = {{29, 7, 50, 30, 15, 4, 6, 0, 67, 63, 12, 10, 2, 6, 22, 51},
                                {22, 10, 30, 27, 13, 14, 1, 1, 24, 54, 5, 8, 1, 8, 10, 57}};
constexpr float GRID[NQ] = {-4.5f, -3.5f, -2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
constexpr float PRESENT = 1.0f;  // every item present in every pattern
constexpr int NEWTON_LIMIT = 10;
constexpr int CYCLES = 25;

// mean and var carry from one cycle into the next; the other arrays are overwritten before use.
// The final fit still reads AX and SI as the last cycle left them.
struct Work {
  float AX[NG][NQ];
  float LX[NG][NL][NQ];
  float PB[NG][NL];
  float RB[NG][NJ][NQ];
  float IB[NG][NJ][NQ];
  float SI[NG];
  float GOF[NG];
  float mean[NG];
  float var[NG];
};

// Reads the saved parameters at each call, so a Newton update shows at once. With ZETA 0 and
// LAMBDA 1, x = 0.5 gives 1 / (1 + exp(-0.5)) = 0.62246.
float prob(int J, float x) {
  const Spell8Saved& S = SPELL8_SAVED;
  return 1.0f / (1.0f + std::exp(-(S.ZETA[std::size_t(J)] + S.LAMBDA[std::size_t(J)] * x)));
}

// LX and PB at the current items; with SHOW the P rows of pattern 1.
void likelihoods(int UNIT, Work& w, bool SHOW) {
  for (int g = 0; g < NG; ++g)
    for (int l = 0; l < NL; ++l) {
      w.PB[g][l] = 0.0f;
      for (int q = 0; q < NQ; ++q) w.LX[g][l][q] = 1.0f;
      for (int j = 0; j < NJ; ++j) {
        if (PRESENT == 0.0f) continue;
        for (int q = 0; q < NQ; ++q) {
          float p = prob(j, GRID[q]);
          // Written before the complement below, so the listing shows the probability of a 1
          // although pattern 1 is all zeros.
          if (SHOW && l == 0) rt::write(UNIT, "(1X,3I3,F10.5)", {g + 1, j + 1, q + 1, p});
          if (RESP[l][j] == 0) p = 1.0f - p;
          w.LX[g][l][q] *= p;
        }
      }
      // Averaging over the prior weights gives the pattern's marginal probability, so AX must
      // already hold this cycle's weights.
      for (int q = 0; q < NQ; ++q) w.PB[g][l] += w.LX[g][l][q] * w.AX[g][q];
    }
}

void cycle(int UNIT, Work& w, int number) {
  Spell8Saved& S = SPELL8_SAVED;
  rt::write(UNIT, "(/1X,'CYCLE= ',I3)", {number});

  // Prior weights.
  for (int g = 0; g < NG; ++g) {
    float total = 0.0f;
    for (int q = 0; q < NQ; ++q) {
      const float d = GRID[q] - w.mean[g];
      w.AX[g][q] = 0.3989423f * std::exp(-(0.5f * d * d) / w.var[g]);
      total += w.AX[g][q];
    }
    // Scaling to a sum of 1 cancels the constant factor of the density, and makes PB sum to 1 over
    // the 16 distinct patterns, up to rounding.
    for (int q = 0; q < NQ; ++q) w.AX[g][q] /= total;
  }
  rt::write(UNIT, "(/1X,2X,'G',2X,'Q',4X,'X(G,Q)',3X,'AX(G,Q)')");
  for (int g = 0; g < NG; ++g)
    for (int q = 0; q < NQ; ++q)
      rt::write(UNIT, "(1X,2I3,2F10.5)", {g + 1, q + 1, GRID[q], w.AX[g][q]});

  // Pattern likelihoods.
  rt::write(UNIT, "(/3X,'G',2X,'J',2X,'K',6X,'P(J)')");
  likelihoods(UNIT, w, true);
  rt::write(UNIT, "(/3X,'G',2X,'L',3X,'PB(G,L)')");
  for (int g = 0; g < NG; ++g)
    for (int l = 0; l < NL; ++l) rt::write(UNIT, "(1X,2I3,F10.5)", {g + 1, l + 1, w.PB[g][l]});
  rt::write(UNIT, "(/3X,'G',2X,'L',2X,'Q',1X,'LX(G,L,Q)')");
  for (int g = 0; g < NG; ++g)
    for (int l = 0; l < NL; ++l)
      for (int q = 0; q < NQ; ++q)
        rt::write(UNIT, "(1X,3I3,F10.5)", {g + 1, l + 1, q + 1, w.LX[g][l][q]});

  // Expected counts.
  for (int g = 0; g < NG; ++g)
    for (int j = 0; j < NJ; ++j) {
      rt::write(UNIT, "(/3X,'G',2X,'J',2X,'Q',1X,'RB(G,J,Q)',1X,'IB(G,J,Q)')");
      for (int q = 0; q < NQ; ++q) {
        float rb = 0.0f, ib = 0.0f;
        for (int l = 0; l < NL; ++l) {
          if (PRESENT == 0.0f) continue;
          // LX * AX / PB is the share of a pattern's persons at node q. The shares sum to 1 over
          // q, so ib totals the group's size (374 in the first) and rb its number of 1 responses.
          // The test compares printed digits, so regrouping these float products may change the
          // listing.
          rb += float(RESP[l][j]) * FREQ[g][l] * w.LX[g][l][q] * w.AX[g][q] / w.PB[g][l];
          ib += FREQ[g][l] * w.LX[g][l][q] * w.AX[g][q] / w.PB[g][l];
        }
        w.RB[g][j][q] = rb;
        w.IB[g][j][q] = ib;
        rt::write(UNIT, "(1X,3I3,2F10.5)", {g + 1, j + 1, q + 1, rb, ib});
      }
    }

  // Newton steps per item on the expected counts.
  for (int j = 0; j < NJ; ++j) {
    // References into the saved state: prob() in the next iteration sees the updated values.
    float& zeta = S.ZETA[std::size_t(j)];
    float& lambda = S.LAMBDA[std::size_t(j)];
    rt::write(UNIT, "(/3X,'J',1X,'IT',3X,'ZETA(J)',1X,'LAMBDA(J)')");
    for (int it = 1; it <= NEWTON_LIMIT; ++it) {
      float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, s5 = 0.0f;
      for (int g = 0; g < NG; ++g)
        for (int q = 0; q < NQ; ++q) {
          const float rb = w.RB[g][j][q], ib = w.IB[g][j][q], x = GRID[q];
          if (ib == 0.0f) continue;
          const float p = prob(j, x);
          const float pq = p * (1.0f - p);
          // s1 and s2 are the gradient of the expected log likelihood, s3 to s5 its second
          // derivatives. Both groups add to the same sums, so an item has one pair of parameters
          // for both.
          s1 = s1 + (rb - ib * p);
          s2 = s2 + (rb - ib * p) * x;
          s3 = s3 - ib * pq;
          s4 = s4 - ib * pq * x;
          s5 = s5 - ib * pq * x * x;
        }
      const float det = s3 * s5 - s4 * s4;
      // Cramer's rule for the 2 x 2 system. With s1 = 2, s2 = 0, s3 = -4, s4 = 0, s5 = -8, det is
      // 32 and dz = -16 / 32 = -0.5, so subtracting it raises zeta by 0.5.
      const float dz = (s5 * s1 - s4 * s2) / det;
      const float dl = (s3 * s2 - s4 * s1) / det;
      zeta -= dz;
      lambda -= dl;
      rt::write(UNIT, "(1X,2I3,2F10.5)", {j + 1, it, zeta, lambda});
      // Tested after the update, so the last small step is kept.
      if (std::fabs(dz) <= 0.01f && std::fabs(dl) <= 0.01f) break;
    }
  }
  rt::write(UNIT, "(/3X,'J',3X,'ZETA(J)',1X,'LAMBDA(J)',6X,'B(J)')");
  for (int j = 0; j < NJ; ++j) {
    const float z = S.ZETA[std::size_t(j)], a = S.LAMBDA[std::size_t(j)];
    // -z / a is the point where the probability is one half: z = 1 and a = 2 give -0.5.
    rt::write(UNIT, "(1X,I3,3F10.5)", {j + 1, z, a, -z / a});
  }

  // The first group's latent mean from the patterns' posterior means (the
  // weights of this cycle's E-step).
  for (int g = 0; g < NG; ++g) {
    w.SI[g] = 0.0f;
    for (int l = 0; l < NL; ++l) w.SI[g] += FREQ[g][l];
  }
  float muh = 0.0f;
  for (int l = 0; l < NL; ++l) {
    float pm = 0.0f;
    for (int q = 0; q < NQ; ++q) pm += GRID[q] * w.LX[0][l][q] * w.AX[0][q] / w.PB[0][l];
    muh += FREQ[0][l] * pm;
  }
  muh = (1.0f / w.SI[0]) * muh;
  rt::write(UNIT, "(/5X,'MUH(1)')");
  rt::write(UNIT, "(1X,F10.5)", {muh});
  rt::write(UNIT, "(/7X,'I(1)')");
  rt::write(UNIT, "(1X,F10.5)", {w.SI[0]});
  // Takes effect when the next cycle computes its weights; after the last cycle it no longer
  // enters the fit.
  w.mean[0] = muh;
}

}  // namespace

void reset_spell8_saved() { SPELL8_SAVED = Spell8Saved{}; }

// The latent mean starts again from 0 at each call, even when the items continue from saved
// estimates.
void spell8_to(int UNIT) {
  Work w{};
  for (int g = 0; g < NG; ++g) {
    w.mean[g] = 0.0f;
    w.var[g] = 1.0f;
  }
  for (int n = 1; n <= CYCLES; ++n) cycle(UNIT, w, n);

  // Final fit with the last cycle's prior weights.
  likelihoods(UNIT, w, false);
  for (int g = 0; g < NG; ++g) {
    rt::write(UNIT, "(/3X,'G',2X,'L',4X,'R(G,L)',5X,'SI(G)',3X,'PB(G,L)',5X,'SI*PB')");
    for (int l = 0; l < NL; ++l)
      rt::write(UNIT, "(1X,2I3,4F10.5)",
                {g + 1, l + 1, FREQ[g][l], w.SI[g], w.PB[g][l], w.SI[g] * w.PB[g][l]});
  }
  rt::write(UNIT, "(/3X,'G',4X,'GOF(G)')");
  for (int g = 0; g < NG; ++g) {
    w.GOF[g] = 0.0f;
    for (int l = 0; l < NL; ++l) {
      // Twice r times the log of observed over expected count: r = 10 against 5 expected adds 20
      // ln 2 = 13.86, while a count below its expectation adds a negative term.
      const float r = FREQ[g][l];
      // A pattern nobody gave adds nothing (no logarithm of 0).
      if (r != 0.0f) w.GOF[g] += 2.0f * r * std::log(r / (w.SI[g] * w.PB[g][l]));
    }
    rt::write(UNIT, "(1X,I3,F10.5)", {g + 1, w.GOF[g]});
  }
  rt::write(UNIT, "(/1X,'LIKELIHOOD-RATIO GOODNESS-OF-FIT= ',F10.5)", {w.GOF[0] + w.GOF[1]});
}

void SPELL8() { spell8_to(UNIT_LISTING); }

}  // namespace pellam
