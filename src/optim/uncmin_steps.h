// uncmin_steps.h: the global strategies of the unconstrained minimiser
// UNCMIN, which turn the Newton step P (L L' P = -G) into the next iterate
// (Dennis and Schnabel A6.3.1, A6.4.1-A6.4.5):
//   method 1  LNSRCH          backtracking line search (quadratic, then cubic)
//   method 2  DOGDRV/DOGSTP   double dogleg trust-region step
//   method 3  HOOKDR/HOOKST   locally constrained (More-Hebdon) hook step
//   TREGUP    evaluates a trust-region trial point and accepts it, retreats
//             to the point kept before a doubling, or shrinks or doubles DLT.
// The routines call the objective FCN once per trial point. Lengths are
// scaled, |s| = sqrt(sum (SX(i) s(i))**2). A (NR, N) holds the factor L in
// its lower triangle; for method 3 the strict upper triangle and HDIAG hold
// the model H, and a hook step overwrites the lower triangle with the factor
// of H + AMU*D**2.
//
// IRETCD: 0 XPLS accepted; 1 no satisfactory point distinct from X (relative
// step below STEPTL; XPLS, FPLS the last trial); 2 (TREGUP) F too large, DLT
// reduced; 3 (TREGUP) good point kept in XPLSP, DLT doubled; 4 set by the
// drivers on entry. MXTAKE: a step of (nearly) length STEPMX was taken.
// Debug lines go to IPR when IPRLVL > 1.
//
// A trial value that is not a number counts as too large (never accepted).
// HOOKST gives up the search for AMU after HOOKST_MAXPASS passes and takes
// the last step it computed.
#pragma once

#include <cstdint>
#include <span>

#include "optim/uncmin_kernels.h"

namespace pellam {

// HOOKST keeps its last phi'(AMU) from one call to the next.
struct HookstSaved {
  double PHIP = 0.0;
};
extern HookstSaved HOOKST_SAVED;
void reset_hookst_saved();
inline constexpr int32_t HOOKST_MAXPASS = 100;

void LNSRCH(int32_t N, std::span<const double> X, double F, std::span<const double> G,
            std::span<double> P, std::span<double> XPLS, double& FPLS, UncFcn FCN, bool& MXTAKE,
            int32_t& IRETCD, double STEPMX, double STEPTL, std::span<const double> SX,
            int32_t IPRLVL, int32_t IPR);

void DOGDRV(int32_t NR, int32_t N, std::span<const double> X, double F,
            std::span<const double> G, std::span<const double> A, std::span<const double> P,
            std::span<double> XPLS, double& FPLS, UncFcn FCN, std::span<const double> SX,
            double STEPMX, double STEPTL, double& DLT, int32_t& IRETCD, bool& MXTAKE,
            std::span<double> SC, std::span<double> WRK1, std::span<double> WRK2,
            std::span<double> WRK3, int32_t IPRLVL, int32_t IPR);

void DOGSTP(int32_t NR, int32_t N, std::span<const double> G, std::span<const double> A,
            std::span<const double> P, std::span<const double> SX, double RNWTLN, double& DLT,
            bool& NWTAKE, bool& FSTDOG, std::span<double> SSD, std::span<double> V, double& CLN,
            double& ETA, std::span<double> SC, int32_t IPRLVL, int32_t IPR, double STEPMX);

void HOOKDR(int32_t NR, int32_t N, std::span<const double> X, double F,
            std::span<const double> G, std::span<double> A, std::span<const double> HDIAG,
            std::span<const double> P, std::span<double> XPLS, double& FPLS, UncFcn FCN,
            std::span<const double> SX, double STEPMX, double STEPTL, double& DLT,
            int32_t& IRETCD, bool& MXTAKE, double& AMU, double& DLTPRV, double& PHI,
            double& PHIP0, std::span<double> SC, std::span<double> XPLSP,
            std::span<double> WRK0, double EPSM, int32_t ITNCNT, int32_t IPRLVL, int32_t IPR);

void HOOKST(int32_t NR, int32_t N, std::span<const double> G, std::span<double> A,
            std::span<const double> HDIAG, std::span<const double> P, std::span<const double> SX,
            double RNWTLN, double& DLT, double& AMU, double DLTPRV, double& PHI, double& PHIP0,
            bool& FSTIME, std::span<double> SC, bool& NWTAKE, std::span<double> WRK0,
            double EPSM, int32_t IPRLVL, int32_t IPR);

void TREGUP(int32_t NR, int32_t N, std::span<const double> X, double F,
            std::span<const double> G, std::span<const double> A, UncFcn FCN,
            std::span<const double> SC, std::span<const double> SX, bool NWTAKE, double STEPMX,
            double STEPTL, double& DLT, int32_t& IRETCD, std::span<double> XPLSP, double& FPLSP,
            std::span<double> XPLS, double& FPLS, bool& MXTAKE, int32_t IPRLVL, int32_t IPR,
            int32_t METHOD, std::span<const double> HDIAG);

}  // namespace pellam
