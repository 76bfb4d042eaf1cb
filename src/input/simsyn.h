// simsyn.h: the SIMULATION section parser of the second pass.
//
// SIMSYN parses every statement of the section (the first pass has already
// taken the simulation type from the TY statement): replications, seed,
// resampling requests (BO, MB, TY=BO(n)), the kept data file (DA, SA), the
// generating table of item parameters (CA, DI, TR) and the true latent
// correlations (TC), with the first-group rules of a multiple-group file.
//
// Records written: SIMOPT (SIMTYPE, REPLICATION, REPNO, SAVEDATA, SAVEMODE,
// JKFLAG, NBOOT, NORM, MBBFLAG), SEED, SIMDATFN, FORMTEXT and its flag,
// MIXFLAG, PARTFLAG, SIMPAR (JSCAT, SIMNDIM, TPATMX, NCATI, MODELI,
// TRUECOR), DATDES.IVB, VARCODE, RUNOPT.MAXCAT and the PATTERN MATRIX (the
// default pattern of generated items), RUNOPT.ERRCODE through SIMERR.
//
// Generating table: with JSCAT = K and SIMNDIM = D, each item row of TPATMX
// holds column 1 the lower asymptote, 2 the reference intercept (0),
// 3 .. K+1 the intercepts, K+2 zero, K+3 .. K+D+2 the slopes. The table
// holds 200 items and 30 columns, TRUECOR 200 numbers: a TR or TC statement
// that needs more is refused with a counted error.
//
// After the last statement, besides the conflict checks (TYPE=JACKKNIFE
// counts as the jackknife flag there), a section that leaves no simulation
// type (no TY statement, or one with another word) is an error: its
// replications would have no data.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Values kept for the later-group checks of TU, RA and BU.
struct SimsynSaved {
  double tune = 0.0;
  double ratio = 0.0;
  int32_t burn = 0;
};
inline SimsynSaved SIMSYN_SAVED;
void reset_simsyn_saved();

// NSTMT statements whose lengths are LENS, stored back to back in TEXT (each
// compressed and ending with its ";"). The group being parsed is the
// reader's GRPNO.
void SIMSYN(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT);

}  // namespace pellam
