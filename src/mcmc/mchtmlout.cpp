// mchtmlout.cpp: conversion of MCMC estimates to the logistic metric and the
// estimate tables.
#include "mcmc/mchtmlout.h"

#include <algorithm>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "likelihood/girtfcn.h"
#include "output/ptpoly.h"

namespace pellam {

namespace {

// The codes of rows 1..J, slots 3..last, and FXCE as the first hand-on of
// the run found them.
struct MchtmloutSaved {
  // While kept is false, the other members hold nothing to restore. J and last record the shape
  // the codes were saved for.
  bool kept = false;
  int32_t J = 0, last = 0;
  std::vector<int32_t> codes;
  std::array<double, 600> FXCE{};
  double m2ll = 0.0;  // -2 log L of the last tables
};
MchtmloutSaved SAVED;

}  // namespace

void reset_mchtmlout() { SAVED = MchtmloutSaved{}; }

double mchtmlout_m2ll() { return SAVED.m2ll; }

void MCHTMLOUT(std::span<double> EST, std::span<double> SD, std::span<double> MCSE,
               std::span<const int32_t> INDX, std::span<const char> LABELS,
               std::span<const int32_t> IY) {
  const int32_t J = DATDES.IVB, M = RUNOPT.MAXCAT, q = FACINF.FACTORS;
  const int32_t last = 2 * M + 3 + q;
  const double f = MCMC_LOGISTIC_FACTOR;
  const int32_t NFRCE = PARVAL.NFRCE;
  // Restoring first keeps conversions from compounding. Without it, a second call would read the
  // converted -2 as a fixed value and store 1.7 * 1.7 under code -3. A different J or last does
  // not fit the saved codes, so it takes a new snapshot.
  if (SAVED.kept && SAVED.J == J && SAVED.last == last) {
    std::size_t c = 0;
    for (int32_t i = 1; i <= J; ++i)
      for (int32_t s = 3; s <= last; ++s) PATTERN_MATRIX.at(i, s) = SAVED.codes[c++];
    PARVAL.FXCE = SAVED.FXCE;
  } else {
    SAVED.kept = true;
    SAVED.J = J;
    SAVED.last = last;
    SAVED.codes.clear();
    for (int32_t i = 1; i <= J; ++i)
      for (int32_t s = 3; s <= last; ++s) SAVED.codes.push_back(PATTERN_MATRIX.at(i, s));
    SAVED.FXCE = PARVAL.FXCE;
  }

  std::vector<double> scratch(std::size_t(std::max(NTOTAL, 1)), 0.0);
  // The new fixed values, from entry 1 (the converted 1) to the highest
  // place a fixed code moves to.
  int32_t places = 1;
  // A code's own magnitude is the place its value moves to: -3 reads FXCE[1] and writes place 3,
  // which is FXCE[2].
  for (int32_t i = 1; i <= J; ++i)
    for (int32_t s = 3; s <= last; ++s) places = std::max(places, -PATTERN_MATRIX.at(i, s));
  places = std::min<int32_t>(places, int32_t(PARVAL.FXCE.size()));
  std::vector<double> fixed(std::size_t(places), 0.0);
  // Indexed by the code itself, with entry 0 unused. Codes above NFRCE fall outside it and are not
  // scaled.
  std::vector<char> converted(std::size_t(std::max(NFRCE, 0)) + 1, 0);
  auto scale = [&](std::span<double> v, int32_t k) {
    if (std::size_t(k) <= v.size()) v[std::size_t(k - 1)] *= f;
  };
  for (int32_t i = 1; i <= J; ++i) {
    PARMAP.IUSE[std::size_t(i - 1)] = 1;
    for (int32_t s = 3; s <= last; ++s) {
      int32_t& k = PATTERN_MATRIX.at(i, s);
      if (k > 0) {
        if (std::size_t(k) < converted.size() && !converted[std::size_t(k)]) {
          converted[std::size_t(k)] = 1;
          scale(EST, k);
          scale(SD, k);
          scale(MCSE, k);
        }
      } else if (k == -1) {
        k = -2;
        fixed[0] = f;
      } else if (k < -1 && -k <= places) {
        // New values collect in a separate vector because each moves one place up; writing into
        // FXCE directly could overwrite a value that another code has yet to read. Slots sharing a
        // code write the same result.
        fixed[std::size_t(-k - 1)] = PARVAL.FXCE[std::size_t(-k - 2)] * f;
        k = k - 1;
      }
    }
  }
  std::fill(PARVAL.FXCE.begin(), PARVAL.FXCE.end(), 0.0);
  std::copy(fixed.begin(), fixed.end(), PARVAL.FXCE.begin());
  for (int32_t k = 1; k <= NFRCE && k <= Parmap::PARAMS; ++k) {
    PARMAP.renumber[std::size_t(k - 1)] = k;
    PARMAP.second_map[std::size_t(k - 1)] = k;
  }
  double F = 0.0;
  // EST, the codes and FXCE must all be in the logistic metric by now, since the likelihood is
  // evaluated from them together.
  GIRTFCN(NFRCE, EST, F, IY, scratch);
  const double FVAL[2] = {2.0 * F, 2.0 * F};
  SAVED.m2ll = FVAL[1];
  PTPOLY(EST, FVAL, SD, INDX, LABELS, 2, 0);
  // This waits until PTPOLY has run, so the tables are written with the converted slope codes.
  if (J >= 1 && ITEM_CATEGORY_TABLE.JPTYPE[0] == 14)
    for (int32_t i = 1; i <= J; ++i) PATTERN_MATRIX.at(i, 5) = -1;
}

}  // namespace pellam
