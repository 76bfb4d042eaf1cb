// em.cpp: the EM model check and the choice of the EM variant (see em.h).
#include "estimation/em.h"

#include <string_view>

#include "data/casewords.h"
#include "estimation/em1.h"
#include "estimation/gmmlirt.h"
#include "input/option_blocks.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

int32_t fail(std::string_view line) {
  rt::write_list(rt::CONSOLE, {line});
  return 1;
}

bool refuse(std::string_view line) {
  rt::write_list(rt::CONSOLE, {line});
  return false;
}

}  // namespace

int32_t GEMCHECK() {
  if (GRPCOM.NGRP < 1) return fail("EM only supports single group model only!");
  if (HASCONSTRAINTS() != 0) return fail("EM method does not support constraints now!");
  return 0;
}

bool run_em(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
            std::span<const int32_t> IY, std::span<const double> COV) {
  NITER = 0;
  if (FACINF.FACTORS == 1 && NCOVT == 0 && MLRCOM.BSP == 0) {
    EM1(X, FVAL, NITER, IY, COV);
    return true;
  }
  if (TECOPT.ADAPTIVE == 1)
    return refuse("EMQ estimation (adaptive quadrature) is not available in this version!");
  if (NCOVT == 0)
    return refuse(
        "EM_M estimation (several dimensions or Ramsay curve) is not available in this version!");
  return refuse("EM estimation (covariates) is not available in this version!");
}

}  // namespace pellam
