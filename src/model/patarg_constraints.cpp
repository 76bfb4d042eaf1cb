// patarg_constraints.cpp: constraints in the PATTERN MATRIX and the
// renumbering of the free parameters.
#include "model/patarg_constraints.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/mldata.h"
#include "input/subcon.h"
#include "model/conelm.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t kParams = 600;      // room of FRCE and FXCE
constexpr int32_t kGroupCodes = 800;  // equality codes of a multiple-group model start after it

int32_t& slot_at(int32_t r, int32_t s) { return PATTERN_MATRIX.at(r, s); }

int32_t item_type(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]; }

// Slot of a parameter of KIND with INDEX; 0 when the kind is unknown.
int32_t kind_slot(int32_t kind, int32_t index) {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  switch (kind) {
    case 1:
      return M + 2 + index;
    case 2:
      return index + 2;
    case 3:
      return 1;
    case 4:
      return M + D + 3 + index;
    default:
      return 0;
  }
}

// The value a code stands for (code rule), with FRCE for a free code.
double code_value(int32_t code) {
  if (code > 0) return code <= kParams ? PARVAL.FRCE[std::size_t(code - 1)] : 0.0;
  if (code == 0) return 0.0;
  if (code == -1) return 1.0;
  const int32_t k = -code - 1;
  return k <= kParams ? PARVAL.FXCE[std::size_t(k - 1)] : 0.0;
}

void constraint_error(int32_t c, int32_t g, int32_t v, std::string_view why) {
  rt::write(UNIT_LISTING, "(/' *** ERROR *** CONSTRAINT',I4,' GROUP',I3,' VARIABLE',I4,':'/15X,A)",
            {c, g, v, why});
  RUNOPT.ERRCODE += 1;
}

void limit_error(std::string_view what, int32_t value, int32_t limit) {
  rt::write(UNIT_LISTING, "(/' *** ERROR *** ',A,I6,' EXCEEDS THE LIMIT OF',I5)",
            {what, value, limit});
  RUNOPT.ERRCODE += 1;
}

// Number of elements of the store and the words they take, clipped to it.
int32_t element_count(std::span<const int32_t> CONSTR) {
  return CONSTR.size() >= 2 ? CONSTR[1] : 0;
}

}  // namespace

bool has_constraints(std::span<const int32_t> CONSTR) { return !CONSTR.empty() && CONSTR[0] >= 1; }

bool check_constraints(std::span<const int32_t> INDX, std::span<const int32_t> CONSTR,
                       std::span<const float> CONSTS) {
  const int32_t C = CONSTR[0];
  const int32_t E = element_count(CONSTR);
  const int32_t room_c = int32_t(std::min<std::size_t>(CONSTS.size(), MAX_CONSTRAINTS));
  if (C > room_c) {
    limit_error("NUMBER OF CONSTRAINTS", C, room_c);
    return false;
  }
  const int32_t room_e = std::max<int32_t>(int32_t(CONSTR.size()) / 2 - 2, 0);
  if (E < 0 || E > room_e) {
    limit_error("NUMBER OF CONSTRAINT ELEMENTS", E, room_e);
    return false;
  }
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  const int32_t ngrp = std::max(GRPCOM.NGRP, 1);
  bool ok = true;
  for (int32_t e = 3; e <= E + 2; ++e) {
    const auto W = CONSTR.subspan(std::size_t(2 * e - 2), 2);
    int32_t c = 0, g = 0, j = 0, kind = 0, index = 0;
    bool eq = false;
    CONELM(W, c, g, j, kind, index, eq, INDX);
    const int32_t v = constraint_variable(W);
    if (c < 1 || c > C) continue;  // never applied
    if (j == 0) {
      constraint_error(c, g, v, "THE VARIABLE IS NOT AN ITEM OF THE MODEL");
      ok = false;
      continue;
    }
    if (GRPCOM.NGRP > 1 ? (g < 1 || g > ngrp) : g > 1) {
      constraint_error(c, g, v, "THE GROUP IS NOT A GROUP OF THE MODEL");
      ok = false;
      continue;
    }
    const int32_t type = item_type(j);
    bool fits = true;
    switch (kind) {
      case 1:
        fits = index >= 1 && index <= D;
        break;
      case 2:
        fits = index >= 0 && index <= M;
        break;
      case 3:
        fits = true;
        break;
      case 4:
        fits = (type == 5 && index >= 0 && index <= M) || (type == 3 && index == 1);
        break;
      default:
        fits = false;
    }
    const int32_t s = kind_slot(kind, index);
    if (!fits || s < 1 || s > PatternMatrixRecord::SLOTS) {
      constraint_error(c, g, v, "THE PARAMETER IS NOT A PARAMETER OF THE ITEM");
      ok = false;
    }
  }
  return ok;
}

bool insert_constraints(std::span<const int32_t> INDX, std::span<const int32_t> CONSTR,
                        std::span<const float> CONSTS) {
  const int32_t C = CONSTR[0];
  const int32_t E = element_count(CONSTR);
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  const int32_t IVB = DATDES.IVB;
  const bool multi = GRPCOM.NGRP > 1;
  const int32_t ngrp = std::max(GRPCOM.NGRP, 1);
  const int32_t nf = PARVAL.NFRCE;  // free numbers before the constraints
  const int32_t print = CTLCOM.print_level;

  if (print == 1) {
    rt::write(UNIT_LISTING, "('<PATARG> # CONS=',I4,' CONTENT=',I4)", {C, E});
  }

  // Constrained slots. Equality constraints take temporary codes above every
  // other code; each remembers its start value.
  std::vector<double> start(std::size_t(C) + 1, 0.0);
  std::vector<char> started(std::size_t(C) + 1, 0);
  std::vector<int32_t> fixed_code(std::size_t(C) + 1, 0);
  PARVAL.NFXCE = 1;
  // The equality constraint whose temporary code CODE is; 0 for any other.
  auto equality_of = [&](int32_t code) {
    if (code <= nf) return int32_t(0);
    const int32_t c2 = multi ? code - kGroupCodes : code - nf;
    return c2 >= 1 && c2 <= C ? c2 : int32_t(0);
  };
  auto old_value = [&](int32_t code) {
    if (code > nf) {  // already a temporary code of another constraint
      const int32_t c2 = equality_of(code);
      return c2 != 0 ? start[std::size_t(c2)] : 0.0;
    }
    return code_value(code);
  };
  // Every slot holding code FROM takes code TO.
  auto join = [&](int32_t from, int32_t to) {
    for (int32_t r = 1; r <= ngrp * IVB; ++r)
      for (int32_t s = 1; s <= PatternMatrixRecord::SLOTS; ++s)
        if (slot_at(r, s) == from) slot_at(r, s) = to;
  };
  for (int32_t c = 1; c <= C; ++c) {
    const float constant = CONSTS[std::size_t(c - 1)];
    for (int32_t e = 3; e <= E + 2; ++e) {
      const auto W = CONSTR.subspan(std::size_t(2 * e - 2), 2);
      int32_t cons = 0, g = 0, j = 0, kind = 0, index = 0;
      bool eq = false;
      CONELM(W, cons, g, j, kind, index, eq, INDX);
      if (cons != c) continue;
      if (print == 1) rt::write(UNIT_LISTING, "(9X,'ELEMENT ',2I12)", {W[0], W[1]});
      const int32_t s = kind_slot(kind, index);
      const int32_t r = multi ? (g - 1) * IVB + j : j;
      int32_t& slot = slot_at(r, s);
      int32_t code;
      if (eq) {
        code = multi ? kGroupCodes + c : nf + c;
        if (!started[std::size_t(c)]) {
          // The statement's start value, else the value the slot held.
          start[std::size_t(c)] = constant != CONSTR_NO_VALUE ? double(constant) : old_value(slot);
          started[std::size_t(c)] = 1;
        }
        // A parameter that an earlier equality already holds joins the two
        // sets: equalities chain, so that a statement whose tokens overlap
        // ($1-4A1=$2-5A1; items 1 and 2, 2 and 3, ..., 4 and 5) makes all
        // five equal, as do two statements sharing a parameter.
        if (slot != code && equality_of(slot) != 0) join(slot, code);
      } else if (constant == 1.0f) {
        code = -1;
      } else {
        if (fixed_code[std::size_t(c)] == 0) {
          if (PARVAL.NFXCE + 1 > kParams) {
            limit_error("NUMBER OF FIXED VALUES", PARVAL.NFXCE + 1, kParams);
            return false;
          }
          PARVAL.NFXCE += 1;
          PARVAL.FXCE[std::size_t(PARVAL.NFXCE - 1)] = double(constant);
          fixed_code[std::size_t(c)] = -1 - PARVAL.NFXCE;
        }
        code = fixed_code[std::size_t(c)];
      }
      slot = code;
    }
  }

  if (print >= 1) {
    rt::write(UNIT_LISTING, multi ? "(/' UNSORTED PATTERN MATRIX -- MULTI-GROUP')"
                                  : "(/' UNSORTED PATTERN MATRIX - SINGLE GROUP')");
    for (int32_t r = 1; r <= ngrp * IVB; ++r) {
      std::vector<int32_t> row;
      for (int32_t s = 1; s <= std::min(2 * M + D + 3, PatternMatrixRecord::SLOTS); ++s)
        row.push_back(slot_at(r, s));
      rt::write(UNIT_LISTING, "(1X,I4,30I5)", {r, std::span<const int32_t>(row)});
    }
  }

  // Every place that holds a free code, family by family: the item slots
  // of every group, the latent correlations, the covariate effects and the
  // multilevel codes.
  std::vector<int32_t*> places;
  std::vector<int32_t> per_group;
  auto take = [&](int32_t& code) {
    if (code > 0) places.push_back(&code);
  };
  for (int32_t g = 1; g <= ngrp; ++g) {
    const std::size_t before = places.size();
    const int32_t base = (g - 1) * IVB;
    for (int32_t j = 1; j <= IVB; ++j) take(slot_at(base + j, 1));
    for (int32_t j = 1; j <= IVB; ++j)
      for (int32_t s = 2; s <= M + 2; ++s) take(slot_at(base + j, s));
    for (int32_t d = 1; d <= D; ++d)
      for (int32_t j = 1; j <= IVB; ++j) take(slot_at(base + j, M + 2 + d));
    for (int32_t j = 1; j <= IVB; ++j) {
      if (item_type(j) == 5) {
        for (int32_t s = M + D + 3; s <= 2 * M + D + 3; ++s) take(slot_at(base + j, s));
      } else if (item_type(j) == 3) {
        take(slot_at(base + j, M + D + 4));
      }
    }
    per_group.push_back(int32_t(places.size() - before));
  }
  const bool multilevel = MLRCOM.MLFLAG > 0;
  const int32_t ndim = multilevel ? MLRCOM.MLSIZE1 : 0;
  const int32_t corr_dims =
      std::max(D >= 2 || !multilevel ? D : 0, multilevel ? MLRCOM.MLNRAND : 0);
  for (int32_t p = 1; p <= corr_dims * (corr_dims + 1) / 2; ++p)
    take(PATTERN_MATRIX.RPATMX[std::size_t(p - 1)]);
  for (int32_t n = 1; n <= COVCOM.NICOVT; ++n)
    for (int32_t j = 1; j <= IVB; ++j) take(ITEM_CATEGORY_TABLE.at(j, 2 + n));
  for (int32_t k = 1; k <= COVCOM.NSCOVT; ++k) take(COVCOM.SCCODE[std::size_t(k - 1)]);
  if (COVCOM.NGCOVT > 0) {
    const int32_t L = COVCOM.GCOVT[std::size_t(COVCOM.NGCOVT - 1)] / 1000;
    for (int32_t l = 1; l <= L - 1; ++l)
      for (int32_t j = 1; j <= IVB; ++j)
        take(COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)]);
  }
  if (multilevel) {
    for (int32_t m = 1; m <= ndim; ++m) take(slot_at(500, m));
    take(D1CODE);
    for (int32_t m = 1; m <= ndim; ++m)
      for (int32_t k = 1; k <= MLRCOM.MLSIZE2; ++k) take(slot_at(500 + m, k));
  }

  // Renumbering: the distinct codes become 1, 2, 3, ... in ascending order.
  const int32_t N = int32_t(places.size());
  std::vector<int32_t> list(places.size()), partner(places.size()), iv(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) list[i] = *places[i];
  int32_t count = 0;
  SORTUQ(N, list, count, iv);
  MAKEUQ(list, partner, N);
  if (print == 3) {
    rt::write(UNIT_LISTING, "(' # params=',I6)", {N});
    rt::write(UNIT_LISTING, "(' NQ(NG)=',20I5)", {std::span<const int32_t>(per_group)});
    rt::write(UNIT_LISTING, "(' MPARM=',20I5)", {std::span<const int32_t>(partner)});
    rt::write(UNIT_LISTING, "(' NPARM=',20I5)", {std::span<const int32_t>(list)});
    rt::write(UNIT_LISTING, "(' NQ=',I6)", {N > 0 ? count : 0});
  }
  const int32_t nnew = N > 0 ? list[std::size_t(N - 1)] : 0;
  const int32_t ngroups_more = multi ? ngrp - 1 : 0;
  if (nnew + 2 * ngroups_more > kParams) {
    limit_error("NUMBER OF FREE PARAMETERS", nnew + 2 * ngroups_more, kParams);
    return false;
  }
  // New number of each distinct old code, and the start values that go
  // with it.
  std::map<int32_t, int32_t> renumber;
  std::vector<double> frce(PARVAL.FRCE.begin(), PARVAL.FRCE.end());
  for (int32_t i = 0; i < N; ++i) {
    const int32_t old = partner[std::size_t(i)];
    if (renumber.count(old)) continue;
    const int32_t n = IGPATN(old, list, partner, N);
    renumber[old] = n;
    frce[std::size_t(n - 1)] = old_value(old);
  }
  for (int32_t* p : places) *p = renumber[*p];
  if (print == 3) {
    // The new number of every gathered code, in the order gathered.
    std::vector<int32_t> now;
    for (const int32_t* p : places) now.push_back(*p);
    rt::write(UNIT_LISTING, "(' K=',20I5)", {std::span<const int32_t>(now)});
  }
  std::copy(frce.begin(), frce.end(), PARVAL.FRCE.begin());
  PARVAL.NFRCE = nnew;

  // The latent means and SDs of the later groups.
  GRPCOM.MEANCD[0] = 0;
  GRPCOM.SDCD[0] = -1;
  // The item DIF table frees every group's intercepts: a later group's mean
  // would shift with all its locations at no change of the likelihood, so
  // it stays at 0 there.
  const bool free_means = !(GRPCOM.DIFREQ > 0 && GRPCOM.DIFTEST == 1);
  for (int32_t g = 2; g <= ngrp && multi; ++g) {
    if (free_means) {
      GRPCOM.MEANCD[std::size_t(g - 1)] = ++PARVAL.NFRCE;
      PARVAL.FRCE[std::size_t(PARVAL.NFRCE - 1)] = 0.0;
    } else {
      GRPCOM.MEANCD[std::size_t(g - 1)] = 0;
    }
    GRPCOM.SDCD[std::size_t(g - 1)] = ++PARVAL.NFRCE;
    PARVAL.FRCE[std::size_t(PARVAL.NFRCE - 1)] = 1.0;
  }
  if (print == 3) rt::write(UNIT_LISTING, "(' NFRCE =',I6)", {PARVAL.NFRCE});
  return true;
}

}  // namespace pellam
