// plqdb1.cpp: dual quadratic-programming subproblem of the SQP solver.
#include "optim/plqdb1.h"

#include <algorithm>
#include <cmath>

#include "optim/psqp.h"
#include "runtime/array1.h"

namespace pellam {

using rt::View1;

namespace {
// Solves the quadratic subproblem by a dual active-set method and keeps the packed triangular
// factor R of the active normals. In PLQDB1 the outer loop recomputes S, lets PLMINN and PLMINS
// pick the worst violation and commits that constraint; the inner loop has PLADR1 extend R and
// PLRMF0 drop blocking constraints until the full step fits. NFREE, ICA, CR, CZ and the signs of
// the kind codes describe one active set and must change together. R is stored by columns, so R(1,
// 3) is element 4.
inline long pr(long i, long j) { return j * (j - 1) / 2 + i; }  // R(i, j), i <= j
}  // namespace

void PLQDB1(int32_t NF, int32_t NC, cdvec X, ivec IX, cdvec XL, cdvec XU, cdvec CF, dvec CFD,
            ivec IC, ivec ICA, cdvec CL, cdvec CU, cdvec CG, dvec CR, dvec CZ, dvec G, cdvec GF,
            dvec H, dvec S, int32_t MSTART, int32_t KBND, int32_t KCON, int32_t& IHFORM,
            double TOLFAC, double BIGSTP, double TOLDEP, double TOLACT, double& UNEW, double& GMAX,
            int32_t& NFREE, int32_t& IRET) {
  View1<int32_t> ix(IX), ic(IC), ica(ICA);
  View1<double> cz(CZ), g(G), s(S);
  if (IHFORM < 0) IHFORM = 1;
  if (IHFORM == 0) {
    int32_t inf;
    double alf = TOLFAC, tau;
    MXDPGF(NF, H, inf, alf, tau);
    SQPSTA.NDC += 1;
    IHFORM = 1;
  }
  if (IHFORM >= 2 && IHFORM <= 8) {
    IRET = -10;
    return;
  }
  IRET = 0;
  // The active-set count is NF - NFREE, so a continued start (MSTART 3)
  // needs nothing kept beyond NFREE itself.
  if (MSTART != 3) {
    NFREE = NF;
    if (KBND > 0) MXVINA(NF, IX);
    if (KCON > 0) MXVINA(NC, IC);
  }
  int32_t nca = NF - NFREE;
  // The dual method ends in finitely many steps in exact arithmetic; the cap
  // on additions guards against cycling through rounding, which is reported
  // as a subproblem that cannot be solved.
  const long max_add = 100L * (NF + NC + 1);
  long nadd = 0;
  for (;;) {
    // Direction for the current active set.
    MXVNEG(NF, GF, S);
    // S becomes -GF plus the sum of CZ(j) a_j; the normal of a bound is a unit vector, so it
    // touches one component only.
    for (int32_t j = 1; j <= nca; ++j) {
      const int32_t l = ica(j);
      if (l < 0) {
        s(-l) += cz(j);
      } else {
        MXVDIR(NF, cz(j), CG.subspan(static_cast<size_t>(l - 1) * NF), S, S);
      }
    }
    // The solve below overwrites S, so G keeps the right-hand side, whose negative is the gradient
    // handed back on exit.
    MXVCOP(NF, S, G);
    if (IHFORM == 1) {
      MXDPGB(NF, H, S, 0);
    } else {
      MXDSMM(NF, H, G, S);
    }
    // Most violated constraint at X + S.
    double viol = 0.0;
    int32_t inew = 0, side = 0;
    PLMINN(NF, NC, CF, CFD, IC, CL, CU, CG, S, TOLACT, viol, KCON, inew, side);
    // Both scans share viol, so a bound displaces a general constraint only when its residual is
    // strictly lower.
    PLMINS(NF, IX, X, XL, XU, S, KBND, inew, side, TOLACT, viol);
    if (inew == 0) {
      MXVNEG(NF, G, G);
      IRET = 2;
      return;
    }
    if (++nadd > max_add) {
      IRET = -1;
      return;
    }
    double z = 0.0;
    for (;;) {
      int32_t ier;
      // With JOB 1 a successful trial writes ICA(nca + 1) and the new column of R but leaves NFREE
      // alone, so after a drop it can be redone one position earlier. S is used up here and
      // rebuilt on the next outer pass.
      PLADR1(NF, NFREE, ICA, CG, CR, H, S, G, TOLDEP, GMAX, UNEW, IHFORM, inew, SQPSTA.NAD, ier, 1);
      MXDPRB(nca, CR, G, -1);
      if (side < 0) MXVNEG(nca, G, G);
      // Full step that closes the violation; a dependent normal has none, so only the ratio test
      // can limit it. With viol = -0.75 and UNEW = 0.0625, t1 is 12.
      const double t1 = (ier == 0) ? -viol / UNEW : BIGSTP;
      double t2 = BIGSTP;
      int32_t r = 0;
      // Multipliers of lower sides must stay nonnegative and of upper sides nonpositive; codes
      // below -4 never block. An upper bound with CZ = -2 and G = -0.25 gives t2 = 8.
      for (int32_t j = 1; j <= nca; ++j) {
        const int32_t l = ica(j);
        const int32_t k = (l < 0) ? ix(-l) : ic(l);
        if (k < -4) continue;
        if ((k == -1 || k == -3) && g(j) <= 0.0) continue;
        if ((k == -2 || k == -4) && g(j) >= 0.0) continue;
        const double q = cz(j) / g(j);
        if (q < t2) {
          t2 = q;
          r = j;
        }
      }
      const double t = std::min(t1, t2);
      if (t >= BIGSTP) {
        IRET = -1;
        return;
      }
      MXVDIR(nca, -t, G, CZ, CZ);
      z += (side > 0) ? t : -t;
      // A partial step leaves the fraction 1 - t/t1 of the violation: t = 8 and t1 = 12 turn -0.75
      // into -0.25.
      viol -= (t / t1) * viol;
      // std::min returns one of its arguments unchanged, so the exact comparison holds; a tie
      // counts as a full step.
      if (t == t1) break;
      // Drop the active constraint at position r and go on with the same one.
      for (int32_t j = r; j < nca; ++j) cz(j) = cz(j + 1);
      int32_t flag, code;
      PLRMF0(NF, NC, IX, IC, ICA, CR, IC, G, NFREE, r, flag, code);
      nca -= 1;
      if (KCON > 0) MXVINA(NC, IC);
      if (KBND > 0) MXVINA(NF, IX);
      for (int32_t j = 1; j <= nca; ++j) {
        const int32_t l = ica(j);
        if (l < 0) {
          ix(-l) = -ix(-l);
        } else {
          ic(l) = -ic(l);
        }
      }
    }
    // PLADR1 has already stored the index and the column of R; only now do they count as active,
    // with the multiplier summed over all partial steps.
    NFREE -= 1;
    nca += 1;
    cz(nca) = z;
    if (inew < 0) {
      MXVINV(IX, -inew, side);
    } else {
      MXVINV(IC, inew, side);
    }
    SQPSTA.NAD += 1;
  }
}

void PLADR1(int32_t NF, int32_t& NFREE, ivec ICA, cdvec CG, dvec CR, cdvec H, dvec S, dvec G,
            double TOLDEP, double& GMAX, double& UNEW, int32_t IHFORM, int32_t INEW, int32_t& NADD,
            int32_t& IER, int32_t JOB) {
  View1<int32_t> ica(ICA);
  View1<double> cr(CR), g(G), s(S);
  IER = 0;
  // JOB 1 lets NFREE = 0 through, because PLQDB1 still needs G to find a constraint to drop.
  if (JOB == 0 && NFREE < 1) IER = 2;
  if (INEW == 0) IER = 3;
  if (IHFORM != 1 && IHFORM != 9) IER = -2;
  if (IER != 0) return;
  const int32_t nca = NF - NFREE;
  auto col = [&](int32_t k) { return CG.subspan(static_cast<size_t>(k - 1) * NF, NF); };
  if (INEW < 0) {
    const int32_t i = -INEW;
    if (IHFORM == 1) {
      MXVSET(NF, 0.0, S);
      s(i) = 1.0;
      MXDPGB(NF, H, S, 0);
    } else {
      MXDSMV(NF, H, S, i);
    }
    GMAX = s(i);
  } else {
    if (IHFORM == 1) {
      MXVCOP(NF, col(INEW), S);
      MXDPGB(NF, H, S, 0);
    } else {
      MXDSMM(NF, H, col(INEW), S);
    }
    GMAX = MXVDOT(NF, col(INEW), S);
  }
  for (int32_t j = 1; j <= nca; ++j) {
    const int32_t l = ica(j);
    g(j) = (l < 0) ? s(-l) : MXVDOT(NF, col(l), S);
  }
  // NF independent normals already span the space, and a further column would lie beyond R, so G
  // is reduced but nothing is added.
  if (NFREE == 0) {
    MXDPRB(nca, CR, G, 1);
    UNEW = 0.0;
    IER = 2;
    return;
  }
  if (nca > 0) {
    MXDPRB(nca, CR, G, 1);
    // UNEW is what remains of the new normal outside the span of the active ones, and its root is
    // the new diagonal: 0.125 - 0.25 * 0.25 = 0.0625 gives 0.25.
    UNEW = GMAX - MXVDOT(nca, G, G);
    for (int32_t j = 1; j <= nca; ++j) cr(pr(j, nca + 1)) = g(j);
  } else {
    UNEW = GMAX;
  }
  if (UNEW > TOLDEP * GMAX) {
    ica(nca + 1) = INEW;
    cr(pr(nca + 1, nca + 1)) = std::sqrt(UNEW);
    if (JOB == 0) {
      NFREE -= 1;
      NADD += 1;
    }
  } else {
    IER = 1;
  }
}

void PLMINN(int32_t NF, int32_t NC, cdvec CF, dvec CFD, civec IC, cdvec CL, cdvec CU, cdvec CG,
            cdvec S, double EPS, double& PAR, int32_t KCON, int32_t& INEW, int32_t& KNEW) {
  if (KCON < 1) return;
  View1<const double> cf(CF), cl(CL), cu(CU);
  View1<const int32_t> ic(IC);
  View1<double> cfd(CFD);
  for (int32_t k = 1; k <= NC; ++k) {
    const int32_t kk = ic(k);
    // Active (negative) and unused (zero) codes are skipped, and their CFD entries keep the old
    // values.
    if (kk <= 0) continue;
    cfd(k) = MXVDOT(NF, CG.subspan(static_cast<size_t>(k - 1) * NF, NF), S);
    const double v = cf(k) + cfd(k);
    if (kk == 1 || kk > 2) {
      const double rho = v - cl(k);
      // The tolerance is relative to the limit but at least EPS: with EPS = 1e-8 a limit of 200
      // allows 2e-6.
      if (rho < std::min(PAR, -EPS * std::max(std::fabs(cl(k)), 1.0))) {
        INEW = k;
        KNEW = 1;
        PAR = rho;
      }
    }
    if (kk >= 2) {
      const double rho = cu(k) - v;
      if (rho < std::min(PAR, -EPS * std::max(std::fabs(cu(k)), 1.0))) {
        INEW = k;
        KNEW = -1;
        PAR = rho;
      }
    }
  }
}

void PLMINS(int32_t NF, civec IX, cdvec X, cdvec XL, cdvec XU, cdvec S, int32_t KBND, int32_t& INEW,
            int32_t& KNEW, double EPS, double& PAR) {
  if (KBND < 1) return;
  View1<const double> x(X), xl(XL), xu(XU), s(S);
  View1<const int32_t> ix(IX);
  for (int32_t i = 1; i <= NF; ++i) {
    const int32_t ii = ix(i);
    if (ii <= 0) continue;
    if (ii == 1 || ii > 2) {
      const double rho = x(i) + s(i) - xl(i);
      if (rho < std::min(PAR, -EPS * std::max(std::fabs(xl(i)), 1.0))) {
        INEW = -i;
        KNEW = 1;
        PAR = rho;
      }
    }
    if (ii >= 2) {
      const double rho = xu(i) - s(i) - x(i);
      if (rho < std::min(PAR, -EPS * std::max(std::fabs(xu(i)), 1.0))) {
        INEW = -i;
        KNEW = -1;
        PAR = rho;
      }
    }
  }
}

void PLRMR0(int32_t NF, ivec ICA, dvec CR, dvec G, int32_t NFREE, int32_t K, int32_t& IER,
            int32_t& CODE) {
  View1<int32_t> ica(ICA);
  View1<double> cr(CR), g(G);
  const int32_t nca = NF - NFREE;
  // Each rotation clears R(j, j), so the columns after K can move one place left and stay
  // triangular. Column K, carried through the same rotations in G, becomes the last one. When K is
  // already last there is nothing to do.
  if (K < nca) {
    const int32_t saved = ica(K);
    for (int32_t i = 1; i <= K; ++i) g(i) = cr(pr(i, K));
    for (int32_t i = K + 1; i <= nca; ++i) g(i) = 0.0;
    for (int32_t j = K + 1; j <= nca; ++j) {
      double c = 0.0, s = 0.0;
      MXVORT(cr(pr(j - 1, j)), cr(pr(j, j)), c, s, CODE);
      MXVROT(g(j - 1), g(j), c, s, CODE);
      for (int32_t l = j + 1; l <= nca; ++l) MXVROT(cr(pr(j - 1, l)), cr(pr(j, l)), c, s, CODE);
    }
    for (int32_t j = K; j < nca; ++j) {
      ica(j) = ica(j + 1);
      for (int32_t i = 1; i <= j; ++i) cr(pr(i, j)) = cr(pr(i, j + 1));
    }
    ica(nca) = saved;
    for (int32_t i = 1; i <= nca; ++i) cr(pr(i, nca)) = g(i);
  }
  IER = 1;
}

void PLRMF0(int32_t NF, int32_t NC, ivec IX, ivec IA, ivec ICA, dvec CR, ivec IC, dvec G,
            int32_t& NFREE, int32_t K, int32_t& IER, int32_t& CODE) {
  PLRMR0(NF, ICA, CR, G, NFREE, K, IER, CODE);
  NFREE += 1;
  SQPSTA.NRM += 1;
  // NFREE has just grown, so this zero-based index is the old last position, where PLRMR0 put the
  // removed entry.
  const int32_t l = ICA[static_cast<size_t>(NF - NFREE)];
  if (l > NC) {
    IA[static_cast<size_t>(l - NC - 1)] = -IA[static_cast<size_t>(l - NC - 1)];
  } else if (l < 1) {
    IX[static_cast<size_t>(-l - 1)] = -IX[static_cast<size_t>(-l - 1)];
  } else {
    IC[static_cast<size_t>(l - 1)] = -IC[static_cast<size_t>(l - 1)];
  }
}

void PLNEWS(cdvec X, ivec IX, cdvec XL, cdvec XU, double EPS, int32_t I, int32_t& INEW) {
  View1<const double> x(X), xl(XL), xu(XU);
  View1<int32_t> ix(IX);
  const int32_t k = ix(I);
  const bool low = x(I) <= xl(I) + EPS * std::max(std::fabs(xl(I)), 1.0);
  const bool up = x(I) >= xu(I) - EPS * std::max(std::fabs(xu(I)), 1.0);
  if (k == 1) {
    if (low) {
      ix(I) = 11;
      INEW = -I;
    }
  } else if (k == 2) {
    if (up) {
      ix(I) = 12;
      INEW = -I;
    }
  } else if (k == 3 || k == 4) {
    if (low) {
      ix(I) = 13;
      INEW = -I;
    }
    // Tested after the lower side, so a variable whose two bounds coincide ends with mark 14.
    if (up) {
      ix(I) = 14;
      INEW = -I;
    }
  }
}

void PLREDL(int32_t NC, dvec CF, civec IC, cdvec CL, cdvec CU, int32_t KCON) {
  if (KCON < 1) return;
  View1<double> cf(CF);
  View1<const double> cl(CL), cu(CU);
  View1<const int32_t> ic(IC);
  for (int32_t k = 1; k <= NC; ++k) {
    const int32_t m = std::abs(ic(k));
    if ((m == 1 || m == 3 || m == 4) && cf(k) < cl(k)) cf(k) = cl(k) + 0.1 * (cf(k) - cl(k));
    if ((m == 2 || m == 3 || m == 4) && cf(k) > cu(k)) cf(k) = cu(k) + 0.1 * (cf(k) - cu(k));
    // Equalities are pulled towards CL from either side: a value of 3 with CL = 1 becomes 1.2.
    if (m == 5 || m == 6) cf(k) = cl(k) + 0.1 * (cf(k) - cl(k));
  }
}

}  // namespace pellam
