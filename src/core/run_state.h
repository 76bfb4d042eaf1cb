// run_state.h: how the current run stands, as every phase sees it: the
// work-array length of the run, how the run ended, and the memory message
// that ends a phase whose work-array layout does not fit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellam {

// Phase codes of the memory message (its EXIT CODE and ERRCODE).
inline constexpr int32_t PHASE_START = 0;
inline constexpr int32_t PHASE_CIA = 1;
inline constexpr int32_t PHASE_POLY = 2;
inline constexpr int32_t PHASE_PATTERNS = 5;
inline constexpr int32_t PHASE_MML = 6;
inline constexpr int32_t PHASE_MCEM = 8;
inline constexpr int32_t PHASE_MCMC = 9;
inline constexpr int32_t PHASE_FILES = 10;

// How the last run ended, for the program's exit status.
struct IrtEnd {
  int32_t early = 0;      // 1 when the run ended early
  int32_t shortfall = 0;  // 1 when that end was a memory shortfall
  int32_t files_not_written = 0;  // output files that could not be written
};
inline IrtEnd IRTEND;

// The work-length word: LEN, set at the start of a run; the Monte Carlo code
// and the data open test their own needs against it.
inline int32_t RUN_LEN = 0;

// The words the whole run needs as far as the run sequencer can tell from
// what it knows so far (its plan of every phase still to come, with bounds
// where a size is not yet known); 0 before it knows. The memory message asks
// for at least this much, so that the LEN= it names carries the run through
// every later phase, not only the one that ran short.
inline int64_t RUN_NEED = 0;

// Set at start-up when the LEN= given exceeds the largest work array
// (2147483647 words): LEN is then 0, and the memory message says why.
inline bool LEN_ABOVE_LIMIT = false;

// True when a layout ending at END fits a work array of LEN words.
inline bool layout_fits(int64_t END, int64_t LEN) { return END <= LEN; }

// The exit status of a run that ended early (the process's status).
inline constexpr int32_t EXIT_EARLY = 2;

// The memory message: a blank line, " *** ERROR ***" with LEN and the needed
// words (NEEDED, or RUN_NEED when that is larger), then " EXIT CODE = " with
// EXIT_EARLY, the status the process ends with, and a line naming the phase
// CODE (phase_name). Sets ERRCODE to CODE and marks the run as ended early.
// The window (and the listing, after the message) also gets what to do, in
// one line with the whole figure: LEN= missing or 0 ("NO WORK SPACE WAS
// GIVEN"), above the largest work array ("THE LEN= GIVEN IS TOO LARGE"), too
// small ("LEN=n IS TOO SMALL"), or a need beyond the largest LEN
// (2147483647), which no run can give.
void memory_message(int32_t LEN, int64_t NEEDED, int32_t CODE);

// The phase of CODE as the memory message names it.
std::string_view phase_name(int32_t CODE);

// That line of the window.
std::string memory_advice(int32_t LEN, int64_t NEEDED);

}  // namespace pellam
