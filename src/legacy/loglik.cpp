// loglik.cpp: the older one-dimensional likelihood, gradient and stepping
// call (see loglik.h). Both evaluations tabulate the node probabilities once
// per call and then walk the patterns with a contiguous response row.
#include "legacy/loglik.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "diagnostics/step.h"
#include "legacy/legacy_tables.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// c, b, a of every item at X.
struct Items1 {
  // Resolved values indexed by item from 0; fixed and free parameters look alike here, and the
  // codes must be read again to scatter a gradient.
  std::vector<double> c, b, a;
  // Only the debug listing of LOGLIK reads this flag; the formulas carry c for each item whether
  // it is free or not.
  bool three = false;  // some lower asymptote free
};

// Turns the codes of the three slots into numbers once per evaluation, so the node loops do no
// code lookups. A code past the end of X yields NaN, which then spreads into that item's
// probabilities.
Items1 items_at(std::span<const double> X, int32_t NITEM) {
  Items1 it;
  it.c.resize(std::size_t(NITEM));
  it.b.resize(std::size_t(NITEM));
  it.a.resize(std::size_t(NITEM));
  for (int32_t j = 1; j <= NITEM; ++j) {
    const std::size_t k = std::size_t(j - 1);
    const int32_t kc = PATTERN_MATRIX.at(j, legacy_slot_c());
    it.c[k] = legacy_code_value(kc, X);
    it.b[k] = legacy_code_value(PATTERN_MATRIX.at(j, legacy_slot_b()), X);
    it.a[k] = legacy_code_value(PATTERN_MATRIX.at(j, legacy_slot_a(1)), X);
    // A lower asymptote fixed by a code of 0 or below does not set the flag, even if its value is
    // not zero.
    if (kc > 0) it.three = true;
  }
  return it;
}

void print_items(const Items1& it) {
  for (std::size_t k = 0; k < it.c.size(); ++k)
    rt::write(UNIT_LISTING, "(3F9.3)", {it.c[k], it.b[k], it.a[k]});
}

// Responses and frequency of pattern I (1-based) as one row.
void pattern_row(std::span<const int32_t> IY, int32_t NNN, int32_t NITEM, int32_t I,
                 std::vector<int32_t>& row) {
  // Consecutive values of a pattern lie NNN apart: with NNN = 100, the third response (k = 2) of
  // pattern 5 is at 2*100 + 4 = 204. The step k = NITEM copies the frequency.
  for (int32_t k = 0; k <= NITEM; ++k)
    row[std::size_t(k)] = IY[std::size_t(k) * std::size_t(NNN) + std::size_t(I - 1)];
}

void print_node_table(const std::vector<double>& P, int32_t Q, int32_t NITEM) {
  for (int32_t q = 1; q <= Q; ++q)
    rt::write(UNIT_LISTING, "(I4,9E14.4)",
              {q, std::span<const double>(P.data() + std::size_t(q - 1) * std::size_t(NITEM),
                                          std::size_t(NITEM))});
}

}  // namespace

// Sums -f ln L over the patterns, where L is the weighted sum over the nodes of the product of
// response probabilities. The table of P is filled first, so the cost of the exponentials does not
// grow with the number of patterns.
void LOGLIK(int32_t /*N*/, std::span<const double> X, double& F) {
  // Counts each call, including the one STEPP makes for its listing.
  ++LEGACY_SAVED.evaluations;
  const int32_t NITEM = std::max(DATDES.IVB, 0);
  const int32_t NNN = std::max(DATDES.NNN, 0);
  const int32_t Q = std::max(RUNOPT.NQUAD, 0);
  // Backs IY when no table is held, and so must stay in scope for the whole routine.
  std::vector<int32_t> own;
  const std::span<const int32_t> IY = legacy_patterns(own);
  const Items1 it = items_at(X, NITEM);
  const bool debug = CTLCOM.print_level > 2;
  std::vector<int32_t> row(std::size_t(NITEM) + 1);

  if (debug) {
    rt::write_list(UNIT_LISTING, {});
    rt::write_list(UNIT_LISTING, {std::string_view("IS 3PL MODEL - "), it.three});
    rt::write(UNIT_LISTING, "('PARAMETERS')");
    print_items(it);
    for (int32_t i = 1; i <= std::min(NNN, 10); ++i) {
      pattern_row(IY, NNN, NITEM, i, row);
      rt::write(UNIT_LISTING, "(' DATA in LOGLIK ',20I3)", {std::span<const int32_t>(row)});
    }
  }

  // P(q, j) at [(q-1)*NITEM + j-1].
  std::vector<double> P(std::size_t(Q) * std::size_t(NITEM));
  for (int32_t q = 1; q <= Q; ++q) {
    const double th = QUADGR.QNODE[std::size_t(q - 1)];
    for (int32_t j = 0; j < NITEM; ++j) {
      const std::size_t k = std::size_t(j);
      // exp of the negated argument lets psi settle at 0 or 1 for extreme nodes. At th = b psi is
      // 0.5, and with c = 0.2 the probability becomes 0.2 + 0.8 * 0.5 = 0.6.
      const double psi = 1.0 / (1.0 + std::exp(-it.a[k] * (th - it.b[k])));
      P[std::size_t(q - 1) * std::size_t(NITEM) + k] = it.c[k] + (1.0 - it.c[k]) * psi;
    }
  }
  if (debug) {
    rt::write(UNIT_LISTING, "(/' PRC -- LOGLIK')");
    print_node_table(P, Q, NITEM);
  }

  F = 0.0;
  for (int32_t i = 1; i <= NNN; ++i) {
    pattern_row(IY, NNN, NITEM, i, row);
    double L = 0.0;
    for (int32_t q = 0; q < Q; ++q) {
      const double* Pq = P.data() + std::size_t(q) * std::size_t(NITEM);
      double lam = 1.0;
      // Only a response of 1 counts as correct; other values, such as 999, take 1 - P.
      for (int32_t j = 0; j < NITEM; ++j) lam *= row[std::size_t(j)] == 1 ? Pq[j] : 1.0 - Pq[j];
      L += QUADGR.QWGT[std::size_t(q)] * lam;
    }
    // The frequency stands behind the NITEM responses in the row and weights the pattern's log
    // likelihood.
    F -= double(row[std::size_t(NITEM)]) * std::log(L);
  }
  if (CTLCOM.print_level > 1) rt::write(UNIT_LISTING, "(/' LOGLIK log likelihood=',F15.5)", {F});
}

// Works out six factors per node and item in advance, so the pattern loop only picks the correct
// or incorrect one and adds it up. The resulting item table is then scattered into GRAD through
// the slot codes.
void LGRADN(int32_t /*N*/, std::span<const double> X, std::span<double> GRAD) {
  const int32_t NITEM = std::max(DATDES.IVB, 0);
  const int32_t NNN = std::max(DATDES.NNN, 0);
  const int32_t Q = std::max(RUNOPT.NQUAD, 0);
  const int32_t NFRCE = std::max(PARVAL.NFRCE, 0);
  if (CTLCOM.print_level > 0) {
    rt::write(UNIT_LISTING, "(' GRADIENT ROUTINE LGRADN')");
    rt::write(UNIT_LISTING, "(' NNN=',I6,' IVB=',I4)", {NNN, NITEM});
    rt::write(UNIT_LISTING, "(' K QUADRATURES=',I4)", {Q});
  }
  std::vector<int32_t> own;
  const std::span<const int32_t> IY = legacy_patterns(own);
  const Items1 it = items_at(X, NITEM);
  const bool debug = CTLCOM.print_level > 2;
  std::vector<int32_t> row(std::size_t(NITEM) + 1);
  if (debug) {
    rt::write(UNIT_LISTING, "(/' PARAMETER VALUES -- GRADIENT')");
    print_items(it);
    rt::write(UNIT_LISTING, "(/' PARTIAL DATA -- GRADIENT')");
    const auto show = [&](int32_t i) {
      // Both loops below may ask for patterns that do not exist in a small table; these are passed
      // over. With NNN = 15 the second loop covers 5..15, so 5 to 10 appear twice.
      if (i < 1 || i > NNN) return;
      pattern_row(IY, NNN, NITEM, i, row);
      rt::write(UNIT_LISTING, "(5I2,I6)", {std::span<const int32_t>(row)});
    };
    for (int32_t i = 1; i <= 10; ++i) show(i);
    for (int32_t i = NNN - 10; i <= NNN; ++i) show(i);
  }

  // Per node and item: P and the factors of the three item terms for a
  // correct (1) and an incorrect (0) response, t/(1-c), -t a psi and
  // t (theta - b) psi with t = (1-c)/(c+E) or -1.
  const std::size_t QJ = std::size_t(Q) * std::size_t(NITEM);
  // The digits 1, 2 and 3 stand for the derivatives by c, b and a; the ending c marks a correct
  // response and w any other.
  std::vector<double> P(QJ), m1c(QJ), m2c(QJ), m3c(QJ), m1w(QJ), m2w(QJ), m3w(QJ);
  for (int32_t q = 1; q <= Q; ++q) {
    const double th = QUADGR.QNODE[std::size_t(q - 1)];
    for (int32_t j = 0; j < NITEM; ++j) {
      const std::size_t k = std::size_t(j), at = std::size_t(q - 1) * std::size_t(NITEM) + k;
      const double c = it.c[k], z = it.a[k] * (th - it.b[k]);
      const double E = std::exp(z);
      const double psi = 1.0 / (1.0 + std::exp(-z));
      P[at] = c + (1.0 - c) * psi;
      // With P = (c + E) / (1 + E), tc * psi is the derivative of ln P by z. For c = 0.2 and z = 0
      // it is 0.8 / 1.2 * 0.5 = 0.333, equal to dP/dz = 0.2 over P = 0.6.
      const double tc = (1.0 - c) / (c + E);
      m1c[at] = 1.0 / (c + E);
      m2c[at] = -tc * it.a[k] * psi;
      m3c[at] = tc * (th - it.b[k]) * psi;
      // For an incorrect response 1 - P = (1 - c)(1 - psi), so the derivative by z is just -psi;
      // the chain factor -a for b turns it into + a * psi.
      m1w[at] = -1.0 / (1.0 - c);
      m2w[at] = it.a[k] * psi;
      m3w[at] = -(th - it.b[k]) * psi;
    }
  }
  if (debug) {
    rt::write(UNIT_LISTING, "(/'PRC - GRADIENTS')");
    print_node_table(P, Q, NITEM);
  }

  // G(j, k) and GI(j, k) at [(k-1)*NITEM + j-1].
  std::vector<double> G(3 * std::size_t(NITEM), 0.0), GI(3 * std::size_t(NITEM));
  for (int32_t i = 1; i <= NNN; ++i) {
    pattern_row(IY, NNN, NITEM, i, row);
    // GI belongs to one pattern and is divided by that pattern's L below, so nothing may carry
    // over from the previous one.
    std::fill(GI.begin(), GI.end(), 0.0);
    double L = 0.0;
    for (int32_t q = 0; q < Q; ++q) {
      const std::size_t base = std::size_t(q) * std::size_t(NITEM);
      const double* Pq = P.data() + base;
      double lam = 1.0;
      for (int32_t j = 0; j < NITEM; ++j) lam *= row[std::size_t(j)] == 1 ? Pq[j] : 1.0 - Pq[j];
      const double lw = lam * QUADGR.QWGT[std::size_t(q)];
      L += lw;
      // The skip also keeps infinite or NaN factors out of GI: with c = 0 and E underflowed to 0,
      // m1c is infinite, but a correct response there makes lam 0.
      if (lw == 0.0) continue;  // every term of this node is 0
      for (int32_t j = 0; j < NITEM; ++j) {
        const std::size_t at = base + std::size_t(j);
        const bool right = row[std::size_t(j)] == 1;
        GI[std::size_t(j)] += lw * (right ? m1c[at] : m1w[at]);
        GI[std::size_t(NITEM + j)] += lw * (right ? m2c[at] : m2w[at]);
        GI[std::size_t(2 * NITEM + j)] += lw * (right ? m3c[at] : m3w[at]);
      }
    }
    const double f = double(row[std::size_t(NITEM)]);
    // Applies d(-f ln L) = -f dL / L to all three columns at once.
    for (std::size_t k = 0; k < G.size(); ++k) G[k] -= f * GI[k] / L;
  }
  if (CTLCOM.print_level > 1) {
    rt::write(UNIT_LISTING, "(/' LGRADN GRADIENTS')");
    for (int32_t j = 0; j < NITEM; ++j)
      rt::write(UNIT_LISTING, "(3E13.4)",
                {G[std::size_t(j)], G[std::size_t(NITEM + j)], G[std::size_t(2 * NITEM + j)]});
  }

  // Scatter by sum: a code shared by several slots gets all their terms.
  const std::size_t n = std::min(GRAD.size(), std::size_t(NFRCE));
  // Clears just the entries that will be summed into; any entries of GRAD past n are left as they
  // were.
  std::fill(GRAD.begin(), GRAD.begin() + std::ptrdiff_t(n), 0.0);
  // The order has to match the columns of G, since k picks both the slot and the column.
  const int32_t slots[3] = {legacy_slot_c(), legacy_slot_b(), legacy_slot_a(1)};
  for (int32_t j = 1; j <= NITEM; ++j)
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t code = PATTERN_MATRIX.at(j, slots[k]);
      if (code > 0 && std::size_t(code) <= n)
        GRAD[std::size_t(code - 1)] += G[std::size_t(k) * std::size_t(NITEM) + std::size_t(j - 1)];
    }
  // With a common slope the total over all items goes to the code of the last item, replacing the
  // sum scattered there. The test on NITEM protects the lookup of that item's row.
  if (RUNOPT.JNPARA == 1 && NITEM >= 1) {
    const int32_t code = PATTERN_MATRIX.at(NITEM, legacy_slot_a(1));
    if (code > 0 && std::size_t(code) <= n) {
      double s = 0.0;
      for (int32_t j = 0; j < NITEM; ++j) s += G[std::size_t(2 * NITEM + j)];
      GRAD[std::size_t(code - 1)] = s;
    }
  }
  if (CTLCOM.print_level > 1) {
    rt::write(UNIT_LISTING, "(/'LGRADN VECTORIZED GRADIENTS')");
    rt::write(UNIT_LISTING, "(8E13.4)", {std::span<const double>(GRAD.data(), n)});
  }
}

// Sets up the bound and index arrays, makes one call of STEP, and then lists the estimates, the
// change, the diagonal and the likelihood. ITER serves only as the label of the last line.
void STEPP(std::span<double> A, std::span<const float> CC, std::span<const float> CCONST,
           std::span<const double> X, std::span<const double> G, std::span<float> BL,
           std::span<float> BU, std::span<int32_t> INN, std::span<double> DX,
           std::span<double> D, std::span<double> E, std::span<double> W,
           std::span<int32_t> IOFF, int32_t NP, int32_t NC, int32_t NR, int32_t NG, int32_t IDG,
           double& F0, float TOL, int32_t& ICONS, int32_t MODE, int32_t LDC,
           std::span<const char> LAB, int32_t& PROC, float SIGLEV, float N, int32_t NAPR,
           std::span<const int32_t> APRIORI, bool& MASKON, std::span<const int32_t> MASK,
           int32_t /*UNUSED1*/, int32_t /*UNUSED2*/, int32_t ITER) {
  rt::View1<float> bl(BL), bu(BU);
  rt::View1<int32_t> inn(INN), ioff(IOFF);
  for (int32_t i = 1; i <= NR; ++i) {
    inn(i) = 20;
    // Counts the elements before row i of a triangle packed by rows: 0, 1, 3, 6 for i = 1 to 4.
    ioff(i) = i * (i - 1) / 2;
    bl(i) = -1.0e30f;
    bu(i) = 1.0e30f;
  }
  // These entries get another code and an offset but no bounds, so BL and BU keep the caller's
  // values past NR.
  for (int32_t i = NR + 1; i <= NG; ++i) {
    inn(i) = 30;
    ioff(i) = i * (i - 1) / 2;
  }
  // MASKON is a reference, so this also clears the caller's flag.
  MASKON = false;

  STEP(A, CC, CCONST, X, G, BL, BU, INN, DX, D, E, W, IOFF, NP, NC, NR, NG, IDG, F0, TOL, ICONS,
       MODE, LDC, LAB, PROC, SIGLEV, N, NAPR, APRIORI, MASKON, MASK);

  // A negative NP counts as 0. X, DX and INN must hold at least np entries, because first(np)
  // requires it.
  const std::size_t np = std::size_t(std::max(NP, 0));
  std::vector<double> diag(np);
  // Diagonal element i of the packed triangle is its i(i + 1)/2-th element, so i = 1, 2, 3 read
  // A[0], A[2] and A[5]. The read comes after STEP and so shows what that call left in A.
  for (std::size_t i = 1; i <= np; ++i) diag[i - 1] = A[i * (i + 1) / 2 - 1];
  rt::write(UNIT_LISTING, "(/' parameter estimates')");
  rt::write(UNIT_LISTING, "(10E12.4)", {X.first(np)});
  rt::write(UNIT_LISTING, "(/' delta P')");
  rt::write(UNIT_LISTING, "(10E12.4)", {std::span<const double>(DX.first(np))});
  rt::write(UNIT_LISTING, "(/' diag H')");
  rt::write(UNIT_LISTING, "(10E12.4)", {std::span<const double>(diag)});
  rt::write(UNIT_LISTING, "(/' inn')");
  rt::write(UNIT_LISTING, "(10I4)", {std::span<const int32_t>(INN.first(np))});

  double F = 0.0;
  // Evaluated at X itself, the estimates listed above, and not at X plus DX. Unless the pattern
  // table is held, this reads the file again.
  LOGLIK(NP, X, F);
  rt::write(UNIT_LISTING, "(' ITERATION ',I4,' LOG LIKELIHOOD = ',F15.4)", {ITER, F});
}

}  // namespace pellam
