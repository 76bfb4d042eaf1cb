#include "factor/facrot.h"

namespace pellam {

void FACROT(std::span<double> RS, std::span<double> CS, std::span<double> LOAD,
            std::span<double> A4, std::span<double> A5, std::span<double> VP,
            std::span<double> WV, const std::array<std::span<double>, 9>& Q8_16,
            const std::array<std::span<double>, 4>& Q17_20, std::span<char> LABELS, bool NOSORT,
            bool PRINT, bool ROTONLY, std::span<const int32_t> ITEMNO) {
  (void)RS, (void)CS, (void)A4, (void)A5, (void)VP, (void)Q8_16, (void)Q17_20, (void)LABELS;
  (void)NOSORT, (void)PRINT, (void)ITEMNO;
  FACROT_CALLS.calls += 1;
  FACROT_CALLS.rotonly = ROTONLY;
  FACROT_CALLS.load_size = LOAD.size();
  FACROT_CALLS.wv_size = WV.size();
}

}  // namespace pellam
