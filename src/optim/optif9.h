// optif9.h: UNCMIN, the modular minimiser of a smooth function of N real
// variables without constraints (R. B. Schnabel, J. E. Koontz, B. E. Weiss,
// ACM TOMS 11 (1985) 419-440; Dennis and Schnabel 1983): the interfaces
// OPTIF9 (every setting) and OPTIF0 (defaults), the settings DFAULT and
// OPTCHK, the driver OPTDRV, the stopping test OPTSTP, the derivative checks
// GRDCHK and HESCHK, the iterate report RESULT, the placeholder Hessian
// routine D2FCN and two printing helpers, EXPLAIN and TIMESTAMP.
//
// The caller passes the objective FCN(N, x, f), the gradient D1FCN(N, x, g)
// (called only when IAGFLG = 1) and the Hessian D2FCN(NR, N, x, h) (only when
// IAHFLG = 1 and IEXP = 0) as callables (uncmin_kernels.h). Each iteration
// solves L L' P = -G with the factor of the Hessian model, then takes a
// global step by METHOD: 1 line search, 2 double dogleg, 3 More-Hebdon
// (uncmin_steps.h). IEXP = 1 keeps the model by BFGS updates, IEXP = 0
// recomputes it (analytic, from the gradient or from function values).
//
// This edition: the print level IPRLVL stands before the unit IPR; settings
// listing, stopping messages, check tables and debug lines need IPRLVL > 1;
// refusals, the first line of a failed check and RESULT need IPRLVL > 0;
// IPR <= 0 forces IPRLVL 0. RESULT always writes to the listing. After a
// normal run ITNLIM holds the number of iterations.
//
// MSG option bits (MSG/2, /4, /8, /16 modulo 2): 2 no gradient check, 4 no
// Hessian check, 8 no settings listing, RESULT printouts or stopping
// messages, 16 RESULT after every iteration. On return MSG is 0 after a run,
//   -1 N <= 0        -3 GRADTL < 0     -4 ITNLIM <= 0    -5 NDIGIT = 0
//   -21 the analytic gradient failed its check
//   -22 the analytic Hessian failed its check.
// After any of these, XPLS is the start point, FPLS the objective there, GPLS
// the gradient there (after a refusal: 0, not computed) and ITRMCD 0; with
// N <= 0 nothing is set but ITRMCD.
//
// ITRMCD after a run:
//   1 relative gradient <= GRADTL (probably a solution)
//   2 relative step <= STEPTL (probably a solution)
//   3 the last global step found no lower point (the previous iterate is
//     returned)
//   4 iteration limit reached
//   5 five consecutive steps of length STEPMX
//   6 the caller's stop test STOP (an addition to the published driver:
//     OPTIF9 and OPTDRV take it last, null for none) ended the run after an
//     iteration that met none of the tests above; XPLS is that iterate
//
// A: double (NR, N), the Hessian model and its factor. WRK: double (NR, 8)
// for OPTIF9 (HDIAG, G, P, SX, WRK0..WRK3), (NR, 9) for OPTIF0.
#pragma once

#include <cstdint>
#include <span>

#include "optim/uncmin_kernels.h"

namespace pellam {

void OPTIF9(int32_t NR, int32_t N, std::span<double> X, UncFcn FCN, UncGrd D1FCN, UncHes D2FCN,
            std::span<double> TYPSIZ, double& FSCALE, int32_t& METHOD, int32_t& IEXP,
            int32_t& MSG, int32_t& NDIGIT, int32_t& ITNLIM, int32_t& IAGFLG, int32_t& IAHFLG,
            int32_t& IPRLVL, int32_t IPR, double& DLT, double GRADTL, double& STEPMX,
            double STEPTL, std::span<double> XPLS, double& FPLS, std::span<double> GPLS,
            int32_t& ITRMCD, std::span<double> A, std::span<double> WRK,
            const UncStop* STOP = nullptr);

void OPTIF0(int32_t NR, int32_t N, std::span<double> X, UncFcn FCN, std::span<double> XPLS,
            double& FPLS, std::span<double> GPLS, int32_t& ITRMCD, std::span<double> A,
            std::span<double> WRK);

void DFAULT(int32_t N, std::span<double> TYPSIZ, double& FSCALE, int32_t& METHOD, int32_t& IEXP,
            int32_t& MSG, int32_t& NDIGIT, int32_t& ITNLIM, int32_t& IAGFLG, int32_t& IAHFLG,
            int32_t& IPRLVL, int32_t& IPR, double& DLT, double& GRADTL, double& STEPMX,
            double& STEPTL);

void OPTCHK(int32_t N, std::span<const double> X, std::span<double> TYPSIZ, std::span<double> SX,
            double& FSCALE, double GRADTL, int32_t ITNLIM, int32_t& NDIGIT, double EPSM,
            double& DLT, int32_t& METHOD, int32_t& IEXP, int32_t& IAGFLG, int32_t& IAHFLG,
            double& STEPMX, int32_t& MSG, int32_t& IPRLVL, int32_t IPR);

void OPTDRV(int32_t NR, int32_t N, std::span<double> X, UncFcn FCN, UncGrd D1FCN, UncHes D2FCN,
            std::span<double> TYPSIZ, double& FSCALE, int32_t& METHOD, int32_t& IEXP,
            int32_t& MSG, int32_t& NDIGIT, int32_t& ITNLIM, int32_t& IAGFLG, int32_t& IAHFLG,
            int32_t& IPRLVL, int32_t IPR, double& DLT, double GRADTL, double& STEPMX,
            double STEPTL, std::span<double> XPLS, double& FPLS, std::span<double> GPLS,
            int32_t& ITRMCD, std::span<double> A, std::span<double> HDIAG, std::span<double> G,
            std::span<double> P, std::span<double> SX, std::span<double> WRK0,
            std::span<double> WRK1, std::span<double> WRK2, std::span<double> WRK3,
            const UncStop* STOP = nullptr);

// Sets ITRMCD (0: go on) and the count ICSCMX of consecutive maximum steps;
// the tests run in the order 3, 1, (at ITNCNT 0 nothing more) 2, 4, 5.
void OPTSTP(int32_t N, std::span<const double> XPLS, double FPLS, std::span<const double> GPLS,
            std::span<const double> X, int32_t ITNCNT, int32_t& ICSCMX, int32_t& ITRMCD,
            double GRADTL, double STEPTL, std::span<const double> SX, double FSCALE,
            int32_t ITNLIM, int32_t IRETCD, bool MXTAKE, int32_t IPRLVL, int32_t IPR,
            int32_t MSG);

// The analytic gradient G against forward differences; MSG = -21 on failure,
// with a window line per suspect component whatever the print level.
void GRDCHK(int32_t N, std::span<double> X, UncFcn FCN, double F, std::span<const double> G,
            std::span<const double> TYPSIZ, std::span<const double> SX, double FSCALE, double RNF,
            double ANALTL, std::span<double> WRK1, int32_t& MSG, int32_t IPRLVL, int32_t IPR);

// The analytic Hessian against finite differences; MSG = -22 on failure. On
// return A holds the analytic Hessian in its lower triangle, the estimate in
// the strict upper triangle and HDIAG.
void HESCHK(int32_t NR, int32_t N, std::span<double> X, UncFcn FCN, UncGrd D1FCN, UncHes D2FCN,
            double F, std::span<const double> G, std::span<double> A,
            std::span<const double> TYPSIZ, std::span<const double> SX, double RNF,
            double ANALTL, int32_t IAGFLG, std::span<double> HDIAG, std::span<double> WRK1,
            std::span<double> WRK2, int32_t& MSG, int32_t IPRLVL, int32_t IPR);

// Iterate report on the listing; IFLG != 0 adds the step and the Hessian.
void RESULT(int32_t NR, int32_t N, std::span<const double> x, double f,
            std::span<const double> g, std::span<const double> A, std::span<const double> P,
            int32_t ITNNO, int32_t IFLG);

// The placeholder Hessian routine: two window lines, then the program stops
// (status 1). Callers that set IAHFLG = 0 pass it; it is never called then.
void D2FCN(int32_t NR, int32_t N, std::span<const double> X, std::span<double> H);

// Window lines explaining a termination code (0 to 5).
void EXPLAIN(int32_t code);
// The current date and time on the window.
void TIMESTAMP();

}  // namespace pellam
