// irtmcxml2.cpp: the XML result file of MCMC estimates (see irtmcxml2.h).
#include "output/irtmcxml2.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "output/irtxml.h"
#include "output/outfile.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Writes one table of MCMC estimates to the XML result unit: the run's counts, then for each item
// its description and its parameters in two metrics. IRTMCXML2 drives the pass: for each slot
// XMLGETMCVAL looks up the parameter code in PATTERN_MATRIX and turns it into an estimate, a
// standard error and an MC error, and element prints the three. Sizes and counts come from the
// shared records RUNOPT, FACINF and MCMCST, so these must be filled beforehand. The table has to
// stand between xml_begin and xml_end, which decide whether this call also opens or closes the
// file.
constexpr int32_t U = UNIT_XMLRESULT;
// Stands for "no value" and is printed like any other number, so it appears in the file as
// 999.000.
constexpr double NONE = 999.0;

int32_t code_at(int32_t row, int32_t slot) {
  return row >= 1 && row <= PatternMatrixRecord::ROWS && slot >= 1 &&
                 slot <= PatternMatrixRecord::SLOTS
             ? PATTERN_MATRIX.at(row, slot)
             : 0;
}

// Parameter numbers count from 1, so code 1 reads V[0]. A vector shorter than the code gives NaN
// instead of a read past its end.
double entry(std::span<const double> V, int32_t code) {
  return code >= 1 && std::size_t(code) <= V.size() ? V[std::size_t(code - 1)] : std::nan("");
}

// For codes below -1 only: -2 reads FXCE[0], -3 reads FXCE[1]. Code -1 would give NaN here, so
// callers handle it first.
double fixed(int32_t code) {
  const int32_t i = -code - 1;
  return i >= 1 && std::size_t(i) <= PARVAL.FXCE.size() ? PARVAL.FXCE[std::size_t(i - 1)]
                                                         : std::nan("");
}

// One element: its opening tag with the identifier, three values, the end.
void element(std::string_view open, int32_t id, std::string_view close,
             const std::array<double, 3>& v) {
  rt::write(U, "(2X,2X,2X,2X,2X,A,I2,A)", {open, id, "\">"});
  rt::write(U, "(2X,2X,2X,2X,2X,2X,A,F15.3,A)", {"<EST>", v[0], "</EST>"});
  rt::write(U, "(2X,2X,2X,2X,2X,2X,A,F15.3,A)", {"<STD>", v[1], "</STD>"});
  rt::write(U, "(2X,2X,2X,2X,2X,2X,A,F15.3,A)", {"<MCSE>", v[2], "</MCSE>"});
  // Only one value is passed, so as in Fortran the format stops at I2 and the line holds just the
  // indentation and the closing tag.
  rt::write(U, "(2X,2X,2X,2X,2X,A,I2,A)", {close});
}

}  // namespace

// Every path sets all three values, so the caller can reuse one array from slot to slot without
// clearing it.
void XMLGETMCVAL(std::array<double, 3>& value, std::span<const double> X,
                 std::span<const double> SE, std::span<const double> MC, int32_t row,
                 int32_t slot, double factor) {
  const int32_t M = RUNOPT.MAXCAT;
  const int32_t code = code_at(row, slot);
  // The factor plays no part in this branch, so BETA is the same in the LOGISTIC and NORMAL
  // blocks. With MAXCAT 4 it covers slots 3 to 6, and slot 7 holds the slope.
  if (FACINF.FACTORS == 1 && slot >= 3 && slot <= M + 2) {
    value = {NONE, NONE, NONE};
    if (code < 1) return;
    const int32_t sc = code_at(row, M + 3);
    const double a = sc >= 1 ? entry(X, sc) : sc == 0 ? 0.0 : sc == -1 ? 1.0 : fixed(sc);
    // Leaves the 999.0 values in place instead of dividing by zero.
    if (a == 0.0) return;
    // Only the estimate is divided: 0.9 with slope 1.5 gives 0.6, while both errors go out as
    // stored.
    value = {entry(X, code) / a, entry(SE, code), entry(MC, code)};
    return;
  }
  // With factor 1.7 a free value of 0.5 becomes 0.85, and code -1, a value fixed at 1, becomes
  // 1.7.
  if (code >= 1)
    value = {entry(X, code) * factor, entry(SE, code), entry(MC, code)};
  else if (code == -1)
    value = {factor, NONE, NONE};
  else if (code < -1)
    value = {fixed(code) * factor, NONE, NONE};
  else
    value = {NONE, NONE, NONE};
}

void IRTMCXML2(std::span<const double> X, std::span<const double> SE, std::span<const double> MC,
               std::span<const int32_t> INDX, std::span<const char> LABELS, int32_t) {
  // Keeps INDX[i - 1] in range in the item loop; a negative count gives a table without items.
  const int32_t items = std::clamp(MCMCST.items, 0, int32_t(INDX.size()));
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  const int32_t IS3PL = MCMCST.parameter_type == 3 ? 1 : 0;
  // Must precede the first write: on false the unit is not open.
  if (!xml_begin()) return;
  rt::write(U, "(2X,A,A,A)", {"<IRTtable TTYPE=\"", "MCMC", "\">"});
  rt::write(U, "(2X,2X,A)", {"<DATAINF>"});
  const auto count = [](std::string_view tag, int32_t v, std::string_view end) {
    rt::write(U, "(2X,2X,2X,A,I8,A)", {tag, v, end});
  };
  count("<NVARS>", MCMCST.items, "</NVARS>");
  count("<CASES>", MCMCST.cases, "</CASES>");
  count("<IS3PL>", IS3PL, "</IS3PL>");
  count("<JCAT>", M, "</JCAT>");
  count("<JFACTER>", MCMCST.factors, "</JFACTER>");
  rt::write(U, "(2X,2X,A)", {"</DATAINF>"});
  rt::write(U, "(2X,2X,A)", {"<PARAESTS>"});
  std::array<double, 3> v{};
  for (int32_t i = 1; i <= items; ++i) {
    // Two numberings meet here: i is the item's position, used for type, categories and matrix
    // row, while var is the variable number, used for the printed number and the label.
    const int32_t var = INDX[std::size_t(i - 1)];
    rt::write(U, "(2X,2X,2X,A)", {"<ITEM>"});
    rt::write(U, "(2X,2X,2X,2X,A,I4,A)", {"<ITEMNUM>", var, "</ITEMNUM>"});
    rt::write(U, "(2X,2X,2X,2X,A,A,A)",
              {"<ITEMNAME>", std::string_view(xml_text(item_label(LABELS, var, 32))),
               "</ITEMNAME>"});
    rt::write(U, "(2X,2X,2X,2X,A,A,A)",
              {"<ITEMTYPE>", xml_type_word(xml_type_index(i), 8), "</ITEMTYPE>"});
    rt::write(U, "(2X,2X,2X,2X,A,I4,A)",
              {"<NCAT>", ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)], "</NCAT>"});
    rt::write(U, "(2X,2X,2X,2X,A,I4,A)", {"<NFACTER>", D, "</NFACTER>"});
    for (const bool first : {true, false}) {
      const double f = first ? 1.7 : 1.0;
      rt::write(U, "(2X,2X,2X,2X,A)", {first ? "<LOGISTIC>" : "<NORMAL>"});
      // The count follows MAXCAT and not the item's own categories, so all items have the same
      // number of BETA elements; slots with code 0 show 999.000.
      for (int32_t k = 1; k <= M - 1; ++k) {
        XMLGETMCVAL(v, X, SE, MC, i, k + 2, f);
        element("<BETA BID=\"", k, "</BETA>", v);
      }
      for (int32_t k = 1; k <= D; ++k) {
        XMLGETMCVAL(v, X, SE, MC, i, M + 2 + k, f);
        element("<ALPHA AID=\"", k, "</ALPHA>", v);
      }
      if (IS3PL == 1) {
        // The factor is 1.0 in both passes, so GAMMA is the same in both blocks.
        XMLGETMCVAL(v, X, SE, MC, i, 1, 1.0);
        element("<GAMMA GID=\"", 1, "</GAMMA>", v);
      }
      rt::write(U, "(2X,2X,2X,2X,A)", {first ? "</LOGISTIC>" : "</NORMAL>"});
    }
    rt::write(U, "(2X,2X,2X,A)", {"</ITEM>"});
  }
  rt::write(U, "(2X,2X,A)", {"</PARAESTS>"});
  rt::write(U, "(2X,A)", {"</IRTtable>"});
  xml_end();
}

}  // namespace pellam
