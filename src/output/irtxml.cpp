// irtxml.cpp: the XML result file of ML estimates (see irtxml.h).
#include "core/output_files.h"
#include "output/irtxml.h"

#include <algorithm>
#include <cmath>

#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "output/cpxsl.h"
#include "output/outfile.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Writes the XML result file of ML estimates and supplies the envelope, type words and escaping
// that the MCMC writer shares. IRTXML scans the items for table-wide flags, calls xml_begin,
// writes counts, fit statistics and items, and ends with xml_end. For each parameter slot
// XMLGETVALUES resolves the matrix code to an estimate and a standard error, and WRITEITEMS prints
// the pair. Between replications only the open unit carries the document on: whether to open or
// close is worked out afresh from SIMOPT at each call, so REPNO must not change between xml_begin
// and xml_end.
constexpr int32_t U = UNIT_XMLRESULT;
constexpr double NONE = 999.0;

// Both result types are eight characters long; the blank in "REGULAR " ends up inside the RTYPE
// attribute.
struct Lifecycle {
  bool open = false;   // this call opens the file
  bool close = false;  // this call closes it
  const char* rtype = "REGULAR ";
};

Lifecycle lifecycle() {
  Lifecycle l;
  if (SIMOPT.SIMPRES != 1) {
    l.open = l.close = true;
  } else {
    l.rtype = "SIMULATE";
    // With REPLICATION 3, replication 1 opens, 2 does neither and 3 closes; with REPLICATION 1 the
    // same call does both.
    l.open = SIMOPT.REPNO == 1;
    l.close = SIMOPT.REPNO == SIMOPT.REPLICATION;
  }
  return l;
}

// A position outside the matrix counts as code 0, the code of a slot without a parameter.
int32_t code_at(int32_t row, int32_t slot) {
  return row >= 1 && row <= PatternMatrixRecord::ROWS && slot >= 1 &&
                 slot <= PatternMatrixRecord::SLOTS
             ? PATTERN_MATRIX.at(row, slot)
             : 0;
}

// Entry CODE (a free-parameter number) of V; NaN outside it.
double entry(std::span<const double> V, int32_t code) {
  return code >= 1 && std::size_t(code) <= V.size() ? V[std::size_t(code - 1)] : std::nan("");
}

// The value of CODE by the code rule, 0 giving 0.0.
double resolved(std::span<const double> X, int32_t code) {
  if (code >= 1) return entry(X, code);
  if (code == 0) return 0.0;
  if (code == -1) return 1.0;
  // Code -2 reads FXCE[0] and -3 reads FXCE[1]; an index past the end gives NaN.
  const int32_t i = -code - 1;
  return i >= 1 && std::size_t(i) <= PARVAL.FXCE.size() ? PARVAL.FXCE[std::size_t(i - 1)]
                                                         : std::nan("");
}

// Indexed by the kind of WRITEITEMS less 1, so this array and CLOSE_TAG must keep the same order.
// The padding blanks are written to the file.
constexpr std::array<const char*, 4> OPEN_TAG = {"<ALPHA>   ", "<BETA>    ", "<GAMMA>   ",
                                                 "<SVEC>    "};
constexpr std::array<const char*, 4> CLOSE_TAG = {"</ALPHA>  ", "</BETA>   ", "</GAMMA>  ",
                                                  "</SVEC>   "};

}  // namespace

int32_t xml_type_index(int32_t J) {
  const int32_t t = J >= 1 && J <= ItemCategoryTable::ITEMS ? ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(J - 1)] : 0;
  // Brings two ranges of type codes into one numbering: 12 gives 2 and 4 gives 7.
  return t > 10 ? t - 10 : t + 3;
}

std::string_view xml_type_word(int32_t T, int32_t LAST) {
  static constexpr std::array<std::string_view, 10> WORDS = {
      "1PL ", "2PL ", "3PL ", "RM  ", "PCM ", "RSM ", "GRM ", "NRM ", "    ", "    "};
  // The inner limit of 10 protects the table whatever LAST is. The view points to static storage
  // and stays valid after the return.
  return T >= 1 && T <= std::min(LAST, 10) ? WORDS[std::size_t(T - 1)] : std::string_view("    ");
}

// Walks the bytes once, copying whole valid characters and replacing bad bytes one by one. A
// three-byte character cut off after two bytes at the end of TEXT therefore gives two replacement
// characters.
std::string xml_text(std::string_view TEXT) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  while (i < TEXT.size()) {
    const auto c = static_cast<unsigned char>(TEXT[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
          // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
          // accepts.
          if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += REPLACEMENT;
          else
            out += char(c);
      }
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length from the lead byte, continuation bytes
    // 10xxxxxx, no overlong form, no surrogate, nothing above U+10FFFF and
    // not U+FFFE or U+FFFF.
    std::size_t n = 0;
    uint32_t cp = 0;
    // The lead byte gives the length and its low bits start the code point. Continuation bytes,
    // 0xC0, 0xC1 and anything above 0xF4 match no range, leave n at 0 and are replaced.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
      cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      cp = c & 0x07u;
    }
    // The length is checked before any continuation byte is read, so a sequence cut off by the end
    // of TEXT is not read past it.
    bool ok = n > 0 && i + n <= TEXT.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto d = static_cast<unsigned char>(TEXT[i + k]);
      ok = (d & 0xC0u) == 0x80u;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    if (ok) {
      // The smallest code point that needs n bytes; anything lower is an overlong form. The bytes
      // E0 80 AF decode to 0x2F, below 0x800, and are refused.
      const uint32_t least = n == 2 ? 0x80u : n == 3 ? 0x800u : 0x10000u;
      ok = cp >= least && cp <= 0x10FFFFu && !(cp >= 0xD800u && cp <= 0xDFFFu) &&
           cp != 0xFFFEu && cp != 0xFFFFu;
    }
    if (ok) {
      out.append(TEXT.substr(i, n));
      i += n;
    } else {
      out += REPLACEMENT;
      // Skips one byte and not n, so a good character after a broken lead survives: C3 followed by
      // "A" gives the replacement character and "A".
      ++i;
    }
  }
  return out;
}

std::string xml_result_name(const std::string& LISTING) { return derived_stem(LISTING) + ".xml"; }

bool xml_begin() {
  const Lifecycle l = lifecycle();
  if (l.open) {
    const std::string name = xml_result_name(rt::name_of(UNIT_LISTING));
    // After a failed open the unit stays closed, so later replications, which do not open it, also
    // get false from the test at the end.
    if (!open_output(U, name)) return false;
    rt::write(U, "(A)", {"<?xml version=\"1.0\" standalone=\"yes\"?>"});
    rt::write(U, "(A)", {"<?xml-stylesheet type=\"text/xsl\"  href=\"orvex.xsl\"?>"});
    rt::write(U, "(A)", {"<RESULTS>"});
    rt::write(U, "(2X,A,A,A)", {"<RESULT RTYPE=\"", std::string_view(l.rtype), "\">"});
  }
  // For a replication after the first this is the whole result: whether the file opened earlier is
  // still there to add to.
  return rt::is_open(U);
}

void xml_end() {
  // Does nothing before the last replication, so the file stays open for the next table.
  if (!lifecycle().close || !rt::is_open(U)) return;
  rt::write(U, "(A)", {"</RESULT>"});
  rt::write(U, "(A)", {"</RESULTS>"});
  // The stylesheet is copied only when the close reports success.
  if (close_output(U, rt::name_of(U), true)) CPXSL();
}

void WRITEITEMS(int32_t unit, int32_t kind, const std::array<double, 2>& value) {
  // A kind outside 1 to 4 takes the nearest one, so the tag arrays are not overrun.
  const std::size_t k = std::size_t(std::clamp(kind, 1, 4) - 1);
  rt::write(unit, "(2X,2X,2X,2X,2X,A)", {std::string_view(OPEN_TAG[k])});
  rt::write(unit, "(2X,2X,2X,2X,2X,2X,'<EST>',F15.3,'</EST>')", {value[0]});
  // The exact comparison works because NONE is assigned and not computed. Only the standard error
  // gets the short form; a missing estimate prints as 999.000.
  if (value[1] == NONE)
    rt::write(unit, "(2X,2X,2X,2X,2X,2X,'<STD>999</STD>')");
  else
    rt::write(unit, "(2X,2X,2X,2X,2X,2X,'<STD>',F15.3,'</STD>')", {value[1]});
  rt::write(unit, "(2X,2X,2X,2X,2X,A)", {std::string_view(CLOSE_TAG[k])});
}

void XMLGETVALUES(std::array<double, 2>& value, std::span<const double> X,
                  std::span<const double> SE, int32_t row, int32_t slot, double factor,
                  int32_t type) {
  const int32_t M = RUNOPT.MAXCAT;
  const int32_t code = code_at(row, slot);
  // Rating-scale (6) and nominal (8) items are left out, so even with one factor their category
  // slots are scaled by the factor below.
  if (FACINF.FACTORS == 1 && slot >= 3 && slot <= M + 2 && (type <= 5 || type == 7)) {
    // The difficulty form: slope and previous category by the code rule.
    value = {NONE, NONE};
    if (code < 1) return;
    const double a = resolved(X, code_at(row, M + 3));
    if (a == 0.0) return;
    // The previous category's value is subtracted before the division: 1.2 after 0.3 with slope
    // 1.5 gives 0.6. The first category, slot 3, has none before it and uses 0.
    const double b = type == 5 && slot > 3 ? resolved(X, code_at(row, slot - 1)) : 0.0;
    value = {(entry(X, code) - b) / a, entry(SE, code)};
    return;
  }
  if (code >= 1)
    value = {entry(X, code) * factor, rotation_applies() ? NONE : entry(SE, code)};
  else if (code == -1)
    value = {factor, NONE};
  else if (code < -1)
    value = {resolved(X, code) * factor, NONE};
  else
    value = {NONE, NONE};
}

void IRTXML(std::span<const double> X, double F, std::span<const double> SE,
            std::span<const int32_t> INDX, std::span<const char> LABELS) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, int32_t(INDX.size()));
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  // Both flags hold for the whole table and are needed before the first item is written: one item
  // that qualifies gives every item GAMMA or SVEC elements.
  int32_t IS3PL = 0, ISSMT = 0;
  for (int32_t i = 1; i <= IVB; ++i) {
    // Only a free code counts; a fixed value in slot 1 does not set the flag.
    if (code_at(i, 1) > 0) IS3PL = 1;
    const int32_t t = xml_type_index(i);
    if (t == 6 || t == 8) ISSMT = 1;
  }
  const int32_t E = RUNOPT.ESTIMATE;
  const bool ml = E == 1 || E == 2;
  // ML estimates count as logistic already, so 1.7 stays 1.7 there and becomes 1.0 in the normal
  // block. Otherwise estimates count as normal, and 0.5 becomes 0.85 in the logistic block.
  const double logistic = ml ? 1.0 : 1.7, normal = ml ? 1.0 / 1.7 : 1.0;
  static constexpr std::array<std::string_view, 3> TTYPE = {"MML ", "MCEM", "MCMC"};

  if (!xml_begin()) return;
  rt::write(U, "(2X,A,A,A)",
            {"<IRTtable TTYPE=\"", E >= 1 && E <= 3 ? TTYPE[std::size_t(E - 1)] : "    ", "\">"});
  rt::write(U, "(2X,2X,A)", {"<DATAINF>"});
  const auto count = [](std::string_view tag, int32_t v, std::string_view end) {
    rt::write(U, "(2X,2X,2X,A,I8,A)", {tag, v, end});
  };
  count("<NVARS>", IVB, "</NVARS>");
  count("<CASES>", int32_t(fit_cases()), "</CASES>");
  count("<IS3PL>", IS3PL, "</IS3PL>");
  count("<ISSMT>", ISSMT, "</ISSMT>");
  count("<JCAT>", M, "</JCAT>");
  count("<JFACTER>", D, "</JFACTER>");
  rt::write(U, "(2X,2X,A)", {"</DATAINF>"});
  if (ml) {
    // F is the negative log-likelihood, hence 2F. With F 1000, 10 parameters and 500 cases, -2 log
    // L is 2000, AIC 2020, BIC about 2062.15 and CAIC about 2072.15.
    const double p = PARVAL.NFRCE, lnN = std::log(fit_cases());
    const auto fit = [](std::string_view tag, double v, std::string_view end) {
      rt::write(U, "(2X,2X,2X,A,F15.3,A)", {tag, v, end});
    };
    rt::write(U, "(2X,2X,A)", {"<MODELFIT>"});
    fit("<N2LOG>", 2.0 * F, "</N2LOG>");
    fit("<AIC>", 2.0 * F + 2.0 * p, "</AIC>");
    fit("<BIC>", 2.0 * F + p * lnN, "</BIC>");
    fit("<CAIC>", 2.0 * F + p * lnN + p, "</CAIC>");
    rt::write(U, "(2X,2X,A)", {"</MODELFIT>"});
  }
  rt::write(U, "(2X,2X,2X,A)", {"<PARAESTS>"});
  std::array<double, 2> v{};
  for (int32_t i = 1; i <= IVB; ++i) {
    const int32_t t = xml_type_index(i);
    // Label and printed number go by the variable number; type, categories and matrix row go by
    // the position i.
    const int32_t var = INDX[std::size_t(i - 1)];
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)];
    rt::write(U, "(2X,2X,2X,2X,A)", {"<ITEM>"});
    rt::write(U, "(2X,2X,2X,2X,A,I8,A)", {"<ITEMNUM>", var, "</ITEMNUM>"});
    rt::write(U, "(2X,2X,2X,2X,A,A,A)",
              {"<ITEMNAME>", std::string_view(xml_text(item_label(LABELS, var, 32))),
               "</ITEMNAME>"});
    rt::write(U, "(2X,2X,2X,2X,A,A,A)", {"<ITEMTYPE>", xml_type_word(t), "</ITEMTYPE>"});
    rt::write(U, "(2X,2X,2X,2X,A,I8,A)", {"<NCAT>", K, "</NCAT>"});
    rt::write(U, "(2X,2X,2X,2X,A,I8,A)", {"<NFACTR>", D, "</NFACTR>"});
    for (const bool first : {true, false}) {
      const double f = first ? logistic : normal;
      rt::write(U, "(2X,2X,2X,2X,A)", {first ? "<LOGISTIC>" : "<NORMAL>"});
      // Runs to MAXCAT - 1 for every item, whatever its own category count K.
      for (int32_t k = 1; k <= M - 1; ++k) {
        XMLGETVALUES(v, X, SE, i, k + 2, f, t);
        WRITEITEMS(U, 2, v);
      }
      for (int32_t k = 1; k <= D; ++k) {
        XMLGETVALUES(v, X, SE, i, M + 2 + k, f, t);
        WRITEITEMS(U, 1, v);
      }
      if (IS3PL == 1) {
        XMLGETVALUES(v, X, SE, i, 1, 1.0, t);
        WRITEITEMS(U, 3, v);
      }
      if (ISSMT == 1) {
        // These slots start two after the last slope: with MAXCAT 4 and one factor the slope is
        // slot 7 and SVEC begins at slot 9. Items of types other than 6 get MAXCAT - 1 elements
        // even if they are not nominal.
        const int32_t n = t == 6 ? 1 : M - 1;
        for (int32_t k = 1; k <= n; ++k) {
          XMLGETVALUES(v, X, SE, i, M + D + 3 + k, f, t);
          WRITEITEMS(U, 4, v);
        }
      }
      rt::write(U, "(2X,2X,2X,2X,A)", {first ? "</LOGISTIC>" : "</NORMAL>"});
    }
    rt::write(U, "(2X,2X,2X,2X,A)", {"</ITEM>"});
  }
  rt::write(U, "(2X,2X,2X,A)", {"</PARAESTS>"});
  rt::write(U, "(2X,A)", {"</IRTtable>"});
  xml_end();
}

}  // namespace pellam
