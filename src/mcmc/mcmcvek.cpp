// mcmcvek.cpp: the MCMC entry, its model checks and work-space layouts.
#include "mcmc/mcmcvek.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "data/casewords.h"
#include "mcmc/gsmul2.h"
#include "mcmc/gsu3.h"
#include "mcmc/mchtmlout.h"
#include "mcmc/mcmcvek2.h"
#include "mcmc/mirtmain.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// A code of zero means no loading; free (positive) and fixed (negative) slopes both count. With
// MAXCAT = 2, factor 1 is slot 5 and factor 2 is slot 6.
bool loads(int32_t j, int32_t k) { return PATTERN_MATRIX.at(j, RUNOPT.MAXCAT + 2 + k) != 0; }

std::string item_text(int32_t j, const char* what) {
  return "ITEM " + std::to_string(j) + " " + what;
}

// The structure code with the reason of a structure 4.
int32_t classify(std::string& reason) {
  const int32_t J = DATDES.IVB, q = FACINF.FACTORS;
  reason.clear();
  if (q < 1) {
    reason = "NO FACTOR IN THE MODEL";
    return 4;
  }
  if (J < 1) {
    reason = "NO ITEM IN THE MODEL";
    return 4;
  }
  // With one factor the only question is whether each item has a slope. The later branches can
  // therefore rely on q being at least 2.
  if (q == 1) {
    for (int32_t j = 1; j <= J; ++j)
      if (!loads(j, 1)) {
        reason = item_text(j, "LOADS ON NO FACTOR");
        return 4;
      }
    return 1;
  }
  // Besides answering, this sets the reason to the first factor without an item, so callers need
  // only choose the return code.
  auto empty_factor = [&](int32_t from) {
    for (int32_t k = from; k <= q; ++k) {
      bool any = false;
      for (int32_t j = 1; j <= J && !any; ++j) any = loads(j, k);
      if (!any) {
        reason = "FACTOR " + std::to_string(k) + " HAS NO ITEM";
        return true;
      }
    }
    return false;
  };
  bool all_on_first = true;
  for (int32_t j = 1; j <= J; ++j) all_on_first = all_on_first && loads(j, 1);
  // An item missing from factor 1 rules out a general factor, so the one structure left is 2,
  // where each item loads on exactly one factor.
  if (!all_on_first) {
    for (int32_t j = 1; j <= J; ++j) {
      int32_t c = 0;
      for (int32_t k = 1; k <= q; ++k) c += loads(j, k) ? 1 : 0;
      if (c != 1) {
        reason = item_text(j, c == 0 ? "LOADS ON NO FACTOR" : "LOADS ON MORE THAN ONE FACTOR");
        return 4;
      }
    }
    // Items can each have one factor and still leave another unused, as when q = 3 and the items
    // load only on factors 1 and 2.
    return empty_factor(1) ? 4 : 2;
  }
  bool beyond = false;
  for (int32_t j = 1; j <= J && !beyond; ++j)
    for (int32_t k = 2; k <= q; ++k) beyond = beyond || loads(j, k);
  // Called for its reason text alone: nothing loads beyond factor 1, so factor 2 is sure to be
  // reported as empty.
  if (!beyond) {
    empty_factor(2);
    return 4;
  }
  // Factor 1 is general here, so each item needs exactly one further factor for structure 3.
  for (int32_t j = 1; j <= J; ++j) {
    int32_t c = 0;
    for (int32_t k = 2; k <= q; ++k) c += loads(j, k) ? 1 : 0;
    if (c != 1) {
      reason = item_text(j, c == 0 ? "LOADS ON FACTOR 1 ONLY"
                                   : "LOADS ON MORE THAN ONE FACTOR BESIDES FACTOR 1");
      return 4;
    }
  }
  return empty_factor(2) ? 4 : 3;
}

void refuse(const std::string& reason) {
  rt::write_list(rt::CONSOLE, {"MCMC CANNOT RUN THIS MODEL "});
  rt::write(UNIT_LISTING, "(/2X,' KOVIRT MCMC MODULE CANNOT RUN THIS MODEL.')");
  rt::write(UNIT_LISTING, "(2X,'REASON: ',A)", {std::string_view(reason)});
}

// Rows FIRST..LAST of the column-major table T (leading dimension LD), each
// as the row number and its first COLS values.
void list_rows(std::span<const int32_t> T, int64_t LD, int32_t FIRST, int32_t LAST, int32_t COLS) {
  std::vector<int32_t> row(std::size_t(std::max(COLS, 0)));
  for (int32_t r = FIRST; r <= LAST; ++r) {
    for (int32_t c = 0; c < COLS; ++c) {
      // Column c starts at c * LD and rows count from 1. A cell beyond the end of the table is
      // listed as 0 instead of being read.
      const std::size_t at = std::size_t(c) * std::size_t(LD) + std::size_t(r - 1);
      row[std::size_t(c)] = at < T.size() ? T[at] : 0;
    }
    rt::write(UNIT_LISTING, "(I6,20I4)", {r, std::span<const int32_t>(row)});
  }
}

void diagnosis_print(std::span<const int32_t> Y, std::span<const int32_t> IY) {
  const int32_t J = DATDES.IVB, R = DATDES.NNN, N = MCMCST.cases;
  rt::write(UNIT_LISTING, "('<MCMC> IY')");
  // The first ten rows are followed by the last eleven: with R = 100, rows 1 to 10 and 90 to 100.
  // In a short table the two ranges overlap, so rows appear twice.
  list_rows(IY, R, 1, std::min(10, R), J + 1);
  list_rows(IY, R, std::max(1, R - 10), R, J + 1);
  rt::write(UNIT_LISTING, "('JNPARA=',I2)", {RUNOPT.JNPARA});
  rt::write(UNIT_LISTING, "('<MCMC> OY')");
  list_rows(Y, N, 1, std::min(10, N), J + 1);
  list_rows(Y, N, std::max(1, N - 10), N, J + 1);
}

}  // namespace

int32_t MCMCCHKMDL() {
  std::string reason;
  return classify(reason);
}

// Returns the first obstacle found, or an empty string when there is none. The structure is
// classified last, so an empty result also means that MCMCCHKMDL will not give 4.
std::string mcmc_model_refusal() {
  const int32_t J = DATDES.IVB;
  if (TECOPT.ITRELP < 10)
    return "BURN-IN OF " + std::to_string(TECOPT.ITRELP) + " ITERATIONS IS BELOW 10";
  if (GRPCOM.NGRP > 1) return "MORE THAN ONE GROUP";
  if (RUNOPT.JFREQ > 0) return "A FREQUENCY VARIABLE";
  if (MLRCOM.MLFLAG != 0) return "A MULTILEVEL MODEL";
  if (NCOVT != 0 || COVCOM.NICOVT > 0 || COVCOM.NSCOVT > 0 || COVCOM.NGCOVT > 0)
    return "COVARIATES";
  if (MLRCOM.BSP != 0) return "A RAMSAY-CURVE LATENT DENSITY";
  // The samplers' factors are standard normal.
  for (int32_t i = 1; i <= std::min(FACINF.FACTORS, 30); ++i)
    if (PATTERN_MATRIX.RPATMX[std::size_t(i * (i + 1) / 2 - 1)] >= 1)
      return "THE VARIANCE OF F" + std::to_string(i) + " IS FREE";
  if (TECOPT.NCONT > 0) return "CONTINUOUS VARIABLES";
  for (int32_t j = 1; j <= J && j <= ItemCategoryTable::ITEMS; ++j)
    if (ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] > 2)
      return item_text(j, "HAS MORE THAN TWO CATEGORIES");
  if (RUNOPT.MAXCAT > 2) return "ITEMS WITH MORE THAN TWO CATEGORIES";
  std::string reason;
  classify(reason);
  return reason;
}

// A drawn parameter needs a free code of its own, because each draw belongs to one slot. The first
// pass counts the uses of each code over all items; the second judges each slot, which it can do
// only once the counts are complete.
std::string mcmc_code_refusal(int32_t STRUCTURE, int32_t TYPE) {
  const int32_t J = DATDES.IVB, q = FACINF.FACTORS, M = RUNOPT.MAXCAT;
  // The drawn slots of item j.
  auto drawn = [&](int32_t j, std::vector<int32_t>& slots) {
    slots.clear();
    if (TYPE == 3) slots.push_back(1);
    slots.push_back(3);
    for (int32_t k = 1; k <= q; ++k)
      if (loads(j, k)) slots.push_back(M + 2 + k);
  };
  std::vector<int32_t> count, slots;
  for (int32_t j = 1; j <= J; ++j) {
    drawn(j, slots);
    for (const int32_t s : slots) {
      const int32_t c = PATTERN_MATRIX.at(j, s);
      if (c > 0) {
        if (std::size_t(c) >= count.size()) count.resize(std::size_t(c) + 1, 0);
        ++count[std::size_t(c)];
      }
    }
  }
  // Structure 3 gets no such exception: even with TYPE 1 its slopes need free codes of their own.
  const bool one_parameter = TYPE == 1 && STRUCTURE != 3;
  for (int32_t j = 1; j <= J; ++j) {
    drawn(j, slots);
    for (const int32_t s : slots) {
      const int32_t c = PATTERN_MATRIX.at(j, s);
      const bool slope = s > M + 2;
      if (one_parameter && slope) {
        // Held at 1: fixed at 1, or a free code that no threshold shares.
        bool ok = c == -1;
        if (c > 0) {
          ok = true;
          // Slopes may share a code with one another, so the use count is not consulted; only a
          // match with some item's threshold slot is refused.
          for (int32_t i = 1; i <= J && ok; ++i) ok = PATTERN_MATRIX.at(i, 3) != c;
        }
        if (!ok) return item_text(j, "HAS A FIXED OR SHARED PARAMETER");
        continue;
      }
      // The sign test comes first, since a zero or negative code cannot index count.
      if (c <= 0 || count[std::size_t(c)] != 1)
        return item_text(j, "HAS A FIXED OR SHARED PARAMETER");
    }
  }
  return {};
}

// Counted in doubles; callers double it to get words. For N = 100, J = 4, q = 1 and K = 10 it is 5
// + 5 + 80 + 10 + 3 + 32 + 200 = 335.
int64_t mcmc_s15(int64_t N, int64_t J, int64_t q, int64_t K) {
  return 5 + 5 * q + 2 * J * K + q * q * K + 3 * q * q + 8 * J + 2 * q * N;
}

// One more than the sum of blocks 1 to 17 laid out in sample, so it is the 1-based position where
// the scratch block starts. A change to those block sizes must be made here too.
int64_t mcmc_s18(int64_t N, int64_t J, int64_t K) {
  return 13 + 7 * N + 13 * J + 3 * J * K + 2 * J * N;
}

int64_t mcmc_words(int64_t N, int64_t J, int64_t q, int32_t B, int32_t TYPE) {
  // This must agree with the chain length set in sample, or the area is sized for another K. Below
  // 1000 burn-in iterations K equals B; from 1000 on it stays at 1000, so B = 2500 gives T = 3500.
  const int64_t T = B >= 1000 ? int64_t(B) + 1000 : 2 * int64_t(B);
  const int64_t K = std::max<int64_t>(T - B, 0);
  // A three-parameter model runs the 3PNO sampler on one factor (on more it
  // is refused); the general-plus-specific run needs two factors or more.
  if (TYPE == 3 && q <= 1) return 2 * (mcmc_s18(N, J, K) + GSU3_SCRATCH_DOUBLES - 1);
  // The structure is not known here, so with two or more factors the larger of the two layouts is
  // taken.
  const int64_t two = 2 * mcmc_s15(N, J, q, K) + 2 * sampler_area_doubles(N, J, q);
  if (q <= 1) return two;
  return std::max(two, 2 * mcmcvek2_doubles(N, J, q, K));
}

void mcmc_memory_failure(int64_t LEN, int64_t NEED) {
  // Both counts are capped at the largest 32-bit integer, so a huge need is reported as that limit
  // and does not wrap to a negative number.
  const int32_t need = int32_t(std::min<int64_t>(NEED, std::numeric_limits<int32_t>::max()));
  const int32_t len = int32_t(std::min<int64_t>(LEN, std::numeric_limits<int32_t>::max()));
  rt::write(UNIT_LISTING, "(//'  INSUFFICIENT MEMORY ALLOCATION IN MCMC')");
  rt::write(UNIT_LISTING, "('  PROGRAM ALLOCATE ',I10,' THE MODEL NEEDS ',I10)", {len, need});
  rt::write_list(rt::CONSOLE, {"  INSUFFICIENT MEMORY ALLOCATION IN MCMC"});
  rt::write_list(rt::CONSOLE, {"  PROGRAM ALLOCATE ", len, " THE MODEL NEEDS ", need});
  rt::stop(1);
}

namespace {

// Steps 1 to 5 of the header.
bool sample(std::span<const char> LABELS, std::span<const int32_t> Y,
            std::span<const int32_t> INDX, std::span<const int32_t> IY, std::span<double> EST,
            std::span<double> SD, std::span<double> MCSE, std::span<double> W, int64_t START) {
  const int32_t B = TECOPT.ITRELP;
  // Worked out in 64 bits because doubling or adding to B could overflow 32. K is later taken from
  // the capped chain length, so the block sizes match what the sampler is told.
  const int64_t T = B >= 1000 ? int64_t(B) + 1000 : 2 * int64_t(B);
  MCMCST.cases = NTOTAL;
  MCMCST.items = DATDES.IVB;
  MCMCST.factors = FACINF.FACTORS;
  MCMCST.burn_in = B;
  MCMCST.chain_length = int32_t(std::min<int64_t>(T, std::numeric_limits<int32_t>::max()));
  MCMCST.prior_flag = 0;
  // Rasch (4) runs as a one-parameter model. After this the type no longer tells it from a 1PL, so
  // the 1PL refusal below has to look at JNPARA.
  MCMCST.parameter_type = RUNOPT.JNPARA == 4 ? 1 : RUNOPT.JNPARA;
  MCMCST.work_length = RUN_LEN;
  const int64_t N = MCMCST.cases, J = MCMCST.items, q = MCMCST.factors;
  const int64_t K = int64_t(MCMCST.chain_length) - B;

  // Printed before the checks, so the data of a refused model can still be seen in the listing.
  if (CTLCOM.print_level >= 2) diagnosis_print(Y, IY);

  // This comes before the structure is used: a structure 4 always carries a reason and returns
  // here, leaving 1, 2 or 3 below.
  std::string reason = mcmc_model_refusal();
  if (!reason.empty()) {
    refuse(reason);
    return false;
  }
  const int32_t structure = MCMCCHKMDL();
  const int32_t type = MCMCST.parameter_type;
  if (type == 3 && structure == 3) {
    // The additive sampler draws no guessing parameter; its table would
    // list the start value as an estimate.
    refuse("GUESSING PARAMETER IN A GENERAL-PLUS-SPECIFIC MODEL");
    return false;
  }
  if (type == 3 && structure != 3 && q != 1) {
    rt::write_list(rt::CONSOLE, {"NO 3PL MULTI-UNI DINMENTIONAL MCMC AT THIS MOMENT"});
    rt::write(UNIT_LISTING, "(/2X,' KOVIRT MCMC MODULE CANNOT RUN THIS MODEL.')");
    rt::write(UNIT_LISTING, "(2X,'REASON: ',A)",
              {std::string_view("A THREE-PARAMETER MODEL ON MORE THAN ONE FACTOR")});
    return false;
  }
  reason = mcmc_code_refusal(structure, type);
  if (!reason.empty()) {
    refuse(reason);
    return false;
  }
  // The samplers hold a one-parameter model's slopes at 1 (the Rasch
  // model): a 1PL, whose common slope is a parameter, would be listed with
  // a slope nobody estimated.
  if (RUNOPT.JNPARA == 1) {
    refuse("PARAMETER=1PL: THE SAMPLER ESTIMATES NO COMMON SLOPE (RASCH HOLDS THEM AT 1)");
    return false;
  }
  const int64_t LEN = RUN_LEN;
  // MCMCVEK2 receives all of W together with START, so this branch leaves before either of the
  // layouts below is applied.
  if (structure == 3) {
    int32_t mode = 0;
    MCMCVEK2(LABELS, Y, INDX, EST, SD, MCSE, IY, W, mode, START);
    return true;
  }
  if (type == 3) {
    // The 3PNO blocks 1 to 17, then the scratch block, whole.
    const int64_t S18 = mcmc_s18(N, J, K);
    // A double takes two words. START is added because RUN_LEN is compared with the position where
    // the work area would end, not with its size alone.
    const int64_t need = START + 2 * (S18 + GSU3_SCRATCH_DOUBLES - 1);
    // Two limits are tested, the run's word count and the real length of W, since the subspans
    // below require W to hold every block.
    if (LEN - need < 0 || int64_t(W.size()) < S18 - 1 + GSU3_SCRATCH_DOUBLES)
      mcmc_memory_failure(LEN, need);
    // The order is the contract with the GSU3 call, where b[k] is block k and b[0] stays unused.
    // Block 17 keeps its place in the layout although the call passes indicators instead, so the
    // scratch block still starts where mcmc_s18 puts it.
    const int64_t sizes[18] = {3 * N, 9 * J, J * K, J * K, J * K, J, J, J, N,
                               J,     J * N, 2 * N, N,     4,     4, 4, J * N, GSU3_SCRATCH_DOUBLES};
    std::span<double> b[19];
    std::size_t at = 0;
    for (int k = 1; k <= 18; ++k) {
      b[k] = W.subspan(at, std::size_t(sizes[k - 1]));
      at += std::size_t(sizes[k - 1]);
    }
    // Block 17 holds the integer indicators; they are kept apart from the
    // doubles.
    std::vector<int32_t> indicators(std::size_t(N * J), 0);
    GSU3(Y, IY, EST, SD, MCSE, LABELS, INDX, b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
         b[10], b[11], b[12], b[13], b[14], b[15], b[16], indicators, b[18]);
    return true;
  }
  const int64_t S15 = mcmc_s15(N, J, q, K);
  const int64_t need = START + 2 * S15;
  // Must come before carve_mcmc_blocks, which divides W on the assumption that S15 doubles are
  // there.
  if (LEN - need < 0 || int64_t(W.size()) < S15) mcmc_memory_failure(LEN, need);
  int64_t remaining = LEN - need;
  MIRTMAIN(Y, IY, carve_mcmc_blocks(W, N, J, q, K), LABELS, INDX, EST, SD, MCSE, remaining);
  return true;
}

}  // namespace

bool MCMCVEK(std::span<const char> LABELS, std::span<const int32_t> Y,
             std::span<const int32_t> INDX, std::span<const int32_t> IY, std::span<double> EST,
             std::span<double> SD, std::span<double> MCSE, std::span<double> W, int64_t START,
             std::span<double> FVAL) {
  const bool estimated = sample(LABELS, Y, INDX, IY, EST, SD, MCSE, W, START);
  // A refused model leaves FVAL as the caller had it, because the stored value would then belong
  // to an earlier run or still be 0. Otherwise the first two entries both get the -2 log L of the
  // tables just written.
  if (estimated)
    for (std::size_t i = 0; i < FVAL.size() && i < 2; ++i) FVAL[i] = mchtmlout_m2ll();
  return estimated;
}

}  // namespace pellam
