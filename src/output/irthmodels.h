// irthmodels.h: the IRT Model tab of the outcome report: what the run was
// asked to do, as codes and settings (no estimates).
//
// IRTHMODELS writes on UNIT (open; neither opened nor closed here), in turn:
//   IRTHCOMMANDLANGUAGE  the model file (MODELFN) read again on unit 223:
//                        title and a pre block of its non-blank lines, each
//                        cut to 100 characters, then escaped, after two
//                        blanks. A blank MODELFN leaves the section out; a
//                        model file that cannot be opened again too, with a
//                        note naming it on the listing. Unit 223 is closed
//                        on every path.
//   IRTHQUADRATURES      the NQUAD nodes and weights of QUADGR as SP,F8.4
//                        spans, "<br/>" after every fifth;
//   IRTHPATTERNMATRIX    the number of free parameters (I3), then per group
//                        the PATTERN MATRIX codes of the shown slots (gamma
//                        column when a row of group 1 has a guessing code; B,
//                        alpha and the S columns of nominal or rating-scale
//                        items, then one column per item covariate headed
//                        by its label, with the codes of its effects, as
//                        the listing's tables have them) and the codes of
//                        the group's mean and SD, or
//                        for a multilevel model the MULTILEVEL code table
//                        (level-2 covariance rows of its MLNRAND random
//                        coefficients); after the groups the codes of the
//                        subject covariates' effects (SUBJECT COVARIATES)
//                        and of the first group covariate's DIF effects.
// Codes show as plain integers (I5, left-adjusted); labels are escaped.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void IRTHMODELS(int unit, std::span<const char> labels, std::span<const int32_t> itemvar);
void IRTHCOMMANDLANGUAGE(int unit);
void IRTHQUADRATURES(int unit);
void IRTHPATTERNMATRIX(int unit, std::span<const char> labels, std::span<const int32_t> itemvar);

}  // namespace pellam
