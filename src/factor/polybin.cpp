// polybin.cpp: tetrachoric correlations, their weight matrix, and the
// moment and biserial routines of continuous variables.
#include "factor/polybin.h"

#include <algorithm>
#include <cmath>

#include "core/option_blocks.h"
#include "numerics/normal.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"

namespace pellam {

namespace {

// The table routines of both members share their arithmetic; T is int32_t
// for counts and double for weight sums.
template <class T>
void tetcor(std::span<const T> TABLE, bool DIAGONAL, bool WANTW, double& R, double& VAR,
            double& DERIV) {
  // Set before any exit, so a diagonal table, an empty table and a call without WANTW all leave
  // DERIV at 1.
  R = 1.0;
  DERIV = 1.0;
  if (DIAGONAL) return;
  double f1 = double(TABLE[0]), f2 = double(TABLE[1]), f3 = double(TABLE[2]), f4 = double(TABLE[3]);
  const double n = f1 + f2 + f3 + f4;
  // The test must precede the proportions below, which divide by n.
  if (n <= 0.0) {
    R = 0.0;
    if (WANTW) VAR = 0.0;
    return;
  }
  // Cells 1 and 2 share the first category of the later variable, cells 1 and 3 that of the
  // earlier one, so the four sums are the margins of both variables.
  const double pmin = std::min({f1 + f3, f1 + f2, f3 + f4, f2 + f4}) / n;
  // Uses the raw counts, so it must stay ahead of the 0.5 corrections. For (30, 5, 15, 50) the
  // smallest margin is 35 of 100 and e = (1 - 10/500 - 0.15^2) / 2 = 0.47875.
  const double e = (1.0 - std::fabs(f3 - f2) / (5.0 * n) - (0.5 - pmin) * (0.5 - pmin)) / 2.0;
  // The added 0.5 keeps the odds ratio and the reciprocals in VAR finite when a cell is empty.
  f1 += 0.5;
  f2 += 0.5;
  f3 += 0.5;
  f4 += 0.5;
  const double w = f1 * f4 / (f2 * f3);
  const double pi = MATHCN.two_pi / 2.0;
  const double we = std::pow(w, e);
  // Equal products give w = 1, hence an angle of pi/2 and r = 0; a growing w shrinks the angle and
  // moves r towards 1, a w near 0 moves it towards -1.
  R = std::cos(pi / (1.0 + we));
  if (WANTW) {
    // Chain rule with e held constant: the derivative of w^e by ln w is e * w^e.
    DERIV = pi * e * we * std::sin(pi / (1.0 + we)) / ((1.0 + we) * (1.0 + we));
    // The sum of reciprocal cells is the large-sample variance of ln w; the squared derivative
    // carries it over to r.
    VAR = (1.0 / f1 + 1.0 / f2 + 1.0 / f3 + 1.0 / f4) * DERIV * DERIV;
  }
}

// Cell (1..4) of the pair (b, a), b > a, for the categories ra, rb.
inline int32_t pair_cell(int32_t ra, int32_t rb) { return ra + 2 * (rb - 1); }
// +1 for the concordant cells 1 and 4, -1 for 2 and 3.
inline double cell_sign(int32_t u) { return (u == 1 || u == 4) ? 1.0 : -1.0; }
// Needs b >= a. Diagonal tables are numbered too: (1,1), (2,1), (2,2), (3,1) are 1, 2, 3, 4.
inline int32_t table_no(int32_t b, int32_t a) { return b * (b - 1) / 2 + a; }

// s of one pairing of pairs (b1, a1) and (b2, a2) over the NV-way table T of
// the variables VARS (ascending), cell of categories r at 1 + sum (r_i-1)2^i.
template <class T>
double pairing_sum(std::span<const int32_t> VARS, int32_t a1, int32_t b1, int32_t a2, int32_t b2,
                   std::span<const T> T2TAB, std::span<const T> TN, double add) {
  const int32_t nv = int32_t(VARS.size());
  const int32_t k1 = table_no(VARS[b1], VARS[a1]), k2 = table_no(VARS[b2], VARS[a2]);
  double s = 0.0;
  // Bit i of sigma is the category of variable i minus 1, so sigma is also the zero-based cell in
  // TN; categories (2, 1, 2) give sigma = 5.
  for (int32_t sigma = 0; sigma < (1 << nv); ++sigma) {
    int32_t r[4];
    for (int32_t i = 0; i < nv; ++i) r[i] = 1 + ((sigma >> i) & 1);
    const int32_t u = pair_cell(r[a1], r[b1]), w = pair_cell(r[a2], r[b2]);
    // The same 0.5 that tetcor adds to its cells, so the weights and the correlations rest on the
    // same adjusted pair tables.
    const double t1 = double(T2TAB[std::size_t(4 * (k1 - 1) + u - 1)]) + 0.5;
    const double t2 = double(T2TAB[std::size_t(4 * (k2 - 1) + w - 1)]) + 0.5;
    // Cells where both pairs agree in direction add to s, the others subtract. The caller chooses
    // add so that the higher table matches the 0.5 of the pair cells.
    s += cell_sign(u) * cell_sign(w) * (double(TN[std::size_t(sigma)]) + add) / (t1 * t2);
  }
  return s;
}

// Handles the three ways two pairs can share one variable of a triple. Each row of positions is
// a1, b1, a2, b2, and V must ascend so that b > a. Two triple cells collapse into one pair cell,
// so 0.25 per cell sums to the 0.5 used there.
template <class T>
void binwt3(std::span<const int32_t> V, std::span<const double> DERIV, std::span<double> WMAT,
            std::span<const T> T2TAB, std::span<const T> T3) {
  // positions 0, 1, 2 are x, y, z; pairs (y,x) and (z,x); (y,x) and (z,y);
  // (z,x) and (z,y)
  const int32_t pairs[3][4] = {{0, 1, 0, 2}, {0, 1, 1, 2}, {0, 2, 1, 2}};
  for (const auto& p : pairs) {
    const double s = pairing_sum<T>(V.first(3), p[0], p[1], p[2], p[3], T2TAB, T3, 0.25);
    BINWGT(V[std::size_t(p[0])], V[std::size_t(p[1])], V[std::size_t(p[2])], V[std::size_t(p[3])],
           table_no(V[std::size_t(p[1])], V[std::size_t(p[0])]),
           table_no(V[std::size_t(p[3])], V[std::size_t(p[2])]), DERIV, WMAT, s);
  }
}

// Handles the three splits of four variables into two disjoint pairs. Four cells collapse into one
// pair cell, hence 0.125 each. Two distinct pairs share one variable or none, so this and binwt3
// together reach the whole off-diagonal: with 5 variables 3*10 + 3*5 = 45 elements.
template <class T>
void binwt4(std::span<const int32_t> V, std::span<const double> DERIV, std::span<double> WMAT,
            std::span<const T> T2TAB, std::span<const T> T4) {
  // positions 0..3 are t, x, y, z: {(x,t),(z,y)}, {(y,t),(z,x)}, {(z,t),(y,x)}
  const int32_t pairs[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
  for (const auto& p : pairs) {
    const double s = pairing_sum<T>(V.first(4), p[0], p[1], p[2], p[3], T2TAB, T4, 0.125);
    BINWGT(V[std::size_t(p[0])], V[std::size_t(p[1])], V[std::size_t(p[2])], V[std::size_t(p[3])],
           table_no(V[std::size_t(p[1])], V[std::size_t(p[0])]),
           table_no(V[std::size_t(p[3])], V[std::size_t(p[2])]), DERIV, WMAT, s);
  }
}

// Category 1 or 2 of a code, 0 for no response.
inline int32_t category(int32_t code) { return code == 0 ? 1 : code == 1 ? 2 : 0; }

// Fills the tables in one pass over the cases, then computes the correlations and derivatives,
// then the off-diagonal weights. The last step reads DERIV and the finished pair tables, so it
// cannot be merged into the earlier loops.
template <class T>
void polybin(int32_t NUSE, int32_t N, std::span<const int32_t> IDATA, std::span<const int32_t> WT,
             std::span<int32_t> RESP, std::span<T> T2TAB, std::span<T> T3TAB, std::span<T> T4TAB,
             std::span<double> RCOR, int32_t NT, int32_t NCOUNT3, int32_t NCOUNT4,
             std::span<double> WMAT, std::span<double> DERIV) {
  // An empty WT means that each case counts 1.
  const bool weighted = !WT.empty();
  // Without triples the higher tables, WMAT and DERIV are never touched, so callers may pass
  // dummies; NCOUNT4 is then ignored.
  const bool flag = NCOUNT3 > 0;
  // Keeps the leading dimension positive when there are no cases.
  rt::Mat1<const int32_t> idata(IDATA, N > 0 ? N : 1);
  rt::View1<int32_t> resp(RESP);
  std::fill(T2TAB.begin(), T2TAB.begin() + 4 * std::size_t(NT), T(0));
  if (flag) {
    std::fill(T3TAB.begin(), T3TAB.begin() + 8 * std::size_t(NCOUNT3), T(0));
    std::fill(T4TAB.begin(), T4TAB.begin() + 16 * std::size_t(NCOUNT4), T(0));
    // The size of the packed matrix grows with the fourth power of NUSE, so it is computed in 64
    // bits.
    const int64_t g = int64_t(NUSE) * (NUSE - 1) / 2;
    std::fill(WMAT.begin(), WMAT.begin() + g * (g + 1) / 2, 0.0);
  }
  int32_t v4[4] = {0, 0, 0, 0};
  for (int32_t m = 1; m <= N; ++m) {
    T w = T(1);
    if (weighted) {
      const double x = double(WT[std::size_t(m - 1)]);
      // Leaves before anything is counted, so a skipped case enters none of the tables.
      if (x <= 0.0 || x >= TECOPT.MISSVAL) continue;
      w = T(x);
    }
    for (int32_t v = 1; v <= NUSE; ++v) resp(v) = category(idata(m, v));
    for (int32_t v = 2; v <= NUSE; ++v) {
      // Missing responses are dropped pair by pair: the case still counts for pairs in which both
      // variables have a response. Only u < v is counted, so the diagonal tables stay 0.
      if (resp(v) == 0) continue;
      for (int32_t u = 1; u < v; ++u)
        if (resp(u) != 0)
          T2TAB[std::size_t(4 * (table_no(v, u) - 1) + pair_cell(resp(u), resp(v)) - 1)] += w;
    }
    if (!flag) continue;
    std::span<int32_t> v(v4, 4);
    // Restarts the enumeration for this case. The counter c identifies a table only because the
    // later pass walks the combinations in the same order.
    v4[0] = 0;
    // NCOUNT3 may stop short of all triples but must not exceed their number, since NXTCOM then
    // returns V(1) = 0, which is no valid index into resp.
    for (int32_t c = 0; c < NCOUNT3; ++c) {
      NXTCOM(NUSE, 3, v.first(3));
      const int32_t r1 = resp(v4[0]), r2 = resp(v4[1]), r3 = resp(v4[2]);
      if (r1 && r2 && r3) T3TAB[std::size_t(8 * c + r1 - 1 + 2 * (r2 - 1) + 4 * (r3 - 1))] += w;
    }
    v4[0] = 0;
    for (int32_t c = 0; c < NCOUNT4; ++c) {
      NXTCOM(NUSE, 4, v);
      // The triple rule again with a fourth variable: categories (2, 1, 1, 2) land in zero-based
      // cell 1 + 8 = 9 of table c.
      const int32_t r1 = resp(v4[0]), r2 = resp(v4[1]), r3 = resp(v4[2]), r4 = resp(v4[3]);
      if (r1 && r2 && r3 && r4)
        T4TAB[std::size_t(16 * c + r1 - 1 + 2 * (r2 - 1) + 4 * (r3 - 1) + 8 * (r4 - 1))] += w;
    }
  }
  for (int32_t v = 1; v <= NUSE; ++v)
    for (int32_t u = 1; u <= v; ++u) {
      const int32_t k = table_no(v, u);
      double r = 0.0, var = 0.0, deriv = 0.0;
      tetcor<T>(std::span<const T>(T2TAB.data() + 4 * std::size_t(k - 1), 4), v == u, flag, r, var,
                deriv);
      RCOR[std::size_t(k - 1)] = r;
      if (flag) {
        DERIV[std::size_t(k - 1)] = deriv;
        if (v != u) {
          // Pair numbers leave out the diagonal, table numbers do not: the pair (3, 2) has table
          // number 5 but pair number 3.
          const int32_t p = (v - 1) * (v - 2) / 2 + u;
          WMAT[std::size_t(IDSYMM(p, p) - 1)] = var;
        }
      }
    }
  if (!flag) return;
  std::span<int32_t> v(v4, 4);
  // Same order as in the counting pass, so c again selects the table of this triple. Elements
  // whose quadruple lies beyond the cap keep the 0 from the initial fill.
  v4[0] = 0;
  for (int32_t c = 0; c < NCOUNT3; ++c) {
    NXTCOM(NUSE, 3, v.first(3));
    binwt3<T>(v.first(3), DERIV, WMAT, T2TAB,
              std::span<const T>(T3TAB.data() + 8 * std::size_t(c), 8));
  }
  v4[0] = 0;
  for (int32_t c = 0; c < NCOUNT4; ++c) {
    NXTCOM(NUSE, 4, v);
    binwt4<T>(v, DERIV, WMAT, T2TAB, std::span<const T>(T4TAB.data() + 16 * std::size_t(c), 16));
  }
}

}  // namespace

void NXTCOM(int32_t n, int32_t k, std::span<int32_t> V) {
  rt::View1<int32_t> v(V);
  // V carries the whole state between calls, so the caller must not alter it during a run.
  if (v(1) == 0) {
    for (int32_t j = 1; j <= k; ++j) v(j) = j;
    return;
  }
  // Position i can rise to n-k+i at most. The rightmost one below its limit moves up and those
  // after it follow consecutively: for n = 6, k = 3, (1, 5, 6) becomes (2, 3, 4).
  for (int32_t i = k; i >= 1; --i)
    if (v(i) < n - k + i) {
      ++v(i);
      for (int32_t j = i + 1; j <= k; ++j) v(j) = v(j - 1) + 1;
      return;
    }
  // Only V(1) is cleared; the other entries keep their last values, and another call would start
  // over.
  v(1) = 0;
}

void TETCOR(std::span<const int32_t> TABLE, bool DIAGONAL, bool WANTW, double& R, double& VAR,
            double& DERIV) {
  tetcor<int32_t>(TABLE, DIAGONAL, WANTW, R, VAR, DERIV);
}

void TETCRW(std::span<const double> TABLE, bool DIAGONAL, bool WANTW, double& R, double& VAR,
            double& DERIV) {
  tetcor<double>(TABLE, DIAGONAL, WANTW, R, VAR, DERIV);
}

void BINWGT(int32_t A1, int32_t B1, int32_t A2, int32_t B2, int32_t K1, int32_t K2,
            std::span<const double> DERIV, std::span<double> WMAT, double S) {
  // The pair numbers may come in either order: for variables 1 to 4 the split (4,1), (3,2) gives
  // p1 = 4 and p2 = 3. The element is assigned, not accumulated.
  const int32_t p1 = (B1 - 1) * (B1 - 2) / 2 + A1, p2 = (B2 - 1) * (B2 - 2) / 2 + A2;
  WMAT[std::size_t(IDSYMM(p1, p2) - 1)] =
      DERIV[std::size_t(K1 - 1)] * DERIV[std::size_t(K2 - 1)] * S;
}

void BINWT3(std::span<const int32_t> V, std::span<const double> DERIV, std::span<double> WMAT,
            std::span<const int32_t> T2TAB, std::span<const int32_t> T3) {
  binwt3<int32_t>(V, DERIV, WMAT, T2TAB, T3);
}
void BINWT3W(std::span<const int32_t> V, std::span<const double> DERIV, std::span<double> WMAT,
             std::span<const double> T2TAB, std::span<const double> T3) {
  binwt3<double>(V, DERIV, WMAT, T2TAB, T3);
}
void BINWT4(std::span<const int32_t> V, std::span<const double> DERIV, std::span<double> WMAT,
            std::span<const int32_t> T2TAB, std::span<const int32_t> T4) {
  binwt4<int32_t>(V, DERIV, WMAT, T2TAB, T4);
}
void BINWT4W(std::span<const int32_t> V, std::span<const double> DERIV, std::span<double> WMAT,
             std::span<const double> T2TAB, std::span<const double> T4) {
  binwt4<double>(V, DERIV, WMAT, T2TAB, T4);
}

void POLYBIN(int32_t, int32_t NUSE, int32_t N, std::span<const int32_t> IDATA,
             std::span<int32_t> RESP, std::span<int32_t> T2TAB, std::span<int32_t> T3TAB,
             std::span<int32_t> T4TAB, std::span<double> RCOR, int32_t NT, int32_t NCOUNT3,
             int32_t NCOUNT4, std::span<double> WMAT, std::span<double> DERIV) {
  // The unnamed first argument is not used, and the empty span selects unit weights.
  polybin<int32_t>(NUSE, N, IDATA, {}, RESP, T2TAB, T3TAB, T4TAB, RCOR, NT, NCOUNT3, NCOUNT4, WMAT,
                   DERIV);
}

void POLYBNW(int32_t, int32_t NUSE, int32_t N, std::span<const int32_t> IDATA,
             std::span<const int32_t> WT, std::span<int32_t> RESP, std::span<double> T2TAB,
             std::span<double> T3TAB, std::span<double> T4TAB, std::span<double> RCOR, int32_t NT,
             int32_t NCOUNT3, int32_t NCOUNT4, std::span<double> WMAT, std::span<double> DERIV) {
  polybin<double>(NUSE, N, IDATA, WT, RESP, T2TAB, T3TAB, T4TAB, RCOR, NT, NCOUNT3, NCOUNT4, WMAT,
                  DERIV);
}

void MOMNTS(double X, int32_t N, int32_t ORDER, double& MEAN, double& M2, double& M3, double& M4) {
  if (N <= 0) {
    MEAN = X;
    M2 = M3 = M4 = 0.0;
    return;
  }
  MOMWTS(X, 1.0, double(N), ORDER, MEAN, M2, M3, M4);
}

void MOMWTS(double X, double W, double SW, int32_t ORDER, double& MEAN, double& M2, double& M3,
            double& M4) {
  // The first observation sets the mean and clears the sums at any ORDER, so callers need not
  // initialise them.
  if (SW <= 0.0) {
    MEAN = X;
    M2 = M3 = M4 = 0.0;
    return;
  }
  const double tot = SW + W;
  // Taken before the mean moves; the updates of M4, M3 and M2 all need the deviation from the old
  // mean.
  const double delta = X - MEAN;
  const double r = W * delta / tot;  // the change of the mean
  MEAN += r;
  // The order runs from M4 down to M2 because each formula uses the lower sums as they were before
  // this observation.
  if (ORDER >= 4)
    M4 += W * SW * (SW * SW - SW * W + W * W) * delta * delta * delta * delta / (tot * tot * tot) +
          6.0 * W * W * M2 * delta * delta / (tot * tot) - 4.0 * W * M3 * delta / tot;
  if (ORDER >= 3)
    M3 += W * SW * (SW - W) * delta * delta * delta / (tot * tot) - 3.0 * W * M2 * delta / tot;
  // Old deviation times new deviation gives the exact increment: 2 followed by -1 with unit
  // weights has delta -3 and new mean 0.5, so M2 = -3 * -1.5 = 4.5.
  if (ORDER >= 2) M2 += W * delta * (X - MEAN);
}

namespace {
double biserial(std::span<const double> CNT, std::span<const double> MEAN, double SS,
                bool weighted) {
  const double n = CNT[0] + CNT[1];
  // Written as a negated test so that a NaN also returns 0.
  if (!(CNT[0] > 0.0 && CNT[1] > 0.0 && SS > 0.0)) return 0.0;
  // Fractional weights can sum to 1 or less, which would make the divisor n - 1 zero or negative.
  if (weighted && !(n > 1.0)) return 0.0;
  const double s = std::sqrt(SS / (n - 1.0));
  // Taking the smaller share keeps p at or below 0.5; p*q and the normal ordinate are the same for
  // either share. The sign of the result comes from the means alone.
  const double p = std::min(CNT[0], CNT[1]) / n, q = 1.0 - p;
  const double h = SDNOR(GAUINV(p));
  // The guard avoids dividing by an ordinate that has underflowed to 0.
  return h > 0.0 ? (MEAN[1] - MEAN[0]) * p * q / (s * h) : 0.0;
}
}  // namespace

double BISERL(std::span<const double> CNT, std::span<const double> MEAN, double SS) {
  return biserial(CNT, MEAN, SS, false);
}
double BISRLW(std::span<const double> CNT, std::span<const double> MEAN, double SS) {
  return biserial(CNT, MEAN, SS, true);
}

}  // namespace pellam
