// phases.cpp: placeholder bodies of the phases whose subsystems are not built
// yet. Each does nothing and writes nothing: out-arguments keep the values
// the caller gave them, so the run goes on as if the phase found nothing to
// do.
#include "main/phases.h"

namespace pellam {


// Monte Carlo estimation.
void EXECMCEM(std::span<char>, Seg, Seg, Seg, Seg, Seg, Seg) {}

// Classical, Mokken, latent class, equating.
void MOKKEN(std::span<char>, Seg, Seg, Seg, const std::array<Seg, 13>&) {}
void CLASSMIX(Seg, Seg, std::span<char>, Seg, Seg, Seg, Seg) {}
void SUBEQT(int32_t, std::span<const int32_t>, std::span<const char>, int32_t, std::span<char>,
            std::span<double>, std::span<double>, bool&) {}

void reset_phase_settings() { MCEM_SETTINGS = McemSettings{}; }

}  // namespace pellam
