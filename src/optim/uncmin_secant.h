// uncmin_secant.h: the Hessian model of the unconstrained minimiser UNCMIN
// (Dennis and Schnabel A9.4.3, A5.5.1, A5.5.2, A9.4.1, A9.4.2, A3.4.1):
// initial model, perturbed Cholesky factorisation, BFGS secant updates of
// the factor (methods 1 and 2) and of the matrix itself (method 3), and the
// QR update with its plane rotations. A is double (NR, N) by columns.
//
// HSNINT(NR, N, A, SX, METHOD)
//   Lower triangle: D**2 (METHOD 3, the model itself) or D (its factor),
//   D = diag(SX); zeros below the diagonal.
// CHLHSN(NR, N, A, EPSM, SX, HDIAG)
//   Factors the model H of the lower triangle as L L' = H + (shift), the
//   shift making it safely positive definite in the scaled variables; keeps
//   the (shifted) H in the strict upper triangle and HDIAG, L in the lower.
// CHOLDC(NR, N, A, DIAGMX, TOLPD, ADDMAX)
//   Cholesky factor of the lower triangle in place; a pivot below
//   AMNLSQ = DIAGMX*TOLPD is replaced by the largest |A(i,j)| below it (at
//   least AMNLSQ); ADDMAX the largest amount so added to a pivot.
// SECFAC(NR, N, X, G, A, XPLS, GPLS, EPSM, ITNCNT, RNF, IAGFLG, NOUPDT,
//        SVEC, YVEC, UVEC, WVEC)
//   BFGS update of the factor L in the lower triangle; the strict upper
//   triangle is work space. Skipped when s'y < sqrt(EPSM)|s||y| or when the
//   model explains y within the noise. The first update of a minimisation
//   (NOUPDT, set at ITNCNT 1) first rescales the model by s'y / s'Hs.
// SECUNF(NR, N, X, G, A, HDIAG, XPLS, GPLS, EPSM, ITNCNT, RNF, IAGFLG,
//        NOUPDT, SVEC, YVEC, TVEC)
//   BFGS update of H (method 3): H from the strict upper triangle and HDIAG,
//   the updated H into the lower triangle; same skips and rescaling.
// QRUPDT(NR, N, A, UVEC, WVEC): R in the upper triangle becomes R* upper
//   triangular with Q R* = R + u w'; UVEC is destroyed.
// QRAUX1(NR, N, RMAT, I): swaps rows I and I+1 in columns I..N.
// QRAUX2(NR, N, RMAT, I, ROTA, ROTB): rotates rows I and I+1 in columns
//   I..N by (ROTA, ROTB)/sqrt(ROTA**2 + ROTB**2).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void HSNINT(int32_t NR, int32_t N, std::span<double> A, std::span<const double> SX,
            int32_t METHOD);
void CHLHSN(int32_t NR, int32_t N, std::span<double> A, double EPSM, std::span<const double> SX,
            std::span<double> HDIAG);
void CHOLDC(int32_t NR, int32_t N, std::span<double> A, double DIAGMX, double TOLPD,
            double& ADDMAX);
void SECFAC(int32_t NR, int32_t N, std::span<const double> X, std::span<const double> G,
            std::span<double> A, std::span<const double> XPLS, std::span<const double> GPLS,
            double EPSM, int32_t ITNCNT, double RNF, int32_t IAGFLG, bool& NOUPDT,
            std::span<double> SVEC, std::span<double> YVEC, std::span<double> UVEC,
            std::span<double> WVEC);
void SECUNF(int32_t NR, int32_t N, std::span<const double> X, std::span<const double> G,
            std::span<double> A, std::span<const double> HDIAG, std::span<const double> XPLS,
            std::span<const double> GPLS, double EPSM, int32_t ITNCNT, double RNF,
            int32_t IAGFLG, bool& NOUPDT, std::span<double> SVEC, std::span<double> YVEC,
            std::span<double> TVEC);
void QRUPDT(int32_t NR, int32_t N, std::span<double> A, std::span<double> UVEC,
            std::span<const double> WVEC);
void QRAUX1(int32_t NR, int32_t N, std::span<double> RMAT, int32_t I);
void QRAUX2(int32_t NR, int32_t N, std::span<double> RMAT, int32_t I, double ROTA, double ROTB);

}  // namespace pellam
