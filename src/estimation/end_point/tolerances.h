// tolerances.h: the tolerances of the end-point test (verdict.h), which its
// probes and the bounds share: how small a gradient entry counts as zero,
// how much lower a point must lie to count, and how near a bound a
// parameter lies at it.
#pragma once

namespace pellam {

// Gradient entries up to this times the square root of the number of cases
// count as zero. The distance to the maximum is about the entry over the
// information, which grows with the cases as the squared standard error
// shrinks: where each case adds an information of 0.2 to a parameter, such
// a point lies within 0.02 standard errors of the maximum, at any number
// of cases.
inline constexpr double GRADIENT_TOLERANCE = 0.01;

// The probes' tolerance on -2 log L: a point that no probe lowers by more
// counts as a maximum. A gradient entry at GRADIENT_TOLERANCE leaves about
// 0.0005 of -2 log L along its coordinate; this is what the e2e cases ask
// of an estimate's -2 log L against an independent maximum.
inline constexpr double PROBE_TOLERANCE = 0.01;

// A parameter within this of a bound lies at it.
inline constexpr double NEAR_BOUND = 1.0e-3;

}  // namespace pellam
