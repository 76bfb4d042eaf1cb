// phases.h: the phases of a run whose subsystems are not built yet.
//
// Every routine here is the interface through which the run sequencer (and
// the second pass, for the equating) calls a phase of another subsystem, with
// the arguments it hands over. Each body in phases.cpp is a placeholder that
// does nothing and writes nothing; a run reaches it and goes on. When a
// subsystem arrives, its routine moves to that subsystem's own header and
// its line here goes.
//
// Segments are handed as Seg (partition.h): the first word and length of a
// segment of the work array, to be viewed as integers (ints()) or doubles
// (reals()). "FREE" is the open rest of the work array after a layout.
// LABELS is the label area (32 characters per variable).
//
// Still missing, by subsystem:
//   Monte Carlo   MCMCVEK
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "main/partition.h"

namespace pellam {

// --- Monte Carlo estimation ------------------------------------------------
// H1 receives the parameter vector; ENDMARK the first free word (movable).
void MCMCVEK(std::span<char> LABELS, Seg RESP, Seg ITEMV, Seg PT, Seg H1, Seg H2, Seg H3, Seg FREE,
             int64_t& ENDMARK);

// Restores the program-start values of the settings above.
void reset_phase_settings();

}  // namespace pellam
