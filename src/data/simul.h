// simul.h: resampling replications of a simulation study (SIMULATION
// TYPE=BOOTSTRAP and TYPE=JACKKNIFE).
//
// SIMUL prepares the data of one resampling replication:
//   1. seeding: the first call of the run (replication 1, first true) seeds
//      FMRG from SEED and takes the cases of the problem (NTOTAL) from rows;
//      every later call stores the generator's current first state word in
//      SEED and restarts the generator from it, so each replication starts
//      from a reported seed and can be repeated alone by a run with that seed;
//   2. with SIMOPT.JKFLAG 1 it calls JACKNI(REPNO) and does nothing else;
//   3. otherwise it clears the key list's count, lists
//      " SIMULATION PROCEED IN REPLICATION <n>, SEED IS <seed>", marks the
//      data as raw data from a data file (DMATRIX 3, DATFLAG 1), opens in the
//      first call, when the section asks to save (SAVEDATA 1), the
//      replication summary "SUMMARY.DAT" in the listing's folder on unit 4
//      (a resampling run writes no data of its own: no simulated-data file
//      is created), draws the replication's cases into target, sets the data
//      unit to 20 and first to false.
//
// The draw. source is the data matrix as read (leading dimension NTOTAL,
// the cases of the problem) and stays unchanged for the whole run; columns
// is its column count as read (items, frequency and group: IVB + 2 at the
// time the cases were read). A case travels with all of these columns in
// every replication, so a drawn matrix keeps the layout of the data as read
// even when the parameter layout has since taken covariate variables out of
// the items and lowered IVB. target (leading dimension the number of rows
// drawn) receives the replication's cases, whole rows:
//   NBOOT > 0   NBOOT cases drawn with replacement, ascending (TRAP)
//   NBOOT < 0   (a bootstrap without a sample size) NTOTAL cases drawn
//   NBOOT = 0   no draw: the cases as read, in order, no uniform drawn;
//               a jackknife (SIMTYPE 3) leaves out its block of them
//               (jackknife_block) and lists " JACKKNIFE: CASES <first> TO
//               <last> ARE LEFT OUT"
// rows (the caller's NNN) becomes the number of rows in target, and drawn
// (when it has room) receives in its first rows entries the source case of
// every target row, 1 .. NTOTAL, so that the caller can carry the cases'
// other per-case values (the continuous-value matrix) along with take_rows.
// A draw larger than target's room (target.size() / columns rows) is capped
// at the room with a listing warning. work holds the uniforms when it has
// room for them (else the routine uses its own).
//
// simul_rows() tells the caller how many rows the target of a replication
// needs (for NTOTAL cases), so that it can lay it out before the call.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// SIMUL's words kept between calls.
struct SimulSaved {
  int32_t source_rows = 0;  // cases of the data as read, fixed by the first call; 0 before
};
inline SimulSaved SIMUL_SAVED;
void reset_simul_saved();

// Opens the simulated-data file NAME on UNIT in place (status unknown): the
// replications' data are on it as they are generated, and a run that
// stops keeps those written so far. A name that is a link, a device or a
// fifo is never opened (a fifo would hold the run once its buffer is
// full), nor is a file that the run reads: either is named as an output
// not written (output_not_written, core/output_files.h), and the run goes
// on without it and ends with status 2.
void open_simulation_file(int unit, const std::string& name);

// Opens the replication summary NAME on UNIT as every output is opened
// (open_output): a new file that takes the name when close_simulation_files
// (irtsim.h) closes it complete; a name it cannot take is named as an
// output not written.
void open_replication_summary(int unit, const std::string& name);

// Rows a replication's target needs when the problem has CASES cases.
int32_t simul_rows(int32_t cases);

void SIMUL(bool& first, int32_t& rows, std::span<const int32_t> source, std::span<int32_t> target,
           std::span<double> work, int32_t columns, std::span<int32_t> drawn);

// Bootstrap draw of index.size() cases out of n_src: uniforms (at least as
// many entries) receive RANDU's draws, index the case numbers
// trunc(n_src u) + 1 sorted ascending; row i of target (leading dimension
// index.size()) receives row index(i) of source (leading dimension n_src),
// columns 1..columns as far as both matrices have them. Source and target
// may overlap: the rows are then read from a copy of source.
void TRAP(std::span<int32_t> index, std::span<double> uniforms, std::span<const int32_t> source,
          std::span<int32_t> target, int32_t n_src, int32_t columns);

// Row i of target (leading dimension drawn.size()) := row drawn(i) of source
// (leading dimension n_src), columns 1..columns as far as both matrices have
// them: the continuous-value matrix of a replication from the one as read,
// with the case numbers SIMUL handed back. Case numbers outside 1..n_src
// leave their row alone.
void take_rows(std::span<const int32_t> drawn, std::span<const double> source, int32_t n_src,
               int32_t columns, std::span<double> target);

// Jackknife replication hook: data unit 27, key list count 1, its first
// entry REP.
void JACKNI(int32_t rep);

// The cases FIRST..LAST that replication REP of a jackknife of REPS
// replications leaves out: the CASES cases fall into REPS consecutive
// blocks of nearly equal size, block r from (r-1) CASES / REPS + 1 to
// r CASES / REPS (integer division); with REPS = CASES one case each.
void jackknife_block(int32_t rep, int32_t reps, int32_t cases, int32_t& first, int32_t& last);

// True when a jackknife of SIMOPT.REPLICATION replications can be made of
// CASES cases (2 to CASES replications, so that every block holds a case
// and every replication keeps one). Otherwise the listing and the window get
// " *** ERROR *** A JACKKNIFE OF <n> CASES NEEDS 2 TO <n> REPLICATIONS, NOT
// <r>.", ERRCODE is raised and the result is false.
bool jackknife_fits(int32_t cases);

}  // namespace pellam
