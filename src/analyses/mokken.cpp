// mokken.cpp: Mokken scale analysis, its coefficients and the automated
// item selection.
#include "analyses/mokken.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/unistat2.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using Wide = __int128;

// Packed index of (i, j), 1-based, either order.
std::size_t pk(int32_t i, int32_t j) {
  // The lower triangle is stored row by row, and the swap makes (2,3) and (3,2) the same entry: 3
  // * 2 / 2 + 2 - 1 = 4. Indices start at 1; a 0 would wrap in the unsigned arithmetic.
  if (i < j) std::swap(i, j);
  return std::size_t(i) * std::size_t(i - 1) / 2 + std::size_t(j) - 1;
}

// The first 12 characters of item J's name, blank-padded.
std::string name12(std::span<const char> LABELS, std::span<const int32_t> INDX, int32_t j) {
  std::string s(12, ' ');
  // An item that INDX does not cover, or whose entry is below 1, gets a blank name instead of a
  // read outside LABELS.
  const int32_t v = std::size_t(j - 1) < INDX.size() ? INDX[std::size_t(j - 1)] : 0;
  if (v < 1) return s;
  const std::size_t at = std::size_t(v - 1) * 32;
  for (std::size_t c = 0; c < 12 && at + c < LABELS.size(); ++c) s[c] = LABELS[at + c];
  return s;
}

// sum_k a_(k) b_(k) over the two columns sorted ascending, each given by its
// weighted category frequencies CA(0..), CB(0..): the columns are paired run
// by run.
Wide sorted_cross(const std::vector<int64_t>& CA, const std::vector<int64_t>& CB) {
  // Pairing smallest with smallest gives the largest sum of products the two marginals allow. For
  // CA {6,4} and CB {3,7} the runs are 3 of (0,0), 3 of (0,1) and 4 of (1,1), so s = 4.
  Wide s = 0;
  std::size_t a = 0, b = 0;
  // ra and rb are the weights still unpaired in the current categories a and b; a category is
  // passed once its rest is 0, so empty ones are skipped.
  int64_t ra = CA.empty() ? 0 : CA[0], rb = CB.empty() ? 0 : CB[0];
  while (true) {
    while (ra == 0 && ++a < CA.size()) ra = CA[a];
    while (rb == 0 && ++b < CB.size()) rb = CB[b];
    if (a >= CA.size() || b >= CB.size()) break;
    const int64_t m = std::min(ra, rb);
    // The vector index is the response code itself, so a and b serve as the scores.
    s += Wide(m) * Wide(a) * Wide(b);
    ra -= m;
    rb -= m;
  }
  return s;
}

// (NW * SXY - SX * SY) / NW^2: a covariance from exact integer sums.
double covariance(Wide SXY, Wide SX, Wide SY, int64_t NW) {
  if (NW <= 0) return 0.0;
  // The difference is formed in integers, so a constant item gets exactly 0: five cases of code 2
  // give 5 * 20 - 10 * 10. MOKKEN's test for positive variance relies on this; rounding enters
  // only in the division.
  const Wide num = Wide(NW) * SXY - SX * SY;
  return double(num) / (double(NW) * double(NW));
}

}  // namespace

void NEWH(int32_t K, std::span<const double> V, std::span<const double> VMAX, double& H,
          std::span<const int32_t> ICODE, double LOWBND, double ZC, int32_t /*ISC*/, double RN) {
  const int32_t n = int32_t(ICODE.size());
  // The candidate counts as a member although its own ICODE is still 0. Codes 0 and -1 keep the
  // other items out.
  auto in_set = [&](int32_t a) { return a == K || ICODE[std::size_t(a - 1)] == 1; };
  float tot1 = 0.0f, tot2 = 0.0f, hk = 0.0f;
  double zk = 0.0;
  for (int32_t a = 1; a <= n; ++a) {
    if (!in_set(a)) continue;
    float s1 = 0.0f, s2 = 0.0f, sv = 0.0f;
    for (int32_t b = 1; b <= n; ++b) {
      if (b == a || !in_set(b)) continue;
      // Each term is added in double and the sum is rounded to float at once. Wider sums could
      // shift values near a bound or a tie and so change the selection.
      s1 = float(double(s1) + V[pk(a, b)]);
      s2 = float(double(s2) + VMAX[pk(a, b)]);
      sv = float(double(sv) + V[pk(b, b)]);
    }
    // Every pair enters twice, once from each member's row, in both totals, so the ratio is
    // unaffected. Covariances 0.24, 0.2 and 0.2 with maxima of 0.25 give 1.28 / 1.5 = 0.853.
    tot1 += s1;
    tot2 += s2;
    if (a == K) {
      hk = s2 != 0.0f ? s1 / s2 : 0.0f;
      // Only the candidate's own row is tested for Z. With s1 = 0.4, RN = 1 and variances of 0.25,
      // zk = 0.4 / sqrt(0.25 * 0.5) = 1.13, which fails a ZC of 2. A zero product leaves zk at 0.
      const double d = V[pk(a, a)] * double(sv);
      zk = d > 0.0 ? double(s1) * RN / std::sqrt(d) : 0.0;
    }
  }
  H = tot2 != 0.0f ? double(tot1 / tot2) : 0.0;
  // The order of these two tests matters: the second overwrites the first, so -98 stands when both
  // fail. Either value is negative and can never beat the caller's starting best of 0.
  if (zk < ZC) H = -97.0;
  if (double(hk) < LOWBND) H = -98.0;
}

// The stages depend on their order: cases are filtered and weighted, the kept ones summed exactly,
// V and VMAX derived from the sums, the coefficients from those, and the selection then reads HIJ,
// ZIJ, V and VMAX.
void MOKKEN(std::span<const char> LABELS, std::span<const int32_t> DATA, int32_t NTOTAL,
            int32_t IVB, std::span<const int32_t> INDX, std::span<const int32_t> IY, int32_t NPAT,
            std::span<int32_t> SORTED, std::span<double> V, std::span<double> VMAX,
            std::span<double> HIJ, std::span<double> HI, std::span<double> ZIJ,
            std::span<double> ZI, std::span<double> MEAN, std::span<double> HNEW,
            std::span<int32_t> ISCALE, std::span<int32_t> ICODE, std::span<int32_t> LIST,
            std::span<int32_t> NFREE) {
  const int32_t I = std::max(IVB, 0);
  const std::size_t packed = std::size_t(I) * std::size_t(I + 1) / 2;
  // Returns before anything is written or listed when there are no items or an output is too
  // short. SORTED is not tested here; it is filled only if it is large enough.
  if (I == 0 || V.size() < packed || VMAX.size() < packed || HIJ.size() < packed ||
      ZIJ.size() < packed || HI.size() < std::size_t(I) || ZI.size() < std::size_t(I) ||
      MEAN.size() < std::size_t(I) || HNEW.size() < std::size_t(I) ||
      ISCALE.size() < std::size_t(I) || ICODE.size() < std::size_t(I) ||
      LIST.size() < std::size_t(I) || NFREE.size() < std::size_t(I))
    return;
  std::size_t rows = std::size_t(std::max(NTOTAL, 0));
  rows = std::min(rows, DATA.size() / std::size_t(I));
  const bool freq = RUNOPT.JFREQ != 0;
  const std::size_t pats = std::size_t(std::max(NPAT, 0));
  auto x = [&](std::size_t n, int32_t j) { return DATA[std::size_t(j - 1) * rows + n]; };

  std::vector<int32_t> ncat(std::size_t(I) + 1, 0);
  for (int32_t j = 1; j <= I; ++j)
    if (j <= ItemCategoryTable::ITEMS)
      ncat[std::size_t(j)] = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];

  // Kept cases and their weights.
  std::vector<char> keep(rows, 1);
  std::vector<int64_t> w(rows, 1);
  int64_t left_out = 0;
  for (std::size_t n = 0; n < rows; ++n) {
    bool valid = true;
    // The scan stops at the first response that is not valid, since one is enough to drop the
    // case.
    for (int32_t j = 1; j <= I && valid; ++j) valid = valid_response(x(n, j), ncat[std::size_t(j)]);
    if (!valid) {
      keep[n] = 0;
      ++left_out;
      continue;
    }
    if (freq) {
      // The case-to-pattern map is the column after the items. If DATA has no such column, map is
      // 0 and the case gets weight 0.
      const std::size_t map = DATA.size() >= (std::size_t(I) + 1) * rows
                                  ? std::size_t(std::max(DATA[std::size_t(I) * rows + n], 0))
                                  : 0;
      // Patterns are numbered from 1: with 8 items, 50 patterns and map 3 the frequency is at 8 *
      // 50 + 2 = 402. For map 0 the index is meaningless, so IY is read only after map has passed
      // its range test.
      const std::size_t at = std::size_t(I) * pats + map - 1;
      w[n] = map >= 1 && map <= pats && at < IY.size() ? std::max<int64_t>(IY[at], 0) : 0;
    }
  }
  // The coefficients are those of the complete cases: a case with an
  // omitted (OMITTED=, RESPONSE=) or missing response, or any code that is
  // none of its item's categories, is left out whole, and the note gives
  // the cases that remain.
  if (left_out > 0)
    rt::write(UNIT_LISTING,
              "(/' *** NOTE ***',I8,' CASES WITH AN OMITTED OR MISSING RESPONSE (A CODE OUTSIDE ',"
              "'THE ITEM CODES) ARE LEFT OUT:'/14X,'THE SCALING TAKES THE',I8,' COMPLETE CASES.')",
              {int32_t(std::min<int64_t>(left_out, 2147483647)),
               int32_t(std::min<int64_t>(int64_t(rows) - left_out, 2147483647))});

  // Exact weighted sums: N, sum x_j, sum x_i x_j, and the category
  // frequencies (weighted, and unweighted for the sorted copy).
  int64_t NW = 0;
  std::vector<Wide> SX(std::size_t(I) + 1, 0), SXY(packed, 0);
  std::vector<std::vector<int64_t>> cw(std::size_t(I) + 1), cu(std::size_t(I) + 1);
  for (int32_t j = 1; j <= I; ++j) {
    // One entry more than the category count, so that a response code is used directly as the
    // index, whether the codes start at 0 or at 1.
    cw[std::size_t(j)].assign(std::size_t(std::max(ncat[std::size_t(j)], 1)) + 1, 0);
    cu[std::size_t(j)].assign(cw[std::size_t(j)].size(), 0);
  }
  std::vector<int64_t> row(std::size_t(I) + 1, 0);
  for (std::size_t n = 0; n < rows; ++n) {
    if (!keep[n]) continue;
    const int64_t wn = w[n];
    for (int32_t j = 1; j <= I; ++j) {
      row[std::size_t(j)] = x(n, j);
      // Counted ahead of the weight test: a kept case of weight 0 still appears in SORTED though
      // it adds nothing to the sums.
      cu[std::size_t(j)][std::size_t(x(n, j))] += 1;
    }
    if (wn == 0) continue;
    NW += wn;
    std::size_t p = 0;
    for (int32_t i = 1; i <= I; ++i) {
      const int64_t wx = wn * row[std::size_t(i)];
      SX[std::size_t(i)] += wx;
      cw[std::size_t(i)][std::size_t(row[std::size_t(i)])] += wn;
      // p runs through (1,1), (2,1), (2,2), (3,1) and so on, the same order as pk, so no index has
      // to be computed in this innermost loop.
      for (int32_t j = 1; j <= i; ++j) SXY[p++] += Wide(wx) * row[std::size_t(j)];
    }
  }

  // The sorted copy: each item's kept responses in ascending order.
  if (SORTED.size() >= std::size_t(I) * rows)
    for (int32_t j = 1; j <= I; ++j) {
      // Each column starts at a multiple of rows, not of the kept count. With 4 rows and one case
      // left out, item 2 fills entries 4 to 6 and entry 7 is not written.
      std::size_t r = std::size_t(j - 1) * rows;
      for (std::size_t c = 0; c < cu[std::size_t(j)].size(); ++c)
        for (int64_t k = 0; k < cu[std::size_t(j)][c]; ++k) SORTED[r++] = int32_t(c);
    }

  for (int32_t i = 1; i <= I; ++i) {
    MEAN[std::size_t(i - 1)] = NW > 0 ? double(SX[std::size_t(i)]) / double(NW) : 0.0;
    for (int32_t j = 1; j <= i; ++j) {
      V[pk(i, j)] = covariance(SXY[pk(i, j)], SX[std::size_t(i)], SX[std::size_t(j)], NW);
      // Sorting changes neither column's sum, so only the cross product differs from V. On the
      // diagonal VMAX equals V.
      VMAX[pk(i, j)] = covariance(sorted_cross(cw[std::size_t(i)], cw[std::size_t(j)]),
                                  SX[std::size_t(i)], SX[std::size_t(j)], NW);
    }
  }
  std::vector<char> ok(std::size_t(I) + 1, 0);
  for (int32_t j = 1; j <= I; ++j) {
    ok[std::size_t(j)] = V[pk(j, j)] > 0.0;
    if (!ok[std::size_t(j)])
      rt::write(UNIT_LISTING, "(/' *** NOTE *** ITEM ',A12,' HAS NO VARIANCE AND IS LEFT OUT')",
                {std::string_view(name12(LABELS, INDX, j))});
  }

  // With a total weight of 0 or 1 r is 0, and the Z values are then listed as NA.
  const double r = NW > 1 ? std::sqrt(double(NW - 1)) : 0.0;
  double t1 = 0.0, t2 = 0.0, zn = 0.0, zd = 0.0;
  std::vector<char> hi_defined(std::size_t(I) + 1, 0), zi_defined(std::size_t(I) + 1, 0);
  for (int32_t i = 1; i <= I; ++i) {
    double s1 = 0.0, s2 = 0.0, sv = 0.0;
    for (int32_t j = 1; j <= I; ++j) {
      const std::size_t p = pk(i, j);
      // Two items that both vary have a positive VMAX, so HIJ can divide without a further test.
      const bool pair = i != j && ok[std::size_t(i)] && ok[std::size_t(j)];
      // The packed entry is written once, from the row of the larger index, while the row sums
      // below need every j.
      if (i >= j) {
        HIJ[p] = i == j ? (ok[std::size_t(i)] ? 1.0 : 0.0) : pair ? V[p] / VMAX[p] : 0.0;
        ZIJ[p] = pair ? V[p] * r / std::sqrt(V[pk(i, i)] * V[pk(j, j)]) : 0.0;
      }
      if (!pair) continue;
      s1 += V[p];
      s2 += VMAX[p];
      sv += V[pk(j, j)];
      // Z takes each pair once, because its numerator and the root of its denominator scale
      // differently. H may count pairs twice, in t1 and t2 alike.
      if (j > i) {
        zn += V[p];
        zd += V[pk(i, i)] * V[pk(j, j)];
      }
    }
    HI[std::size_t(i - 1)] = s2 > 0.0 ? s1 / s2 : 0.0;
    ZI[std::size_t(i - 1)] = sv > 0.0 ? s1 * r / std::sqrt(V[pk(i, i)] * sv) : 0.0;
    hi_defined[std::size_t(i)] = s2 > 0.0;
    zi_defined[std::size_t(i)] = sv > 0.0 && r > 0.0;
    t1 += s1;
    t2 += s2;
  }
  const double H = t2 > 0.0 ? t1 / t2 : 0.0;
  const float Z = zd > 0.0 ? float(zn * r / std::sqrt(zd)) : 0.0f;

  // A coefficient without a denominator (an item without variance, or no
  // pair of items with variance) is undefined: listed as NA in its field.
  const auto list_items = [&](std::span<const double> v, const std::vector<char>& defined) {
    std::string line;
    for (int32_t i = 1; i <= I; ++i) {
      // The literal is nine characters wide like F9.3, so the columns stay aligned; lines break
      // after twelve items.
      line += defined[std::size_t(i)] ? rt::format("(F9.3)", {v[std::size_t(i - 1)]})
                                      : std::string("       NA");
      if (i % 12 == 0 || i == I) {
        rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
        line.clear();
      }
    }
  };
  const auto list_one = [&](double v, bool defined) {
    if (defined)
      rt::write(UNIT_LISTING, "(F12.3)", {v});
    else
      rt::write(UNIT_LISTING, "(A)", {std::string_view("          NA")});
  };
  rt::write(UNIT_LISTING, "(/' HI')");
  list_items(HI.first(std::size_t(I)), hi_defined);
  rt::write(UNIT_LISTING, "(/' H')");
  list_one(H, t2 > 0.0);
  rt::write(UNIT_LISTING, "(/' ZI')");
  list_items(ZI.first(std::size_t(I)), zi_defined);
  rt::write(UNIT_LISTING, "(/' Z')");
  list_one(double(Z), zd > 0.0 && r > 0.0);
  rt::write(UNIT_LISTING, "(/' ZC     ',F12.3)", {MOKKEN_ZC});
  rt::write(UNIT_LISTING, "(/' LOWBND ',F12.3)", {MOKKEN_LOWBND});

  // Automated selection. Items without variance never take part.
  for (int32_t j = 1; j <= I; ++j) ISCALE[std::size_t(j - 1)] = 0;
  auto free_item = [&](int32_t j) { return ok[std::size_t(j)] && ISCALE[std::size_t(j - 1)] == 0; };
  auto free_count = [&]() {
    int32_t c = 0;
    for (int32_t j = 1; j <= I; ++j) c += free_item(j) ? 1 : 0;
    return c;
  };
  auto item_line = [&](int32_t j, float h) {
    rt::write(UNIT_LISTING, "(10X,' ITEM ',A12,' H =',F8.3)",
              {std::string_view(name12(LABELS, INDX, j)), double(h)});
  };
  // A view of ICODE, not a copy: NEWH sees the membership codes as they are rewritten before each
  // step.
  const std::span<const int32_t> codes = ICODE.first(std::size_t(I));
  for (int32_t s = 1;; ++s) {
    rt::write(UNIT_LISTING, "(/' SCALE ',I3)", {s});
    int32_t step = 1;
    NFREE[0] = free_count();
    float best = 0.0f;
    int32_t bj = 0, bk = 0;
    for (int32_t j = 1; j <= I; ++j)
      for (int32_t k = 1; k <= I; ++k) {
        if (j == k || !free_item(j) || !free_item(k)) continue;
        const double h = HIJ[pk(j, k)];
        // Each pair is met in both orders and an equal value replaces the earlier one, so the
        // larger index ends up in bj. Four identical items start with 4 and 3.
        if (h >= MOKKEN_LOWBND && std::fabs(ZIJ[pk(j, k)]) >= MOKKEN_ZC && h >= double(best)) {
          best = float(h);
          bj = j;
          bk = k;
        }
      }
    // Ends the whole analysis, not just this scale, so the message also follows the heading after
    // the last scale formed.
    if (bj == 0) {
      rt::write(UNIT_LISTING, "(/'LESS THAN TWO ITEMS TO BE SELECTED')");
      return;
    }
    item_line(bj, best);
    item_line(bk, best);
    ISCALE[std::size_t(bj - 1)] = s;
    ISCALE[std::size_t(bk - 1)] = s;
    // Every item placed: the analysis ends here.
    while (free_count() > 0) {
      int32_t nlist = 0;
      for (int32_t j = 1; j <= I; ++j) {
        const int32_t sc = ISCALE[std::size_t(j - 1)];
        // 1 marks this scale, -1 an earlier one and 0 a free item or one without variance; NEWH
        // lets in only the 1s. ISCALE changes after every choice, so the codes are rebuilt at each
        // step.
        ICODE[std::size_t(j - 1)] = sc == s ? 1 : sc > 0 ? -1 : 0;
        if (free_item(j)) LIST[std::size_t(nlist++)] = j;
      }
      if (step < I) NFREE[std::size_t(step++)] = nlist;
      float bestc = 0.0f;
      int32_t cand = 0;
      for (int32_t c = 0; c < nlist; ++c) {
        const int32_t k = LIST[std::size_t(c)];
        double h = 0.0;
        NEWH(k, V, VMAX, h, codes, MOKKEN_LOWBND, MOKKEN_ZC, s, r);
        HNEW[std::size_t(k - 1)] = h;
        // Strictly greater, so the lowest-numbered of equal candidates is taken, and the rejection
        // codes from NEWH never qualify.
        if (h > double(bestc)) {
          bestc = float(h);
          cand = k;
        }
      }
      // Closes this scale only; the items still free go on to the next one.
      if (double(bestc) < MOKKEN_LOWBND || cand == 0) break;
      item_line(cand, bestc);
      ISCALE[std::size_t(cand - 1)] = s;
    }
    // Returns without the message when every item that varies is placed. Otherwise the next scale
    // begins; each one takes at least two items or ends the analysis, so the loop terminates.
    if (free_count() == 0) return;
  }
}

}  // namespace pellam
