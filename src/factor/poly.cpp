// poly.cpp: the correlation stage driver, its frequency table and its
// threshold listing.
#include "factor/poly.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "factor/polybin.h"
#include "factor/polyc.h"
#include "numerics/normal.h"
#include "numerics/packsym.h"
#include "numerics/prisym.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// kHist sizes the POLYC work space. The same value must reach polyc_doubles, polyc_carve and
// POLYC, or the carved segments would not match their use.
constexpr int32_t kIterLimit = 500, kTrialLimit = 10, kHist = kIterLimit + 1;
constexpr double kTolerance = 0.0005;
constexpr int64_t kCountCap = 1000000;  // triples and quadruples counted at most

// Label k (1-based) of the 32-character label area; blanks when outside it.
std::string_view label_of(std::span<const char> LABELS, int32_t k, std::size_t width) {
  // Label k starts at character 32(k - 1), so label 2 starts at 32; 64-bit arithmetic keeps a
  // large k from overflowing before the range test. The view returned points into LABELS and lives
  // no longer than it.
  const int64_t at = 32 * int64_t(k - 1);
  if (k < 1 || at + int64_t(width) > int64_t(LABELS.size()))
    return std::string_view("        ").substr(0, std::min<std::size_t>(width, 8));
  return std::string_view(LABELS.data() + at, width);
}

// The labels as the matrix listing takes them, label k at [k-1].
std::vector<std::string> label_list(std::span<const char> LABELS) {
  // The loop takes whole labels only: an area of 70 characters gives two labels and the last 6
  // characters are ignored.
  std::vector<std::string> out;
  for (std::size_t at = 0; at + 32 <= LABELS.size(); at += 32)
    out.emplace_back(LABELS.data() + at, 32);
  return out;
}

// Binomial coefficient by a running product. After step i, r is C(n-k+i, i), so each division is
// exact: for C(5,3) r goes 3, 6, 10.
int64_t binom(int64_t n, int64_t k) {
  if (n < k) return 0;
  int64_t r = 1;
  for (int64_t i = 1; i <= k; ++i) {
    r = r * (n - k + i) / i;
    // The partial products never decrease, so one this large already settles the caller's min with
    // kCountCap. Stopping here avoids overflow, but the value returned is then not the coefficient
    // itself.
    if (r > kCountCap * 1000) return r;  // far beyond the cap already
  }
  return r;
}

// Running word offsets of the scratch; doubles start at even offsets.
struct Carver {
  // The next free word. After the last segment is carved it is also the total the layout needs,
  // which POLY compares with the space available and reports in NEEDED.
  int64_t at = 0;
  int64_t ints(int64_t n) {
    const int64_t s = at;
    at += n;
    return s;
  }
  int64_t reals(int64_t n) {
    // Rounds up to an even word, since reals_at halves the offset to index doubles. After ints(5),
    // reals(3) starts at word 6 and leaves at = 12.
    at += at % 2;
    const int64_t s = at;
    at += 2 * n;
    return s;
  }
};

// Fewer than two variables with two observed categories leave no
// correlation to analyse: the matrix would be the identity put in its
// place. Listed as an error of the stage.
bool no_correlations(std::span<const uint8_t> kept) {
  // A non-zero flag in kept marks a variable that still takes part. On true the error is already
  // listed and counted, so the caller has only to return.
  int32_t n = 0;
  for (const uint8_t k : kept) n += k != 0 ? 1 : 0;
  if (n >= 2) return false;
  rt::write(UNIT_LISTING,
            "(/' *** ERROR *** ',I0,' OF THE',I4,' VARIABLES HAVE TWO OR MORE OBSERVED CATEGORIES:'/"
            "15X,'THERE IS NO CORRELATION TO ANALYSE. THE FACTOR ANALYSIS IS NOT RUN.')",
            {n, int32_t(kept.size())});
  ++RUNOPT.ERRCODE;
  return true;
}

}  // namespace

void CATHDR(std::span<const int32_t> NCAT, int32_t Q, int32_t N, std::span<const int32_t> CATCODE,
            int32_t NR, std::span<const int32_t> IDATA, std::span<const char> LABELS,
            std::span<int32_t> FREQ, std::span<const int32_t> ITEMNO) {
  const int32_t u = UNIT_LISTING;
  const int32_t NUSE = CTLCOM.NUSE;
  rt::View1<const int32_t> ncat(NCAT), itemno(ITEMNO);
  rt::View1<int32_t> freq(FREQ);
  // The leading dimensions are raised to 1 when N or NUSE is zero, so that the views never get a
  // zero stride; the loops below then do not run.
  rt::Mat1<const int32_t> idata(IDATA, NR > 0 ? NR : 1), catcode(CATCODE, NUSE > 0 ? NUSE : 1);
  rt::write(u, "(///3X,A)", {std::string_view("YOUR MODEL HAS SPECIFIED CATEGORICAL VARIABLES")});
  rt::write(u, "(A1,A)");
  rt::write(u, "('        TOTAL NUMBER OF VARIABLES ARE      ',I4)", {NUSE + Q});
  for (int k = 0; k < 3; ++k) rt::write(u, "(A1,A)");
  rt::write(u,
            "('        INFORMATION ON DISCRETE VARIABLES'//'   VARIABLE'/'  NO.    NAME   "
            "CATEGORIES    CODE   FREQUENCY   PERCENT')");
  for (int32_t i = 1; i <= NUSE; ++i) {
    const int32_t K = ncat(i);
    if (K < 1) continue;
    // FREQ is reused for each variable, so its first K entries are cleared here; it must hold at
    // least as many entries as the largest category count.
    for (int32_t j = 1; j <= K; ++j) freq(j) = 0;
    // Two-category items are coded 0 and 1, others from 1 up. The shift turns 0/1 into bins 1/2;
    // the clamp then puts a code 7 of a five-category item in bin 5, so the counts add up to N.
    const int32_t shift = K == 2 ? 1 : 0;
    for (int32_t m = 1; m <= N; ++m) {
      const int32_t b = std::clamp(idata(m, i) + shift, 1, K);
      ++freq(b);
    }
    for (int32_t j = 1; j <= K; ++j) {
      const double pct = N > 0 ? 100.0 * double(freq(j)) / double(N) : 0.0;
      if (j == 1)
        rt::write(u, "(/2X,I3,3X,A8,I5,2I12,F10.3)",
                  {itemno(i), label_of(LABELS, itemno(i), 8), K, catcode(i, 1), freq(1), pct});
      else
        rt::write(u, "(21X,2I12,F10.3)", {catcode(i, j), freq(j), pct});
    }
  }
  // Checked after the whole table is printed, so the listing shows the variable at fault. The loop
  // stops at the first one: ERRCODE rises by one however many there are.
  if (CTLCOM.BINFLAG != 0) {
    for (int32_t i = 1; i <= NUSE; ++i)
      if (ncat(i) > 2) {
        rt::write(u,
                  "(/' *** ERROR *** A BINARY CATEGORICAL VARIABLE (ABOVE)'/15X,'HAS MORE THAN "
                  "TWO GROUPS.')");
        ++RUNOPT.ERRCODE;
        break;
      }
  }
}

void CATCHO(std::span<const double> THRAVG, std::span<double> RPOLY, std::span<const int32_t> NCAT,
            int32_t MCM1, std::span<const char> LABELS, std::span<double> W, std::span<int32_t> IW,
            std::span<const int32_t> ITEMNO) {
  const int32_t u = UNIT_LISTING, NUSE = CTLCOM.NUSE;
  rt::View1<const int32_t> ncat(NCAT), itemno(ITEMNO);
  rt::Mat1<const double> thravg(THRAVG, NUSE);
  rt::write(u, "(//'  RESULTS OF POLYCHORIC PARTITION')");
  rt::write(u, "(//'   VARIABLE')");
  rt::write(u, "('  NO.    NAME       AVERAGE THRESHOLDS'/)");
  const int32_t echo = ECHOIO.echo_unit;
  const bool to_echo = echo > 0 && rt::is_open(echo);
  if (to_echo) {
    rt::write(echo, "(A1,'AVERAGE THRESHOLDS OF DISCRETE VARIABLES')",
              {ECHOIO.echo_prefix.view().substr(0, 1)});
    rt::write(echo, "('D',7X,2I8)", {NUSE, MCM1});
  }
  for (int32_t i = 1; i <= NUSE; ++i) {
    // K is held to W.size() + 1 because K categories have K - 1 interior thresholds, which must
    // fit in W.
    const int32_t K = std::min(ncat(i), int32_t(W.size()) + 1);
    // the interior thresholds 2..K of the row, contiguous for the listing
    for (int32_t m = 2; m <= K; ++m) W[std::size_t(m - 2)] = thravg(i, m);
    // With K of 0 or 1 the span is empty. POLY relies on this to list a left-out variable without
    // thresholds.
    const std::span<const double> t(W.data(), std::size_t(std::max(K - 1, 0)));
    rt::write(u, "(2X,I3,3X,A8,1X,7F9.4/17X,7F9.4/17X,7F9.4)",
              {itemno(i), label_of(LABELS, itemno(i), 8), t});
    if (to_echo) rt::write(echo, "(2520G13.5)", {t});
  }
  rt::write(u, "(//2X,A/)",
            {std::string_view("POLYCHORIC CORRELATION MATRIX BETWEEN DISCRETE VARIABLES")});
  const auto labels = label_list(LABELS);
  // IW is split into two work vectors of NUSE integers each, hence its required length of 2 NUSE.
  PRISYM(RPOLY, labels, RPOLY, IW.first(std::size_t(NUSE)),
         IW.subspan(std::size_t(NUSE), std::size_t(NUSE)), 0, NUSE, ITEMNO);
}

void POLYCOV(int32_t& IVB, int32_t Q, int32_t NUSE, std::span<double> RCOR,
             std::span<const double> CONT, std::span<const double> RPOLY) {
  IVB = Q + NUSE;
  for (int32_t k = 0; k < Q * (Q + 1) / 2; ++k) RCOR[std::size_t(k)] = CONT[std::size_t(k)];
  // With a single discrete variable nothing is copied from RPOLY, so the caller must set that
  // diagonal entry itself, as POLY does with RCOR[0].
  if (NUSE <= 1) return;
  for (int32_t d = 1; d <= NUSE; ++d)
    for (int32_t e = 1; e <= d; ++e)
      RCOR[std::size_t(IDSYMM(Q + d, Q + e) - 1)] = RPOLY[std::size_t(IDSYMM(d, e) - 1)];
}

void POLY(int32_t MAXCAT, std::span<int32_t> NCAT, std::span<const int32_t> IDATA, int32_t N,
          std::span<int32_t>, std::span<int32_t>, std::span<int32_t> IW7, std::span<int32_t>,
          std::span<int32_t> IWP, std::span<double> RCOR, int32_t&, PolyScratch& SCR,
          std::span<const char> LABELS, std::span<int32_t>, std::span<int32_t> CATCODE,
          std::span<const int32_t> ITEMNO, std::span<int32_t>) {
  const int32_t u = UNIT_LISTING;
  TECOPT.SAMPN = double(N);
  // Cleared first, so that a non-zero NEEDED on return means that the scratch was too short.
  SCR.NEEDED = 0;
  const int32_t IVB = DATDES.IVB, NUSE = CTLCOM.NUSE;
  const bool wantw = DATDES.DMETHOD > 1 || DATDES.DMETHR > 0;
  const bool weighted = TECOPT.WTVAR > 0;
  if (IVB != NUSE || NUSE < 1 || NUSE > ItemCategoryTable::ITEMS) {
    // Covariate columns leave fewer analysed variables than items; the
    // stage takes only items.
    rt::write(u,
              "(/' *** ERROR *** THE CORRELATION STAGE TAKES ONLY ITEMS:',I4,' VARIABLES ARE "
              "ANALYSED'/15X,'BUT',I4,' OF THEM ARE ITEMS.')",
              {IVB, NUSE});
    ++RUNOPT.ERRCODE;
    return;
  }
  rt::View1<int32_t> ncat(NCAT);
  rt::Mat1<int32_t> catcode(CATCODE, NUSE);
  for (int32_t i = 1; i <= IVB; ++i) {
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)];
    ncat(i) = K;
    // The listed codes mirror the data: 0, 1 for two categories, 1, 2, 3 for three. The bound on
    // MAXCAT keeps the writes within the columns of CATCODE.
    for (int32_t j = 1; j <= K && j <= MAXCAT; ++j) catcode(i, j) = K == 2 ? j - 1 : j;
  }
  // CATHDR borrows the start of the scratch for its counts before the main layout is known. This
  // figure covers only that use, so a caller that supplies just this much may be asked again for
  // more below.
  if (SCR.ints.size() < std::size_t(std::max(MAXCAT, 1))) {
    SCR.NEEDED = std::max(MAXCAT, 1);
    return;
  }
  CATHDR(NCAT, 0, N, CATCODE, N, IDATA, LABELS, SCR.ints, ITEMNO);
  // ERRCODE is a running count, so errors raised before this stage also stop it here, not only
  // those of CATHDR.
  if (RUNOPT.ERRCODE >= 1) return;

  const int64_t NT = int64_t(NUSE) * (NUSE + 1) / 2;
  // The integer and double views cover the same words, so the usable length is the shorter of the
  // two, counted in integer words.
  const int64_t avail = std::min<int64_t>(int64_t(SCR.ints.size()), 2 * int64_t(SCR.reals.size()));
  auto ints_at = [&](int64_t w, int64_t n) {
    return SCR.ints.subspan(std::size_t(w), std::size_t(n));
  };
  auto reals_at = [&](int64_t w, int64_t n) {
    return SCR.reals.subspan(std::size_t(w / 2), std::size_t(n));
  };

  if (CTLCOM.BINFLAG != 0) {
    // tetrachoric path
    int64_t c3 = 0, c4 = 0;
    if (wantw) {
      // The capped counts size the tables and are also passed on as their lengths, so the two
      // agree. C(71,4) = 971635 still fits; from 72 variables on the quadruples are cut to
      // kCountCap.
      c3 = std::min(binom(NUSE, 3), kCountCap);
      c4 = std::min(binom(NUSE, 4), kCountCap);
    }
    // g is the number of variable pairs, and the weight matrix is packed of order g: 10 variables
    // give g = 45 and 1035 doubles.
    const int64_t g = int64_t(NUSE) * (NUSE - 1) / 2;
    Carver cv;
    const int64_t resp = cv.ints(NUSE);
    // Weighted tables hold sums of case weights and are carved as doubles, unweighted ones as
    // integers. Each pair takes 4 cells, each triple 8 and each quadruple 16.
    const int64_t t2 = weighted ? cv.reals(4 * NT) : cv.ints(4 * NT);
    int64_t t3 = 0, t4 = 0, wm = 0, dv = 0;
    if (wantw) {
      t3 = weighted ? cv.reals(8 * c3) : cv.ints(8 * c3);
      t4 = weighted ? cv.reals(16 * c4) : cv.ints(16 * c4);
      wm = cv.reals(g * (g + 1) / 2);
      dv = cv.reals(NT);
    }
    // This test must come before any segment is cut, because a subspan beyond the end is
    // undefined.
    if (cv.at > avail) {
      SCR.NEEDED = cv.at;
      return;
    }
    const auto wmat = wantw ? reals_at(wm, g * (g + 1) / 2) : std::span<double>{};
    const auto deriv = wantw ? reals_at(dv, NT) : std::span<double>{};
    if (!weighted) {
      POLYBIN(0, NUSE, N, IDATA, ints_at(resp, NUSE), ints_at(t2, 4 * NT),
              wantw ? ints_at(t3, 8 * c3) : std::span<int32_t>{},
              wantw ? ints_at(t4, 16 * c4) : std::span<int32_t>{}, RCOR, int32_t(NT), int32_t(c3),
              int32_t(c4), wmat, deriv);
    } else {
      // The case weights are column NUSE + 1 of IDATA: with N = 100 and NUSE = 4 they are elements
      // 400 to 499.
      POLYBNW(0, NUSE, N, IDATA, IDATA.subspan(std::size_t(N) * std::size_t(NUSE), std::size_t(N)),
              ints_at(resp, NUSE), reals_at(t2, 4 * NT),
              wantw ? reals_at(t3, 8 * c3) : std::span<double>{},
              wantw ? reals_at(t4, 16 * c4) : std::span<double>{}, RCOR, int32_t(NT), int32_t(c3),
              int32_t(c4), wmat, deriv);
    }
    // A variable whose cases all give one answer correlates with nothing:
    // its row is left at 0 rather than a figure of the empty-cell correction.
    const std::vector<uint8_t> kept = polyc_kept(N, NUSE, NCAT, IDATA, N);
    for (int32_t v = 1; v <= NUSE; ++v) {
      if (kept[std::size_t(v - 1)] != 0) continue;
      const std::string_view name = label_of(LABELS, ITEMNO[std::size_t(v - 1)], 8);
      rt::write(u,
                "(/' NOTE: VARIABLE ',A,' HAS FEWER THAN TWO OBSERVED CATEGORIES;'/7X,'IT IS "
                "LEFT OUT OF THE TETRACHORIC CORRELATIONS.')",
                {name});
      // Clears row and column v of the packed triangle but keeps the diagonal. For v = 2, w = 4
      // the index is 4*3/2 + 2 - 1 = 7.
      for (int32_t w = 1; w <= NUSE; ++w)
        if (w != v) RCOR[std::size_t(std::max(v, w) * (std::max(v, w) - 1) / 2 + std::min(v, w) - 1)] = 0.0;
    }
    // A single variable has no correlation by nature, so it is exempt from the error.
    if (NUSE > 1 && no_correlations(kept)) return;
    rt::write(u, "(/'TETROCHORIC CORRELATION')");
    const auto labels = label_list(LABELS);
    PRISYM(RCOR, labels, RCOR, IWP.first(std::size_t(NUSE)),
           IWP.subspan(std::size_t(NUSE), std::size_t(NUSE)), 0, NUSE, ITEMNO);
    return;
  }

  // partition path
  const int32_t MC = std::max(MAXCAT, 1);  // arrays of at least one category
  Carver cv;
  // the listing's scratch vector also holds one variable's thresholds
  const int64_t nw = std::max<int64_t>(NUSE, MC + 1);
  const int64_t wv = cv.reals(nw);
  const int64_t rp = cv.reals(NT);
  const int64_t ta = cv.reals(int64_t(NUSE) * (MC + 1));
  const int64_t pd = cv.reals(polyc_doubles(MC, kHist));
  const int64_t pi = cv.ints(polyc_ints(MC));
  if (cv.at > avail) {
    SCR.NEEDED = cv.at;
    return;
  }
  const auto wvec = reals_at(wv, nw);
  const auto rpoly = reals_at(rp, NT);
  const auto thravg = reals_at(ta, int64_t(NUSE) * (MC + 1));
  // CATCHO lists this matrix even for one variable, when POLYC does not run, so it needs its
  // values from here.
  IDENTY(rpoly, NUSE);
  // The scratch still holds CATHDR's counts or older contents, so the thresholds are cleared
  // before use.
  std::fill(thravg.begin(), thravg.end(), 0.0);
  for (int32_t k = 0; k < NUSE + 2 && std::size_t(k) < IW7.size(); ++k) IW7[std::size_t(k)] = 0;
  if (NUSE > 1) {
    PolycWork w =
        polyc_carve(reals_at(pd, polyc_doubles(MC, kHist)), ints_at(pi, polyc_ints(MC)), MC, kHist);
    POLYC(N, NUSE, NCAT, MC, kHist, w, thravg, rpoly, IDATA, N, kTolerance, kIterLimit, kTrialLimit,
          LABELS, ITEMNO);
    if (RUNOPT.ERRCODE > 0) return;
    if (no_correlations(polyc_kept(N, NUSE, NCAT, IDATA, N))) return;
  } else {
    // One variable: its thresholds from its own cumulative proportions,
    // empty categories counted as 0.5, as a pair's start takes them.
    const int32_t K = ncat(1), shift = K == 2 ? 1 : 0;
    rt::Mat1<double> th(thravg, NUSE);
    std::vector<double> cnt(std::size_t(std::max(K, 1)), 0.0);
    rt::Mat1<const int32_t> idata(IDATA, N > 0 ? N : 1);
    for (int32_t m = 1; m <= N; ++m) {
      const int32_t c = idata(m, 1) + shift;
      // Codes outside 1..K are skipped here, whereas CATHDR counts them in the end categories.
      if (c < 1 || c > K) continue;
      const double wt = weighted ? double(idata(m, 2)) : 1.0;
      if (wt > 0.0) cnt[std::size_t(c - 1)] += wt;
    }
    double total = 0.0;
    // The 0.5 is stored back through the reference, so the cumulative sum below uses it too.
    // Counts 3, 0, 6 give a total of 9.5 and proportions 3/9.5 and 3.5/9.5; each lies strictly
    // between 0 and 1, as GAUINV needs.
    for (double& c : cnt) total += (c > 0.0 ? c : (c = 0.5));
    // The outer columns 1 and K + 1 get fixed ends; CATCHO lists only columns 2 to K.
    th(1, 1) = -5.0;
    th(1, K + 1) = 5.0;
    double cum = 0.0;
    for (int32_t a = 1; a <= K - 1; ++a) {
      cum += cnt[std::size_t(a - 1)];
      th(1, a + 1) = GAUINV(cum / total);
    }
    RCOR[0] = 1.0;
  }
  // A variable left out of the pairs lists no thresholds.
  std::vector<int32_t> listed(NCAT.begin(), NCAT.begin() + NUSE);
  if (NUSE > 1) {
    const std::vector<uint8_t> kept = polyc_kept(N, NUSE, NCAT, IDATA, N);
    for (int32_t v = 0; v < NUSE; ++v)
      if (kept[std::size_t(v)] == 0) listed[std::size_t(v)] = std::min(listed[std::size_t(v)], 1);
  }
  CATCHO(thravg, rpoly, listed, MC - 1, LABELS, wvec, IWP, ITEMNO);
  // POLYCOV assigns its first argument, so it gets a local. With Q = 0 it reads nothing from the
  // empty CONT and copies rpoly to the start of RCOR.
  int32_t ivb = IVB;
  POLYCOV(ivb, 0, NUSE, RCOR, {}, rpoly);
}

}  // namespace pellam
