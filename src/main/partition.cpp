// partition.cpp: the layouts of the work array, the memory check and the
// typed views of the work store.
#include "main/partition.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/option_blocks.h"
#include "core/units.h"
#include "main/irt.h"
#include "runtime/rt.h"

namespace pellam {

// Segment 0 stands for the mark itself and has length 0, so the lengths given are numbered from 1.
// With mark 1405 and lengths 3, 0, 5 the starts are 1405, 1408, 1408 and end is 1413: an empty
// segment shares its start with the next one.
Layout lay_out(int64_t mark, std::initializer_list<int64_t> lengths, int32_t code) {
  Layout L;
  L.code = code;
  L.start.reserve(lengths.size() + 1);
  L.length.reserve(lengths.size() + 1);
  L.start.push_back(mark);
  L.length.push_back(0);
  int64_t at = mark;
  for (int64_t n : lengths) {
    // A negative length would move later segments back over earlier ones and lower the end that
    // the memory check relies on.
    n = std::max<int64_t>(n, 0);
    L.start.push_back(at);
    L.length.push_back(n);
    at += n;
  }
  L.end = at;
  return L;
}

// COVV holds doubles, hence the factor 2. A RESP row is the items plus two words, and one more
// each for frequency and group: 10 items with JFREQ 1, GINDEX 0 and 100 cases take 1300 words.
Layout data_layout(const LayoutSizes& s, int64_t COVLEN, int64_t NCV, int64_t NCASEU, int32_t JFREQ,
                   int32_t GINDEX) {
  const int64_t w = cont_width(s, NCV);
  const int64_t j = JFREQ > 0 ? 1 : 0;
  const int64_t g = GINDEX > 0 ? 1 : 0;
  return lay_out(PASS2_FIRST,
                 {COVLEN, s.V, s.V, s.N, s.V, 2 * w * NCASEU, (s.I + j + g + 2) * NCASEU},
                 PHASE_PATTERNS);
}

// Each count is clamped on its own, so a negative one cannot reduce the other: U = -1 and NCV = 3
// give 3 columns.
int64_t cont_width(const LayoutSizes& s, int64_t NCV) {
  return std::max<int64_t>(std::max<int64_t>(s.U, 0) + std::max<int64_t>(NCV, 0), 1);
}

Layout draw_layout(int64_t mark, int64_t ITEMS, int64_t WIDTH, int64_t ROWS) {
  ROWS = std::max<int64_t>(ROWS, 0);
  const int64_t w = std::max<int64_t>(WIDTH, 1);
  return lay_out(mark, {ROWS * (std::max<int64_t>(ITEMS, 0) + 2), 2 * ROWS, ROWS, 2 * w * ROWS},
                 PHASE_PATTERNS);
}

Layout read_layout(int64_t R0, const LayoutSizes& s) {
  return lay_out(R0, {s.V, 2 * s.V, s.N}, PHASE_PATTERNS);
}

Layout category_layout(int64_t R1, int64_t QROOM) {
  return lay_out(R1, {40, 40, 300, QROOM}, PHASE_PATTERNS);
}

// The result can lie below the end of category_layout, which lets the next phases reuse the
// coding's work lists. With R1 = 2000 and SUMCAT = 30 the category segment is words 2040 to 2070
// and the mark is 2071.
int64_t free_mark(int64_t R1, int64_t SUMCAT) { return R1 + 40 + std::max<int64_t>(SUMCAT, 0) + 1; }

Layout unistat_layout(int64_t mark, const LayoutSizes& s) {
  const int64_t n = 2 * (s.U + s.I) * std::max<int64_t>(s.G, 1);
  return lay_out(mark, {n, n, n, n}, PHASE_CIA);
}

// The order of the list fixes the segment numbers, so an inserted length renumbers everything
// behind it. planned_words depends on A1 .. A4 coming first: it lays the DIF set-up right after
// A4, over the rest.
Layout cia_layout(int64_t mark, const LayoutSizes& s) {
  const int64_t MI = s.M * s.I, c1 = s.NCIA1 * s.I * s.M, c2 = s.NCIA2 * s.I * s.M;
  const int64_t d1 = s.NCIA1 * s.I, d2 = s.NCIA2 * s.I, N = s.N;
  return lay_out(mark, {2 * MI,    2 * MI,    2 * s.I, 2 * MI,      // A1 .. A4
                        c1,        c1,        c1,      c1,          // A5 .. A8
                        c2,        c2,        c2,      c2,     c2,  // A9 .. A13
                        c1,        c2,        c1,      c2,          // A14 .. A17
                        MI,        MI,        MI,      MI,          // A18 .. A21
                        c1,        c2,        2 * s.I,              // A22 .. A24
                        N,         N,         N,       N,      N,   // A25 .. A29
                        d1,        d1,        d1,      d1,     d1,  // A30 .. A34
                        d2,        d2,        d2,      d2,     d2,  // A35 .. A39
                        s.M * s.V, s.M * s.V,                       // A40, A41
                        10,        10,        10,      10},         // A42 .. A45
                 PHASE_CIA);
}

Layout dif_setup_layout(int64_t D0, const LayoutSizes& s) {
  return lay_out(D0, {s.N, s.N, s.N, s.I + 1}, PHASE_FILES);
}

Layout parameter_layout(int64_t mark, const LayoutSizes& s) {
  const int64_t MI2 = 2 * s.M * s.I;
  return lay_out(mark, {MI2, MI2, 2 * s.I, MI2}, PHASE_MML);
}

Layout poly_layout(int64_t Q, const LayoutSizes& s) {
  const int64_t I = s.I, MI = s.M * s.I;
  return lay_out(Q, {I * (I + 1), I, 2 * MI, MI, I, I * (I + 1) / 2 + 2, 2 * I, MI, MI, 2},
                 PHASE_POLY);
}

Layout pattern_layout(int64_t mark, const LayoutSizes& s) {
  return lay_out(mark, {(s.K + s.I + 1) * s.N, s.N}, PHASE_PATTERNS);
}

namespace {
// MML and MCEM share these lengths and differ in the phase code alone. M = 5 and I = 20 give e =
// 800 words, that is 400 doubles.
Layout estimator_e(int64_t E0, const LayoutSizes& s, int32_t code) {
  const int64_t e = 2 * (2 * s.M + 10) * s.I;
  return lay_out(E0, {(s.M + 1) * s.I, s.N, e, e}, code);
}
int64_t param_words(const LayoutSizes& s) {
  return 2 * (s.M + s.F) * s.I * std::max<int64_t>(s.G, 1);
}
}  // namespace

Layout mml_layout(int64_t E0, const LayoutSizes& s) { return estimator_e(E0, s, PHASE_MML); }
Layout mcem_layout(int64_t E0, const LayoutSizes& s) { return estimator_e(E0, s, PHASE_MCEM); }

Layout mcmc_layout(int64_t E0, const LayoutSizes& s) {
  const int64_t h = 2 * (s.M + s.F) * s.I;
  return lay_out(E0, {h, h, h}, PHASE_MCMC);
}

// NTOTAL is separate from s.N because K13 has a row for every case, while planned_words has by
// then set s.N to the number of patterns.
Layout mokken_layout(int64_t E0, const LayoutSizes& s, int64_t NTOTAL) {
  const int64_t I = s.I, sq = (I + 1) * I;
  return lay_out(E0, {sq, sq, sq, 2 * I, sq, 2 * I, 2 * I, 2 * I, I, I, I, I, NTOTAL * I},
                 PHASE_MCMC);
}

Layout latent_class_layout(int64_t E0, const LayoutSizes& s) {
  return lay_out(E0, {s.N}, PHASE_MCMC);
}

Layout refit_layout(int64_t E0, const LayoutSizes& s) {
  const int64_t e = 2 * (2 * s.M + 10) * s.I, MI2 = 2 * s.M * s.I;
  return lay_out(E0, {(s.M + 1) * s.I, s.N, e, e, (s.K + s.I + 1) * s.N, MI2, MI2, 2 * s.I, MI2},
                 PHASE_MML);
}

Layout mml_rotation_layout(int64_t mark, const LayoutSizes& s) {
  return lay_out(mark, {2 * s.F * s.I}, PHASE_MML);
}

Layout mcem_rotation_layout(int64_t mark, const LayoutSizes& s) {
  const int64_t fi = 2 * s.F * s.I, i2 = 2 * s.I, ff = 2 * s.F * s.F;
  return lay_out(mark, {fi, fi, fi, i2, i2, ff, ff, ff, ff, ff, ff, ff, ff, ff, fi, fi, fi, fi, i2},
                 PHASE_MCEM);
}

Layout item_dif_layout(int64_t PARSEG, const LayoutSizes& s) {
  const int64_t x = param_words(s);
  return lay_out(PARSEG, {x, 30, x, x, (s.P + 1) * s.P, 2 * s.P, 2 * s.P, x}, PHASE_FILES);
}

Layout lm_layout(int64_t PARSEG, const LayoutSizes& s, int64_t D) {
  const int64_t x = param_words(s), h = x / 2;
  // Without this a D of -10 would make (D + 3) * (D + 4) a positive 42, which lay_out's own clamp
  // could not catch.
  D = std::max<int64_t>(D, 0);
  return lay_out(PARSEG,
                 {x, 30, h,                                      // Y0, Y1, Y2
                  x, x, x, x, x, x,                              // Y3 .. Y8
                  h, h, h,                                       // Y9 .. Y11
                  (D + 3) * (D + 4), 2 * (s.P + 2) * (s.P + 2),  // Y12, Y13
                  h, s.P, 8},                                    // Y14 .. Y16
                 PHASE_FILES);
}

Layout plot_layout(int64_t W0, const LayoutSizes& s) {
  return lay_out(W0, {2 * s.I, 2 * s.I, 2 * s.I}, PHASE_FILES);
}

Layout parfile_layout(int64_t W0, const LayoutSizes& s) {
  return lay_out(W0, {2 * s.I, 2 * s.I, 2 * s.I, 2 * s.I, 2 * s.P * s.P}, PHASE_FILES);
}

// Only computes positions; no work array is touched. The size sets are copies, changed as the
// phases go on: r serves reading up to the parameter layout, t the pattern table, s the estimator
// and what follows it.
int64_t planned_words(const RunPlan& p) {
  int64_t most = 0;
  // Phases reuse the same words, so the need is the largest end and not a sum.
  const auto take = [&](const Layout& L) { most = std::max(most, L.end); };
  LayoutSizes s = p.s;
  const int64_t N = std::max<int64_t>(s.N, 0);

  // The data region: the front with READDB's row, then the matrices.
  const int64_t V = s.V, stated = std::max(p.stated, N);
  take(lay_out(PASS2_FIRST, {p.COVLEN, V + 1, V, stated, V, 2 * V}, PHASE_PATTERNS));
  LayoutSizes r = s;
  r.I = p.read_items;
  // Only the COVV and RESP lengths are used from here; the front is laid again with V + 1 item
  // words and CASEF sized for the stated cases.
  const Layout full = data_layout(r, p.COVLEN, p.NCV, N, p.JFREQ, p.GINDEX);
  const Layout data = lay_out(
      PASS2_FIRST, {p.COVLEN, V + 1, V, stated, V, full.length[6], full.length[7]}, PHASE_PATTERNS);
  take(data);

  // A replication: its draw, reading and coding; the rows it holds.
  int64_t R0 = data.end, rows = N;
  // A resampling run keeps the data as read and puts the draw behind them, which moves R0 up; rows
  // then covers the larger of the two.
  if (p.draw_rows >= 0) {
    const Layout draw = draw_layout(data.end, p.read_items, cont_width(s, p.NCV), p.draw_rows);
    take(draw);
    R0 = draw.end;
    rows = std::max(rows, p.draw_rows);
  }
  r.V = std::max(V, p.read_items + 2);
  r.N = rows;
  const Layout rd = read_layout(R0, r);
  take(rd);
  const int64_t R1 = rd[2];
  take(category_layout(R1, p.read_items + s.U + 2));
  const int64_t mark = free_mark(R1, p.SUMCAT);
  take(unistat_layout(mark, r));
  int64_t D0 = mark;
  if (p.cia) {
    const Layout A = cia_layout(mark, r);
    take(A);
    D0 = A.after(4);
  }
  if (p.dif_setup) take(dif_setup_layout(D0, r));
  const Layout P = parameter_layout(mark, r);
  take(P);
  if (p.poly) take(poly_layout(P.end, r));
  if (!p.patterns_built) return most;

  // The pattern table: while it is built from the rows, then as built.
  LayoutSizes t = s;
  // p.columns already includes K, which pattern_layout would add a second time.
  t.K = 0;
  t.I = p.columns;
  t.N = rows;
  const Layout pb = pattern_layout(mark, t);
  take(pb);
  // The table is laid first for every row and then for the patterns left, and the estimator starts
  // behind the smaller one. With 10 columns, 1000 rows and 200 patterns the peak is mark + 12000,
  // while E0 is mark + 2200.
  t.N = std::min(p.patterns, rows);
  const int64_t E0 = pattern_layout(mark, t)[2];
  s.N = t.N;

  // The estimator and what follows it.
  int64_t PARSEG = 0, W0 = E0;
  // Set where a phase leaves a parameter vector; Mokken scaling and latent classes without a refit
  // leave it false, and the function returns before the tests and files.
  bool params = false;
  const auto mml = [&](const LayoutSizes& m) {
    const Layout E = mml_layout(E0, m);
    take(E);
    most = std::max(most, E.end - 1 + p.minimiser);
    PARSEG = E[4];
    W0 = E.end;
    params = true;
    if (p.rotation) take(mml_rotation_layout(E.end, m));
  };
  switch (p.estimator) {
    case 1:
      mml(s);
      break;
    case 2: {
      const Layout E = mcem_layout(E0, s);
      take(E);
      PARSEG = E[4];
      W0 = E.end;
      params = true;
      if (p.rotation) take(mcem_rotation_layout(E.end, s));
      break;
    }
    case 3: {
      const Layout H = mcmc_layout(E0, s);
      take(H);
      most = std::max(most, H.end + p.sampler);
      PARSEG = H[1];
      W0 = H.end;
      params = true;
      break;
    }
    case 4:
      take(mokken_layout(E0, s, rows));
      break;
    case 5:
      take(latent_class_layout(E0, s));
      if (p.refit) {
        LayoutSizes g = p.refit_s;
        g.N = s.N;
        take(refit_layout(E0, g));
        mml(g);
        // From here on the tests and files are sized by the refit, whose groups are the classes.
        s = g;
      }
      break;
    default:
      break;
  }
  if (!params) return most;
  if (p.item_dif) take(item_dif_layout(PARSEG, s));
  if (p.lm) {
    take(lm_layout(PARSEG, s, 0));
    take(lm_layout(PARSEG, s, p.D));
  }
  if (p.plot) take(plot_layout(W0, s));
  if (p.parfile) take(parfile_layout(W0, s));
  return most;
}

bool check_layout(const Layout& L, int32_t LEN) {
  if (layout_fits(L.end, LEN)) return true;
  memory_message(LEN, L.end, L.code);
  return false;
}

// The store comes from calloc, so it has to go back through free and not delete[].
void WorkStore::FreeReals::operator()(double* p) const { std::free(p); }

WorkStore::WorkStore(std::span<int32_t> IW, std::span<double> DW) : iw_(IW) {
  // A store that is too small is passed over, and ok() then allocates one. Setting tried_ stops
  // ok() from replacing the caller's store; dw_ stays empty, so that store is not freed here.
  if (!DW.empty() && DW.size() >= IW.size() / 2) {
    tried_ = true;
    store_ = DW.data();
    ndw_ = int64_t(IW.size()) / 2;
  }
}

// The allocation is tried once: after a failure ndw_ stays 0, and later calls report it again
// without another attempt.
bool WorkStore::ok() {
  if (!tried_) {
    tried_ = true;
    ndw_ = int64_t(iw_.size()) / 2;
    if (ndw_ > 0) {
      // calloc: pages are committed only when a phase touches them.
      dw_.reset(static_cast<double*>(std::calloc(std::size_t(ndw_), sizeof(double))));
      store_ = dw_.get();
      if (!dw_) ndw_ = 0;
    }
  }
  // An array of fewer than two words has no room for a double, which does not count as a failure.
  return ndw_ > 0 || iw_.size() < 2;
}

std::span<int32_t> WorkStore::ints(int64_t first, int64_t words) {
  words = std::max<int64_t>(words, 0);
  // A request that runs over the end is refused whole, not shortened: in 100 words, 10 from word
  // 91 are given and 11 are not.
  if (first < 1 || first - 1 + words > int64_t(iw_.size())) return {};
  return iw_.subspan(std::size_t(first - 1), std::size_t(words));
}

std::span<double> WorkStore::reals(int64_t first, int64_t words) {
  words = std::max<int64_t>(words, 0);
  if (first < 1 || first - 1 + words > int64_t(iw_.size()) || !ok()) return {};
  // Word 1405 with 10 words becomes elements 702 to 706.
  const int64_t e0 = (first - 1) / 2, n = words / 2;
  if (e0 + n > ndw_) return {};
  return std::span<double>(store_ + e0, std::size_t(n));
}

void WorkStore::release_ints(int64_t first, int64_t words) {
  const std::span<int32_t> w = ints(first, words);
  if (w.empty()) return;
  int32_t* lo = w.data();
  int32_t* hi = w.data() + w.size();
#if defined(__linux__)
  // The work array is private anonymous memory (calloc): pages dropped with
  // MADV_DONTNEED come back as zero pages when next touched. Only the pages
  // wholly inside the words are dropped; the words beside them are zeroed.
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) {
    const auto p = std::uintptr_t(page);
    // The start is rounded up and the end down to page bounds. With 4096-byte pages and bytes 1000
    // to 9999, page 4096 .. 8191 is dropped and the two edges, 1000 .. 4095 and 8192 .. 9999, are
    // filled with zeros.
    const std::uintptr_t a = (reinterpret_cast<std::uintptr_t>(lo) + p - 1) / p * p;
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(hi) / p * p;
    // The first test fails when no whole page lies inside; the remainder test makes sure a falls
    // on a word boundary before it is cast. If madvise refuses, the plain fill below gives the
    // same zeros.
    if (a < b && (a - reinterpret_cast<std::uintptr_t>(lo)) % sizeof(int32_t) == 0 &&
        madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED) == 0) {
      std::fill(lo, reinterpret_cast<int32_t*>(a), 0);
      std::fill(reinterpret_cast<int32_t*>(b), hi, 0);
      return;
    }
  }
#endif
  std::fill(lo, hi, 0);
}

std::span<int32_t> WorkStore::ints_from(int64_t first) {
  return ints(first, int64_t(iw_.size()) - (first - 1));
}

std::span<double> WorkStore::reals_from(int64_t first) {
  return reals(first, int64_t(iw_.size()) - (first - 1));
}

// start has one entry more than there are segments, so valid K run from 1 to size - 1; K = 0 is
// the mark and gives the open words too.
Seg seg(WorkStore& W, const Layout& L, std::size_t K) {
  if (K == 0 || K >= L.start.size()) return open_seg(W, L.end);
  return Seg{&W, L.start[K], L.length[K]};
}

Seg open_seg(WorkStore& W, int64_t FIRST) {
  return Seg{&W, FIRST, std::max<int64_t>(W.words() - (FIRST - 1), 0)};
}

}  // namespace pellam
