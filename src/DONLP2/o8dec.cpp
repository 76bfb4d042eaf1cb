// o8dec.cpp: decomposition of the active gradients and triangular kernels.
#include "DONLP2/o8dec.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "DONLP2/o8bfgs.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Reduces the scaled active gradients to triangular form by Householder steps and supplies the
// solves, updates and norms that go with it. O8DEC passes each gradient through O8LEFT and, when
// it extends an earlier result, through O8HT, then leaves factor, scales, order and rank in the
// shared record O8. O8SOL and O8SOLT read that record, so O8DEC has to run before them. O8UPD
// works on the matrix it is given and shares only O8LEFT and O8DSQ1 with the others.
void swap_columns(O8Mat& A, int32_t n, int32_t i, int32_t j) {
  for (int32_t k = 1; k <= n; ++k) std::swap(A(k, i), A(k, j));
}

}  // namespace

void O8DEC(int32_t NLOW, int32_t NRL) {
  O8Storage& o = O8;
  if (NLOW > NRL) return;
  const int32_t N = o.N;
  if (NLOW == 1) o.GRADRANK = 0;
  const double dl = 1.0 / (3.0 * N);
  std::vector<double> qv(N + 1), wv(N + 1);
  Vec1 q = one1(qv), w = one1(wv);
  O8Mat& QR = o.QRFACT;

  // Intake of the new columns.
  for (int32_t i = NLOW; i <= NRL; ++i) {
    o.DIAG[i] = 0.0;
    o.HHBETA[i] = 0.0;
    o.COLORDER[i] = i;
    const int32_t k = o.ACTLIST[i];
    for (int32_t j = 1; j <= N; ++j) q(j) = o.GRADRES(j, k);
    double t = 0.0;
    O8LEFT(o.QNMAT, q, w, t, N);
    if (t == 0.0) {
      o.COLSCALE[i] = 1.0;
      o.COLLEN[i] = 0.0;
      for (int32_t j = 1; j <= N; ++j) QR(j, i) = 0.0;
      continue;
    }
    for (int32_t j = 1; j <= N; ++j) q(j) = w(o.PERM[j]);
    // Scales the column to length 1, or to less when its norm is below RHO. The rank test against
    // RHO further down is therefore relative to the size of the gradient.
    const double s = 1.0 / std::sqrt(std::max(t, o.RHO * o.RHO));
    o.COLSCALE[i] = s;
    // The reflections already stored must act on a new column first; otherwise its upper rows
    // would not belong to the R built so far.
    if (NLOW > 1) {
      O8HT(1, 0, 1, o.GRADRANK, N, QR, one1(o.HHBETA), q, w);
      for (int32_t j = 1; j <= N; ++j) q(j) = w(j);
    }
    for (int32_t j = 1; j <= N; ++j) QR(j, i) = s * q(j);
    const double len = s * O8VECN(o.GRADRANK + 1, N, q);
    o.COLLEN[i] = len * len;
  }

  // Columns found dependent earlier move behind the new ones.
  if (NLOW > 1 && o.GRADRANK < NLOW - 1) {
    // With GRADRANK 4, NLOW 6 and NRL 7, nold is 1 and nnew is 2: column 5 changes places with
    // column 7, and the main loop then treats columns 5 and 6 only.
    const int32_t nold = NLOW - 1 - o.GRADRANK;
    const int32_t nnew = NRL - NLOW + 1;
    for (int32_t i = 1; i <= std::min(nold, nnew); ++i) {
      const int32_t a = o.GRADRANK + i, b = NRL - i + 1;
      std::swap(o.HHBETA[a], o.HHBETA[b]);
      std::swap(o.COLORDER[a], o.COLORDER[b]);
      std::swap(o.COLLEN[a], o.COLLEN[b]);
      swap_columns(QR, N, a, b);
    }
  }

  int32_t first = 1, last = NRL;
  if (NLOW > 1) {
    first = o.GRADRANK + 1;
    last = o.GRADRANK + 1 + (NRL - NLOW);
  }

  for (int32_t i = first; i <= last; ++i) {
    // Pivot: the earliest column within a factor 3 of the longest.
    double dmax = o.COLLEN[i];
    for (int32_t j = i + 1; j <= last; ++j) dmax = std::max(dmax, o.COLLEN[j]);
    int32_t piv = i;
    // COLLEN holds squares, so a column qualifies from about 0.58 of the greatest length. Taking
    // the earliest one keeps the given order where lengths are similar.
    for (int32_t j = i; j <= last; ++j) {
      if (o.COLLEN[j] >= dmax / 3.0) {
        piv = j;
        break;
      }
    }
    if (piv != i) {
      std::swap(o.COLORDER[i], o.COLORDER[piv]);
      std::swap(o.COLLEN[i], o.COLLEN[piv]);
      swap_columns(QR, N, i, piv);
    }
    // The squared length is summed afresh because COLLEN is only downdated from step to step and
    // gathers rounding error.
    double t = 0.0;
    for (int32_t k = i; k <= N; ++k) {
      q(k) = QR(k, i);
      t += q(k) * q(k);
    }
    // A pivot this short ends the decomposition: it and the columns after it up to last count as
    // dependent, and their remainders are cleared.
    if (t <= o.RHO * o.RHO) {
      for (int32_t j = i; j <= last; ++j) {
        o.COLLEN[j] = 0.0;
        for (int32_t k = i; k <= N; ++k) QR(k, j) = 0.0;
      }
      o.GRADRANK = i - 1;
      return;
    }
    const double a = q(i);
    const double rt_t = std::sqrt(t);
    double alpha = -rt_t;
    // A diagonal entry that is small against its column only changes the proposal in PERMNEW; the
    // current step goes on with the rows as they are.
    if (std::fabs(a) <= rt_t * dl) {
      int32_t l = 0;
      double big = -1.0;
      for (int32_t k = i + 1; k <= N; ++k) {
        if (std::fabs(q(k)) > big) {
          big = std::fabs(q(k));
          l = k;
        }
      }
      if (l > 0) std::swap(o.PERMNEW[i], o.PERMNEW[l]);
    }
    // alpha takes the sign opposite to a, so a - alpha cannot cancel. For the column (3, 4): t =
    // 25, alpha = -5, beta = 1/40, vector (8, 4), and the reflected column is (-5, 0).
    if (a < 0.0) alpha = rt_t;
    const double beta = 1.0 / (t - a * alpha);
    o.DIAG[i] = alpha;
    o.HHBETA[i] = beta;
    q(i) = a - alpha;
    QR(i, i) = q(i);
    o.GRADRANK = i;
    for (int32_t j = i + 1; j <= last; ++j) {
      const double sigma = beta * O8SC3(i, N, j, QR, q);
      for (int32_t k = i; k <= N; ++k) QR(k, j) -= sigma * q(k);
      // A reflection keeps the column's length, so what remains below row i is the old square less
      // the new entry of row i.
      o.COLLEN[j] -= QR(i, j) * QR(i, j);
    }
  }
}

void O8HT(int32_t ID, int32_t INCR, int32_t IS1, int32_t IS2, int32_t M, const O8Mat& A, Vec1 BETA,
          Vec1 B, Vec1 BT) {
  for (int32_t j = 1; j <= M; ++j) BT(j) = B(j);
  if (IS1 > M || IS1 > IS2) return;
  // Each reflection is its own inverse, so the reverse order undoes a forward pass.
  const int32_t step = ID >= 0 ? 1 : -1;
  const int32_t kfirst = ID >= 0 ? IS1 : IS2;
  const int32_t count = IS2 - IS1 + 1;
  for (int32_t c = 0, k = kfirst; c < count; ++c, k += step) {
    const int32_t jl = INCR + k;
    double sum = 0.0;
    for (int32_t j = jl; j <= M; ++j) sum += A(j, k) * BT(j);
    const double sigma = BETA(k) * sum;
    for (int32_t j = jl; j <= M; ++j) BT(j) -= sigma * A(j, k);
  }
}

void O8SOL(int32_t NLOW, int32_t NUP, Vec1 B, Vec1 X) {
  if (NUP < NLOW) return;
  const O8Storage& o = O8;
  std::vector<double> v(static_cast<std::size_t>(NUP) + 1, 0.0);
  for (int32_t i = NUP; i >= NLOW; --i) {
    double sum = 0.0;
    for (int32_t j = i + 1; j <= NUP; ++j) sum += o.QRFACT(i, j) * v[j];
    v[i] = (B(i) - sum) / o.DIAG[i];
  }
  // The factor belongs to scaled columns; multiplying by the scale gives coefficients for the
  // unscaled ones. It waits until here because the substitution needs the unscaled v.
  for (int32_t i = NLOW; i <= NUP; ++i) X(i) = v[i] * o.COLSCALE[o.COLORDER[i]];
}

void O8SOLT(int32_t NLOW, int32_t NUP, Vec1 B, Vec1 X) {
  const O8Storage& o = O8;
  for (int32_t i = NLOW; i <= NUP; ++i) X(i) = B(i) * o.COLSCALE[o.COLORDER[i]];
  for (int32_t i = NLOW; i <= NUP; ++i) {
    double sum = 0.0;
    for (int32_t j = NLOW; j <= i - 1; ++j) sum += o.QRFACT(j, i) * X(j);
    X(i) = (X(i) - sum) / o.DIAG[i];
  }
}

void O8LEFT(const O8Mat& A, Vec1 B, Vec1 Y, double& YL, int32_t N) {
  YL = 0.0;
  for (int32_t i = 1; i <= N; ++i) {
    double sum = 0.0;
    for (int32_t j = 1; j <= i - 1; ++j) sum += A(j, i) * Y(j);
    const double h = (B(i) - sum) / A(i, i);
    Y(i) = h;
    YL += h * h;
  }
}

void O8RGHT(const O8Mat& A, Vec1 B, Vec1 Y, double& YL, int32_t N) {
  YL = 0.0;
  for (int32_t i = N; i >= 1; --i) {
    double sum = 0.0;
    for (int32_t j = i + 1; j <= N; ++j) sum += A(i, j) * Y(j);
    const double h = (B(i) - sum) / A(i, i);
    Y(i) = h;
    YL += h * h;
  }
}

void O8UPD(O8Mat& R, Vec1 Z, Vec1 Y, int32_t N, bool& FAIL) {
  if (N > MAXN || N > R.ld || N > R.cols) rt::stop(1, "O8UPD WRONG CALL");
  FAIL = false;
  if (N <= 0) return;
  std::vector<double> sdiag(N + 1, 0.0), wv(N + 1, 0.0), vv(N + 1, 0.0);
  Vec1 w = one1(wv);
  // The rotations use the first subdiagonal as working space, so its contents are set aside and
  // put back at the end, also after FAIL.
  for (int32_t i = 1; i <= N - 1; ++i) {
    sdiag[i] = R(i + 1, i);
    R(i + 1, i) = 0.0;
  }

  double zz = 0.0;
  for (int32_t i = 1; i <= N; ++i) zz += Z(i) * Z(i);
  if (zz != 0.0) {
    double zl = 0.0;
    O8LEFT(R, Z, w, zl, N);
    // With R^T w = z the new matrix is R^T (I + w w^T) R. The rotations turn w into a multiple of
    // e1, so only row 1 needs the factor sqrt(1 + |w|^2). For R = 3, z = 4 it is 5/3, giving 5.
    zl = std::sqrt(zl + 1.0);
    for (int32_t i = N; i >= 2; --i) {
      // Skipping a zero entry also avoids dividing by zero when both entries are zero.
      if (w(i) == 0.0) continue;
      double co = w(i - 1), si = w(i);
      w(i - 1) = O8DSQ1(co, si);
      co = co / w(i - 1);
      si = -si / w(i - 1);
      R(i, i - 1) = si * R(i - 1, i - 1);
      R(i - 1, i - 1) = co * R(i - 1, i - 1);
      for (int32_t j = i; j <= N; ++j) {
        const double t = co * R(i - 1, j) - si * R(i, j);
        R(i, j) = si * R(i - 1, j) + co * R(i, j);
        R(i - 1, j) = t;
      }
    }
    for (int32_t j = 1; j <= N; ++j) R(1, j) *= zl;
    // The first sweep filled the subdiagonal; this one rotates it away again.
    for (int32_t i = 1; i <= N - 1; ++i) {
      double co = R(i, i), si = -R(i + 1, i);
      const double h = O8DSQ1(co, si);
      if (h == 0.0) continue;
      co = co / h;
      si = si / h;
      R(i, i) = h;
      R(i + 1, i) = 0.0;
      for (int32_t j = i + 1; j <= N; ++j) {
        const double t = co * R(i, j) - si * R(i + 1, j);
        R(i + 1, j) = si * R(i, j) + co * R(i + 1, j);
        R(i, j) = t;
      }
    }
  }

  double yy = 0.0;
  for (int32_t i = 1; i <= N; ++i) yy += Y(i) * Y(i);
  if (yy != 0.0) {
    double yl = 0.0;
    O8LEFT(R, Y, w, yl, N);
    // The downdate is possible only while |w| < 1. The test precedes any change, so on FAIL the
    // updated R survives. For R = 5, y = 4: w = 0.8, g = 0.6, and R becomes 3.
    if (yl >= 1.0) {
      FAIL = true;
    } else {
      double g = std::sqrt(std::fabs(1.0 - yl));
      for (int32_t i = N; i >= 1; --i) {
        const double h = O8DSQ1(g, w(i));
        if (h != 0.0) {
          const double co = g / h, si = w(i) / h;
          vv[i] = si * R(i, i);
          R(i, i) = co * R(i, i);
          for (int32_t j = i + 1; j <= N; ++j) {
            const double t = co * R(i, j) - si * vv[j];
            vv[j] = si * R(i, j) + co * vv[j];
            R(i, j) = t;
          }
        }
        g = h;
      }
    }
  }

  for (int32_t i = 1; i <= N - 1; ++i) R(i + 1, i) = sdiag[i];
}

double O8DSQ1(double A, double B) {
  const double a = std::fabs(A), b = std::fabs(B);
  // Only the ratio of smaller to larger is squared. Equal arguments go to the last line, which
  // also spares 0/0 for two zeros.
  if (a > b) return a * std::sqrt(1.0 + (b / a) * (b / a));
  if (b > a) return b * std::sqrt(1.0 + (a / b) * (a / b));
  return a * 1.4142135623730951;
}

double O8VECN(int32_t NL, int32_t NM, Vec1 X) {
  if (NM < NL) return 0.0;
  double m = 0.0;
  for (int32_t i = NL; i <= NM; ++i) m = std::max(m, std::fabs(X(i)));
  if (m == 0.0) return 0.0;
  double sum = 0.0;
  for (int32_t i = NL; i <= NM; ++i) {
    const double r = X(i) / m;
    sum += r * r;
  }
  return m * std::sqrt(sum);
}

}  // namespace pellam
