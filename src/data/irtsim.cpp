// irtsim.cpp: the per-replication summary lines.
#include "data/irtsim.h"

#include <algorithm>
#include <cmath>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/simul.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// N counts from 1. A position outside the vector gives 0.0, so a short X, F or SE puts a zero in
// the row instead of reading past its end.
double entry(std::span<const double> v, int32_t n) {
  return n >= 1 && std::size_t(n) <= v.size() ? v[std::size_t(n - 1)] : 0.0;
}

// TPATMX is stored column by column: item 3, slot 2 sits at LD_TPATMX + 2. Items or slots outside
// the table give 0.0.
double true_value(int32_t j, int32_t s) {
  if (j < 1 || j > Simpar::LD_TPATMX || s < 1 || s > 30) return 0.0;
  return SIMPAR.TPATMX[std::size_t(s - 1) * Simpar::LD_TPATMX + std::size_t(j - 1)];
}

// Item 7 with prefix "GAMA" gives "GAMA007 ", which fills the A8 field of the header. The prefix
// must have four characters and the item at most three digits.
std::string column_name(const char* prefix, int32_t item) {
  int32_t h = 0, t = 0, u = 0;
  GETIVB(item, h, t, u);
  std::string name(prefix);
  name += char('0' + h);
  name += char('0' + t);
  name += char('0' + u);
  name += ' ';
  return name;
}

}  // namespace

// Emptying the names makes the next IRTSIM call write the two heading lines again.
void reset_irtsim_saved() { IRTSIM_SAVED = IrtsimSaved{}; }

// L is already -2 log likelihood, so the penalties are added. With q = 10 and N = 100 they are 20
// (AIC), 46.05 (BIC) and 56.05 (CAIC). N must be positive for the logarithm.
FitCriteria fit_criteria(double L, int32_t q, int32_t N) {
  const double lnN = std::log(double(N));
  return {L + 2.0 * q, L + lnN * q, L + lnN * q + q};
}

// Splits by integer division: 347 gives 3, 4, 7. Above 999, h is no longer a single digit.
void GETIVB(int32_t n, int32_t& h, int32_t& t, int32_t& u) {
  h = n / 100;
  t = (n - 100 * h) / 10;
  u = n - 100 * h - 10 * t;
}

void IRTSIM(std::span<const double> X, std::span<const double> F, std::span<const double> SE) {
  if (SIMOPT.SIMPRES == 0 || SIMOPT.SAVEDATA == 0) return;
  const int32_t M = RUNOPT.MAXCAT;
  const int32_t D = FACINF.FACTORS;
  const int32_t items = std::clamp(DATDES.IVB, 0, std::min(PatternMatrixRecord::ROWS, 999));
  // Slot 1 is GAMA, slots 2..M+2 are BETA and the D after them ALPA: with M = 4 and D = 2, 2..6
  // and 7..8.
  const int32_t slots = std::clamp(M + D + 2, 0, PatternMatrixRecord::SLOTS);

  if (IRTSIM_SAVED.names.empty()) {
    std::vector<std::string>& names = IRTSIM_SAVED.names;
    names = {"REPLCTN ", "-2LOG   ", "AIC     ", "BIC     ", "CAIC    "};  // CHARACTER*8 words
    std::vector<double> truth(5, 0.0);
    for (int32_t j = 1; j <= items; ++j)
      for (int32_t s = 1; s <= slots; ++s) {
        const int32_t code = PATTERN_MATRIX.at(j, s);
        if (code == 0) continue;
        const bool gamma = s == 1, beta = s <= M + 2;
        names.push_back(column_name(gamma ? "GAMA" : beta ? "BETA" : "ALPA", j));
        names.push_back(column_name(gamma ? "G_SE" : beta ? "B_SE" : "A_SE", j));
        // Only free parameters (positive codes) show a true value; fixed ones and the standard
        // error columns get 0.0.
        truth.push_back(code > 0 ? true_value(j, s) : 0.0);
        truth.push_back(0.0);
      }
    rt::write(UNIT_RSUMMARY, "(600(A8,2X))", {std::span<const std::string>(names)});
    rt::write(UNIT_RSUMMARY, "(600(F8.2,2X))", {std::span<const double>(truth)});
  }

  // N: the cases of the problem; a bootstrap run keeps them as the size of
  // the source of its draws.
  const int32_t N =
      SIMOPT.SIMTYPE > 1 && SIMUL_SAVED.source_rows > 0 ? SIMUL_SAVED.source_rows : int32_t(fit_cases());
  const double L = entry(F, 2);
  const FitCriteria fit = fit_criteria(L, PARVAL.NFRCE, N);
  std::vector<double> values = {double(SIMOPT.REPNO), L, fit.AIC, fit.BIC, fit.CAIC};
  for (int32_t j = 1; j <= items; ++j)
    for (int32_t s = 1; s <= slots; ++s) {
      // Every nonzero code adds exactly two values, matching the two names it got in the heading,
      // so the columns stay aligned.
      const int32_t code = PATTERN_MATRIX.at(j, s);
      if (code > 0) {
        // 999.0 marks a free parameter without a standard error too (at a
        // bound of its range, or not determined by the data), as it marks
        // a fixed one: the file holds numbers only.
        const double se = entry(SE, code);
        values.push_back(entry(X, code));
        values.push_back(std::isfinite(se) ? se : 999.0);
      } else if (code == -1) {
        values.push_back(1.0);
        values.push_back(999.0);
      } else if (code < -1) {
        // Code -2 takes the first entry of FXCE, -3 the second; -1 is kept for the constant 1.0
        // above.
        values.push_back(entry(PARVAL.FXCE, -code - 1));
        values.push_back(999.0);
      }
    }
  rt::write(UNIT_RSUMMARY, "(600(E15.6,2X))", {std::span<const double>(values)});

  if (SIMOPT.REPNO == SIMOPT.REPLICATION) close_simulation_files();
}

void close_simulation_files() {
  if (SIMOPT.SAVEDATA == 1 && rt::is_open(UNIT_SIMDATA)) {
    // The name is fetched while the unit is still open, for the message if closing fails.
    const std::string name = rt::name_of(UNIT_SIMDATA);
    if (int error = 0; !rt::close(UNIT_SIMDATA, true, &error)) output_not_written(name, error);
  }
  if (rt::is_open(UNIT_RSUMMARY)) close_output(UNIT_RSUMMARY, rt::name_of(UNIT_RSUMMARY), true);
}

}  // namespace pellam
