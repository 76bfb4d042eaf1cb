// subspe.cpp: the SPECIFICATION section parser.
#include "input/subspe.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "html/htmwri.h"
#include "input/errors.h"
#include "input/readin.h"
#include "input/scanners.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr std::string_view kKeywords = "MAMEANFODAEXKEFICAVAUSSUGRPLWFCLOMREVSLOMISEMCOUWTCRHKMUTEBI";
// Keywords looked at in pre-parse mode.
constexpr std::string_view kPreParsed[] = {"MA", "ME", "AN", "FO", "DA", "CA", "VA", "OM",
                                           "LO", "MI", "WT", "CR", "MU", "BI"};
// Method words of the ME statement (entries 4..16 of the value-word table).
constexpr std::string_view kMethodWords = "LSGLMLELEGERAGAGUNSEROHKQQ";

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One statement: characters 1..END (its ";" at END, when present).
struct Stmt {
  std::span<const char> text;
  int32_t END = 0;
  char operator()(int32_t k) const {
    return (k >= 1 && k <= static_cast<int32_t>(text.size())) ? text[static_cast<std::size_t>(k - 1)]
                                                              : ' ';
  }
};

struct Parse {
  const Stmt& S;
  int32_t& NERR;
  // The pre-parse: the numbers it reads are read again by the parse, which
  // notes a dropped fraction; the pre-parse drops it without the note.
  bool pre = false;
  // Whether the last number was read: false when a scanner refused it (its
  // one message is out, and the statement draws no other).
  mutable bool read = true;
  void error(int32_t code) const { SUBERR(code, NERR, S.text, S.END); }
  // The number of a keyword from POS (1-based), ending at ";": one number,
  // which a comma may not cut (GETONE).
  int32_t number(int32_t& POS, int32_t MODE, double& FVAL, int32_t& ENDFLAG) const {
    int32_t ival = 1;
    FVAL = 0.0;
    const bool whole = (MODE / 10) % 10 != 0;
    read = GETONE_READ(POS, S.END, ival, FVAL, S.text, ENDFLAG, pre && whole ? MODE - 10 : MODE);
    if (pre && whole) FVAL = 0.0;
    return ival;
  }
  // A number of a list from POS, ending at "," or ";".
  int32_t list_number(int32_t& POS, int32_t MODE, double& FVAL, int32_t& ENDFLAG) const {
    int32_t ival = 1;
    FVAL = 0.0;
    const int32_t errors = RUNOPT.ERRCODE;
    RUNOPT.ERRCODE = 0;
    GETVAL(POS, S.END, ival, FVAL, S.text, ENDFLAG, ',', ',', ';', MODE);
    read = RUNOPT.ERRCODE == 0;
    RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors);
    return ival;
  }
  int32_t number(int32_t& POS, int32_t MODE) const {
    double f = 0.0;
    int32_t e = 0;
    return number(POS, MODE, f, e);
  }
};

int32_t group_number() { return std::max<int32_t>(READIN_SAVED.GRPNO, 1); }

// The text of FO and WF: from E+1 (an opening apostrophe skipped) to a
// closing apostrophe or END-1, blanks dropped, stored in TEXT from its
// second position. ROOM characters at most: the ROOM-th character shifts
// the text left by one and ends the reading with WARNING (which names ROOM).
template <std::size_t N>
void read_format(const Stmt& S, int32_t E, Text<N>& TEXT, int32_t ROOM, std::string_view WARNING) {
  TEXT.set_blank();
  int32_t k = E + 1;
  if (S(k) == '\'') ++k;
  int32_t last = 1;  // last position filled
  for (; k <= S.END - 1 && S(k) != '\''; ++k) {
    const char c = S(k);
    if (c == ' ') continue;
    if (last + 1 > ROOM) {
      for (int32_t i = 1; i < ROOM; ++i)
        TEXT(static_cast<std::size_t>(i)) = TEXT(static_cast<std::size_t>(i + 1));
      TEXT(static_cast<std::size_t>(ROOM)) = c;
      rt::write(UNIT_LISTING, WARNING, {ROOM});
      return;
    }
    ++last;
    TEXT(static_cast<std::size_t>(last)) = c;
  }
  ADPREN(std::span<char>(TEXT.c.data(), N), last, ROOM);
}

// The data format must read the NVAR variables of a case: a text that
// cannot be parsed, or whose data edits cannot read numbers, would read
// garbage. A counted error naming the format.
void check_data_format() {
  std::string fmt(DATFMT.trimmed());
  fmt.erase(0, std::min(fmt.find_first_not_of(' '), fmt.size()));
  const int32_t nvar = std::max(CTLCOM.NVAR, 1);
  std::string why = rt::check_read_format(fmt, nvar);
  if (why.empty()) return;
  for (char& c : why) c = upper(c);
  rt::write(UNIT_LISTING,
            "(/' *** ERROR *** THE DATA FORMAT ',A/15X,'CANNOT READ THE',I6,' VARIABLES: ',A)",
            {std::string_view(fmt), nvar, std::string_view(why)});
  RUNOPT.ERRCODE += 1;
}

// A file name after E: an opening apostrophe skipped, up to the closing
// apostrophe; an unquoted name ends at the statement's ";". At most ROOM
// characters.
std::string read_name(const Stmt& S, int32_t E, std::size_t ROOM) {
  int32_t k = E + 1;
  const bool quoted = S(k) == '\'';
  if (quoted) ++k;
  std::string name;
  for (; k <= S.END && name.size() < ROOM; ++k) {
    const char c = S(k);
    if (c == (quoted ? '\'' : ';')) break;
    name.push_back(c);
  }
  return name;
}

void coexist_error() {
  rt::write(UNIT_LISTING,
            "(/' *** ERROR *** CLUSTER=... AND LOOP=... CANNOT COEXIST, AND ONLY'/15X,'ONE CLUSTER VARIABLE IS ALLOWED.')");
  RUNOPT.ERRCODE = 1;
}

// A variable named by WT in pre-parse mode, before any label is known: only
// a plain V<number> within NVAR is taken; 0 otherwise.
int32_t plain_variable(const Stmt& S, int32_t FROM) {
  if (upper(S(FROM)) != 'V') return 0;
  int32_t n = 0;
  int32_t k = FROM + 1;
  for (; k <= S.END && S(k) >= '0' && S(k) <= '9' && n < 100000; ++k) n = n * 10 + (S(k) - '0');
  if (k == FROM + 1 || (k <= S.END && S(k) != ';' && S(k) != ',')) return 0;
  return (n >= 1 && n <= CTLCOM.NVAR) ? n : 0;
}

}  // namespace

void ADPREN(std::span<char> TEXT, int32_t LAST, int32_t ROOM) {
  const int32_t size = static_cast<int32_t>(TEXT.size());
  auto at = [&](int32_t k) -> char& { return TEXT[static_cast<std::size_t>(k - 1)]; };
  if (LAST < 1 || LAST > size) return;
  if (size >= 2 && at(2) == '(' && at(LAST) == ')') return;
  if (LAST + 1 <= std::min(ROOM, size) && at(1) == ' ' && at(LAST + 1) == ' ') {
    at(1) = '(';
    at(LAST + 1) = ')';
  }
}

void SUBSPE(int32_t NSTM, std::span<const int32_t> LENS, std::span<const char> TEXT,
            double& FIVAL, int32_t MODE, bool SKIPVC, int32_t NLAB, std::span<const char> LAB) {
  const bool pre = (MODE & 1) != 0;
  const int32_t GRPNO = group_number();
  const bool first_group = GRPNO == 1;
  const std::size_t gslot = static_cast<std::size_t>(std::min(GRPNO, 100) - 1);
  int32_t NERR = 0;
  bool use_seen = false;
  int32_t wt_seen = 0;  // variable of the section's first WT statement
  bool format_seen = false;
  std::string group_seen;  // the value of the section's GROUP statement

  // Settings before the statements.
  FILENM[gslot].set_blank();
  DATDES.DATFLAG = 0;
  CTLCOM.cell_correction_mode = 1;
  CTLCOM.polychoric_switch = 0;
  TECOPT.cell_correction_constant = 0.5;
  TECOPT.WTVAR = 0;
  if (pre) DATDES.DMATRIX = 1;
  if (!pre) FIVAL = 0.0;
  if (!pre || MLVOPT.MULTYP == 2 || MLVOPT.MULTYP == 3) {
    DATDES.method_words = {3, 3, 1};
    DATDES.DMETHOD = 1;
    DATDES.DATUNIT = 8;
    DATDES.ANACODE = 0;
    DATDES.data_unit_count = 0;
    CTLCOM.NUSE = 0;
    TECOPT.MISTYP = 1;
    GRPCOM.GINDEX = 0;
    KEYCOM.flag = 0;
    if (first_group) {
      DATDES.DATKIND = 1;
      DATDES.NSTCHR = 0;
      DATDES.DMETHR = 0;
      TECOPT.MISCHAR = '*';
      MLVOPT.MULTYP = 0;
      MLVOPT.CLUSVAR = -1;
      PARTFLAG = 0;
    }
  }

  const int32_t nlab = std::clamp<int32_t>(NLAB, 0, static_cast<int32_t>(LAB.size() / LABLEN));
  // A ZUV data file names and counts its variables itself: without a
  // VARIABLES statement its count stands for it, so that USE, GROUP and the
  // end of the section see every variable of the file.
  if (!pre && DATDES.IVB == 0 && nlab > 0) DATDES.IVB = std::min(nlab, 499);
  std::vector<std::string> seen;  // the keywords of one value met so far
  for (const Statement& s : SectionStatements(NSTM, LENS, TEXT)) {
    const Stmt S{s.text, static_cast<int32_t>(s.text.size())};
    const Parse P{S, NERR, pre};
    const int32_t END = S.END;
    const std::string key{S(1), S(2)};
    int32_t kw = 0;
    for (int32_t k = 0; k < 30; ++k)
      if (kKeywords.substr(static_cast<std::size_t>(2 * k), 2) == key) kw = k + 1;
    if (kw == 0) {
      P.error(2);
      continue;
    }
    if (pre && std::find(std::begin(kPreParsed), std::end(kPreParsed), key) == std::end(kPreParsed))
      continue;
    int32_t e = 0;
    for (int32_t k = 3; k <= END; ++k) {
      if (S(k) == '=') {
        e = k;
        break;
      }
    }
    std::string_view name = key;
    const bool ca_m = (key == "CA" || key == "SU") && S(3) == 'M';
    if (ca_m) name = "CR";
    if (e == 0 && !ca_m) {
      P.error(1);
      continue;
    }
    const std::string word{S(e + 1), S(e + 2)};
    int32_t pos = e + 1;
    // A keyword of one value given again: the last one counts.
    static constexpr std::string_view kOneValue[] = {"DA", "FO", "CA", "VA", "OM", "RE",
                                                     "CL", "WT", "KE", "WF"};
    if (!pre && e != 0 &&
        std::find(std::begin(kOneValue), std::end(kOneValue), name) != std::end(kOneValue) &&
        !first_time(seen, name))
      STMNOTE("SPECIFICATION", S.text, given_again(std::string_view(S.text.data(), std::size_t(e - 1))));
    // A statement that the run reads and leaves without effect is named.
    const auto no_effect = [&] {
      if (!pre) STMNOTE("SPECIFICATION", S.text, "THIS STATEMENT HAS NO EFFECT.");
    };

    if (name == "MA") {
      if (word == "RA") {
        DATDES.DMATRIX = 3;
        if (DATDES.DATUNIT == 8) DATDES.DATUNIT = 9;
      } else if (word == "CO") {
        DATDES.DMATRIX = S(e + 3) == 'R' ? 4 : 1;
      } else if (word == "MO") {
        DATDES.DMATRIX = 2;
      } else {
        P.error(3);
      }
    } else if (name == "ME") {
      DATDES.method_words = {0, 0, 0};
      int32_t k = e + 1;
      while (k <= END) {
        const std::string w{S(k), S(k + 1)};
        int32_t m = 0;
        for (int32_t j = 0; j < 13; ++j)
          if (kMethodWords.substr(static_cast<std::size_t>(2 * j), 2) == w) {
            m = j + 4;
            break;
          }
        if (m == 0 || w == "SE" || w == "QQ") {
          P.error(4);
          break;
        }
        if (w == "UN") PARTFLAG = -1;
        if (w == "RO") DATDES.DMETHR = 1;
        while (k <= END && S(k) != ',' && S(k) != ';') ++k;
        if (k > END || S(k) == ';') break;
        ++k;
      }
    } else if (name == "AN") {
      no_effect();
      if (word == "CO")
        DATDES.ANACODE = S(e + 3) == 'R' ? 2 : 0;
      else if (word == "MO")
        DATDES.ANACODE = 1;
      else if (word == "ZS")
        DATDES.ANACODE = -1;
      else if (word == "CE")
        DATDES.ANACODE = -2;
      else
        P.error(5);
    } else if (name == "FO") {
      read_format(S, e, DATFMT, 240,
                  "(/' *** WARNING *** READING OF DATA FORMAT STOPPED AT',I4,' CHARACTERS.'/17X,'TRY TO SHORTEN THE FORMAT.')");
      DATDES.DATKIND = 2;
      format_seen = true;
    } else if (name == "WF") {
      no_effect();
      Text<128> weight_format;
      read_format(S, e, weight_format, 128,
                  "(/' *** WARNING *** READING OF WEIGHT FORMAT STOPPED AT',I4,' CHARACTERS.'/17X,'TRY TO SHORTEN THE FORMAT.')");
    } else if (name == "DA") {
      if (MLVOPT.CLUSVAR == 0 && !first_group) {
        rt::write(UNIT_LISTING,
                  "(/' *** ERROR *** WHEN LOOPING IS USED, ALL DATA MUST BE ON ONE'/15X,'FILE.  DATA=... CAN APPEAR ONLY IN THE FIRST GROUP.')");
        RUNOPT.ERRCODE += 1;
        continue;
      }
      DATDES.DATFLAG = 1;
      if (DATDES.DATUNIT == 8) DATDES.DATUNIT = 9;
      const std::string file = read_name(S, e, 128);
      FILENM[gslot] = input_file_name(file, MODELDIR.trimmed());
    } else if (name == "EX") {
      P.number(pos, 12);
      if (P.read) no_effect();
    } else if (name == "KE") {
      KEYCOM.flag = 1;
      KEYCOM.key_length = 0;
      int32_t k = e + 1;
      if (S(k) == '\'') ++k;
      std::string keys;
      for (; k <= END - 1 && S(k) != '\'' && keys.size() < 1024; ++k) keys.push_back(S(k));
      KEYCOM.key_text = keys;
      KEYCOM.key_length = static_cast<int32_t>(keys.size());
      rt::write(UNIT_LISTING, "(//'  ITEM KEYS ARE:'/A)", {std::string_view(keys)});
    } else if (name == "FI") {
      double f = 0.0;
      int32_t ef = 0;
      const int32_t iv = P.number(pos, 0, f, ef);
      FIVAL = static_cast<double>(iv) + f;
      if (P.read) no_effect();
    } else if (name == "CA" || name == "SU") {
      if (S(3) == 'T') continue;
      if (!SKIPVC) DATDES.NNN = P.number(pos, 12);
    } else if (name == "VA") {
      if (!SKIPVC) {
        const int32_t n = P.number(pos, 12);
        // VARCODE and the label table have room for 499 variables.
        if (n >= 500) {
          rt::write(UNIT_LISTING, "('***ERROR*** MODEL USES MORE THAN 500 ITEMS')");
          RUNOPT.ERRCODE += 2;
        } else {
          DATDES.IVB = n;
          CTLCOM.NVAR = n;
        }
      }
    } else if (name == "US") {
      use_seen = true;
      CTLCOM.NUSE = 1;
      int32_t k = e + 1;
      int32_t last_var = 0;
      for (;;) {
        int32_t type = 0, n1 = 0, n2 = 0, endflag = 0;
        GETTOO(LAB, nlab, S.text, END, 3, k, type, n1, n2, endflag);
        if (type == 0) break;
        if (type == 2) {
          P.error(14);
        } else if (n2 - n1 + 1 > 399) {
          P.error(8);
        } else {
          for (int32_t v = std::max(n1, 1); v <= std::min(n2, 500); ++v) {
            int32_t& code = VARCODE.VARCODE[static_cast<std::size_t>(v - 1)];
            if (code == 0) code = v;
          }
          last_var = std::min(n2, 500);
          if (CTLCOM.print_level == 1) {
            rt::write(UNIT_LISTING, "('<SUBSPE-USE-IVDIS=',20I4)",
                      {std::span<const int32_t>(VARCODE.VARCODE.data(),
                                                static_cast<std::size_t>(std::max(last_var, 0)))});
          }
        }
        if (endflag == 1 || k >= END) break;
        ++k;  // past the comma
      }
    } else if (name == "GR") {
      std::string g;
      for (int32_t k = e + 1; k <= END && S(k) != ';' && g.size() < 32; ++k) g.push_back(S(k));
      // A second grouping variable would replace the first and leave it
      // among the items: the run has one.
      if (!group_seen.empty()) {
        STMERR("SPECIFICATION", S.text,
               "A SECOND GROUP STATEMENT: THE GROUPING VARIABLE IS " + group_seen +
                   " ALREADY.\nA RUN HAS ONE GROUPING VARIABLE.");
        continue;
      }
      group_seen = g;
      const Text<32> want{g};
      const int32_t top = std::min({DATDES.IVB, nlab, 500});
      int32_t found = 0;
      for (int32_t v = 1; v <= top; ++v) {
        if (VARCODE.VARCODE[static_cast<std::size_t>(v - 1)] == 0) continue;
        const std::string_view entry(LAB.data() + static_cast<std::size_t>(v - 1) * LABLEN, LABLEN);
        if (want == entry) found = v;
      }
      // The grouping variable is looked for among the variables that a USE
      // statement before it selected. A name found nowhere would leave a
      // one-group run of a model file that asks for groups: it is an error.
      if (found > 0) {
        GRPCOM.GINDEX = found;
      } else {
        STMERR("SPECIFICATION", S.text,
               wrap_why("THE GROUPING VARIABLE " + g +
                        " IS NOT A VARIABLE SELECTED BY A USE STATEMENT BEFORE THE GROUP "
                        "STATEMENT."));
      }
    } else if (name == "PL") {
      RUNOPT.PLOTREQ = 1;
      PLTNAM.set_blank();
      // Beside the model file, as MODEL PLOT's name.
      const std::string plot = read_name(S, e, 128);
      const std::string_view trimmed = trim_right(plot);
      PLTNAM = trimmed.empty() ? plot : model_output_name(trimmed);
    } else if (name == "CL") {
      int32_t type = 0, n = 0, endflag = 0;
      GETLAB(LAB, nlab, S.text, END, 6, pos, type, n, endflag);
      if (type == 0) {
        // GETLAB has refused the name under the statement and its record;
        // what a cluster variable must be is told within that one message.
        rt::write(UNIT_LISTING,
                  "(15X,'CLUSTER VARIABLE MUST BE V FOLLOWED BY A NUMBER.'/15X,'A LABEL CANNOT BE READ.')");
      } else if (type == 2) {
        P.error(14);
      } else if (MLVOPT.CLUSVAR >= 0 && MLVOPT.CLUSVAR != n) {
        coexist_error();
      } else {
        MLVOPT.CLUSVAR = n;
        RUNOPT.JFREQ = n;
        if (MLVOPT.MULTYP == 0 && n > 0) MLVOPT.MULTYP = 1;
      }
    } else if (name == "OM") {
      OMITCODES.omitted_code = static_cast<double>(P.number(pos, 10));
    } else if (name == "RE") {
      OMITCODES.second_code = static_cast<double>(P.number(pos, 10));
    } else if (name == "VS") {
      int32_t type = 0, n = 0, endflag = 0;
      GETLAB(LAB, nlab, S.text, END, 6, pos, type, n, endflag);
      if (type == 2) P.error(14);
      no_effect();
    } else if (name == "LO") {
      if (MLVOPT.CLUSVAR >= 1) {
        coexist_error();
      } else {
        const int32_t n = P.number(pos, 12);
        if (!P.read) continue;
        no_effect();
        if (first_group) {
          MLVOPT.LOOPVAL = n;
          MLVOPT.CLUSVAR = 0;
          if (PARTFLAG != 0) P.error(17);
        } else if (n != MLVOPT.LOOPVAL) {
          P.error(9);
        }
      }
    } else if (name == "MI") {
      if (S(e + 3) == 'X' && word == "MI") {
        no_effect();
        if (first_group) {
          // The number follows the word: MIXTURE,n (or MIXTUREn); a second
          // "=" would end the statement in the reader.
          while (pos < END && S(pos) >= 'A' && S(pos) <= 'Z') ++pos;
          if (S(pos) == ',') ++pos;
          P.number(pos, 12);
          if (PARTFLAG != 0) P.error(13);
        }
      } else {
        const int32_t before = TECOPT.MISTYP;
        int32_t m = 0;
        if (word == "CO") m = 1;
        if (word == "MI" || word == "ME") m = 2;
        if (word == "JU") m = 3;
        if (word == "PA") m = 4;
        if (word == "ML") m = 5;
        if (word == "SK") m = 6;
        if (m == 0) {
          P.error(10);
        } else {
          TECOPT.MISTYP = m;
          if (m == 2 || m == 3) {
            rt::write(UNIT_LISTING,
                      "(/' *** MISSING = ',A2,' IS NOT IMPLEMENTED.  IT IS CHANGED',' TO MISSING = ',A2,'.')",
                      {std::string_view(word), std::string_view("ML")});
            TECOPT.MISTYP = 5;
          }
          if (!first_group && TECOPT.MISTYP != before) P.error(7);
          if (PARTFLAG != 0 && TECOPT.MISTYP != 1) P.error(11);
        }
      }
    } else if (name == "SE") {
      if (word != "FI" && word != "OB")
        P.error(12);
      else
        no_effect();
    } else if (name == "MC") {
      no_effect();
      TECOPT.MISCHAR = ' ';
      int32_t k = e + 1;
      if (S(k) == '\'') ++k;
      if (k < END && S(k) != '\'') TECOPT.MISCHAR = static_cast<unsigned char>(upper(S(k)));
    } else if (name == "OU") {
      if (word == "HT") {
        int32_t code = 0;
        HTMWRI(code);
      } else if (!pre) {
        STMERR("SPECIFICATION", S.text, "OUTPUT= TAKES HTML.");
      }
    } else if (name == "WT") {
      int32_t type = 1, n = 0, endflag = 0;
      if (pre && nlab == 0) {
        n = plain_variable(S, e + 1);
        if (n == 0) continue;  // resolved by the full pass against the labels
      } else {
        GETLAB(LAB, nlab, S.text, END, 6, pos, type, n, endflag);
      }
      if (type == 0) continue;
      if (type == 2) {
        P.error(14);
      } else if (TECOPT.WTVAR < 0) {
        P.error(15);
      } else if (wt_seen != 0 && wt_seen != n) {
        P.error(16);
      } else {
        TECOPT.WTVAR = n;
        wt_seen = n;
      }
    } else if (name == "CR") {
      if (TECOPT.WTVAR >= 1) {
        P.error(15);
      } else {
        TECOPT.WTVAR = -1;
        P.read = true;
        if (!pre && e != 0) {
          double f = 0.0;
          int32_t endflag = 0;
          P.list_number(pos, 2, f, endflag);
          if (P.read && endflag == -1 && pos < END) {
            ++pos;
            P.list_number(pos, 2, f, endflag);
          }
        }
        if (P.read) no_effect();
      }
    } else if (name == "HK" || name == "MU") {
      if (first_group) {
        if (S(e + 1) == 'H')
          MLVOPT.MULTYP = 1;
        else if (word == "ML")
          MLVOPT.MULTYP = 2;
        else if (S(e + 1) == 'M')
          MLVOPT.MULTYP = 3;
      }
    } else if (name == "TE") {
      no_effect();
    } else if (name == "BI") {
      CTLCOM.BINFLAG = -1;
    }
  }

  if (!pre && format_seen) check_data_format();

  // End of the section: VARCODE(1..IVB) becomes the list of item variables.
  const int32_t ivb = std::clamp<int32_t>(DATDES.IVB, 0, 500);
  auto code = [&](int32_t v) -> int32_t& { return VARCODE.VARCODE[static_cast<std::size_t>(v - 1)]; };
  if (GRPCOM.GINDEX >= 1 && GRPCOM.GINDEX <= 500) code(GRPCOM.GINDEX) = 0;
  if (RUNOPT.JFREQ >= 1 && RUNOPT.JFREQ <= 500) code(RUNOPT.JFREQ) = 0;
  int32_t count = 0;
  for (int32_t v = 1; v <= ivb; ++v)
    if (code(v) != 0) ++count;
  if (!use_seen && count == 0) {
    for (int32_t v = 1; v <= ivb; ++v) code(v) = v;
    count = ivb;
  }
  if (count != ivb) {
    int32_t k = 0;
    for (int32_t v = 1; v <= ivb; ++v)
      if (code(v) != 0) code(++k) = code(v);
    for (int32_t v = k + 1; v <= ivb; ++v) code(v) = 0;
    DATDES.IVB = count;
  }
  if (DATDES.data_unit_count == 0)
    for (int32_t v = 1; v <= std::min<int32_t>(DATDES.IVB, 400); ++v)
      DATDES.data_units[static_cast<std::size_t>(v - 1)] = 1;
  if (CTLCOM.print_level == 1) {
    const std::span<const int32_t> list(VARCODE.VARCODE.data(),
                                        static_cast<std::size_t>(std::clamp(DATDES.IVB, 0, 500)));
    rt::write(UNIT_LISTING, "('<SUBSPE> IVB=',I4)", {DATDES.IVB});
    rt::write(UNIT_LISTING, "(9X,'IVDIS=',20I4)", {list});
    rt::write(UNIT_LISTING, "(9X,'MISTYP=',I2)", {TECOPT.MISTYP});
    rt::write(UNIT_LISTING, "(9X,'NNN=',I5)", {DATDES.NNN});
    rt::write(UNIT_LISTING, "(9X,'MULTYP=',I2)", {MLVOPT.MULTYP});
  }
}

}  // namespace pellam
