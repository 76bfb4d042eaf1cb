// cwald.cpp: the Wald test for DIF and its set-up (see cwald.h).
#include "diagnostics/cwald.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "diagnostics/lmcomn.h"
#include "diagnostics/lmcon.h"
#include "diagnostics/step.h"
#include "likelihood/girthessian.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Bounds the group number by both the length of NPG and 300, so later loops over groups can index
// NPG without a check of their own.
int32_t group_count(std::span<const int32_t> NPG) {
  return std::clamp(GRPCOM.NGRP, 0, int32_t(std::min<std::size_t>(NPG.size(), 300)));
}

// offset(g) for g = 1..NGRP at [g-1], and the total P at [NGRP].
std::vector<int64_t> block_offsets(std::span<const int32_t> NPG) {
  const int32_t NGRP = group_count(NPG);
  // One entry more than there are groups, so back() is valid even with no groups and then gives 0.
  // NPG = {4, 7} yields {0, 4, 11}: group 2 starts after 4 parameters and P is 11. Negative counts
  // add nothing.
  std::vector<int64_t> off(std::size_t(NGRP) + 1, 0);
  for (int32_t g = 1; g <= NGRP; ++g)
    off[std::size_t(g)] = off[std::size_t(g - 1)] + std::max(NPG[std::size_t(g - 1)], 0);
  return off;
}

// Returns all 32 characters, trailing blanks included; EXTCE strips them where it builds names. v
// counts from 1, a lower v reads the first label, and a label that lies beyond LABELS comes back
// blank.
std::string trimmed_label(std::span<const char> LABELS, int32_t v) {
  const std::size_t at = std::size_t(std::max(v, 1) - 1) * 32;
  if (at + 32 > LABELS.size()) return std::string(32, ' ');
  return std::string(LABELS.data() + at, 32);
}

}  // namespace

void EXTCE(int32_t& P, std::span<const double> X, std::span<double> XG, std::span<int32_t> INN,
           std::span<const int32_t> NPG, std::span<const char> LABELS, std::span<char> PLABELS) {
  const int32_t NGRP = group_count(NPG);
  const std::vector<int64_t> off = block_offsets(NPG);
  const int64_t total = off.back();
  // P is set before the room check, so a caller whose arrays are too short still learns the size
  // needed.
  P = int32_t(std::min<int64_t>(total, INT32_MAX));
  const std::size_t p = std::size_t(P);
  if (XG.size() < p || INN.size() < p + 1 || PLABELS.size() < 32 * p) {
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** NO ROOM FOR THE',I8,' EXPANDED PARAMETERS OF THE WALD TEST')",
              {P});
    return;
  }
  // XG(offset(g) + i) = X(i), never past group g's own block nor past X.
  const auto copy = [&](int32_t g, int64_t from, int64_t to) {
    // Clipping to the group's own count keeps a short group from spilling into the next block when
    // NPG(1) is larger.
    to = std::min({to, int64_t(NPG[std::size_t(g - 1)]), int64_t(X.size())});
    for (int64_t i = std::max<int64_t>(from, 1); i <= to; ++i)
      XG[std::size_t(off[std::size_t(g - 1)] + i - 1)] = X[std::size_t(i - 1)];
  };
  // Two passes fill XG: first the parameters a group has beyond the group before it, then the
  // first NPG(1) for every group. With NPG = {2, 5, 3}, group 2 takes X(3..5) here, group 3 takes
  // nothing, and the second pass gives each group X(1..2). Group 3's third entry keeps the
  // caller's value. Where the ranges overlap both write the same values.
  for (int32_t g = 2; g <= NGRP; ++g)
    if (NPG[std::size_t(g - 2)] < NPG[std::size_t(g - 1)])
      copy(g, NPG[std::size_t(g - 2)] + 1, NPG[std::size_t(g - 1)]);
  if (NGRP >= 1)
    for (int32_t g = 1; g <= NGRP; ++g) copy(g, 1, NPG[0]);
  // The defaults go in before the item loop, which overwrites the anchors' entries with 50.
  std::fill_n(INN.begin(), p, 20);
  INN[p] = 30;
  std::fill(PLABELS.begin(), PLABELS.end(), ' ');
  // Turns a group's parameter code into its place in the expanded vector, counted from 1; 0 means
  // there is nothing to write. The upper check is against P, so codes are taken to lie within
  // their group's NPG.
  const auto position = [&](int32_t g, int32_t code) -> int64_t {
    const int64_t at = off[std::size_t(g - 1)] + code;
    return code >= 1 && at <= total ? at : 0;
  };
  // Writes only the characters of the text and relies on PLABELS having been blanked. Position 0
  // must be filtered out first, because at - 1 is used as an unsigned index.
  const auto put_label = [&](int64_t at, const std::string& text) {
    const std::size_t first = std::size_t(at - 1) * 32;
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 32),
                PLABELS.begin() + std::ptrdiff_t(first));
  };

  rt::write(UNIT_LISTING, "(/,3X,'THE DIF ANCHOR ITEMS ARE:',/,8X,'ITEM',3X,'NAME')");
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t last = std::min(RUNOPT.MAXCAT + 2 + FACINF.FACTORS, PatternMatrixRecord::SLOTS);
  int32_t k = 0;
  for (int32_t j = 1; j <= std::min<int32_t>(CTLCOM.NVAR, int32_t(VARCODE.VARCODE.size())); ++j) {
    const int32_t v = VARCODE.VARCODE[std::size_t(j - 1)];
    // k advances only for variables that are items, and it is the row in the pattern matrix.
    // VARCODE entries 1, 0, 3 make variable 1 item 1 and variable 3 item 2.
    if (v == 0 || k >= IVB) continue;
    ++k;
    // ANCHOR is indexed by the variable number v, not by the item number k.
    const bool anchor =
        v >= 1 && std::size_t(v) <= DIFANC.ANCHOR.size() && DIFANC.ANCHOR[std::size_t(v - 1)] >= 1;
    const std::string label = trimmed_label(LABELS, v);
    if (anchor) rt::write(UNIT_LISTING, "(8X,I4,3X,A32)", {v, std::string_view(label)});
    std::string name = label;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (int32_t g = 1; g <= NGRP; ++g) {
      // Rows are stacked by group: with IVB 2, item 1 of group 2 is row 3. The row grows with g,
      // so the first one past the table ends the loop.
      const int32_t r = (g - 1) * IVB + k;
      if (r > PatternMatrixRecord::ROWS) break;
      for (int32_t l = 1; l <= last; ++l) {
        const int64_t at = position(g, PATTERN_MATRIX.at(r, l));
        if (at == 0) continue;
        // A code shared by several slots is visited more than once: the 50 stays once any anchor
        // uses it, while the label is that of the last slot visited.
        if (anchor) INN[std::size_t(at - 1)] = 50;
        put_label(at, dif_parameter_label(g, name, l));
      }
    }
  }
  // Runs after the items, so a mean or SD label replaces an item label at the same position. I1
  // has room for one digit, and group 10 prints as an asterisk.
  for (int32_t g = 1; g <= std::min(NGRP, int32_t(GRPCOM.MEANCD.size())); ++g) {
    if (const int64_t at = position(g, GRPCOM.MEANCD[std::size_t(g - 1)]); at > 0)
      put_label(at, rt::format("('G',I1,'_MEAN')", {g}));
    if (const int64_t at = position(g, GRPCOM.SDCD[std::size_t(g - 1)]); at > 0)
      put_label(at, rt::format("('G',I1,'_S.D.')", {g}));
  }
}

void CWALD(std::span<double> A, std::span<const double> X, std::span<double> XG,
           std::span<int32_t> INN, std::span<const char> LABELS, std::span<char> PLABELS,
           std::span<double> H, std::span<const int32_t> NPG, int32_t NFREE,
           std::span<int32_t> MASK, std::span<float> BL, std::span<float> BU,
           std::span<int32_t> IOFF, std::span<const double> G, std::span<double> DX,
           std::span<double> D, std::span<double> E, std::span<double> W,
           std::span<const int32_t> IY, std::span<const double> COV) {
  const int32_t NGRP = group_count(NPG);
  float cases = 0.0f;
  for (int32_t g = 1; g <= std::min(NGRP, 300); ++g)
    cases += float(GRPCOM.NCASEG[std::size_t(g - 1)]);
  LMCOMN.LMN = cases;
  const std::vector<int64_t> off = block_offsets(NPG);
  const int64_t total = off.back();
  const std::size_t n = std::size_t(std::max(NFREE, 0));
  const std::size_t p = std::size_t(total);
  // Two rows beyond P: with P = 9 the packed triangle needs 11 * 12 / 2 = 66 words.
  const std::size_t order = p + 2;
  // All lengths are checked before the first array is touched. The limit of 20000 also keeps the
  // 32-bit products for IOFF and the criterion position in range, at about 400 million.
  if (total > 20000 || A.size() < order * (order + 1) / 2 || X.size() < n || H.size() < n * n ||
      XG.size() < p || INN.size() < p + 1 || PLABELS.size() < 32 * p || MASK.size() < p ||
      BL.size() < p || BU.size() < p || IOFF.size() < p + 1 || G.size() < p || DX.size() < p + 2 ||
      D.size() < p + 2 || E.size() < p + 2 || W.size() < p + 2) {
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** NO ROOM FOR THE',I8,' EXPANDED PARAMETERS OF THE WALD TEST')",
              {int32_t(std::min<int64_t>(total, INT32_MAX))});
    return;
  }
  // The loop below fills only the diagonal blocks, so the zeros set here are what keeps parameters
  // of different groups uncoupled.
  std::fill_n(A.begin(), order * (order + 1) / 2, 0.0);

  // Each group's diagonal block: the leading NPG(g) x NPG(g) block of H.
  std::vector<double> x(X.begin(), X.begin() + std::ptrdiff_t(n));
  // The Hessian is computed from a copy, so X reaches EXTCE unchanged.
  GIRTNUMHESSIAN(NFREE, x, H, IY, COV);
  for (int32_t g = 1; g <= NGRP; ++g) {
    const std::size_t b = std::size_t(off[std::size_t(g - 1)]);
    const std::size_t m =
        std::min<std::size_t>(std::size_t(std::max(NPG[std::size_t(g - 1)], 0)), n);
    // H is square by columns, A a packed lower triangle by rows. For b = 4, i = 2, j = 1 the
    // target is row 6, column 5: 15 words precede row 6, so the index is 15 + 4 = 19.
    for (std::size_t i = 1; i <= m; ++i)
      for (std::size_t j = 1; j <= i; ++j)
        A[(b + i - 1) * (b + i) / 2 + b + j - 1] = H[(j - 1) * n + (i - 1)];
  }

  int32_t P = 0;
  // Cannot run out of room here, since the check above covers the same three arrays. It has to
  // precede STEP, which takes XG, INN and PLABELS.
  EXTCE(P, X, XG, INN, NPG, LABELS, PLABELS);
  rt::write(UNIT_LISTING, "(/,/,3X,'WALD TEST FOR DIF (TO DROP EQUALITY ','CONSTRAINTS)')");

  // CHIVAL reads these during STEP. With LMNVAR 0 its remainder is -NFREE - LMDFC, for example -6
  // with 5 parameters at step 1, so it cannot reach 0 and end the test with status 9.
  LMCOMN.LMNPAR = NFREE;
  LMCOMN.LMNVAR = 0;
  LMCOMN.LMDFB = 0;
  std::fill_n(BL.begin(), p, -1.0e30f);
  std::fill_n(BU.begin(), p, 1.0e30f);
  std::fill_n(MASK.begin(), p, 2000);
  // IOFF(i) is the number of packed words before row i; IOFF(10) is 45.
  for (int32_t i = 1; i <= P + 1; ++i) IOFF[std::size_t(i - 1)] = (i - 1) * i / 2;
  // Only the simultaneous pass runs: the a priori and hierarchical sets are
  // empty.
  const int32_t NG = P + 1;
  double F0 = 0.0;
  // PROC is a variable and not a constant because it is read again after STEP, where 9 means that
  // nothing was dropped.
  int32_t ICONS = 0, PROC = 1;
  STEP(A, {}, {}, XG, G, BL, BU, INN, DX, D, E, W, IOFF, P, 0, P, NG, NG * (NG + 1) / 2, F0,
       TECOPT.TOL, ICONS, -1, P, PLABELS, PROC, 0.05f, cases, 0, {}, false, MASK);
  LMCOMN.LMDFB = LMCOMN.LMDFC;
  // The count is limited to P + 1 so that it stays within INN. A dropped parameter shows with its
  // sign reversed, as -20.
  rt::write(UNIT_LISTING, "('<CWALD> INN =',20I4)",
            {std::span<const int32_t>(INN.first(std::min(n, p) + 1))});
  if (PROC == 9)
    rt::write(
        UNIT_LISTING,
        "(/,5X,'************',/,10X,'NONE OF THE FREE PARAMETERS IS',' DROPPED IN THIS PROCESS.')");
  // Cleared so that a later test does not start with this one's degrees of freedom, which CHIVAL
  // would add to its step number.
  LMCOMN.LMNPAR = 0;
  LMCOMN.LMDFB = 0;
  LMCOMN.LMDFC = 0;
}

}  // namespace pellam
