// phases.cpp: placeholder bodies of the phases whose subsystems are not built
// yet. Each does nothing and writes nothing: out-arguments keep the values
// the caller gave them, so the run goes on as if the phase found nothing to
// do.
#include "main/phases.h"

#include "MCEM/execmcem.h"

namespace pellam {


// Monte Carlo estimation.
void MCMCVEK(std::span<char>, Seg, Seg, Seg, Seg, Seg, Seg, Seg, int64_t&) {}

void reset_phase_settings() { MCEM_SETTINGS = McemSettings{}; }

}  // namespace pellam
