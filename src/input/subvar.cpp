// subvar.cpp: the VARIANCES section parser.
#include "input/subvar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/scanners.h"
#include "input/statement_value.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t FIRST_START = 501;  // FRCE(501..600) hold the start values
constexpr int32_t LAST_START = 600;

void var_error(std::string_view fmt, std::initializer_list<rt::Item> items = {}) {
  rt::write(UNIT_LISTING, fmt, items);
  RUNOPT.ERRCODE += 1;
}

// The state of one SUBVAR call: the start value of every element freed,
// by its position in RPATMX.
struct VarState {
  static constexpr std::size_t N = std::tuple_size_v<decltype(PatternMatrixRecord::RPATMX)>;
  std::array<double, N> start{};
  std::array<std::span<const char>, N> statement{};  // the statement that freed it
  std::array<bool, N> written{};  // whether that statement writes the start value
};

// Frees element POS (1-based) of RPATMX with start value V, given by
// statement STMT (a later statement on the same element replaces the value).
void free_element(VarState& st, int32_t pos, double v, std::span<const char> stmt = {},
                  bool written = false) {
  PATTERN_MATRIX.RPATMX[std::size_t(pos - 1)] = 999;
  st.start[std::size_t(pos - 1)] = v;
  st.statement[std::size_t(pos - 1)] = stmt;
  st.written[std::size_t(pos - 1)] = written;
}

// A covariance started by a statement between two variances fixed at 1 is a
// correlation: it starts inside -1 .. 1, as no other correlation matrix
// holds. A refused one stays fixed at 0.
void check_correlation_starts(VarState& st) {
  auto& R = PATTERN_MATRIX.RPATMX;
  for (int32_t i = 2; i <= RPATMX_DIMENSIONS; ++i)
    for (int32_t k = 1; k < i; ++k) {
      const std::size_t pos = std::size_t(IIHPI(i) + k);
      if (R[pos - 1] != 999 || st.statement[pos - 1].empty()) continue;
      if (R[std::size_t(IIHPI(i) + i - 1)] == 999 || R[std::size_t(IIHPI(k) + k - 1)] == 999)
        continue;
      StatementValue v;
      v.start = true;
      v.value = st.start[pos - 1];
      const std::span<const char> stmt = st.statement[pos - 1];
      const auto eq = std::find(stmt.begin(), stmt.end(), '=');
      v.written.assign(eq == stmt.end() ? eq : eq + 1, std::find(eq, stmt.end(), '*'));
      const std::string fault = value_in_range(
          v, "CORRELATION OF TWO VARIANCES FIXED AT 1", -1.0, false, 1.0, false);
      if (fault.empty()) continue;
      STMERR("VARIANCES", stmt, fault);
      R[pos - 1] = 0;
    }
}

// The start values of the freed elements into FRCE(501..) in packed order,
// the order in which the parameter layout takes the free elements, so that
// each element starts from its own statement's value whatever the order of
// the statements; FRCE(500) := 500 + their number. An element beyond the
// room is not freed (it keeps its fixed code), with one error.
void store_starts(const VarState& st) {
  auto& R = PATTERN_MATRIX.RPATMX;
  int32_t S = FIRST_START - 1;
  bool full = false;
  for (int32_t i = 1; i <= RPATMX_DIMENSIONS; ++i)
    for (int32_t k = 1; k <= i; ++k) {
      const std::size_t pos = std::size_t(IIHPI(i) + k);
      if (R[pos - 1] != 999) continue;
      if (S >= LAST_START) {
        if (!full)
          var_error(
              "(/' *** ERROR *** VARIANCES SECTION: MORE THAN',I4,' FREE VARIANCES AND',"
              "' COVARIANCES')",
              {LAST_START - FIRST_START + 1});
        full = true;
        R[pos - 1] = i == k ? -1 : 0;
        continue;
      }
      S += 1;
      PARVAL.FRCE[std::size_t(S - 1)] = st.start[pos - 1];
    }
  PARVAL.FRCE[std::size_t(FIRST_START - 2)] = double(S);
}

// 64-bit: a U dimension is the number read plus one.
bool dimension_ok(int64_t d) {
  if (d >= 1 && d <= RPATMX_DIMENSIONS) return true;
  var_error("(/' *** ERROR *** VARIANCES SECTION: DIMENSION',I11,' IS OUTSIDE 1 TO',I3)",
            {int32_t(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX)), RPATMX_DIMENSIONS});
  return false;
}

}  // namespace

int32_t IIHPI(int32_t i) { return (i - 1) * i / 2; }

void reset_subvar_saved() { SUBVAR_SAVED = SubvarSaved{}; }

void SUBVAR(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<const char> LAB) {
  (void)LAB;
  auto& R = PATTERN_MATRIX.RPATMX;
  // A multilevel coefficient without a U term has no random part: its
  // diagonal stays 0 (the likelihood reads a scale of 0 there), where every
  // other dimension starts fixed at 1.
  std::array<bool, RPATMX_DIMENSIONS> none{};
  if (MLRCOM.MLFLAG != 0)
    for (int32_t i = 1; i <= RPATMX_DIMENSIONS; ++i)
      none[std::size_t(i - 1)] = R[std::size_t(IIHPI(i) + i - 1)] == 0;
  R.fill(0);
  for (int32_t i = 1; i <= RPATMX_DIMENSIONS; ++i)
    if (!none[std::size_t(i - 1)]) R[std::size_t(IIHPI(i) + i - 1)] = -1;
  VarState st;
  SUBVAR_SAVED = SubvarSaved{};
  FACINF.VARFORM = -1;
  // The dimensions of the model: its random effects or its factors.
  const int32_t dims = MLRCOM.MLFLAG != 0 ? MLRCOM.MLNRAND : FACINF.FACTORS;

  std::span<const char> model_statement;  // the last MODEL= statement
  for (const Statement& s : SectionStatements(NSTMT, LENS, TEXT)) {
    const std::span<const char> stmt = s.text;
    const std::size_t len = stmt.size();
    const int32_t last = static_cast<int32_t>(len);
    auto at = [&](int32_t p) { return p >= 1 && p <= last ? stmt[std::size_t(p - 1)] : ' '; };
    if (const std::string form = statement_form_fault({stmt.data(), len}); !form.empty()) {
      STMERR("VARIANCES", stmt, form);
      continue;
    }

    int32_t eq = 0, comma = 0;
    for (int32_t p = 3; p <= last; ++p) {
      if (at(p) == '=') {
        eq = p;
        break;
      }
      if (at(p) == ',') {
        comma = p;
        break;
      }
    }
    if (at(1) == 'M' && at(2) == 'O') {
      if (eq != 0) {
        if (at(eq + 1) == 'I' && at(eq + 2) == 'D') FACINF.VARFORM = 0;
        if (at(eq + 1) == 'F' && at(eq + 2) == 'U') FACINF.VARFORM = 1;
      }
      if (FACINF.VARFORM == -1)
        STMERR("VARIANCES", stmt, "MODEL= TAKES FULL OR IDENTITY.");
      else
        model_statement = stmt;
      continue;
    }
    const char letter = at(1);
    if (letter != 'F' && letter != 'U') {
      // Passed over, the statement would leave the latent matrix other than
      // written.
      STMERR("VARIANCES", stmt,
             "IS NO STATEMENT OF THIS SECTION: IT BEGINS WITH NEITHER F, U NOR MODEL=.");
      continue;
    }
    // Only a section's last statement can be MODEL=: any later element
    // undoes it.
    if (FACINF.VARFORM != -1)
      STMERR("VARIANCES", model_statement,
             "MODEL= COMES BEFORE OTHER STATEMENTS, WHICH UNDO IT: MAKE IT THE\n"
             "SECTION'S LAST STATEMENT.");
    FACINF.VARFORM = -1;

    // A dimension number read from POS; false when GETVAL refused it (a
    // number beyond 2147483647, whose digits it read only in part): its
    // message says why, and the statement goes no further.
    auto read_dim = [&](int32_t& pos, int32_t& d, int32_t& end) {
      int32_t ival = 1;
      double frac = 0.0;
      const int32_t errors_before = RUNOPT.ERRCODE;
      RUNOPT.ERRCODE = 0;
      GETVAL(pos, last, ival, frac, stmt, end, '=', ',', ';', 11);
      const bool read = RUNOPT.ERRCODE == 0;
      RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors_before);
      d = ival;
      return read;
    };
    // The value after "=": frees element POS when "*" follows it. A
    // variance starts above 0; a covariance may start at either sign.
    auto value = [&](int32_t eqpos, int32_t pos, bool variance) {
      const int32_t errors_before = RUNOPT.ERRCODE;
      RUNOPT.ERRCODE = 0;
      StatementValue v = read_statement_value(stmt, eqpos + 1, '=', variance ? 1 : 0);
      const bool read = RUNOPT.ERRCODE == 0;
      RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors_before);
      if (!read) return;  // GETVAL has said why
      if (!v.fault.empty()) {
        STMERR("VARIANCES", stmt, v.fault);
        return;
      }
      if (v.start) {
        if (!v.given) v.value = 0.5;
        const std::string fault =
            variance ? value_in_range(v, "VARIANCE", 0.0, false, HUGE_VAL, false) : std::string();
        if (!fault.empty()) {
          STMERR("VARIANCES", stmt, fault);
          return;
        }
        free_element(st, pos, v.value, stmt, v.given);
        return;
      }
      // A fixed element keeps its value of 1 (a variance) or 0 (a
      // covariance): any other value would not be the model written.
      if (v.value != (variance ? 1.0 : 0.0))
        STMERR("VARIANCES", stmt,
               variance ? "A FIXED VARIANCE IS 1: FREE IT WITH * (F1=*; OR F1=2*;)."
                        : "A FIXED COVARIANCE IS 0: FREE IT WITH * (F1,F2=*; OR F1,F2=0.3*;).");
    };
    // A dimension of the model: a factor it has (a random effect of a
    // multilevel model). Before the model is known every dimension passes.
    auto in_model = [&](char name, int32_t written, int32_t dim) {
      if (dims < 1 || dim <= dims) return true;
      STMERR("VARIANCES", stmt,
             "THE MODEL HAS " + std::to_string(dims) +
                 (dims == 1 ? " DIMENSION" : " DIMENSIONS") + ": " + std::string(1, name) +
                 std::to_string(written) + " IS NONE OF THEM.");
      return false;
    };

    if (eq != 0) {  // variance
      int32_t pos = 2, d = 0, end = 0;
      if (!read_dim(pos, d, end)) continue;
      if (!((end == 0 && at(pos) == '=') || end == 1)) continue;
      const int64_t dim = int64_t(d) + (letter == 'U' ? 1 : 0);
      if (!dimension_ok(dim) || !in_model(letter, d, int32_t(dim))) continue;
      d = int32_t(dim);
      value(eq, IIHPI(d) + d, true);
    } else if (comma != 0) {  // covariance
      int32_t pos = 2, d1 = 0, end = 0;
      if (!read_dim(pos, d1, end)) continue;
      const char letter2 = at(pos + 1);
      if (end != -1 || (letter2 != 'F' && letter2 != 'U')) {
        var_error(
            "(/' *** ERROR *** VARIANCES SECTION: A COVARIANCE IS WRITTEN AS',"
            "' Fn,Fm= OR Un,Um=')");
        continue;
      }
      int32_t d2 = 0;
      pos += 2;
      if (!read_dim(pos, d2, end)) continue;
      if (!(end == 0 && at(pos) == '=')) {
        var_error(
            "(/' *** ERROR *** VARIANCES SECTION: A COVARIANCE IS WRITTEN AS',"
            "' Fn,Fm= OR Un,Um=')");
        continue;
      }
      const int64_t dim1 = int64_t(d1) + (letter == 'U' ? 1 : 0);
      const int64_t dim2 = int64_t(d2) + (letter2 == 'U' ? 1 : 0);
      if (!dimension_ok(dim1) || !dimension_ok(dim2)) continue;
      if (!in_model(letter, d1, int32_t(dim1)) || !in_model(letter2, d2, int32_t(dim2))) continue;
      d1 = int32_t(dim1);
      d2 = int32_t(dim2);
      const int32_t r = std::max(d1, d2), c = std::min(d1, d2);
      value(pos, IIHPI(r) + c, r == c);
    } else {
      STMERR("VARIANCES", stmt, "A STATEMENT OF THIS SECTION IS Fn=...; OR Fn,Fm=...;.");
    }
  }

  int32_t nf = FACINF.FACTORS;
  if (FACINF.VARFORM != -1 && nf > RPATMX_DIMENSIONS) {
    var_error("(/' *** ERROR *** VARIANCES SECTION: ',I6,' FACTORS, AT MOST',I3,' DIMENSIONS')",
              {nf, RPATMX_DIMENSIONS});
    nf = RPATMX_DIMENSIONS;
  }
  if (FACINF.VARFORM == 0) {
    for (int32_t i = 1; i <= nf; ++i) {
      R[std::size_t(IIHPI(i) + i - 1)] = -1;
      for (int32_t c = 1; c < i; ++c) R[std::size_t(IIHPI(i) + c - 1)] = 0;
    }
  } else if (FACINF.VARFORM == 1) {
    for (int32_t i = 1; i <= nf; ++i) {
      R[std::size_t(IIHPI(i) + i - 1)] = -1;
      for (int32_t c = 1; c < i; ++c) free_element(st, IIHPI(i) + c, 0.5);
    }
  }
  check_correlation_starts(st);
  store_starts(st);
  for (std::size_t pos = 1; pos <= VarState::N; ++pos)
    if (R[pos - 1] == 999 && st.written[pos - 1])
      SUBVAR_SAVED.written.emplace_back(
          int32_t(pos), std::string(st.statement[pos - 1].begin(), st.statement[pos - 1].end()));

  if (CTLCOM.print_level >= 2) {
    rt::write(UNIT_LISTING, "('<SUBVAR> FACTOR COVARIANCE MATRIX')");
    const int32_t rows =
        std::clamp(MLRCOM.MLFLAG != 0 ? MLRCOM.MLNRAND : FACINF.FACTORS, 0, RPATMX_DIMENSIONS);
    for (int32_t i = 1; i <= rows; ++i) {
      const std::vector<int32_t> codes(R.begin() + IIHPI(i), R.begin() + IIHPI(i) + i);
      rt::write(UNIT_LISTING, "(4X,'IIHPI ',20I5)", {std::span<const int32_t>(codes)});
    }
    const std::vector<double> starts(PARVAL.FRCE.begin() + 500,
                                     PARVAL.FRCE.begin() + int32_t(PARVAL.FRCE[499]));
    rt::write(UNIT_LISTING, "(/4X,10F10.2)", {std::span<const double>(starts)});
  }
}

}  // namespace pellam
