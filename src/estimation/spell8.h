// spell8.h: SPELL8, a complete EM estimation of a built-in example with
// every intermediate array on the listing: four dichotomous items, two
// groups of 16 response patterns (374 and 285 persons), a 2PL model on the
// fixed grid -4.5, -3.5, .., 4.5, 25 EM cycles in which each item gets up to
// 10 Newton steps (stop when both changes are at most 0.01) and the first
// group's latent mean is re-estimated (the second group's mean 0, both
// variances 1). Then the likelihood-ratio goodness of fit per group and in
// total, with the prior weights of the 25th cycle. Single precision
// throughout. No run calls it.
//
// Blocks per cycle, in order: "(/1X,'CYCLE= ',I3)"; X and AX(G,Q); P(J) of
// pattern 1 by G, J, grid point; PB(G,L); LX(G,L,Q); RB and IB per group
// and item; the Newton steps per item; ZETA, LAMBDA, B(J); MUH(1); I(1).
// After the cycles: R, SI, PB, SI*PB per group, GOF(G), and
// "(/1X,'LIKELIHOOD-RATIO GOODNESS-OF-FIT= ',F10.5)".
//
// The intercepts ZETA (0 at program start) and slopes LAMBDA (1 at program
// start) are kept in SPELL8_SAVED between calls: a second call continues
// from the first one's estimates. reset_spell8_saved() restores them.
#pragma once

#include <array>

namespace pellam {

struct Spell8Saved {
  std::array<float, 4> ZETA{0.0f, 0.0f, 0.0f, 0.0f};
  std::array<float, 4> LAMBDA{1.0f, 1.0f, 1.0f, 1.0f};
};
inline Spell8Saved SPELL8_SAVED;
void reset_spell8_saved();

// Writes to the listing (unit 3), which must be open.
void SPELL8();

// The same run written to UNIT (open), for tests.
void spell8_to(int UNIT);

}  // namespace pellam
