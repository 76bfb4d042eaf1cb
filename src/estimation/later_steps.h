// later_steps.h: the steps of the MML driver's closing sequence whose
// subsystems are not built yet, called through these interfaces with the
// arguments they take.
//
// Every body in later_steps.cpp is a placeholder that does nothing and
// writes nothing: its out-arguments keep what the caller gave (the driver
// passes zeroed standard errors, trait tables and fit tables). Each only
// counts its calls in LATER_STEP_CALLS, so that the driver's sequence can be
// checked. When a subsystem arrives, its routine moves to its own header and
// its line here goes. No step is waiting at present.
#pragma once

#include <cstdint>
#include <span>

#include "output/ptpoly.h"  // the estimate report of the sequence

namespace pellam {

// Calls counted by the placeholders.
struct LaterStepCalls {};
inline LaterStepCalls LATER_STEP_CALLS;
inline void reset_later_step_calls() { LATER_STEP_CALLS = LaterStepCalls{}; }

}  // namespace pellam
