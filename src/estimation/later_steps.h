// later_steps.h: the steps of the MML driver's closing sequence whose
// subsystems are not built yet, called through these interfaces with the
// arguments they take.
//
// Every body in later_steps.cpp is a placeholder that does nothing and
// writes nothing: its out-arguments keep what the caller gave (the driver
// passes zeroed standard errors, trait tables and fit tables). Each only
// counts its calls in LATER_STEP_CALLS, so that the driver's sequence can be
// checked. When a subsystem arrives, its routine moves to its own header and
// its line here goes.
//
//   local dependence    Q3PAIR(IY, X, INDX, LABELS, IC)
// TH and SE are NPAT x (FACTORS+2) by columns; the fit tables NGRP x IVB,
// group index fastest.
#pragma once

#include <cstdint>
#include <span>

#include "output/ptpoly.h"  // the estimate report of the sequence

namespace pellam {

void Q3PAIR(std::span<const int32_t> IY, std::span<const double> X, std::span<const int32_t> INDX,
            std::span<const char> LABELS, std::span<const int32_t> IC);

// Calls counted by the placeholders.
struct LaterStepCalls {
  int32_t Q3PAIR = 0;
};
inline LaterStepCalls LATER_STEP_CALLS;
inline void reset_later_step_calls() { LATER_STEP_CALLS = LaterStepCalls{}; }

}  // namespace pellam
