// irtsim.h: the replication summary "SUMMARY.DAT" of a simulation study.
//
// IRTSIM(X, F, SE) adds the line of the current replication to unit 4 when
// the SIMULATION section asks to save (SIMPRES and SAVEDATA both nonzero):
//   the first replication estimated (replication 1, unless a replication
//   without cases was skipped: the file holds only replications estimated)
//   first writes the column names, "(600(A8,2X))", and the true values,
//   "(600(F8.2,2X))";
//   every replication writes "(600(E15.6,2X))": REPLCTN, -2LOG = L = F(2),
//   AIC = L + 2q, BIC = L + ln(N) q, CAIC = L + ln(N) q + q (q = NFRCE,
//   N = the cases of the problem, also when a bootstrap analyses fewer),
//   then per item row j = 1..IVB of the PATTERN MATRIX and slot
//   s = 1..MAXCAT+FACTORS+2 whose code is not 0, two columns:
//     code n > 0   X(n), SE(n)             true value: TPATMX(j, s), 0
//     code -1      1.0, 999.0              true value: 0, 0
//     code < -1    FXCE(-code-1), 999.0    true value: 0, 0
//   named GAMA/G_SE (slot 1), BETA/B_SE (intercepts), ALPA/A_SE (slopes),
//   each followed by the item number as three digits.
// The last replication (REPNO = REPLICATION) closes unit 4, and unit 20
// (the simulated-data file) when SAVEDATA is 1 (close_simulation_files, which
// the run sequencer calls itself when it skips the last replication and
// after the last replication it ran). The summary takes its name then
// (close_output); a file that could not be written completely is named
// (output_not_written) and the run ends with status 2.
// A model with more than 600 columns continues the line on the next record.
//
// X and SE are indexed by free-parameter number (X(n) at [n-1]); a number
// past their end reads 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pellam {

// The column names, built in the first replication estimated and kept
// (empty until then).
struct IrtsimSaved {
  std::vector<std::string> names;
};
inline IrtsimSaved IRTSIM_SAVED;
void reset_irtsim_saved();

// The information criteria of a fit with -2 log-likelihood L, q free
// parameters and N cases.
struct FitCriteria {
  double AIC = 0.0;   // L + 2q
  double BIC = 0.0;   // L + ln(N) q
  double CAIC = 0.0;  // L + ln(N) q + q
};
FitCriteria fit_criteria(double L, int32_t q, int32_t N);

void IRTSIM(std::span<const double> X, std::span<const double> F, std::span<const double> SE);
void close_simulation_files();

// Digits of an item number n (0..999): h = n div 100, t = (n - 100h) div 10,
// u = n - 100h - 10t.
void GETIVB(int32_t n, int32_t& h, int32_t& t, int32_t& u);

}  // namespace pellam
