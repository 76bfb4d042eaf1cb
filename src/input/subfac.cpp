// subfac.cpp: the FACTOR section parser.
#include "input/subfac.h"

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "html/htmwri.h"
#include "input/counts.h"
#include "input/errors.h"
#include "input/method_words.h"
#include "input/patfil.h"
#include "input/scanners.h"
#include "input/statement_value.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Position (1-based, pair number) of the two letters A B in a packed table of
// two-letter words; 0 when absent.
int32_t find_pair(std::string_view table, char a, char b) {
  for (std::size_t i = 0; i + 1 < table.size(); i += 2)
    if (table[i] == a && table[i + 1] == b) return static_cast<int32_t>(i / 2 + 1);
  return 0;
}

}  // namespace

void SUBFAC(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT) {
  static constexpr std::string_view KEYS = "ROFAEIMAMETALO";
  static constexpr std::string_view METHODS = "LJPCMLLSEF";
  FACINF.EIGEN = 0.0f;
  FACINF.LOADING = 0.0f;
  FACINF.METHOD = 0;
  FACINF.FACTORS = 0;
  FACINF.ROTATION = 0;
  FACINF.TARGET = 0;
  FACINF.JMTYPE = 1;

  std::vector<std::string> seen;  // the keywords met so far
  for (const Statement& st : SectionStatements(NSTMT, LENS, TEXT)) {
    const int32_t k = st.k;
    const std::span<const char> stmt = st.text;
    const std::size_t len = stmt.size();
    auto at = [&](std::size_t i) { return i < len ? stmt[i] : ' '; };  // 0-based

    if (CTLCOM.print_level >= 1)
      rt::write(UNIT_LISTING, "(' LINE ',I2,1X,80A1)",
                {k + 1, rt::Chars{std::string_view(stmt.data(), std::min<std::size_t>(len, 80))}});

    int32_t key = find_pair(KEYS, at(0), at(1));
    if (key == 0) {
      const int32_t m = find_pair(METHODS, at(0), at(1));
      if (m != 0) key = 20 + m;
    }
    std::size_t eq = 2;
    while (eq < len && stmt[eq] != '=') ++eq;
    // The keyword as written: the statement up to its "=" (or ";").
    std::string keyword(stmt.data(), std::min(eq, len));
    if (!keyword.empty() && keyword.back() == ';') keyword.pop_back();
    if (key == 0) {
      static constexpr std::string_view NAMES[] = {"ROTATION", "FACTORS", "EIGEN", "MATRIX",
                                                   "METHOD",   "TARGET",  "LOADING", "LS"};
      not_a_keyword("FACTOR", stmt, keyword, NAMES);
      continue;
    }
    if (eq >= len) {
      STMERR("FACTOR", stmt, "HAS NO \"=\": A STATEMENT OF THIS SECTION IS A KEYWORD, \"=\" AND ITS\n"
                             "VALUE (FA=2;).");
      continue;
    }
    const char v1 = at(eq + 1), v2 = at(eq + 2);
    // A real number after "=", by the rule of every real number, kept in
    // single precision: one that is not finite there (EI=1E400) is refused
    // rather than taken as infinity.
    auto real = [&]() -> std::optional<double> {
      int32_t pos = static_cast<int32_t>(eq) + 2;
      const StatementValue v = read_number_value(stmt, pos, ',', ',', ';', 0);
      if (v.reported) return std::nullopt;
      const std::string fault = keyword_value_fault(keyword, keyword + "=" + v.written, v,
                                                    {-FLT_MAX, true, FLT_MAX, true, true});
      if (!fault.empty()) {
        STMERR("FACTOR", stmt, fault);
        return std::nullopt;
      }
      return double(v.single);
    };
    if (key <= 7 && !first_time(seen, KEYS.substr(std::size_t(2 * (key - 1)), 2)))
      STMNOTE("FACTOR", stmt, given_again(keyword));
    switch (key) {
      case 1: {  // RO
        const int32_t r = read_method_word("FACTOR", stmt, eq, keyword, "ROTATION", ROTATION_WORDS);
        if (r != 0) FACINF.ROTATION = r;
        break;
      }
      case 2: {  // FA
        int32_t pos = static_cast<int32_t>(eq) + 2;
        if (const std::optional<int32_t> n = read_factors(stmt, pos, "FACTOR")) FACINF.FACTORS = *n;
        break;
      }
      case 3:  // EI
        if (const std::optional<double> x = real()) FACINF.EIGEN = static_cast<float>(*x);
        break;
      case 4: {  // MA
        const int32_t m = read_method_word("FACTOR", stmt, eq, keyword, "MATRIX", MATRIX_WORDS);
        if (m != 0) FACINF.JMTYPE = m;
        break;
      }
      case 5: {  // ME
        const int32_t m =
            read_method_word("FACTOR", stmt, eq, keyword, "EXTRACTION", EXTRACTION_WORDS);
        if (m != 0) FACINF.METHOD = m;
        break;
      }
      case 6: {  // TA
        const int32_t t = find_pair("NOT0T3", v1, v2);
        if (t != 0)
          FACINF.TARGET = t - 1;
        else
          STMERR("FACTOR", stmt, keyword + "= TAKES NO, T0 OR T3.");
        break;
      }
      case 7:  // LO
        if (const std::optional<double> x = real()) FACINF.LOADING = static_cast<float>(*x);
        break;
      case 24:  // LS: the value XX starts the HTML listing
        if (v1 == 'X' && v2 == 'X') {
          int32_t code = 0;
          HTMWRI(code);
        } else {
          STMNOTE("FACTOR", stmt, "THIS STATEMENT HAS NO EFFECT.");
        }
        break;
      default:  // LJ PC ML EF: accepted
        STMNOTE("FACTOR", stmt, "THIS STATEMENT HAS NO EFFECT (ASK FOR A METHOD WITH METHOD=).");
        break;
    }
  }

  if (FACINF.JMTYPE == 2 && FACINF.EIGEN > 0.0f && FACINF.FACTORS == 0) {
    rt::write(UNIT_LISTING,
              "(//' YOU MUST SPECIFY NUMBER OF FACTORS WITH FIML',' FACTOR ANALYSIS')");
    rt::write(UNIT_LISTING, "(' PLEASE ADD \"FACTORS = N;\" TO THE COMMAND')");
    rt::write(UNIT_LISTING, "(' PROGRAM STOPPED')");
    rt::stop(1,
             " YOU MUST SPECIFY NUMBER OF FACTORS WITH FIML FACTOR ANALYSIS: ADD \"FACTORS = N;\"");
  }
  if (FACINF.EIGEN == 0.0f && FACINF.FACTORS == 0) FACINF.FACTORS = 1;
  // With the FIML matrix the factors become the dimensions of an IRT model,
  // whose slopes must fit the 30 slots of a PATTERN MATRIX row.
  if (FACINF.JMTYPE == 2 && FACINF.FACTORS > MAX_LIST_FACTOR) {
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** FACTORS=',I11,' IS OUTSIDE 1 TO',I3,"
              "' FOR THE FIML FACTOR ANALYSIS')",
              {FACINF.FACTORS, MAX_LIST_FACTOR});
    RUNOPT.ERRCODE += 1;
  }
  // No stage computes a factor analysis of the pairwise matrix: a run that
  // asks for it would end without one and without a word, so it is refused.
  if (FACINF.JMTYPE == 3) {
    static constexpr std::string_view kPair =
        " *** ERROR *** THE FACTOR ANALYSIS OF A PAIRWISE MATRIX (MATRIX=PAIR) IS NOT AVAILABLE.";
    rt::write(UNIT_LISTING, "(/A)", {kPair});
    rt::console(kPair);
    RUNOPT.ERRCODE += 1;
  }
  if (CTLCOM.print_level >= 1) {
    rt::write(UNIT_LISTING, "(' EIGEN VALUE=',F12.3)", {FACINF.EIGEN});
    rt::write(UNIT_LISTING, "(' # OF FACTOR=',I4)", {FACINF.FACTORS});
    rt::write(UNIT_LISTING, "(' F LOADING=',F12.3)", {FACINF.LOADING});
    rt::write(UNIT_LISTING, "(' JMTYPE(COR-FIML-PAIR) =',I4)", {FACINF.JMTYPE});
    rt::write(UNIT_LISTING, "(' ROTATION=',I2)", {FACINF.ROTATION});
    rt::write(UNIT_LISTING, "(' EXTRATION=',I2)", {FACINF.METHOD});
  }
}

}  // namespace pellam
