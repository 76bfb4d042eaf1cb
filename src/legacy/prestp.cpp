// prestp.cpp: the constraint check before stepping (see prestp.h).
#include "legacy/prestp.h"

#include <cmath>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "diagnostics/step.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

// Clamps a parameter vector, measures how far it misses the constraints, and corrects it only when
// a residual is too large. Data runs from RES to CRES and CC, through STEP to DX, and back into
// PVAL. SS starts as the squared residuals at the clamped point and holds what remains once STEP
// has run.
void PRESTP(std::span<double> CC, std::span<const float> CMAT_, std::span<const float> RHS_,
            std::span<double> PVAL_, std::span<const float> PMIN_, std::span<const float> PMAX_,
            std::span<double> DX, std::span<int32_t> INN_, std::span<const int32_t> IDX_,
            std::span<double> CRES_, std::span<double> SWORK, std::span<double> RES_, int32_t NP,
            int32_t NC, int32_t& NT, int32_t& NT1, int32_t& NTRI, bool& FLAG, float& CTOL) {
  rt::Mat1<const float> CMAT(CMAT_, NP);
  rt::View1<const float> RHS(RHS_), PMIN(PMIN_), PMAX(PMAX_);
  rt::View1<double> PVAL(PVAL_), CRES(CRES_), RES(RES_);
  rt::View1<int32_t> INN(INN_);
  rt::View1<const int32_t> IDX(IDX_);

  // CTOL is a reference, so the caller sees the default too.
  if (CTOL == 0.0f) CTOL = 0.001f;
  NT = NC + NP;
  NT1 = NT + 1;
  NTRI = NT1 * (NT1 + 1) / 2;
  double SS = 0.0;

  for (int32_t i = 1; i <= NP; ++i) {
    INN(i) = 20;
    if (PVAL(i) < PMIN(i))
      PVAL(i) = PMIN(i);
    else if (PVAL(i) > PMAX(i))
      PVAL(i) = PMAX(i);
  }
  for (int32_t i = NP + 1; i <= NT1; ++i) INN(i) = 30;

  FLAG = true;
  if (NC > 0) {
    for (int32_t k = 1; k <= NC; ++k) {
      double s = 0.0;
      for (int32_t i = 1; i <= NP; ++i) s += double(CMAT(i, k)) * PVAL(i);
      RES(k) = double(RHS(k)) - s;
      // This limit is fixed and does not follow CTOL. The loop goes on after a miss because RES
      // and SS must cover every constraint.
      if (std::fabs(RES(k)) > 0.001) FLAG = false;
      SS += RES(k) * RES(k);
    }
    // Leaving here skips the SS test below, so a very small CTOL cannot raise an error, and CC
    // stays as the caller passed it.
    if (FLAG) return;

    // CRES is the right-hand side of the normal equations (C C') d = C r for the correction d.
    for (int32_t i = 1; i <= NP; ++i) {
      double s = 0.0;
      for (int32_t k = 1; k <= NC; ++k) s += double(CMAT(i, k)) * RES(k);
      CRES(i) = s;
    }
    SYMPRO(CC, CMAT_, NP, NC);

    // The extra row NP+1 carries CRES and SS; STEP places both.
    const int32_t NG = NP + 1;
    std::vector<double> D(std::size_t(NG) + 1), E(std::size_t(NG) + 1);
    int32_t ICONS = 0, PROC = 0;
    STEP(CC, {}, {}, PVAL_, CRES_, PMIN_, PMAX_, INN_, DX, D, E, SWORK, IDX_, NP, 0, NP, NG,
         NG * (NG + 1) / 2, SS, CTOL, ICONS, 0, NP, {}, PROC, 0.0f, 0.0f, 0, {}, false, {});
    FLAG = ICONS == -1;
    for (int32_t i = 1; i <= NP; ++i) PVAL(i) += DX[std::size_t(i - 1)];
  }

  // CTOL bounds a sum of squares: at 0.001 one remaining residual of 0.03 (0.0009) passes. Without
  // constraints SS is still 0.
  if (std::fabs(SS) > double(CTOL)) {
    RUNOPT.ERRCODE += 1;
    rt::write(UNIT_LISTING,
              "(' *** ERROR *** KOV CANNOT IMPOSE CONSTRAINTS FOR THE FOLLOWING PARAMETERS:')");
    for (int32_t i = 1; i <= NP; ++i)
      if (std::fabs(CC[std::size_t(IDX(NP + 1) + i - 1)]) > double(1.0e-5f))
        rt::write(UNIT_LISTING,
                  "(5X,'P(',I2,' )',5X,'P(',I2,' ) =',E12.5,5X,'PMIN =',E12.5,5X,'PMAX =',E12.5)",
                  {i, i, PVAL(i), PMIN(i), PMAX(i)});
    rt::write(UNIT_LISTING, "('-MATRIX C''C HAS THE FOLLOWING RESULT:')");
  }
}

}  // namespace pellam
