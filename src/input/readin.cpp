// readin.cpp: READIN, SKIP, LIST80 and KHFFIL.
#include "input/readin.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "core/model_files.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "input/scanners.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Section keys, three letters each, in section-code order; the first match
// wins, so STA (19) and EQU (26) are never selected.
constexpr std::string_view kKeys =
    "TITSPELABEQUVARCOVMODLMTSIMINECONOUTSTAINTFACPRIMATMEASTADIFDEFSAVTECTRAKUREQUEND";

constexpr std::string_view kNames[27] = {
    "TITLE              ", "SPECIFICATION      ", "LABELS             ",
    "EQUATE             ", "VARIANCES          ", "COVARIANCES        ",
    "MODEL              ", "LMTEST             ", "SIMULATION         ",
    "INEQUALITIES       ", "CONSTRAINTS        ", "OUTPUT             ",
    "STATISTICS         ", "INTERACTION        ", "FACTOR             ",
    "PRINT              ", "MATRIX             ", "MEANS              ",
    "STANDARD DEVIATIONS", "DIF                ", "DEFINE             ",
    "SAVE               ", "TECHNICAL          ", "TRANSFORMATIONS    ",
    "KURTOSIS           ", "EQUATION           ", "END                ",
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A header that names no section is a mistyped one: whatever follows it
// would be read as another section than the one written (or not at all),
// so it is a counted error naming the record.
void invalid_header(int32_t slash, int32_t len, bool too_short) {
  CTLCOM.PAGELN += 2;
  const std::string header(STMBUF.input_line.view().substr(
      static_cast<std::size_t>(slash - 1), static_cast<std::size_t>(len - slash + 1)));
  if (too_short)
    rt::write(UNIT_LISTING,
              "(' *** ERROR *** RECORD',I5,': ',A,' NAMES NO SECTION.'/15X,"
              "'A SECTION IS NAMED BY THE FIRST THREE LETTERS AFTER THE \"/\".')",
              {CTLCOM.LINENO, std::string_view(header)});
  else
    rt::write(UNIT_LISTING,
              "(' *** ERROR *** RECORD',I5,': ',A,' NAMES NO SECTION.'/15X,"
              "'THE MODEL FILE IS NOT READ BEYOND IT.')",
              {CTLCOM.LINENO, std::string_view(header)});
  RUNOPT.ERRCODE += 1;
}

// The section named after the "/" at column SLASH of the input line: by
// the first three non-blank characters, in upper or lower case. 0 when
// fewer follow, SEC_UNKNOWN when they name no section.
int32_t header_code(int32_t slash, int32_t len) {
  const Text<80>& line = STMBUF.input_line;
  std::string key;
  for (int32_t k = slash + 1; k <= len && key.size() < 3; ++k) {
    const char c = line(k);
    if (c == ' ' || c == READIN_SAVED.TAB) continue;
    key.push_back(upper(c));
  }
  if (key.size() < 3) return 0;
  for (int32_t i = 0; i < 27; ++i)
    if (kKeys.substr(static_cast<std::size_t>(3 * i), 3) == key) return i + 1;
  return SEC_UNKNOWN;
}

// Whether the records of section CODE hold statements (the reader
// compresses them); TITLE, MATRIX, MEANS, STANDARD DEVIATIONS and KURTOSIS
// hold other text, END and an unknown header end the group.
bool holds_statements(int32_t code) {
  return code >= 1 && code < SEC_END && code != SEC_TITLE && code != SEC_MATRIX &&
         code != SEC_MEANS && code != 19 && code != SEC_KURTOSIS;
}

// The column at which statement text begins on the header record whose
// "/" stands at column SLASH: after the key's three characters and the
// letters that continue its word (/TECHNICAL ITER=3;). 0 when the rest of
// the record holds no statement: nothing, a comment, or words without "="
// or ";" (the second word of /STANDARD DEVIATIONS).
int32_t header_statement_column(int32_t slash, int32_t len) {
  const Text<80>& line = STMBUF.input_line;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  int32_t k = slash + 1, taken = 0;
  for (; k <= len && taken < 3; ++k)
    if (line(k) != ' ' && line(k) != READIN_SAVED.TAB) ++taken;
  while (k <= len && letter(line(k))) ++k;
  int32_t first = 0;
  for (int32_t j = k; j <= len; ++j) {
    const char c = line(j);
    if (c == ' ' || c == READIN_SAVED.TAB) continue;
    if (first == 0) {
      if (c == '!') return 0;
      first = j;
    }
    if (c == '=' || c == ';') return first;
  }
  return 0;
}

// Header record: the section its key names. Statement text after the key
// is kept for the next call, which reads it as if it stood on a record of
// its own after the header: a statement is never dropped.
void read_header(int32_t slash, int32_t len) {
  const int32_t code = header_code(slash, len);
  if (code == 0) {
    invalid_header(slash, len, true);
    return;
  }
  if (code == SEC_UNKNOWN) invalid_header(slash, len, false);
  CTLCOM.section_code = code;
  if (!holds_statements(code)) return;
  if (const int32_t from = header_statement_column(slash, len); from != 0) {
    READIN_SAVED.header_text = std::string(STMBUF.input_line.view());
    READIN_SAVED.header_from = from;
  }
}

// A "/" at column SLASH after a statement's ";" that names a section: a
// header written at the end of a statement record, which the reader would
// take for statement text, leaving the run without the section. It is a
// counted error naming the record; the rest of the record is not read.
bool header_after_statement(int32_t slash, int32_t len) {
  const int32_t code = header_code(slash, len);
  if (code == 0 || code == SEC_UNKNOWN) return false;
  const Text<80>& line = STMBUF.input_line;
  CTLCOM.PAGELN += 2;
  const std::string header(line.view().substr(static_cast<std::size_t>(slash - 1),
                                              static_cast<std::size_t>(len - slash + 1)));
  rt::write(UNIT_LISTING,
            "(' *** ERROR *** RECORD',I5,': THE SECTION HEADER ',A,' FOLLOWS A STATEMENT.'/15X,"
            "'A HEADER BEGINS A RECORD OF ITS OWN.')",
            {CTLCOM.LINENO, std::string_view(header)});
  RUNOPT.ERRCODE += 1;
  return true;
}

// Compression of columns FROM..LEN of the input line into the statement buffer.
void compress(int32_t from, int32_t len) {
  const int32_t sec = CTLCOM.section_code;
  if (sec == SEC_TITLE || sec == SEC_MATRIX || sec == SEC_MEANS || sec == 19 ||
      sec == SEC_KURTOSIS)
    return;
  ReadinSaved& S = READIN_SAVED;
  Text<80>& line = STMBUF.input_line;
  Text<80>& buf = STMBUF.statement_buffer;
  auto put = [&](char c) {
    if (CTLCOM.STMLEN < 80) buf(static_cast<std::size_t>(++CTLCOM.STMLEN)) = c;
  };
  for (int32_t k = from; k <= len; ++k) {
    char c = line(k);
    if (c == '"') {
      line(k) = '\'';
      c = '\'';
    }
    if (c == '\'') {
      S.in_quotes = !S.in_quotes;
      put(c);
      continue;
    }
    if (S.in_quotes) {
      put(c);
      continue;
    }
    if (c == ' ' || c == S.TAB) continue;
    if (c == '!') break;
    if (c == '/' && CTLCOM.STMLEN > 0 && buf(static_cast<std::size_t>(CTLCOM.STMLEN)) == ';' &&
        header_after_statement(k, len))
      break;
    put(upper(c));
  }
}

}  // namespace

// What shows that a text file (the model file, a parameter CSV file) is in
// an encoding it cannot be read in, looking at RECORD, the record after
// LINE records: a UTF-16 or UTF-32 byte-order mark, a second or incomplete
// UTF-8 mark before the first record, or a NUL byte anywhere (UTF-16 text
// without a mark has one in every other byte); empty when none. MARKED: the
// reader dropped a UTF-8 mark before RECORD (as every text read does);
// otherwise one at its start is dropped here. Bytes from 128 up that are
// not UTF-8 (Latin-1 letters) are read as they are, as they always were.
std::string foreign_encoding(std::string_view record, int32_t line, bool marked) {
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  if (line == 0) {
    // What follows a UTF-8 mark is looked at as the file's start is.
    std::string_view rest = record;
    if (!marked && rest.starts_with(mark)) {
      rest.remove_prefix(mark.size());
      marked = true;
    }
    if (rest.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
        rest.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
      return "A UTF-32 BYTE-ORDER MARK";
    if (rest.starts_with("\xFF\xFE") || rest.starts_with("\xFE\xFF"))
      return "A UTF-16 BYTE-ORDER MARK";
    if (marked && rest.starts_with(mark)) return "A SECOND BYTE-ORDER MARK";
    // A model file starts with a section header, a blank line or a
    // comment: an EF byte there that does not begin the mark EF BB BF is a
    // mark cut short.
    if (rest.starts_with("\xEF")) return "AN INCOMPLETE BYTE-ORDER MARK";
  }
  if (record.find('\0') != std::string_view::npos)
    return "A NUL BYTE (X'00') IN LINE " + std::to_string(line + 1);
  return {};
}

std::string foreign_encoding_of_unit(int UNIT) {
  std::string record, found;
  for (int32_t line = 0; found.empty() && rt::read_line(UNIT, record); ++line) {
    found = foreign_encoding(record, line, rt::byte_order_mark(UNIT));
    if (!record.empty()) break;
  }
  rt::rewind(UNIT);
  return found;
}

namespace {

// The model file cannot be read: the listing and the window say why, and
// the run stops (status 1) before the record is echoed; the echo file, which
// cannot hold the file as read, goes unless it is to be kept.
[[noreturn]] void refuse_encoding(const std::string& found) {
  const std::string line = " *** ERROR *** THE MODEL FILE IS NOT UTF-8 OR ASCII: " + found;
  rt::write(UNIT_LISTING, "(/A/15X,'SAVE IT AS UTF-8 OR ASCII TEXT.  PROGRAM STOPPED.')",
            {std::string_view(line)});
  RUNOPT.ERRCODE += 1;
  if (RUNOPT.KEEPKHF == 0) KHFFIL(1);
  rt::stop(1, line);
}

}  // namespace

void reset_readin_saved() { READIN_SAVED = ReadinSaved{}; }

std::string_view section_name(int32_t CODE) {
  if (CODE < 1 || CODE > 27) return "                   ";
  return kNames[CODE - 1];
}

void READIN() {
  ReadinSaved& S = READIN_SAVED;
  Text<80>& line = STMBUF.input_line;
  std::string record;
  if (S.header_from != 0) {
    // The statements written on the header's record, read as the record
    // after it (the record is echoed and counted once, as the header).
    line.assign(S.header_text);
    const int32_t from = S.header_from;
    S.header_from = 0;
    S.header_text.clear();
    CTLCOM.STMLEN = 0;
    STMBUF.statement_buffer.set_blank();
    compress(from, NBLANK(line.view()));
    S.quoted_lines = S.in_quotes ? 1 : 0;
    return;
  }
  for (;;) {
    if (!rt::read_line(UNIT_MODEL, record)) {
      if (rt::record_too_long(UNIT_MODEL) && !S.at_end) {
        // A file without line ends: nothing after the line is read.
        rt::write(UNIT_LISTING,
                  "(/' *** ERROR *** LINE',I8,' OF THE MODEL FILE IS LONGER THAN',I8,"
                  "' CHARACTERS.'/15X,'THE REST OF THE FILE IS NOT READ.')",
                  {CTLCOM.LINENO + 1, int32_t(rt::MAX_RECORD)});
        RUNOPT.ERRCODE += 1;
      }
      CTLCOM.section_code = SEC_END;
      S.in_quotes = false;
      S.quoted_lines = 0;
      S.at_end = true;
      return;
    }
    // A UTF-8 byte-order mark that an editor put at the start of the file
    // is no text of the first record: the unit has dropped it.
    if (const std::string found =
            foreign_encoding(record, CTLCOM.LINENO, rt::byte_order_mark(UNIT_MODEL));
        !found.empty())
      refuse_encoding(found);
    // Columns beyond 80 are not read; a CR left before the line end is not text.
    if (record.size() > 80) record.resize(80);
    line.assign(record);

    CTLCOM.PAGELN += 1;
    CTLCOM.LINENO += 1;
    if (S.ECHOSW) {
      if (CTLCOM.PAGELN > 60) CTLCOM.PAGELN = 4;
      if (ECHOIO.echo_unit > 0) rt::write(ECHOIO.echo_unit, "(A80)", {line.view()});
      // The record number widens beyond 9999 records.
      rt::write(UNIT_LISTING, "(2X,A,2X,A80)", {rt::int_field(CTLCOM.LINENO, 4), line.view()});
    }

    CTLCOM.STMLEN = 0;
    STMBUF.statement_buffer.set_blank();
    const int32_t len = NBLANK(line.view());

    if (S.in_quotes) {
      compress(1, len);
    } else {
      // Leading TABs count as blanks, as they do inside statements.
      int32_t first = 0;
      for (int32_t k = 1; k <= len; ++k) {
        if (line(k) != ' ' && line(k) != S.TAB) {
          first = k;
          break;
        }
      }
      if (first == 0) continue;            // empty or blank record
      if (line(first) == '!') continue;    // comment line
      if (line(first) == '/')
        read_header(first, len);
      else
        compress(first, len);
    }

    if (S.in_quotes) {
      S.quoted_lines += 1;
      if (S.quoted_lines >= 11) {
        rt::write(UNIT_LISTING,
                  "(' *** WARNING *** MORE THAN TEN LINES ARE INSIDE QUOTES.'/17X,'A QUOTE MAY BE MISSING.')");
        S.quoted_lines = 0;
      }
    } else {
      S.quoted_lines = 0;
    }
    return;
  }
}

void SKIP() {
  const int32_t sec = CTLCOM.section_code;
  do {
    READIN();
  } while (CTLCOM.section_code == sec && !READIN_SAVED.at_end);
}

void LIST80(int32_t& CHARS, int32_t& NSTM, std::span<int32_t> SECPOS, std::span<int32_t> STMLIST,
            std::span<char> CWG, bool DEFOK, int32_t MAXSTM, bool& LABSEEN, int32_t& CHARREM) {
  const int32_t GRPNO = READIN_SAVED.GRPNO;
  const bool group_ok = GRPNO >= 1 && GRPNO <= static_cast<int32_t>(SECWORD.size());
  std::fill(SECPOS.begin(), SECPOS.end(), -1);
  std::array<bool, 31> seen{};  // section codes 1..30
  bool title_taken = false;
  int32_t labels_chars = 0;
  if (group_ok) SECWORD[static_cast<std::size_t>(GRPNO - 1)] = 0;
  GRPCOM.DIFREQ = 0;
  GRPCOM.DIFTEST = 0;
  SIMOPT.SIMPRES = 0;
  CHARS = 0;
  NSTM = 0;
  LABSEEN = false;

  STATEMENT_RECORDS = StatementRecords{};
  const int32_t lines_before = CTLCOM.LINENO;
  // No section before the group's first header: a record of text read now
  // stands outside every section.
  CTLCOM.section_code = 0;
  READIN();
  // No record but blank ones, comments or a byte-order mark: no input.
  if (CTLCOM.LINENO == lines_before || READIN_SAVED.at_end) {
    if (lines_before == 0)
      rt::write(UNIT_LISTING,
                "(' *** NOTE *** ','NO PROGRAM INPUT WAS FOUND, SO THE PROGRAM STOPPED.')");
    else
      rt::write(UNIT_LISTING,
                "(' *** NOTE *** ','NO MORE PROGRAM INPUT WAS FOUND, SO THE PROGRAM STOPPED.')");
    RUNOPT.ERRCODE = 1;
    return;
  }
  const std::string_view first_record = STMBUF.input_line.view();
  const std::size_t first_text = first_record.find_first_not_of(std::string{' ', READIN_SAVED.TAB});
  const bool header_record =
      first_text != std::string_view::npos && first_record[first_text] == '/';
  if (CTLCOM.section_code == 0 && !header_record) {
    // Text before the first header belongs to no section: it would end the
    // reading of the file with no word on why. It is an error naming its
    // record; the records up to the first header are passed over, and the
    // sections after it are read.
    CTLCOM.PAGELN += 2;
    rt::write(UNIT_LISTING,
              "(' *** ERROR *** RECORD',I5,': TEXT BEFORE THE FIRST SECTION HEADER.'/15X,"
              "'A MODEL FILE BEGINS WITH A HEADER (/TITLE): IT IS NOT READ.')",
              {CTLCOM.LINENO});
    RUNOPT.ERRCODE += 1;
    while (CTLCOM.section_code == 0 && !READIN_SAVED.at_end) READIN();
  }

  // Stores the current section in position slot SLOT; false when the group
  // reading ends on an error.
  auto store = [&](int32_t slot) -> bool {
    if (slot >= 0 && static_cast<std::size_t>(slot) < SECPOS.size())
      SECPOS[static_cast<std::size_t>(slot)] = CHARS * 1000 + NSTM;
    if (NSTM > 999) {
      rt::write(UNIT_LISTING,
                "(/' *** ERROR *** IN GROUP',I3,' THERE ARE MORE THAN 999',' COMMANDS'/15X,' BEFORE THIS SECTION.  TO RUN THIS MODEL,'/' 1. MOVE THE LARGEST SECTION (MOST SEMICOLONS) TO JUST BEFORE',' /END.'/' 2. USE SHORTCUTS IN THE VARIANCE AND COVARIANCE',' SECTIONS.'/' (E.G. V1 TO V20 = *;')",
                {GRPNO});
      RUNOPT.ERRCODE = 1;
      return false;
    }
    // The count word itself must lie in the statement list.
    if (NSTM < 0 || NSTM > MAXSTM || static_cast<std::size_t>(NSTM) >= STMLIST.size()) {
      rt::write(UNIT_LISTING, "(' *** ERROR *** NOT ENOUGH MEMORY TO STORE KOV INSTRUCTIONS.')");
      RUNOPT.ERRCODE += 1;
      return false;
    }
    int32_t& count = STMLIST[static_cast<std::size_t>(NSTM)];
    const std::span<int32_t> lens = STMLIST.subspan(static_cast<std::size_t>(NSTM) + 1);
    const std::span<char> cwn =
        CWG.subspan(std::min(static_cast<std::size_t>(std::max(CHARS, 0)), CWG.size()));
    int32_t remaining = CHARREM - CHARS;
    STOGEN(CHARS, NSTM, count, lens, cwn, MAXSTM - NSTM, remaining);
    if (remaining < 0) {
      CHARREM = -1;
      return false;
    }
    return true;
  };
  // A section that the run reads and leaves without effect is named, so
  // that nobody takes it for part of the analysis.
  auto no_effect = [&] {
    CTLCOM.PAGELN += 1;
    std::string name(section_name(CTLCOM.section_code));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    rt::write(UNIT_LISTING, "(' *** NOTE *** THE ',A,' SECTION HAS NO EFFECT IN THIS PROGRAM.')",
              {std::string_view(name)});
  };
  // A section read by its line parser; a parser not plugged in skips it.
  auto line_parser = [&](void (*parser)()) {
    const int32_t sec = CTLCOM.section_code;
    if (parser != nullptr) parser();
    if (CTLCOM.section_code == sec && !READIN_SAVED.at_end) SKIP();
  };

  for (;;) {
    const int32_t S = CTLCOM.section_code;
    if (S >= 1 && S <= 30) {
      if (seen[static_cast<std::size_t>(S)])
        rt::write(UNIT_LISTING,
                  "(' *** WARNING *** ','THE FOLLOWING SECTION APPEARS MORE THAN ONCE IN THIS GROUP'/17X,'ONLY THE LAST SECTION IS USED: ',A)",
                  {section_name(S)});
      seen[static_cast<std::size_t>(S)] = true;
    }
    if (S == SEC_END || S == SEC_UNKNOWN || S < 1 || S > SEC_UNKNOWN) break;

    switch (S) {
      case SEC_TITLE:
        if (title_taken) {
          SKIP();
          break;
        }
        READIN();
        if (CTLCOM.section_code != SEC_TITLE) break;
        if (group_ok) GRPTITLE[static_cast<std::size_t>(GRPNO - 1)] = STMBUF.input_line.view().substr(0, 60);
        title_taken = true;
        SKIP();
        break;
      case SEC_SPECIFICATION:
        if (!store(8)) return;
        break;
      case SEC_LABELS:
        LABSEEN = true;
        labels_chars = CHARS;
        if (!store(3)) return;
        if (CHARS == labels_chars) LABSEEN = false;
        break;
      case SEC_EQUATE:
        EQTCOM.EQTRUN = 1;
        if (!store(0)) return;
        break;
      case SEC_VARIANCES:
        SIMOPT.VARPRES = 1;
        if (!store(1)) return;
        break;
      case SEC_COVARIANCES:
        no_effect();
        SIMOPT.VARPRES = 1;
        if (!store(2)) return;
        break;
      case SEC_MODEL:
        RUNOPT.MODELPRES = 1;
        if (!store(5)) return;
        break;
      case SEC_LMTEST:
        no_effect();
        SIMOPT.LMTPRES = 1;
        if (!store(4)) return;
        break;
      case SEC_SIMULATION:
        SIMOPT.SIMPRES = 1;
        if (!store(9)) return;
        break;
      case SEC_INEQUALITIES: {
        no_effect();
        const int32_t word = NSTM;
        if (!store(7)) return;
        SIMOPT.NINEQ = STMLIST[static_cast<std::size_t>(word)];
        break;
      }
      case SEC_CONSTRAINTS:
        RUNOPT.CONPRES = 1;
        if (!store(6)) return;
        break;
      case SEC_OUTPUT:
        no_effect();
        STMBUF.OUTPRES = 1;
        line_parser(LINE_PARSERS.INFSYN);
        break;
      case SEC_STATISTICS:
        RUNOPT.STATPRES = 1;
        if (!store(12)) return;
        break;
      case SEC_INTERACTION:
        rt::write(UNIT_LISTING, "(/' *** ERROR *** THIS SECTION IS NOT IMPLEMENTED YET.')");
        RUNOPT.ERRCODE = 1;
        return;
      case SEC_FACTOR:
        FACINF.FACPRES = 1;
        if (!store(14)) return;
        break;
      case SEC_PRINT:
        line_parser(LINE_PARSERS.PRTOUT);
        break;
      case SEC_MEANS:
        if (DATDES.MSDFLAG == 0)
          DATDES.MSDFLAG = 1;
        else if (DATDES.MSDFLAG == 2)
          DATDES.MSDFLAG = 3;
        SKIP();
        break;
      case SEC_DIF:
        GRPCOM.DIFREQ = 1;
        if (!store(13)) return;
        break;
      case SEC_DEFINE:
        if (DEFOK) {
          if (!store(11)) return;
        } else {
          rt::write(UNIT_LISTING,
                    "(' *** ERROR *** ','THE DEFINE SECTION CANNOT BE INTERPRETED BECAUSE PARAMETER'/17X,'NAMES FROM A PREVIOUS RUN ARE NOT AVAILABLE.')");
          RUNOPT.ERRCODE = 1;
          SKIP();
        }
        break;
      case SEC_SAVE:
        line_parser(LINE_PARSERS.SAVSYN);
        break;
      case SEC_TECHNICAL:
        line_parser(LINE_PARSERS.HITECH);
        break;
      default:  // MATRIX, TRANSFORMATIONS, KURTOSIS (and the unreachable 19, 26)
        no_effect();
        SKIP();
        break;
    }
  }

  // End of the group.
  if (MLVOPT.MULTYP == 2) {
    if (seen[SEC_MODEL]) {
      if (DATDES.NGRDEF > 1)
        rt::write(UNIT_LISTING,
                  "(' *** NOTE *** ','WHEN MULTILEVEL = ML AND A MODEL SECTION IS USED,'/14X,'KOV ASSUMES THAT THERE IS ONE GROUP.')");
      DATDES.NGRDEF = 1;
    } else if (DATDES.NGRDEF == 1) {
      rt::write(UNIT_LISTING,
                "(' *** NOTE *** ','WHEN MULTILEVEL = ML AND NO MODEL SECTION IS USED,'/14X,'KOV ASSUMES THAT THERE ARE TWO GROUPS.')");
      DATDES.NGRDEF = 2;
    }
  }
  if (DATDES.NGRDEF < 2)
    rt::write(UNIT_LISTING, "(//5X,A,' RECORDS OF INPUT MODEL FILE WERE READ')",
              {rt::int_field(CTLCOM.LINENO, 4)});
  else
    rt::write(UNIT_LISTING,
              "(//5X,A,' CUMULATED RECORDS OF INPUT MODEL FILE WERE READ',' (GROUP',I4,')')",
              {rt::int_field(CTLCOM.LINENO, 4), GRPNO});

  int32_t word = 0;
  for (int32_t k = 1; k <= 30; ++k)
    if (seen[static_cast<std::size_t>(k)]) word += int32_t{1} << (k - 1);
  if (group_ok) SECWORD[static_cast<std::size_t>(GRPNO - 1)] = word;

  if (DATDES.NGRDEF == GRPNO && STMBUF.OUTPRES != 0 && GOTSEC(SEC_SIMULATION, 0)) {
    auto& flags = STMBUF.output_flags;
    flags[13] = 1;
    if (flags[7] != 0 || flags[8] != 0 || flags[9] != 0) {
      flags[7] = flags[8] = flags[9] = 0;
      rt::write(UNIT_LISTING,
                "(/' *** NOTE: BECAUSE CODEBOOK IS PRODUCED, WEIGHT MATRIX AND'/'           LMTEST AND WTEST RESULTS ARE NOT WRITTEN ONTO'/11X,A)",
                {OUTDATFN.view()});
    }
  }
}

namespace {

// True when A and B name the same existing file, by whatever name.
bool same_file(std::string_view a, std::string_view b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (a.empty() || b.empty()) return false;
  const fs::path pa{std::string(a)}, pb{std::string(b)};
  if (!fs::exists(pa, ec) || !fs::exists(pb, ec)) return false;
  return fs::equivalent(pa, pb, ec);
}

// True when FILE is an echo file left by an earlier run: a regular file
// whose first record is the echo's opening marker line. The only file the
// echo file may replace; any other, even an empty one, may be a file the
// model file names later. A link, a fifo or a device is never one (nor
// read: a fifo would wait for a writer).
bool earlier_echo(const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return false;
  std::ifstream in(file, std::ios::binary);
  std::string first(10, '\0');
  in.read(first.data(), std::streamsize(first.size()));
  first.resize(std::size_t(in.gcount()));
  return first.size() == 10 && first.compare(1, 9, "KHF START") == 0;
}

// True when FILE is an empty regular file: what a run of an older version
// left when it was stopped from outside, for it made the echo file empty at
// its start and filled it only at its end. It holds nothing that could be
// lost.
bool empty_file(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return false;
  const auto size = fs::file_size(file, ec);
  return !ec && size == 0;
}

}  // namespace

void KHFFIL(int32_t MODE) {
  if (MODE == 0) {
    // The listing's name; while the listing is still held in memory (its
    // file not yet replaced), the name it will have.
    std::string name = rt::name_of(UNIT_LISTING);
    if (name.empty()) name = OUTFN.trimmed();
    const int32_t L = NBLANK(name);
    name.resize(static_cast<std::size_t>(L));
    // The extension is looked for in the last path component only.
    int32_t P = 0;
    for (int32_t k = L; k >= std::max(1, L - 3); --k) {
      const char c = name[static_cast<std::size_t>(k - 1)];
      if (c == '/' || c == '\\') break;
      if (c == '.') {
        P = k;
        break;
      }
    }
    if (P == 0) {
      // The dot goes right after the name however long it is: cutting a long
      // path at a fixed column would name a file in some other folder.
      name.push_back('.');
      P = L + 1;
    }
    name.resize(static_cast<std::size_t>(P));
    name += "KHF";
    const int32_t unit = ECHOIO.echo_unit != 0 ? std::abs(ECHOIO.echo_unit) : UNIT_ECHO;
    // The model file, and the listing even while it is held in memory (its
    // existing file is replaced only after the first pass; an echo file
    // there would take it first, and the listing could not be written).
    std::string listing = rt::name_of(UNIT_LISTING);
    if (listing.empty()) listing = OUTFN.trimmed();
    const bool run_file = same_file(name, listing) || same_file(name, rt::name_of(UNIT_MODEL));
    // The file in the echo file's way: NAME itself, or a file of its folder
    // whose name differs in letter case only (a reader of that name would
    // find the echo file in its place); a folder is none, the open reports
    // it.
    const std::string in_the_way = run_file ? std::string() : rt::found_file(name);
    // An empty file of the echo file's own name (not a letter-case variant
    // of it) may be taken too: the echo file replaces it only at the end of
    // a run that keeps it, when the run knows the files it reads (KHFFIL 2).
    const bool empty_left = !in_the_way.empty() && same_file(in_the_way, name) &&
                            empty_file(in_the_way);
    const bool foreign = !in_the_way.empty() && !earlier_echo(in_the_way) && !empty_left;
    // The echo file is written to a file of its own that takes the name only
    // at the end of a run that keeps it, complete (rt::open_replacing): a
    // run stopped from outside, or one of two runs of one model file at the
    // same time, never leaves an empty or a partial echo file behind.
    const int opened = run_file || foreign ? EBUSY : rt::open_replacing(unit, name);
    if (foreign) {
      // Not known yet as a file of the run (the data files are named later),
      // and no echo file of an earlier run: it is left alone.
      rt::write(UNIT_LISTING,
                "(' *** NOTE *** NO ECHO FILE: ',A/14X,'A FILE OF THAT NAME EXISTS AND IS NO ECHO FILE.')",
                {std::string_view(in_the_way)});
      ECHOIO.echo_unit = -unit;
    } else if (opened == EBUSY) {
      // The echo file would be the model file or the listing: the run goes
      // on without it.
      rt::write(UNIT_LISTING, "(' *** NOTE *** NO ECHO FILE: ',A/14X,'IS THE MODEL FILE OR THE LISTING.')",
                {std::string_view(name)});
      ECHOIO.echo_unit = -unit;
    } else if (opened != 0) {
      rt::write(UNIT_LISTING, "(' *** ERROR OPENING FILE:'/1X,A80)", {std::string_view(name)});
      ECHOIO.echo_unit = -unit;
    } else {
      ECHOIO.echo_unit = unit;
    }
  } else if (MODE == 1 || (MODE == 2 && RUNOPT.KEEPKHF == 0)) {
    if (ECHOIO.echo_unit > 0) {
      rt::close(ECHOIO.echo_unit, false);
      ECHOIO.echo_unit = -ECHOIO.echo_unit;
    }
  } else if (MODE == 2) {
    if (ECHOIO.echo_unit <= 0 || !rt::is_open(ECHOIO.echo_unit)) return;
    const int unit = ECHOIO.echo_unit;
    ECHOIO.echo_unit = -unit;
    const std::string echo_name = rt::name_of(unit);
    // What stands under the name now: nothing, an echo file of an earlier
    // run (or of a run at the same time), or an empty file that no model
    // file names for reading, is replaced; anything else stays as it is.
    std::error_code ec;
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(echo_name, ec));
    const bool free = !present || ((earlier_echo(echo_name) || empty_file(echo_name)) &&
                                   model_input_named(echo_name).path.empty());
    if (!free) {
      rt::close(unit, false);
      rt::write(UNIT_LISTING,
                "(/' *** NOTE *** NO ECHO FILE: ',A/14X,'A FILE OF THAT NAME EXISTS AND IS NO ECHO FILE.')",
                {std::string_view(echo_name)});
      return;
    }
    int error = 0;
    if (!rt::close(unit, true, &error))
      rt::write(UNIT_LISTING, "(/' *** NOTE *** NO ECHO FILE: ',A/14X,A)",
                {std::string_view(echo_name), std::string_view(output_failure_reason(error))});
  }
}

}  // namespace pellam
