// llikmdd.cpp: the older multidimensional likelihood and gradients (see
// llikmdd.h). The points of the product grid are listed once per call in
// the routine's walking order, with their weights and the item
// probabilities at each, so the walk over the patterns allocates nothing.
#include "legacy/llikmdd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "legacy/legacy_tables.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Computes the marginal likelihood of dichotomous response patterns over a product quadrature
// grid, and its gradient for two slope layouts. An entry point fetches the pattern table, resolves
// the item codes into a Par table, lists the grid points once with walk, and then sums over the
// points for each pattern. The two gradients share item_gradients, which returns a table by item
// and parameter column; they differ in how they fill Par and how they scatter that table into
// GRAD. A FACTORS value below 1 counts as one dimension, so Par has at least three columns.
int32_t dimensions() { return std::max(FACINF.FACTORS, 1); }

// PAR(j, k), k = 1..D+2 (c, b, a_1..a_D), at [(k-1)*NITEM + j-1].
struct Par {
  int32_t NITEM = 0, D = 1;
  std::vector<double> v;
  double& operator()(int32_t j, int32_t k) {
    // Both indexes count from 1 and the columns lie one after another: with NITEM = 4, the first
    // slope (k = 3) of item 2 is at 2*4 + 1 = 9.
    return v[std::size_t(k - 1) * std::size_t(NITEM) + std::size_t(j - 1)];
  }
};

// The PATTERN MATRIX slot of PAR column K.
int32_t slot_of_column(int32_t K) { return K == 1 ? legacy_slot_c() : K == 2 ? legacy_slot_b() : RUNOPT.MAXCAT + K; }

Par par_full(std::span<const double> X, int32_t NITEM, int32_t D) {
  Par p{NITEM, D, std::vector<double>(std::size_t(NITEM) * std::size_t(D + 2))};
  // Column k = d + 2 maps to slot MAXCAT + 2 + d, the slope on dimension d, so k = 3 reads the
  // same slot as legacy_slot_a(1).
  for (int32_t j = 1; j <= NITEM; ++j)
    for (int32_t k = 1; k <= D + 2; ++k) p(j, k) = legacy_code_value(PATTERN_MATRIX.at(j, slot_of_column(k)), X);
  return p;
}

void print_par(Par& p, std::string_view fmt) {
  std::vector<double> row(std::size_t(p.D + 2));
  for (int32_t j = 1; j <= p.NITEM; ++j) {
    for (int32_t k = 1; k <= p.D + 2; ++k) row[std::size_t(k - 1)] = p(j, k);
    rt::write(UNIT_LISTING, fmt, {std::span<const double>(row)});
  }
}

// The Q^D points in walking order: index vectors (D per point) and weights.
struct Points {
  int32_t D = 1, n = 0;
  std::vector<int32_t> idx;
  std::vector<double> w;
};

// Counts through the grid like an odometer with D digits that run from 1 to Q. For Q = 3, D = 2
// and the last dimension fastest the order is (1,1), (1,2), (1,3), (2,1) and so on to (3,3), nine
// points. The direction changes only the order of summation and of the debug lines, not the set of
// points.
Points walk(int32_t Q, int32_t D, bool first_fastest) {
  Points pts;
  pts.D = D;
  // The loop below lists a point before it tests any index, so without this exit an empty grid
  // would still yield one point.
  if (Q < 1) return pts;
  std::vector<int32_t> cur(std::size_t(D), 1);
  for (;;) {
    double w = 1.0;
    for (int32_t d = 0; d < D; ++d) w *= QUADGR.QWGT[std::size_t(cur[std::size_t(d)] - 1)];
    pts.idx.insert(pts.idx.end(), cur.begin(), cur.end());
    pts.w.push_back(w);
    ++pts.n;
    // raise the fastest index and carry
    int32_t d = first_fastest ? 0 : D - 1;
    const int32_t step = first_fastest ? 1 : -1;
    for (;;) {
      if (++cur[std::size_t(d)] <= Q) break;
      cur[std::size_t(d)] = 1;
      d += step;
      // A carry out of the slowest dimension means the whole grid has been listed.
      if (d < 0 || d >= D) return pts;
    }
  }
}

double node(const Points& pts, int32_t pt, int32_t d) {
  // pt and d count from 0, but the stored node indexes count from 1, hence the - 1 on the
  // looked-up index.
  return QUADGR.QNODE[std::size_t(pts.idx[std::size_t(pt) * std::size_t(pts.D) + std::size_t(d)] - 1)];
}

void print_index(const Points& pts, int32_t pt) {
  rt::write(UNIT_LISTING, "(' Q INDEX=',8I4)",
            {std::span<const int32_t>(pts.idx.data() + std::size_t(pt) * std::size_t(pts.D),
                                      std::size_t(pts.D))});
}

// The values of one pattern lie NNN apart in the column-wise table, so they are gathered here once
// per pattern. The row must already have NITEM + 1 entries; the last one receives the frequency.
void pattern_row(std::span<const int32_t> IY, int32_t NNN, int32_t NITEM, int32_t I,
                 std::vector<int32_t>& row) {
  for (int32_t k = 0; k <= NITEM; ++k)
    row[std::size_t(k)] = IY[std::size_t(k) * std::size_t(NNN) + std::size_t(I - 1)];
}

// The gradient table G(j, k) at [(k-1)*NITEM + j-1] of the layout PAR over
// the points PTS; E, P and S in 4-byte reals when SINGLE.
std::vector<double> item_gradients(Par& par, const Points& pts, std::span<const int32_t> IY,
                                   bool SINGLE) {
  const int32_t NITEM = par.NITEM, D = par.D, NNN = std::max(DATDES.NNN, 0);
  const int32_t NK = D + 2;
  const std::size_t PJ = std::size_t(pts.n) * std::size_t(NITEM);
  // per point and item: P, psi and 1/(c+E) (t/(1-c) of a correct response)
  std::vector<double> P(PJ), psi(PJ), tc(PJ);
  for (int32_t pt = 0; pt < pts.n; ++pt)
    for (int32_t j = 1; j <= NITEM; ++j) {
      const std::size_t at = std::size_t(pt) * std::size_t(NITEM) + std::size_t(j - 1);
      const double c = par(j, 1), b = par(j, 2);
      double z = 0.0;
      // The location is subtracted in each dimension, so the derivative of z by b is minus the sum
      // of the item's slopes, which Ssum holds.
      for (int32_t d = 1; d <= D; ++d) z += par(j, d + 2) * (node(pts, pt, d - 1) - b);
      double E = std::exp(z), p, ps;
      if (SINGLE) {
        const float Ef = float(E);
        // Once Ef is infinite, Ef / (1 + Ef) would be infinity over infinity, a NaN, so psi is set
        // to its limit 1.
        const float psf = std::isinf(Ef) ? 1.0f : Ef / (1.0f + Ef);
        E = Ef;
        ps = psf;
        p = float(c + (1.0 - c) * double(psf));
      } else {
        // Written with exp(-z), psi goes to 1 for large z and to 0 for very negative z without a
        // NaN, even where E itself overflows.
        ps = 1.0 / (1.0 + std::exp(-z));
        p = c + (1.0 - c) * ps;
      }
      P[at] = p;
      psi[at] = ps;
      // Since P = (c + E) / (1 + E) and dP/dc = 1 / (1 + E), this is the derivative of ln P by c.
      // With c = 0.2 and z = 0, E is 1, P is 0.6 and the factor is 0.5 / 0.6 = 1 / 1.2.
      tc[at] = 1.0 / (c + E);
    }
  std::vector<double> Ssum(static_cast<std::size_t>(NITEM));
  for (int32_t j = 1; j <= NITEM; ++j) {
    double S = 0.0;
    for (int32_t d = 1; d <= D; ++d) S += par(j, d + 2);
    Ssum[std::size_t(j - 1)] = SINGLE ? double(float(S)) : S;
  }

  const bool debug = CTLCOM.print_level > 2;
  std::vector<double> G(std::size_t(NITEM) * std::size_t(NK), 0.0), GI(G.size());
  std::vector<int32_t> row(std::size_t(NITEM) + 1);
  for (int32_t i = 1; i <= NNN; ++i) {
    pattern_row(IY, NNN, NITEM, i, row);
    // GI collects the derivatives of one pattern's L and must start from zero for each pattern,
    // while G runs over all of them.
    std::fill(GI.begin(), GI.end(), 0.0);
    double L = 0.0;
    for (int32_t pt = 0; pt < pts.n; ++pt) {
      if (debug) print_index(pts, pt);
      const std::size_t base = std::size_t(pt) * std::size_t(NITEM);
      // The product starts from the point's weight, so the terms of L and GI both carry it and
      // their ratio below is consistent.
      double lam = pts.w[std::size_t(pt)];
      // Any response other than 1, such as 0, 2 or 999, takes the factor 1 - P.
      for (int32_t j = 0; j < NITEM; ++j)
        lam *= row[std::size_t(j)] == 1 ? P[base + std::size_t(j)] : 1.0 - P[base + std::size_t(j)];
      L += lam;
      // Such a point adds nothing, and skipping it also avoids zero times infinity: a correct item
      // with c = 0 and E underflowed to 0 has P = 0 but an infinite tc.
      if (lam == 0.0) continue;
      for (int32_t j = 1; j <= NITEM; ++j) {
        const std::size_t at = base + std::size_t(j - 1);
        const bool right = row[std::size_t(j - 1)] == 1;
        const double c = par(j, 1), b = par(j, 2);
        // t * psi is the derivative of the log response probability by z. For an incorrect
        // response 1 - P = (1 - c)(1 - psi), which gives -psi by z, hence t = -1, and -1 / (1 - c)
        // by c.
        const double t = right ? (1.0 - c) * tc[at] : -1.0;
        const double t1 = right ? tc[at] : -1.0 / (1.0 - c);
        const std::size_t jj = std::size_t(j - 1);
        GI[jj] += lam * t1;
        GI[std::size_t(NITEM) + jj] += -lam * t * Ssum[jj] * psi[at];
        for (int32_t d = 1; d <= D; ++d)
          GI[std::size_t(d + 1) * std::size_t(NITEM) + jj] +=
              lam * t * (node(pts, pt, d - 1) - b) * psi[at];
      }
    }
    const double f = double(row[std::size_t(NITEM)]);
    // The derivative of -f ln L is -f / L times the derivative of L. With f = 3, GI = 0.02 and L =
    // 0.1, the entry falls by 0.6.
    for (std::size_t k = 0; k < G.size(); ++k) G[k] -= f * GI[k] / L;
  }
  return G;
}

void print_gradients(const std::vector<double>& G, int32_t NITEM, int32_t NK) {
  std::vector<double> row(static_cast<std::size_t>(NK));
  for (int32_t j = 0; j < NITEM; ++j) {
    for (int32_t k = 0; k < NK; ++k) row[std::size_t(k)] = G[std::size_t(k) * std::size_t(NITEM) + std::size_t(j)];
    rt::write(UNIT_LISTING, "(8E12.4)", {std::span<const double>(row)});
  }
}

// GRAD(CODE) += V for a code inside 1..n.
void add_at(std::span<double> GRAD, std::size_t n, int32_t code, double v) {
  // Codes of 0 and below stand for fixed values and have no entry in GRAD; the upper test keeps
  // the write inside the n entries the caller may use.
  if (code > 0 && std::size_t(code) <= n) GRAD[std::size_t(code - 1)] += v;
}
// Assigns instead of adding, so a total written several times to one shared code stays that total
// and is not multiplied.
void set_at(std::span<double> GRAD, std::size_t n, int32_t code, double v) {
  if (code > 0 && std::size_t(code) <= n) GRAD[std::size_t(code - 1)] = v;
}

}  // namespace

// The exponentials are computed once per point and item, whatever the number of patterns; each
// pattern then needs only products and sums. The first argument is not used: the sizes come from
// the shared records.
void LLIKMDD(int32_t /*N*/, std::span<const double> X, double& F) {
  const int32_t NITEM = std::max(DATDES.IVB, 0), NNN = std::max(DATDES.NNN, 0);
  const int32_t Q = std::max(RUNOPT.NQUAD, 0), D = dimensions();
  // IY may point into own when no table is held, so own has to live until the last pattern is
  // read.
  std::vector<int32_t> own;
  const std::span<const int32_t> IY = legacy_patterns(own);
  Par par = par_full(X, NITEM, D);
  const bool debug = CTLCOM.print_level > 2;
  if (debug) {
    rt::write(UNIT_LISTING, "('PARAMETERS')");
    print_par(par, "(8F9.3)");
  }
  const Points pts = walk(Q, D, false);
  std::vector<double> P(std::size_t(pts.n) * std::size_t(NITEM));
  for (int32_t pt = 0; pt < pts.n; ++pt)
    for (int32_t j = 1; j <= NITEM; ++j) {
      double z = 0.0;
      for (int32_t d = 1; d <= D; ++d) z += par(j, d + 2) * (node(pts, pt, d - 1) - par(j, 2));
      const double c = par(j, 1);
      P[std::size_t(pt) * std::size_t(NITEM) + std::size_t(j - 1)] =
          c + (1.0 - c) / (1.0 + std::exp(-z));
    }
  std::vector<int32_t> row(std::size_t(NITEM) + 1);
  // F sums -f ln L, so a smaller F is a better fit, and it stays 0 when there are no patterns.
  F = 0.0;
  for (int32_t i = 1; i <= NNN; ++i) {
    pattern_row(IY, NNN, NITEM, i, row);
    double L = 0.0;
    for (int32_t pt = 0; pt < pts.n; ++pt) {
      const double* Pp = P.data() + std::size_t(pt) * std::size_t(NITEM);
      double lam = 1.0;
      for (int32_t j = 0; j < NITEM; ++j) lam *= row[std::size_t(j)] == 1 ? Pp[j] : 1.0 - Pp[j];
      L += lam * pts.w[std::size_t(pt)];
      if (debug) print_index(pts, pt);
    }
    F -= double(row[std::size_t(NITEM)]) * std::log(L);
  }
  if (CTLCOM.print_level > 0) rt::write(UNIT_LISTING, "(/' LLIKMDD log likelihood=',F15.5)", {F});
}

// Builds the item table from the same Par layout and point order as LLIKMDD, then turns item terms
// into parameter terms by way of the codes in the slots.
void LGRADMDD(int32_t /*N*/, std::span<const double> X, std::span<double> GRAD) {
  const int32_t NITEM = std::max(DATDES.IVB, 0), NNN = std::max(DATDES.NNN, 0);
  const int32_t Q = std::max(RUNOPT.NQUAD, 0), D = dimensions();
  if (CTLCOM.print_level > 0) {
    rt::write(UNIT_LISTING, "(' GRADIENT ROUTINE LGRADMDD')");
    rt::write(UNIT_LISTING, "(' NNN=',I6,' IVB=',I4)", {NNN, NITEM});
    rt::write(UNIT_LISTING, "(' K QUADRATURES=',I4)", {Q});
  }
  std::vector<int32_t> own;
  const std::span<const int32_t> IY = legacy_patterns(own);
  Par par = par_full(X, NITEM, D);
  if (CTLCOM.print_level > 1) {
    rt::write(UNIT_LISTING, "(/' PARAMETER VALUES -- (MDD)GRADIENT')");
    print_par(par, "(9F9.3)");
  }
  const Points pts = walk(Q, D, false);
  const std::vector<double> G = item_gradients(par, pts, IY, true);
  if (CTLCOM.print_level > 1) {
    rt::write(UNIT_LISTING, "(/' LGRADMDD GRADIENTS')");
    print_gradients(G, NITEM, D + 2);
  }
  const std::size_t n = std::min(GRAD.size(), std::size_t(std::max(PARVAL.NFRCE, 0)));
  // Only the first n entries are cleared, which the additions below rely on; entries past NFRCE
  // keep what the caller put there.
  std::fill(GRAD.begin(), GRAD.begin() + std::ptrdiff_t(n), 0.0);
  const auto g = [&](int32_t j, int32_t k) {
    return G[std::size_t(k - 1) * std::size_t(NITEM) + std::size_t(j - 1)];
  };
  for (int32_t j = 1; j <= NITEM; ++j)
    for (int32_t k = 1; k <= D + 2; ++k) add_at(GRAD, n, PATTERN_MATRIX.at(j, slot_of_column(k)), g(j, k));
  // A slope common to a dimension has the sum of its items' terms as derivative. This replaces the
  // sums scattered above; with D = 2 and four items, dimension 2 totals items 2 to 4.
  if (RUNOPT.JNPARA == 1)
    for (int32_t d = 1; d <= D; ++d) {
      double s = 0.0;
      for (int32_t j = d; j <= NITEM; ++j) s += g(j, d + 2);
      for (int32_t j = d; j <= NITEM; ++j) set_at(GRAD, n, PATTERN_MATRIX.at(j, slot_of_column(d + 2)), s);
    }
}

// Takes a single slope code per item and derives the numbers of its loadings on the higher
// dimensions from it, so the slope slots past the first are not read.
void LGRADNMUT(int32_t /*N*/, std::span<const double> X, std::span<double> GRAD) {
  const int32_t NITEM = std::max(DATDES.IVB, 0), NNN = std::max(DATDES.NNN, 0);
  const int32_t Q = std::max(RUNOPT.NQUAD, 0), D = dimensions();
  const int32_t NFRCE = std::max(PARVAL.NFRCE, 0);
  if (CTLCOM.print_level > 0) {
    rt::write(UNIT_LISTING, "(' NNN=',I6,' IVB=',I4)", {NNN, NITEM});
    rt::write(UNIT_LISTING, "(' K QUADRATURES=',I4)", {Q});
  }
  std::vector<int32_t> own;
  const std::span<const int32_t> IY = legacy_patterns(own);

  // The loading numbers m(j, d) (0 where item j has no free loading on d).
  const auto k3 = [&](int32_t i) { return PATTERN_MATRIX.at(i, legacy_slot_a(1)); };
  std::vector<int32_t> m(std::size_t(NITEM) * std::size_t(D), 0);
  const auto mm = [&](int32_t j, int32_t d) -> int32_t& {
    return m[std::size_t(d - 1) * std::size_t(NITEM) + std::size_t(j - 1)];
  };
  // Starting at 0.0 matters: loadings with d > j and refused loadings are never assigned and must
  // drop out of z.
  Par par{NITEM, D, std::vector<double>(std::size_t(NITEM) * std::size_t(D + 2), 0.0)};
  for (int32_t j = 1; j <= NITEM; ++j) {
    par(j, 1) = legacy_code_value(PATTERN_MATRIX.at(j, legacy_slot_c()), X);
    par(j, 2) = legacy_code_value(PATTERN_MATRIX.at(j, legacy_slot_b()), X);
    const int32_t kj = k3(j);
    for (int32_t d = 1; d <= std::min(j, D); ++d) {
      // A fixed slope code applies to each dimension the item loads on, and mm stays 0 so that no
      // gradient entry is written.
      if (kj <= 0) {
        par(j, d + 2) = legacy_code_value(kj, X);
        continue;
      }
      // The 64-bit type carries the product below, which could pass the 32-bit range for large
      // item counts.
      const int64_t K = NITEM;
      // With K = 4 and k3 = 5..8, item 3 on dimension 2 gets (8*1)/2 + 7 - 5 + 5 - 1 = 10, and
      // items 2 to 4 together get 9 to 11, right after 5..8. One of the two factors is even for
      // any d, so the halving is exact.
      const int64_t num =
          d == 1 ? kj
                 : ((2 * K - d + 2) * (d - 1)) / 2 + int64_t(kj) - k3(d - 1) + k3(1) - 1;
      if (num < 1 || num > NFRCE) {
        // The clamp keeps the printed number within the six characters of I6; the test above has
        // already used the unclamped value.
        rt::write(UNIT_LISTING,
                  "(' *** ERROR *** LGRADNMUT: LOADING NUMBER',I6,' OF ITEM',I4,"
                  "' ON DIMENSION',I3,' IS OUTSIDE 1 ..',I5)",
                  {int32_t(std::clamp<int64_t>(num, -99999, 999999)), j, d, NFRCE});
        continue;
      }
      mm(j, d) = int32_t(num);
      par(j, d + 2) = legacy_code_value(int32_t(num), X);
    }
  }
  if (CTLCOM.print_level > 2) {
    rt::write(UNIT_LISTING, "(/' PARAMETER VALUES -- IN LGRADNMUT')");
    print_par(par, "(8F9.3)");
  }
  // The first dimension runs fastest here, and item_gradients works in double precision
  // throughout, unlike the call in LGRADMDD.
  const Points pts = walk(Q, D, true);
  const std::vector<double> G = item_gradients(par, pts, IY, false);
  if (CTLCOM.print_level > 1) {
    rt::write(UNIT_LISTING, "(/' MULTIDIMENSIONAL (MUT) GRADIENTS')");
    print_gradients(G, NITEM, D + 2);
  }
  const std::size_t n = std::min(GRAD.size(), std::size_t(NFRCE));
  std::fill(GRAD.begin(), GRAD.begin() + std::ptrdiff_t(n), 0.0);
  const auto g = [&](int32_t j, int32_t k) {
    return G[std::size_t(k - 1) * std::size_t(NITEM) + std::size_t(j - 1)];
  };
  for (int32_t j = 1; j <= NITEM; ++j) {
    add_at(GRAD, n, PATTERN_MATRIX.at(j, legacy_slot_c()), g(j, 1));
    add_at(GRAD, n, PATTERN_MATRIX.at(j, legacy_slot_b()), g(j, 2));
    // Loadings are scattered by their derived numbers and not by slot codes; a number of 0 is
    // passed over by add_at.
    for (int32_t d = 1; d <= std::min(j, D); ++d) add_at(GRAD, n, mm(j, d), g(j, d + 2));
  }
  if (RUNOPT.JNPARA == 1)
    for (int32_t d = 1; d <= D; ++d) {
      double s = 0.0;
      for (int32_t j = d; j <= NITEM; ++j) s += g(j, d + 2);
      // Each free loading of the dimension gets the same total, written over its own term from the
      // loop above.
      for (int32_t j = d; j <= NITEM; ++j) set_at(GRAD, n, mm(j, d), s);
    }
}

}  // namespace pellam
