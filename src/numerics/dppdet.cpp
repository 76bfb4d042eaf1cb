// dppdet.cpp: determinant through the packed Cholesky factor.
#include "numerics/dppdet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/option_blocks.h"
#include "core/units.h"
#include "numerics/dppdi.h"
#include "numerics/dppfa.h"
#include "runtime/rt.h"

namespace pellam {

void DPPDET(std::span<const double> A, int32_t N, std::string_view NAME, std::span<double> W,
            double& DET, double& LOGDET, int32_t& INFO) {
  DET = 0.0;
  LOGDET = 0.0;
  const std::size_t n2 = static_cast<std::size_t>(N) * (N + 1) / 2;
  // DPPFA factors in place, so it works on the copy in W.
  std::copy_n(A.begin(), n2, W.begin());
  DPPFA(W, N, INFO);
  if (INFO != 0) {
    std::string nm(NAME.substr(0, 8));
    nm.resize(8, ' ');
    rt::write(UNIT_LISTING, "(/' MATRIX ',A8,' MAY NOT BE POSITIVE DEFINITE.')",
              {std::string_view(nm)});
    return;
  }
  std::array<double, 2> DETW{};
  // Job 10 asks for the determinant only, as DETW[0] * 10^DETW[1].
  DPPDI(W, N, DETW, 10);
  // The negated comparison also catches a NaN mantissa, which would pass a plain <= 0 test. DET
  // keeps the 0 set at the start.
  if (!(DETW[0] > 0.0) || DETW[0] > double(10.01f) || DETW[1] >= 77.0 ||
      std::isnan(DETW[1])) {
    INFO = -1;
    LOGDET = -MATHCN.EXPLIM;
    return;
  }
  LOGDET = std::log(DETW[0]) + MATHCN.ln_ten * DETW[1];
  // The floor keeps the argument of exp from going below -EXPLIM.
  DET = std::exp(std::max(LOGDET, -MATHCN.EXPLIM));
}

}  // namespace pellam
