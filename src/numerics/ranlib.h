// ranlib.h: the random-number package, RANLIB (Brown and Lovato, University
// of Texas M.D. Anderson Cancer Center): distribution generators over
// L'Ecuyer's combined multiplicative generator with 32 virtual generators
// (L'Ecuyer and Cote, ACM TOMS 17, 1991).
//
// Unless seeded, the first draw initialises the package with the default
// seeds 1234567890 and 123456789; the three-parameter Gibbs sampler seeds it
// (SETALL) from its own seed outside a simulation. All draws come from
// generator 1, and one stream serves every caller in call order. Reals are doubles,
// except that RANF keeps its single-precision product and SNORM its
// single-precision tables, strip base and result, so that every uniform and
// every normal deviate is a single-precision value.
//
// Argument errors write their lines to the program window and stop the run
// (status 1) with the routine's stop text; nothing is returned.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pellam {

// Package state, alive for the whole run (generator number g at [g-1]).
struct RanlibSaved {
  static constexpr int32_t numg = 32;
  // Moduli, multipliers, block-jump (2^30) and generator-spacing (2^50)
  // multipliers, set by INRGCM.
  int32_t m1 = 0, m2 = 0, a1 = 0, a2 = 0, a1w = 0, a2w = 0, a1vw = 0, a2vw = 0;
  int32_t ig1[numg] = {}, ig2[numg] = {};  // initial seeds
  int32_t lg1[numg] = {}, lg2[numg] = {};  // start of the current block
  int32_t cg1[numg] = {}, cg2[numg] = {};  // current seeds
  bool qanti[numg] = {};                   // antithetic flags
  bool tables_initialised = false;
  bool seeds_set = false;
  int32_t curntg = 1;  // current generator
};
extern RanlibSaved RANLIB_SAVED;

// GENBET's setup for the last accepted pair (AA, BB).
struct GenbetSaved {
  bool have_pair = false;
  double olda = 0.0, oldb = 0.0;
  double a = 0.0, b = 0.0, alpha = 0.0, beta = 0.0, gamma = 0.0, delta = 0.0, k1 = 0.0, k2 = 0.0;
};
extern GenbetSaved GENBET_SAVED;

// Restores the program-start state: tables not initialised, seeds not set,
// generator 1 current, no previous GENBET pair.
void reset_ranlib();

// --- called by the program ---
// Prepares the multivariate normal N(MEANV, COVM) of dimension P in PARM
// (P(P+3)/2 + 1 words): P, the mean, then the upper triangle of the Cholesky
// factor R (COVM = R'R) by rows. COVM (P x P by columns) is overwritten by
// the factorisation. Stops on P <= 0 or COVM not positive definite.
void SETGMN(std::span<const double> MEANV, std::span<double> COVM, int32_t P,
            std::span<double> PARM);
// One multivariate normal vector X from PARM; WORK (P words) receives the
// standard normal deviates drawn.
void GENMN(std::span<const double> PARM, std::span<double> X, std::span<double> WORK);
// Beta(AA, BB) deviate by Cheng's algorithm BB (min(AA, BB) > 1) or BC.
double GENBET(double AA, double BB);

// --- the package's own layer ---
int32_t IGNLGI();
double RANF();
double SNORM();
void SETALL(int32_t ISEED1, int32_t ISEED2);
bool QRGSD();  // whether SETALL has run
void INITGN(int32_t ISDTYP);
int32_t MLTMOD(int32_t A, int32_t S, int32_t M);
void INRGCM();
bool QRGNIN();             // whether the tables are initialised
bool QRGNSN(bool QVALUE);  // sets that flag; returns true
void GETCGN(int32_t& G);
void SETCGN(int32_t G);

// --- present for completeness; no phase calls them ---
void SETSD(int32_t ISEED1, int32_t ISEED2);
void SETANT(bool QVALUE);
void GETSD(int32_t& ISEED1, int32_t& ISEED2);
void ADVNST(int32_t K);
double GENUNF(double LOW, double HIGH);
double GENNOR(double AV, double SD);
double SEXPO();
double GENEXP(double AV);
int32_t IGNUIN(int32_t LOW, int32_t HIGH);
void GENPRM(std::span<int32_t> IARRAY, int32_t LARRAY);
int32_t LENNOB(std::string_view STRING);
void PHRTSD(std::string_view PHRASE, int32_t& SEED1, int32_t& SEED2);

}  // namespace pellam
