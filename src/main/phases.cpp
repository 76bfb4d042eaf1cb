// phases.cpp: placeholder bodies of the phases whose subsystems are not built
// yet. Each does nothing and writes nothing: out-arguments keep the values
// the caller gave them, so the run goes on as if the phase found nothing to
// do. The one exception is UNISTAT2's case count, which the model options
// listing reads (see below).
#include "main/phases.h"

#include <algorithm>

#include "input/option_blocks.h"

namespace pellam {

// MML estimation.
void GMMLIRT(std::span<char>, Seg, Seg, Seg, Seg, Seg, Seg, Seg, Seg, std::span<double>, Seg) {}

// Output files.
void WRPLOT(Seg, Seg, std::span<char>, Seg, Seg, Seg, Seg, std::span<double>) {}
void WRPARA(Seg, Seg, std::span<char>, Seg, Seg, Seg, Seg, std::span<double>, Seg, Seg, Seg) {}

// DIF tests.
void MHDIF(Seg, Seg, std::span<char>, Seg, Seg, Seg, Seg, Seg) {}
void DIFCON(std::span<int32_t>, int32_t, Seg, Seg, int32_t&, Seg) {}
void DIFITEM(Seg, Seg, Seg, Seg, Seg, Seg, Seg, Seg, std::span<char>, Seg, Seg, Seg) {}
void LMCON(Seg, Seg, Seg, Seg, Seg, Seg, Seg, Seg, Seg, Seg, Seg, Seg, Seg, std::span<char>, Seg,
           Seg, int32_t, Seg, std::span<char>, Seg, Seg) {}

// Factor analysis.
void FACSUB(int32_t, Seg, std::span<char>, Seg, Seg, int32_t, int32_t, int32_t, int64_t&, int64_t) {
}
void MOVFAC(Seg, Seg, Seg, std::span<char>) {}
void FACROT(Seg, const std::array<Seg, 20>&, std::span<char>, int32_t, int32_t, int32_t, Seg) {}

// Monte Carlo estimation.
void EXECMCEM(std::span<char>, Seg, Seg, Seg, Seg, Seg, Seg) {}
void MCMCVEK(std::span<char>, Seg, Seg, Seg, Seg, Seg, Seg, Seg, int64_t&) {}

// Classical, Mokken, latent class, equating.
// Of the item statistics only the case count outlives the call: NCASEG(1) is
// the number of data rows, or with a frequency variable the sum of the
// frequencies in column IVB + 1 of RESP (leading dimension NNN), truncated.
// The model options listing shows it as the valid sample size.
void UNISTAT2(Seg RESP, Seg, Seg, Seg, Seg, Seg, Seg, Seg, int32_t IVB, std::span<char>) {
  const int64_t rows = std::max(DATDES.NNN, 0);
  double N = double(rows);
  if (RUNOPT.JFREQ != 0) {
    N = 0.0;
    const std::span<const int32_t> r = RESP.ints();
    const int64_t first = int64_t(std::max(IVB, 0)) * rows;
    for (int64_t i = 0; i < rows && first + i < int64_t(r.size()); ++i)
      N += double(r[std::size_t(first + i)]);
  }
  GRPCOM.NCASEG[0] = int32_t(std::clamp(N, -2147483648.0, 2147483647.0));
}
void CIA(const std::array<Seg, 49>&, std::span<char>) {}
void MOKKEN(std::span<char>, Seg, Seg, Seg, const std::array<Seg, 13>&) {}
void CLASSMIX(Seg, Seg, std::span<char>, Seg, Seg, Seg, Seg) {}
void SUBEQT(int32_t, std::span<const int32_t>, std::span<const char>, int32_t, std::span<char>,
            std::span<double>, std::span<double>, bool&) {}

void reset_phase_settings() { MCEM_SETTINGS = McemSettings{}; }

}  // namespace pellam
