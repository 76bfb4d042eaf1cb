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
//   Monte Carlo   EXECMCEM (with the MCEM settings)
//   analyses      MOKKEN, CLASSMIX, SUBEQT
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "main/partition.h"

namespace pellam {

// --- Monte Carlo estimation ------------------------------------------------
// The settings the run sequencer fills before MCEM.
struct McemSettings {
  int32_t patterns = 0;
  int32_t NTOTAL = 0;
  int32_t IVB = 0;
  int32_t FACTORS = 0;
  int32_t ITENOR = 0;
  int32_t MAXCAT = 0;
};
inline McemSettings MCEM_SETTINGS;
void EXECMCEM(std::span<char> LABELS, Seg RESP, Seg ITEMV, Seg PT, Seg E4, Seg COVV, Seg FREE);

// --- classical, Mokken, latent class, equating -----------------------------
void MOKKEN(std::span<char> LABELS, Seg RESP, Seg ITEMV, Seg PT, const std::array<Seg, 13>& K);
void CLASSMIX(Seg RESP, Seg PT, std::span<char> LABELS, Seg ITEMV, Seg CONTV, Seg COVV, Seg FREE);
// The EQUATE section (statement-store form), NVAR, a scratch for 32-character
// item names, the two parameter work areas; DONE true when it did the run.
void SUBEQT(int32_t NSTM, std::span<const int32_t> LENS, std::span<const char> TEXT, int32_t NVAR,
            std::span<char> NAMES, std::span<double> WORK1, std::span<double> WORK2, bool& DONE);

// Restores the program-start values of the settings above.
void reset_phase_settings();

}  // namespace pellam
