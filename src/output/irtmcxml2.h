// irtmcxml2.h: the XML result file of an MCMC estimation: the file, its
// lifecycle over replications and its envelope as irtxml.h describes.
//
// IRTMCXML2(X, SE, MC, INDX, LABELS, MODE): an IRTtable of type "MCMC" with
// DATAINF (NVARS, CASES and JFACTER from MCMCST; IS3PL 1 for a
// three-parameter model; JCAT = MAXCAT) and per item 1 .. MCMCST.items its
// number, label, type word (four blanks beyond "NRM "), categories and
// factors, and the LOGISTIC and NORMAL blocks of BETA (BID k), ALPHA (AID k)
// and, with IS3PL, GAMMA (GID 1) elements, each with "<EST>", "<STD>" and
// "<MCSE>" in F15.3. Factors: BETA and ALPHA 1.7 logistic, 1 normal; GAMMA 1.
// MODE is not read.
// XMLGETMCVAL(value, X, SE, MC, row, slot, factor): with one factor a
// category slot gives X(code)/a, SE(code), MC(code) for every item type (a
// the slope by the code rule; 999.0 for all three when the code is not free
// or a is 0); otherwise a free code gives X(code) x factor, SE(code) and
// MC(code), -1 the factor, below -1 FXCE x factor (the errors 999.0), 0
// 999.0 for all three.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellam {

void IRTMCXML2(std::span<const double> X, std::span<const double> SE, std::span<const double> MC,
               std::span<const int32_t> INDX, std::span<const char> LABELS, int32_t MODE);
void XMLGETMCVAL(std::array<double, 3>& value, std::span<const double> X,
                 std::span<const double> SE, std::span<const double> MC, int32_t row,
                 int32_t slot, double factor);

}  // namespace pellam
