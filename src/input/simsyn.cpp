// simsyn.cpp: the SIMULATION section parser of the second pass.
#include "input/simsyn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/readin.h"
#include "input/scanners.h"
#include "input/stogen.h"
#include "input/subvar.h"
#include "runtime/rt.h"

namespace pellam {

void reset_simsyn_saved() { SIMSYN_SAVED = SimsynSaved{}; }

namespace {

constexpr int32_t kTableItems = 200;   // rows of TPATMX
constexpr int32_t kTableColumns = 30;  // columns of TPATMX
constexpr int32_t kTruecorRoom = 200;  // numbers of TRUECOR
constexpr int32_t kNoMessage = 99;     // SIMERR code that writes no message line

// Keywords by their first two characters, numbered 1 .. 24 in this order.
constexpr std::array<std::string_view, 24> kKeys = {"RE", "NO", "SE", "TX", "TR", "TY", "OU", "DA",
                                                    "CA", "DI", "BO", "SA", "FO", "MI", "MB", "TC",
                                                    "CR", "PA", "TU", "RA", "BU", "PR", "ME", "MA"};
enum Key {
  RE = 1,
  NO,
  SE,
  TX,
  TR,
  TY,
  OU,
  DA,
  CA,
  DI,
  BO,
  SA,
  FO,
  MI,
  MB,
  TC,
  CR,
  PA,
  TU,
  RA,
  BU,
  PR,
  ME,
  MA
};

double& tpatmx(int32_t i, int32_t j) {
  return SIMPAR.TPATMX[std::size_t(j - 1) * Simpar::LD_TPATMX + std::size_t(i - 1)];
}

// One statement of the section, 1-based positions 1 .. E.
struct Stmt {
  std::string_view s;
  std::span<const char> span() const { return {s.data(), s.size()}; }
  int32_t E() const { return int32_t(s.size()); }
  char at(int32_t p) const { return (p >= 1 && p <= E()) ? s[std::size_t(p - 1)] : ' '; }
};

// Reads one number of a list of ST at POS (ending at "," or ";") with MODE;
// POS ends on the character that ended it. False when the scanner refused
// it (its one message is out): the list is read no further.
bool read_number(const Stmt& st, int32_t& pos, int32_t mode, int32_t& ival, double& fval,
                 int32_t& end) {
  ival = 1;  // echo from the statement's first character
  fval = 0.0;
  const int32_t errors = RUNOPT.ERRCODE;
  RUNOPT.ERRCODE = 0;
  GETVAL(pos, st.E(), ival, fval, st.span(), end, ',', ',', ';', mode);
  const bool read = RUNOPT.ERRCODE == 0;
  RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors);
  return read;
}

// The same for a keyword whose value is one number, which a comma may not
// cut (GETONE).
void read_one(const Stmt& st, int32_t& pos, int32_t mode, int32_t& ival, double& fval,
              int32_t& end) {
  ival = 1;
  fval = 0.0;
  GETONE(pos, st.E(), ival, fval, st.span(), end, mode);
}

struct Parser {
  int32_t nerr = 0;
  bool generate = false;  // data generation requested (MI)
  bool first_group = true;
  std::vector<std::string> seen;  // keywords of one value met in this section

  void error(int32_t code, const Stmt& st) { SIMERR(code, nerr, st.span(), st.E()); }
  // An error of this parser without a message of the table: heading and echo
  // through SIMERR, then the line FMT.
  void error_line(const Stmt& st, std::string_view fmt) {
    SIMERR(kNoMessage, nerr, st.span(), st.E());
    rt::write(UNIT_LISTING, fmt);
  }
  // The same with a line of text (figures already in it).
  void error_text(const Stmt& st, const std::string& text) {
    SIMERR(kNoMessage, nerr, st.span(), st.E());
    rt::write(UNIT_LISTING, "(14X,A)", {std::string_view(text)});
  }
  // A statement the run reads and leaves without effect.
  static void no_effect(const Stmt& st) {
    STMNOTE("SIMULATION", st.span(), "THIS STATEMENT HAS NO EFFECT.");
  }

  // NBOOT and JKFLAG for BO and MB; resampling needs raw data.
  void resample(int32_t value, const Stmt& st) {
    SIMOPT.NBOOT = value;
    SIMOPT.JKFLAG = 0;
    if (DATDES.DMATRIX != 3) error(3, st);
  }

  void table(const Stmt& st, int32_t P);
  void truecor(const Stmt& st, int32_t P);
  // TC= read: refuses a table that is no correlation matrix, or one the
  // model's independent traits would never use.
  void correlation_matrix(const Stmt& st, int32_t D);
  void statement(const Stmt& st);
  void finish(const Stmt& last);
};

// A number whose exponent the scanner caps at 99 (1E400 would read as
// 1E90): its value from the text itself, so that the table holds what was
// written (an infinity when no double holds it). TEXT is the number as
// written; V the scanner's value, returned when no exponent was capped.
double uncapped(std::string_view text, double v) {
  const std::size_t e = text.find_first_of("ED");
  if (e == std::string_view::npos) return v;
  int32_t exponent = 0;
  for (std::size_t k = e + 1; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '+' || c == '-') continue;
    if (c < '0' || c > '9') return v;
    exponent = std::min(exponent * 10 + (c - '0'), 100000);
  }
  if (exponent <= 99) return v;
  std::string number(text);
  number[e] = 'E';
  return std::strtod(number.c_str(), nullptr);
}

// What a TRUE table of the section must look like, after the message of
// codes 34 to 36: the program's own line with the figures.
void table_shape(int32_t N, int32_t K, int32_t D, int32_t count) {
  if (K <= 0 || D <= 0) {
    rt::write(UNIT_LISTING,
              "(15X,'CATEGORIES (CA=) AND DIMENSIONS (DI=), BOTH 1 OR MORE, MUST COME',"
              "' BEFORE TR= AND TC=.')");
    return;
  }
  rt::write(UNIT_LISTING,
            "(15X,'THE TABLE HAS ',I0,' VALUES; IT NEEDS ONE ROW PER VARIABLE (VARIABLES=',I0,"
            "'),'/15X,'EACH OF ',I0,' VALUES: THE LOWER ASYMPTOTE, ',I0,' INTERCEPTS, ',I0,"
            "' SLOPES AND THE MODEL WORD.')",
            {count, N, K + D + 1, K - 1, D});
}

void Parser::table(const Stmt& st, int32_t P) {
  const int32_t K = SIMPAR.JSCAT, D = SIMPAR.SIMNDIM;
  if (K <= 0 || D <= 0) {
    error(34, st);
    table_shape(CTLCOM.NVAR, K, D, 0);
    return;
  }
  const int32_t N = CTLCOM.NVAR;
  if (N < 1 || N > kTableItems || K + D + 2 > kTableColumns) {
    error_line(
        st, "(14X,'ERROR: TRUE VALUE TABLE MUST HAVE 1 TO 200 ITEMS AND AT MOST',' 30 COLUMNS.')");
    return;
  }
  int32_t count = 0;
  for (int32_t p = P; p <= st.E(); ++p)
    if (st.at(p) == ',' || st.at(p) == ';') ++count;
  if (count % N != 0) {
    error(35, st);
    table_shape(N, K, D, count);
    return;
  }
  if (count / N != K + D + 1) {
    error(36, st);
    table_shape(N, K, D, count);
    return;
  }

  DATDES.IVB = N;
  for (int32_t i = 1; i <= N; ++i) VARCODE.VARCODE[std::size_t(i - 1)] = i;

  int32_t pos = P;
  for (int32_t i = 1; i <= N; ++i) {
    for (int32_t j = 1; j <= K + D + 2; ++j) tpatmx(i, j) = 0.0;
    for (int32_t j = 1; j <= K + D; ++j) {
      int32_t iv = 0, end = 0;
      double fv = 0.0;
      const int32_t start = pos;
      // A value the scanner refused: the table is refused with it, once.
      if (!read_number(st, pos, 0, iv, fv, end)) return;
      const double v = uncapped(
          st.s.substr(std::size_t(start - 1), std::size_t(std::max(pos - start, 0))), double(iv) + fv);
      if (j == 1) {
        tpatmx(i, 1) = v;
      } else if (j <= K) {
        tpatmx(i, j + 1) = v;
        if (v != 0.0) SIMPAR.NCATI[std::size_t(i - 1)] = j;
      } else {
        tpatmx(i, j + 2) = v;
      }
      ++pos;  // past the number's ending character
    }
    const std::string word{st.at(pos), st.at(pos + 1)};
    int32_t& model = SIMPAR.MODELI[std::size_t(i - 1)];
    if (word == "1P")
      model = 11;
    else if (word == "2P")
      model = 12;
    else if (word == "3P")
      model = 13;
    else if (word == "RA")
      model = 14;
    else if (word == "PC")
      model = 2;
    else if (word == "RS")
      model = 3;
    else if (word == "GR")
      model = 4;
    else if (word == "NR")
      model = 5;
    if (word == "PC") {
      // Partial credit: intercepts times the first slope, then cumulated on
      // the first one. The loops stay within the row's K + 2 columns.
      const int32_t ncat = std::min(SIMPAR.NCATI[std::size_t(i - 1)], K);
      const double slope = tpatmx(i, K + 3);
      tpatmx(i, 3) *= slope;
      for (int32_t c = 4; c <= ncat + 2; ++c) tpatmx(i, c) *= slope;
      for (int32_t c = 4; c <= ncat + 1; ++c) tpatmx(i, c) += tpatmx(i, 3);
    }
    while (pos <= st.E() && st.at(pos) != ',' && st.at(pos) != ';') ++pos;
    ++pos;
  }
  SIMPAR.true_rows = N;
}

void Parser::truecor(const Stmt& st, int32_t P) {
  const int32_t D = SIMPAR.SIMNDIM;
  if (D <= 0) {
    error(34, st);
    return;
  }
  const int64_t n = int64_t(D) * (D + 1) / 2;
  if (n > kTruecorRoom) {
    error_line(st, "(14X,'ERROR: TRUE CORRELATIONS HAVE ROOM FOR 19 DIMENSIONS AT MOST.')");
    return;
  }
  int32_t pos = P;
  for (int32_t k = 1; k <= n; ++k) {
    if (pos > st.E()) {
      // Fewer numbers than the lower triangle needs.
      error(36, st);
      return;
    }
    int32_t iv = 0, end = 0;
    double fv = 0.0;
    if (!read_number(st, pos, 0, iv, fv, end)) return;
    SIMPAR.TRUECOR[std::size_t(k - 1)] = double(iv) + fv;
    ++pos;
  }
  correlation_matrix(st, D);
}

void Parser::correlation_matrix(const Stmt& st, int32_t D) {
  const auto at = [](int64_t i, int64_t j) {
    return SIMPAR.TRUECOR[std::size_t(i * (i - 1) / 2 + j - 1)];
  };
  for (int32_t i = 1; i <= D; ++i)
    if (at(i, i) != 1.0) {
      error_text(st, rt::format("(' ERROR: THE TRUE CORRELATIONS (TC=) ARE NO CORRELATION MATRIX:',"
                                "' ELEMENT (',I2,',',I2,') OF THE DIAGONAL IS NOT 1.')",
                                {i, i}));
      return;
    }
  // Cholesky's pivots: a correlation matrix the abilities can be drawn from
  // has every pivot above 0.
  const auto n = std::size_t(D);
  std::vector<double> L(n * n, 0.0);
  bool definite = true;
  for (std::size_t j = 0; j < n && definite; ++j) {
    double d = at(int64_t(j + 1), int64_t(j + 1));
    for (std::size_t k = 0; k < j; ++k) d -= L[j * n + k] * L[j * n + k];
    if (!(d > 1e-10)) {
      definite = false;
      break;
    }
    L[j * n + j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < n; ++i) {
      double v = at(int64_t(i + 1), int64_t(j + 1));
      for (std::size_t k = 0; k < j; ++k) v -= L[i * n + k] * L[j * n + k];
      L[i * n + j] = v / L[j * n + j];
    }
  }
  if (!definite) {
    error_line(st,
               "(14X,' ERROR: THE TRUE CORRELATIONS (TC=) ARE NO CORRELATION MATRIX:',"
               "' IT IS NOT'/14X,' POSITIVE DEFINITE (EVERY CORRELATION LIES BETWEEN -1',"
               "' AND 1,',' AND NOT'/14X,' EVERY SET OF THEM IS POSSIBLE).')");
    return;
  }
  // Without a VARIANCES section the model's abilities are independent, and
  // so are the ones drawn: correlations would be read and never used.
  bool correlated = false;
  for (int32_t i = 2; i <= D; ++i)
    for (int32_t j = 1; j < i; ++j) correlated = correlated || at(i, j) != 0.0;
  if (correlated && FACINF.VARFORM == 0)
    error_line(st, "(14X,' ERROR: TC= SETS CORRELATIONS, BUT THE MODEL''S TRAITS ARE',"
                   "' UNCORRELATED (NO'/14X,' VARIANCES SECTION, OR MODEL=IDENTITY IN IT), AND',"
                   "' SO ARE THE ONES DRAWN.'/14X,' A VARIANCES SECTION THAT FREES THEM',"
                   "' (F1,F2=*;) DRAWS THEM CORRELATED.')");
}

void Parser::statement(const Stmt& st) {
  const int32_t S = 1, E = st.E();
  const std::string_view head = st.s.substr(0, std::min<std::size_t>(2, st.s.size()));
  int32_t key = 0;
  for (std::size_t k = 0; k < kKeys.size(); ++k)
    if (head == kKeys[k]) {
      key = int32_t(k) + 1;
      break;
    }
  if (key == 0 || key == OU) {
    error(2, st);
    return;
  }

  int32_t eqpos = 0;
  for (int32_t p = S + 2; p <= E; ++p)
    if (st.at(p) == '=') {
      eqpos = p;
      break;
    }
  int32_t P = eqpos + 1;
  bool no_value = false;  // BO and MB without "=" take 9999999
  if (eqpos == 0) {
    switch (key) {
      case MI:
        P = S + 2;
        break;
      case SA:
      case CR:
      case PA:
      case TU:
      case RA:
      case BU:
      case PR:
      case ME:
      case MA:
        P = E;  // an empty value
        break;
      case BO:
      case MB:
        no_value = true;
        P = E;
        break;
      default:
        error(1, st);
        return;
    }
  }
  const std::string word = eqpos == 0 ? std::string("  ") : std::string{st.at(P), st.at(P + 1)};
  // A keyword of one value given again: its last value counts, with a note.
  switch (key) {
    case TY:
    case RE:
    case SE:
    case SA:
    case DA:
    case CA:
    case DI:
    case TR:
    case TC:
    case BO:
    case MB:
    case TU:
    case RA:
    case BU:
      if (!first_time(seen, head))
        STMNOTE("SIMULATION", st.span(),
                given_again(st.s.substr(0, eqpos > 0 ? std::size_t(eqpos - 1) : st.s.size())));
      break;
    default:
      break;
  }

  int32_t iv = 0, end = 0;
  double fv = 0.0;
  switch (key) {
    case RE:
      read_one(st, P, 12, iv, fv, end);
      if (first_group) {
        SIMOPT.REPLICATION = iv;
        SIMOPT.REPNO = -9;
      } else if (iv != SIMOPT.REPLICATION) {
        error(10, st);
      }
      break;
    case NO:
      if (word == "YE")
        SIMOPT.NORM = 1;
      else if (word == "UN")
        SIMOPT.NORM = 0;
      else
        error(2, st);  // neither YES nor UNIFORM
      if (word == "YE" || word == "UN") no_effect(st);
      break;
    case SE: {
      const int32_t errors = RUNOPT.ERRCODE;
      RUNOPT.ERRCODE = 0;
      // A whole number of either sign, held in the seeds' range by their
      // rule: one message under this statement (SE=-0; is 0, no seed).
      read_one(st, P, 10, iv, fv, end);
      const bool refused = RUNOPT.ERRCODE != 0;
      RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors);
      if (refused) break;  // the scanner has said why
      if (const std::string fault = seed_fault(iv); !fault.empty()) {
        error_text(st, " ERROR: " + fault);
        break;
      }
      if (first_group)
        SEED = double(iv);
      else if (double(iv) != SEED)
        error(11, st);
      break;
    }
    case TX:
    case CR:
    case PR:
    case ME:
    case MA:
      no_effect(st);
      break;
    case TR:
      table(st, P);
      break;
    case TY:
      if (word == "DI")
        SIMOPT.SIMTYPE = 1;
      else if (word == "BO")
        SIMOPT.SIMTYPE = 2;
      else if (word == "SA")
        SIMOPT.SIMTYPE = 3;
      if (SIMOPT.SIMTYPE == 2) {
        int32_t paren = 0;
        for (int32_t p = P + 2; p <= E; ++p)
          if (st.at(p) == '(') {
            paren = p;
            break;
          }
        if (paren > 0) {
          int32_t pos = paren + 1;
          iv = 1;
          GETVAL(pos, E, iv, fv, st.span(), end, ')', ',', ';', 12);
          SIMOPT.NBOOT = iv;
        } else {
          SIMOPT.NBOOT = -1;
        }
      }
      break;
    case DA: {
      if (!first_group) {
        error(12, st);
        break;
      }
      int32_t p = P;
      if (st.at(p) == '\'') ++p;
      std::string name;
      while (p <= E - 1 && st.at(p) != '\'' && name.size() < 240) name.push_back(st.at(p++));
      SIMDATFN = name;  // blank-padded to 256 characters
      break;
    }
    case CA:
      // Counts that no pattern-matrix row can hold are refused here, before
      // any sum with the dimensions is formed.
      read_one(st, P, 12, iv, fv, end);
      if (iv < 0 || iv > PatternMatrixRecord::SLOTS) {
        error_line(st, "(14X,'ERROR: THE NUMBER OF CATEGORIES (CA=) MUST LIE IN 0 TO 30.')");
        break;
      }
      SIMPAR.JSCAT = iv;
      break;
    case DI:
      read_one(st, P, 12, iv, fv, end);
      if (iv < 0 || iv > RPATMX_DIMENSIONS) {
        error_line(st, "(14X,'ERROR: THE NUMBER OF DIMENSIONS (DI=) MUST LIE IN 0 TO 30.')");
        break;
      }
      SIMPAR.SIMNDIM = iv;
      break;
    case BO:
      if (no_value) {
        iv = 9999999;
      } else {
        read_one(st, P, 12, iv, fv, end);
      }
      resample(iv, st);
      break;
    case SA:
      // A word outside the list would save what was not asked for.
      if (eqpos != 0 && word != "NO" && word != "CO" && word != "SE") {
        error_line(st, "(14X,' ERROR: SAVE TAKES COMBINED, SEPARATE OR NO.')");
        break;
      }
      SIMOPT.SAVEDATA = 1;
      if (first_group) {
        if (word == "NO")
          SIMOPT.SAVEDATA = 0;
        else if (word == "CO")
          SIMOPT.SAVEMODE = 0;
        else if (word == "SE")
          SIMOPT.SAVEMODE = 1;
      } else if (word != (SIMOPT.SAVEMODE == 0 ? "CO" : SIMOPT.SAVEMODE == 1 ? "SE" : "")) {
        error(14, st);
      }
      break;
    case FO: {
      if (!first_group)
        rt::write(UNIT_LISTING,
                  "(' *** NOTE *** SIMULATION FORMAT GIVEN IN GROUP',I3/14X,'SUPERSEDES THE "
                  "FORMAT GIVEN IN ANY PREVIOUS GROUP.')",
                  {READIN_SAVED.GRPNO});
      formtext_flag = -1;
      FORMTEXT.set_blank();
      int32_t p = P;
      if (st.at(p) == '\'') ++p;
      std::string text;
      for (; p <= E - 1; ++p) {
        const char c = st.at(p);
        if (c == '\'') break;
        if (c == ' ') continue;
        if (text.size() == 240) {
          rt::write(UNIT_LISTING,
                    "(' *** WARNING *** READING OF SIMULATION FORMAT STOPPED AT',I4,' "
                    "CHARACTERS.'/17X,'TRY TO SHORTEN THE FORMAT.')",
                    {240});
          break;
        }
        text.push_back(c);
      }
      FORMTEXT = text;
      no_effect(st);
      break;
    }
    case MI:
      if (st.at(P) == 'X') {
        if (first_group) MIXFLAG = -1;
      } else {
        generate = true;
        SIMOPT.NBOOT = 0;
        SIMOPT.JKFLAG = 0;
      }
      break;
    case MB:
      if (!first_group && SIMOPT.MBBFLAG == 0) {
        error(16, st);
        break;
      }
      SIMOPT.MBBFLAG = -1;
      if (no_value) {
        iv = 9999999;
      } else {
        read_one(st, P, 12, iv, fv, end);
      }
      if (st.at(S + 2) != 'T') resample(iv, st);
      break;
    case TC:
      truecor(st, P);
      break;
    case PA:
      if (first_group) PARTFLAG = -1;
      if (DATDES.DMATRIX != 3) error(3, st);
      break;
    case TU:
    case RA: {
      read_one(st, P, 2, iv, fv, end);
      const double v = double(iv) + fv;
      double& kept = key == TU ? SIMSYN_SAVED.tune : SIMSYN_SAVED.ratio;
      if (first_group)
        kept = v;
      else if (v != kept)
        error(key == TU ? 21 : 22, st);
      break;
    }
    case BU:
      read_one(st, P, 12, iv, fv, end);
      if (first_group)
        SIMSYN_SAVED.burn = iv;
      else if (iv != SIMSYN_SAVED.burn)
        error(23, st);
      break;
    default:
      break;
  }
}

void Parser::finish(const Stmt& last) {
  // TYPE=JACKKNIFE is a jackknife as the flag is: it draws no cases.
  const bool part = PARTFLAG != 0, mix = MIXFLAG != 0,
             jk = SIMOPT.JKFLAG != 0 || SIMOPT.SIMTYPE == 3, boot = SIMOPT.NBOOT != 0,
             mbb = SIMOPT.MBBFLAG != 0;
  if (part && mix)
    error(26, last);
  else if (part && (generate || jk || boot || mbb))
    error(20, last);
  else if (mbb && (generate || jk))
    error(18, last);
  else if (generate && (boot || jk))
    error(17, last);
  else if (boot && jk)
    error(15, last);

  // Without a type the replications would neither read, draw nor generate
  // any data.
  if (SIMOPT.SIMTYPE == 0)
    error_line(last, "(14X,' ERROR: TYPE=GENERATE, BOOTSTRAP OR JACKKNIFE IS MISSING.')");

  const int32_t print = CTLCOM.print_level;
  if (print == 1)
    rt::write(UNIT_LISTING, "('<SIMSYN> JCAT=',I2,' JSCAT=',I2)", {RUNOPT.MAXCAT, SIMPAR.JSCAT});

  // Default pattern of generated items: the slopes move behind the
  // intercepts of JSCAT categories, the intercepts become free parameters.
  if (RUNOPT.MAXCAT == 0 && SIMPAR.JSCAT > 0) {
    const int64_t M = SIMPAR.JSCAT, F = std::max(FACINF.FACTORS, 0);
    const int32_t ivb = DATDES.IVB;
    if (ivb > PatternMatrixRecord::ROWS || M + F + 2 > PatternMatrixRecord::SLOTS ||
        F + 4 > PatternMatrixRecord::SLOTS) {
      error_line(
          last,
          "(14X,'ERROR: GENERATED ITEMS DO NOT FIT THE PATTERN MATRIX',' (600 ROWS, 30 SLOTS).')");
    } else {
      RUNOPT.MAXCAT = M;
      for (int32_t r = 1; r <= ivb; ++r) {
        std::array<int32_t, PatternMatrixRecord::SLOTS> slope{};
        for (int32_t d = 1; d <= F; ++d) slope[std::size_t(d - 1)] = PATTERN_MATRIX.at(r, 4 + d);
        for (int32_t d = 1; d <= F; ++d)
          PATTERN_MATRIX.at(r, M + 2 + d) = slope[std::size_t(d - 1)];
        for (int32_t s = 3; s <= M + 1; ++s) PATTERN_MATRIX.at(r, s) = (s - 3) * ivb + r;
        PATTERN_MATRIX.at(r, M + 2) = 0;
      }
      if (print == 1) {
        for (int32_t r = 1; r <= ivb; ++r) {
          std::array<int32_t, PatternMatrixRecord::SLOTS> row{};
          for (int32_t s = 1; s <= M + F + 2; ++s)
            row[std::size_t(s - 1)] = PATTERN_MATRIX.at(r, s);
          rt::write(UNIT_LISTING, "('<SIMSYN-IPATMX>',10I4)",
                    {std::span<const int32_t>(row.data(), std::size_t(M + F + 2))});
        }
      }
    }
  }

  if (print == 1 || print == 9) {
    rt::write(UNIT_LISTING, "('<SIMSYN>')");
    rt::write(UNIT_LISTING, "(' REPLICATION=',I4,' NORM=',I4)", {SIMOPT.REPLICATION, SIMOPT.NORM});
    rt::write(UNIT_LISTING, "(' SEED=',F12.0,' POPULATION=',I2)", {SEED, SIMOPT.SIMTYPE});
    rt::write(UNIT_LISTING, "(' OUTPUT=',A60,' DATA_PREFIX=',A6)",
              {OUTDATFN.view().substr(0, 60), std::string_view("      ")});
    const int32_t K = SIMPAR.JSCAT, D = SIMPAR.SIMNDIM;
    if (K > 0 && D > 0 && K + D + 2 <= kTableColumns) {
      const int32_t n = std::min(DATDES.IVB, kTableItems);
      for (int32_t i = 1; i <= n; ++i) {
        std::array<double, kTableColumns> row{};
        for (int32_t j = 1; j <= K + D + 2; ++j) row[std::size_t(j - 1)] = tpatmx(i, j);
        rt::write(UNIT_LISTING, "(' TPATMX=',10F6.2)",
                  {std::span<const double>(row.data(), std::size_t(K + D + 2))});
      }
    }
    rt::write(UNIT_LISTING, "('<SIMSYN> TRUE CORRELATION')");
    if (D > 0 && int64_t(D) * (D + 1) / 2 <= kTruecorRoom) {
      for (int32_t i = 1; i <= D; ++i)
        rt::write(UNIT_LISTING, "(10F6.2)",
                  {std::span<const double>(SIMPAR.TRUECOR.data() + std::size_t(i * (i - 1) / 2),
                                           std::size_t(i))});
    }
  }
}

}  // namespace

void SIMSYN(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT) {
  SIMPAR.JSCAT = 0;
  SIMPAR.SIMNDIM = 0;
  SIMPAR.true_rows = 0;
  SIMOPT.NORM = 0;
  Parser parser;
  parser.first_group = READIN_SAVED.GRPNO <= 1;

  Stmt last;
  for (const Statement& s : SectionStatements(NSTMT, LENS, TEXT)) {
    const Stmt st{std::string_view(s.text.data(), s.text.size())};
    parser.statement(st);
    last = st;
  }
  parser.finish(last);
}

}  // namespace pellam
