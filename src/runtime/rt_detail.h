// rt_detail.h: internals of the run-time layer shared by its source files
// (unit records, the parsed form of a format text, number editing). Not for
// use outside src/runtime.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/rt.h"

namespace rt::detail {

// ---------------------------------------------------------------- units

// One connection of the unit table. A file unit holds a stdio stream; a
// memory unit holds its bytes in MEM; the console unit reads standard input
// and writes standard output. POS is the byte position of the next sequential
// read or write for memory units (files use the stream's position).
struct Unit {
  int number = 0;
  std::string name;  // as given to open
  std::string path;  // the file actually opened
  Form form = Form::Formatted;
  bool console = false;
  bool memory = false;
  bool scratch = false;  // deleted when closed
  bool overlong = false;  // a record longer than MAX_RECORD ended the reading
  bool failed = false;   // a write failed since the last flush
  int error = 0;         // the errno of the first such failure
  bool spoiled = false;  // a write ever failed (a flush does not clear it)
  int spoil_error = 0;   // the errno of the first
  void fail(int e) {
    if (!failed) error = e != 0 ? e : EIO;
    if (!spoiled) spoil_error = e != 0 ? e : EIO;
    failed = true;
    spoiled = true;
  }
  // The file opened, by device and inode: a close that deletes the file
  // deletes only this file, never what its name has come to stand for.
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;
  // A unit of open_replacing: PATH is the file it is to replace; the bytes
  // go to a new file, without a name (TEMP empty) or under TEMP beside PATH.
  bool replacing = false;
  std::string temp;
  std::FILE* f = nullptr;
  std::unique_ptr<char[]> buffer;  // F's stdio buffer, freed after F is closed
  enum class Last { None, Read, Write } last = Last::None;
  std::uint64_t stream_pos = 0;  // next write_bytes position of a stream unit
  bool stream_sync = false;      // the stream's position is STREAM_POS
  std::string mem;
  std::size_t pos = 0;
  // How the text's records end: found at the first record read (from the
  // first line end of the file), again after a rewind or a write. A text
  // whose first line end is a CR alone (not followed by LF) ends its
  // records at every CR, LF or CR LF; any other at LF, a CR before it
  // dropped.
  enum class Ends { Unknown, Lf, Cr } ends = Ends::Unknown;
  // The next record read is the text's first (after open, rewind or
  // set_contents, before any other transfer): a UTF-8 byte-order mark at
  // its start is no text of it, and MARKED tells that one was dropped.
  bool at_start = true;
  bool marked = false;
};

// The connected units other than the console, by number.
const std::map<int, std::unique_ptr<Unit>>& table_units();

// How many files the run has read (each once, whatever the times it read
// it), which every open for writing is compared with.
std::size_t files_read();

// The connection of UNIT, or nullptr when unconnected. CONSOLE is always
// connected.
Unit* find(int unit);

// Sequential text: one record with its line end (NEWLINE false leaves the
// record open, the "$" descriptor), and the next record without its line end
// and CR (false at end of file). A record ends at LF or CR LF, and in a text
// whose first line end is a CR alone at CR too (Unit::ends).
void put_record(Unit& u, std::string_view rec, bool newline = true);
// TEXT with every byte that begins no UTF-8 sequence shown as <XX>.
std::string escaped_text(std::string_view text);
bool get_record(Unit& u, std::string& rec);
// The same record as a view of the unit's own buffer where it lies there
// whole (else of HOLD, which takes it), valid until the next operation on U.
bool get_record_view(Unit& u, std::string_view& view, std::string& hold);
// Raw sequential bytes (record frames, stream writes).
void put_bytes(Unit& u, const void* p, std::size_t n);
std::size_t get_bytes(Unit& u, void* p, std::size_t n);
void end_statement(Unit& u);  // flushes the console after each statement

// ---------------------------------------------------------------- formats

enum class Op : std::uint8_t {
  Data,     // a data edit descriptor, KIND with W, D, E/M, repeated REP times
  Literal,  // TEXT
  X,        // N positions right
  T,        // to column N
  TL,       // N positions left
  TR,       // N positions right
  Slash,    // N new records
  Colon,    // ends the statement when no item is left
  Scale,    // kP, N = k
  SignPlus,
  SignSuppress,
  SignDefault,
  BlankNull,
  BlankZero,
  Dollar,      // keep the last record open
  GroupBegin,  // REP times up to the GroupEnd at N
  GroupEnd,    // N: the GroupBegin
  End,         // the final right parenthesis
};

enum class Kind : std::uint8_t { I, B, O, Z, F, E, EN, ES, D, G, A, L };

struct Node {
  Op op = Op::End;
  Kind kind = Kind::I;
  int rep = 1;
  int w = -1;  // -1: no width given
  int d = -1;  // decimals, or M of Iw.m
  int e = -1;  // exponent digits of Ew.dEe, -1 when absent
  int n = 0;
  std::string text;
};

struct ReadPlan;  // read.cpp: a READ of one target shape under one format

struct Parsed {
  std::vector<Node> nodes;  // ends with Op::End
  int revert = 0;           // index where format reversion resumes
  bool has_data = false;    // some data descriptor at or after REVERT
  std::string error;        // first syntax error, empty when none
  // The read plans made for this text, one per target shape met (read.cpp);
  // they live and die with the parsed form in the format cache.
  mutable std::vector<std::shared_ptr<const ReadPlan>> read_plans;
};

// The parsed form of FMT, cached by text. The reference stays valid until the
// next call (the cache is emptied when it holds 4096 texts). A syntax error
// is reported on standard error when the text is parsed first, unless REPORT
// is false (a text the caller checks itself).
const Parsed& parse_format(std::string_view fmt, bool report = true);

// Walks a parsed format: returns the node to act on next, expanding repeat
// counts of descriptors and groups. At Op::End the caller decides whether to
// revert (more items) or finish.
class Walker {
 public:
  explicit Walker(const Parsed& p) : p_(&p) {}
  const Node& next();
  void revert();
  // True once more edits than any real format holds have passed without a
  // data descriptor (a huge repeat count of positioning or literals): the
  // statement is ended there instead of spinning or filling memory.
  // The whole statement is bounded too: past kRunaway edits plus kPerItem
  // for each data edit done, nested repeats of positioning between the data
  // edits (or of empty groups) end the statement as well.
  bool runaway() const { return since_data_ > kRunaway || total_ > budget(); }

 private:
  static constexpr long kRunaway = 1000000;
  static constexpr long kPerItem = 1000;
  long budget() const { return kRunaway + kPerItem * data_; }
  // The final node, returned when the budget is spent inside the groups.
  const Node& end_node() {
    since_data_ = kRunaway + 1;
    return p_->nodes.back();
  }
  long since_data_ = 0;
  long total_ = 0;  // non-data edits and group passes of the statement
  long data_ = 0;   // data edits of the statement
  struct Frame {
    int begin;
    int left;
  };
  const Parsed* p_;
  int pc_ = 0;
  int rep_left_ = 0;
  const Node* rep_node_ = nullptr;
  Frame stack_[32];
  int depth_ = 0;
};

// Edit state that lasts through one statement.
struct EditState {
  int scale = 0;
  bool plus = false;
  bool blank_zero = false;

  // Takes ND when it is a mode descriptor (kP, SP/SS/S, BN/BZ); false for
  // every other node. Sign modes are kept on input too, where they do nothing.
  bool apply(const Node& nd) {
    switch (nd.op) {
      case Op::Scale: scale = nd.n; return true;
      case Op::SignPlus: plus = true; return true;
      case Op::SignSuppress:
      case Op::SignDefault: plus = false; return true;
      case Op::BlankNull: blank_zero = false; return true;
      case Op::BlankZero: blank_zero = true; return true;
      default: return false;
    }
  }
};

// Number editing (output). Append to OUT.
void edit_int(std::string& out, std::int64_t v, const Node& n, const EditState& st);
void edit_real(std::string& out, double x, bool single, const Node& n, const EditState& st);
void edit_logical(std::string& out, bool v, int w);
void edit_string(std::string& out, std::string_view s, int w);
// List-directed forms (without the separator).
void list_int(std::string& out, std::int64_t v);
void list_real(std::string& out, double x, bool single);

void report_format_error(std::string_view fmt, std::string_view what);

// ---------------------------------------------------------------- input fields

// The general interpreter's readers of one numeric field (as InRec cuts it:
// at most the width, ended early at a comma): an integer (I, and G into an
// integer), and a real with D implied decimals, scale factor K, BZ blanks
// as zeros, SINGLE rounding to float. 0, IOSTAT_BAD_VALUE or
// IOSTAT_OVERFLOW; OUT/V are set only on success.
int read_int_field(std::string_view f, bool bz, std::int64_t& v);
int read_real_field(std::string_view f, int d, int k, bool bz, bool single, double& out);
// The fast reader of a real field: true when it took the field (OUT then
// holds exactly what read_real_field gives), false for any field outside its
// plain form (digits, one point, blanks, a sign; no exponent, no letters, at
// most 19 significant digits and a value that one exact multiplication or
// division of doubles (floats) rounds correctly), which the general reader
// then reads.
bool fast_real_field(std::string_view f, int d, int k, bool bz, bool single, double& out);

// The plan-driven fast path of formatted READs (on by default). Off, every
// READ runs the general interpreter: tests and benchmarks compare the two.
void set_fast_read(bool on);
bool fast_read();

// Digits of formatted output from std::to_chars (the default) or, for the
// comparison in tests and benchmarks, from the C library's printf as the
// formatter made them before. Both are the correctly rounded decimal
// expansion of the binary value.
void set_printf_digits(bool on);

}  // namespace rt::detail
