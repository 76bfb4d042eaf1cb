// readin.h: the model-file reader of the first pass and the echo file.
//
// READIN reads the model file (unit 8) record by record: every record is
// taken as 80 characters (longer records are cut, shorter ones padded with
// blanks), echoed to the echo file "(A80)" and to the listing
// "(2X,I4,2X,A80)" with its number (a wider field from 10000 on), and either
// recognised as a section header ("/" as the first non-blank character,
// TABs counting as blanks; the first three non-blank letters after it name
// the section; statements after its word on the same record, such as
// /TECHNICAL ITER=3;, are read by the next call as if they stood on the
// record after it) or compressed into the statement buffer: outside quotes
// blanks and TABs are dropped, letters upper-cased and a "!" ends the text;
// a double quote becomes an apostrophe; inside quotes every character is
// kept. The quote state carries over from record to record. A UTF-8
// byte-order mark at the start of the file is dropped before the first
// record is echoed. The file is ASCII or UTF-8; bytes from 128 up that are
// no UTF-8 (Latin-1 letters) are taken as they are. A UTF-16 or UTF-32
// byte-order mark, a second or incomplete UTF-8 mark at the start, or a NUL
// byte in a record stops the run (status 1) with " *** ERROR *** THE MODEL
// FILE IS NOT UTF-8 OR ASCII: " and what was found, on the listing and the
// window, before that record is echoed; the echo file goes unless PRINT EI
// keeps it.
//
// LIST80 reads the group (everything up to /END or the end of the file),
// stores the statements of the stored sections through STOGEN (stogen.h),
// hands the TECHNICAL, PRINT, SAVE and OUTPUT sections to their line parsers
// and skips the others. KHFFIL opens (mode 0) and deletes (mode 1) the echo
// file, the listing's name with the extension KHF.
//
// Records written: CTLCOM.STMLEN, section_code, LINENO, PAGELN;
// STMBUF.input_line, statement_buffer, OUTPRES, output_flags(14);
// the section flags (RUNOPT.CONPRES, STATPRES, MODELPRES; SIMOPT.VARPRES,
// LMTPRES, NINEQ, SIMPRES; FACINF.FACPRES; GRPCOM.DIFREQ, DIFTEST;
// EQTCOM.EQTRUN; DATDES.MSDFLAG, NGRDEF), GRPTITLE, SECWORD, RUNOPT.ERRCODE,
// ECHOIO.echo_unit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

// What shows that a text file is in an encoding it cannot be read in,
// looking at RECORD, the record after LINE records (0 for the first): a
// UTF-16 or UTF-32 byte-order mark, a second or incomplete UTF-8 mark at the
// start, or a NUL byte ("A NUL BYTE (X'00') IN LINE n"); empty when none.
// MARKED: the reader dropped a UTF-8 mark before RECORD (rt::byte_order_mark);
// otherwise a mark at the start of the first record is dropped here.
std::string foreign_encoding(std::string_view record, int32_t line, bool marked = false);
// The same for the text file open on UNIT, read from its start to its first
// record that is not empty (UTF-16 or UTF-32 text without a mark has a NUL
// byte in it); the unit is rewound after.
std::string foreign_encoding_of_unit(int UNIT);

// Reader state kept between calls.
struct ReadinSaved {
  bool ECHOSW = false;       // echo each record; set by the run sequencer
  bool in_quotes = false;    // inside a quoted text
  int32_t quoted_lines = 0;  // consecutive records that ended inside quotes
  char TAB = '\t';           // the TAB character, set by the run sequencer
  int32_t GRPNO = 0;         // number of the group being read (1 in the first pass)
  bool at_end = false;       // the end of the model file was met
  // Statement text on a header's record, from column header_from (0: none)
  // of header_text, which the next call reads as a record of its own.
  std::string header_text;
  int32_t header_from = 0;
};
inline ReadinSaved READIN_SAVED;
void reset_readin_saved();

// The line parsers of the TECHNICAL, PRINT, SAVE and OUTPUT sections. Each
// reads its section's records itself through READIN and returns when READIN
// reports the next header. A parser not yet plugged in (nullptr) has its
// section skipped like a section that is not used.
struct LineParsers {
  void (*HITECH)() = nullptr;  // TECHNICAL
  void (*PRTOUT)() = nullptr;  // PRINT
  void (*SAVSYN)() = nullptr;  // SAVE
  void (*INFSYN)() = nullptr;  // OUTPUT
};
inline LineParsers LINE_PARSERS;

// Section codes of the section table (28: a header that matches no entry).
inline constexpr int32_t SEC_TITLE = 1, SEC_SPECIFICATION = 2, SEC_LABELS = 3, SEC_EQUATE = 4,
                         SEC_VARIANCES = 5, SEC_COVARIANCES = 6, SEC_MODEL = 7, SEC_LMTEST = 8,
                         SEC_SIMULATION = 9, SEC_INEQUALITIES = 10, SEC_CONSTRAINTS = 11,
                         SEC_OUTPUT = 12, SEC_STATISTICS = 13, SEC_INTERACTION = 14,
                         SEC_FACTOR = 15, SEC_PRINT = 16, SEC_MATRIX = 17, SEC_MEANS = 18,
                         SEC_DIF = 20, SEC_DEFINE = 21, SEC_SAVE = 22, SEC_TECHNICAL = 23,
                         SEC_TRANSFORMATIONS = 24, SEC_KURTOSIS = 25, SEC_END = 27,
                         SEC_UNKNOWN = 28;

// The 19-character full name of section code CODE (1..27); blanks otherwise.
std::string_view section_name(int32_t CODE);

// Reads records until one event: the section code changed (a header, or the
// end of the file: code 27), or the statement buffer holds the compressed
// text of one record (STMLEN characters, possibly 0).
void READIN();

// Calls READIN until the section code differs from the one at the call (or
// the model file ends).
void SKIP();

// Reads group GRPNO of the model file. CHARS (out): statement characters
// stored; NSTM (out): statement-list words used; SECPOS (out, 15 words): the
// position table, slots 0..14; STMLIST (out): the statement list; CWG: the
// character work area from the group's first free character; DEFOK: names of
// a previous run are available (false in every run); MAXSTM: statement-list
// words available; LABSEEN (out): a LABELS section with stored text was read;
// CHARREM (in/out): characters available, -1 when the statement text does
// not fit (the caller reports it). No word of SECPOS, STMLIST or CWG outside
// the spans is touched; a statement list too small for the group's count
// words gives "NOT ENOUGH MEMORY TO STORE KOV INSTRUCTIONS." and ends the
// group.
void LIST80(int32_t& CHARS, int32_t& NSTM, std::span<int32_t> SECPOS, std::span<int32_t> STMLIST,
            std::span<char> CWG, bool DEFOK, int32_t MAXSTM, bool& LABSEEN, int32_t& CHARREM);

// MODE 0: opens the echo file, the listing's name with its extension of one
// to three characters replaced by KHF (or ".KHF" appended), as a new file
// that takes the name only when MODE 2 keeps it (rt::open_replacing): until
// then nothing stands under the name, so a run stopped from outside or two
// runs at the same time never leave an empty or partial echo file. When the
// open fails the listing gets " *** ERROR OPENING FILE:" and the name, and
// the echo unit is made negative, so that no writer sends echo lines to a
// unit that is not open. An existing file of that name may be replaced only
// when it is a regular file that an earlier echo file left (its first
// record the echo's marker) or an empty regular file of that very name (a
// run of an older version, stopped from outside, left it so); any other (a
// link, a fifo, a device, any other file, a file whose name differs in
// letter case only) is left alone with a note, and the run has no echo
// file. MODE 1: drops the echo file when the echo unit is positive (what
// stood under its name stays), and makes the echo unit negative. MODE 2,
// at the end of a run (also after a stop): with PRINT EI the echo file
// takes its name when what stands there now is nothing, an earlier echo
// file or an empty file that is no file the model file names for reading
// (else it is dropped with the note of MODE 0); without EI as MODE 1.
void KHFFIL(int32_t MODE);

}  // namespace pellam
