// irt.h: the run sequencer.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Runs one whole analysis on the work array IW (LEN 32-bit words) and the
// character work area CW (LENCW characters, 200000 from the program entry):
// echo file and first pass, second pass, data, then per replication the
// analysis phases, each laid out in IW and checked against LEN. Returns
// normally at every end of a run, also an early one (memory message,
// model-file errors); only explicit stops leave through rt::stop.
void IRT(std::span<int32_t> IW, std::span<char> CW, int32_t LEN, int32_t LENCW);

// How the last run ended, for the program's exit status.
struct IrtEnd {
  int32_t early = 0;  // 1 when the run ended early: memory message or model-file errors
};
inline IrtEnd IRTEND;

}  // namespace pellam
