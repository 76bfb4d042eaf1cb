// rt.h: the program's run-time layer: numbered units, edit-descriptor
// formatted I/O, list-directed I/O, unformatted records and byte streams,
// the console (window lines on standard output, prompts from standard input),
// the immediate stop, date and processor time.
//
// Formatted output is byte for byte what gfortran 12 writes for the same
// format text and values: I (Iw, Iw.m, I0), B, O, Z, F, E (Ew.d, Ew.dEe), D,
// EN, ES, G (G0 too), A (with or without width), L, nX, T/TL/TR, /, :, kP,
// SP/SS/S, BN/BZ, quoted literals with ' or " (doubled to stand for itself),
// nH literals, repeat counts, nested groups and format reversion. I, L, F, E,
// D and G without a width take gfortran's -fdec defaults (I12, L1, F25.16 /
// F15.7 by kind, ...). "$" (or "\") leaves the last record open, so the next
// write continues the line. Numbers are the correctly rounded binary values,
// asterisks fill a field that is too narrow. Format texts are interpreted at
// run time (a text built with format() works like a literal) and parsed once
// per distinct text.
//
// Every record written to a file or memory unit ends with LF; the console
// unit is standard output, flushed after each statement. Readers drop the CR
// of CR LF. A slash and a backslash both separate folders in file names.
// Single-threaded: the unit table and the format cache are not locked.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rt {

// The console unit, written "*" in the format statements of the program.
inline constexpr int CONSOLE = -1;

// Status codes of the reads (gfortran's IOSTAT values): 0 success, -1 end of
// file, positive for an error.
inline constexpr int IOSTAT_END = -1;
inline constexpr int IOSTAT_NOT_CONNECTED = 5005;  // read on an unconnected unit
inline constexpr int IOSTAT_FORMAT = 5006;         // format cannot take the items
inline constexpr int IOSTAT_BAD_VALUE = 5010;      // a field that is not a value
inline constexpr int IOSTAT_OVERFLOW = 5011;       // an integer out of range
inline constexpr int IOSTAT_RECORD_LENGTH = 5012;  // a record longer than MAX_RECORD

// The longest record a sequential read takes (characters before the line
// end). A longer one (a device such as /dev/zero, a file without line ends)
// ends the reading of its unit: read and read_list return
// IOSTAT_RECORD_LENGTH there and after, read_line false with
// record_too_long() true, until the unit is rewound. Memory stays bounded.
inline constexpr std::size_t MAX_RECORD = std::size_t(1) << 20;

enum class Status { Old, New, Unknown, Replace, Scratch };
// Formatted: text records. Unformatted: sequential records with a length
// frame (4-byte little-endian length before and after each record).
// Stream: raw little-endian bytes without record marks.
enum class Form { Formatted, Unformatted, Stream };

// Opens NAME (trailing blanks ignored) on UNIT. Returns 0, or a positive error
// code (an errno value: the file is missing for Old, exists for New, cannot be
// created, is a folder, or NAME is blank). A unit still connected is closed
// first. An Old name that is not found is retried with a case-insensitive
// match of its last component in its folder. Old and Unknown connect an
// existing file at its start: reads read it, and the first sequential write
// (write, write_list, write_record) ends the file where it writes, so writing
// replaces the contents. Scratch without a name is an anonymous temporary
// file in the folder TMPDIR names (else /tmp), without a name from the
// start, so that it is gone however the run ends; with a name it is that
// file. Scratch files are deleted on close.
// Opening CONSOLE is refused.
// No file in use is ever written over: an open with any status but Old of an
// existing file that the run has read (opened Old since the last close_all)
// or that another unit has open is refused with EBUSY, whatever name it goes
// by (the files are compared, std::filesystem::equivalent). So is an open
// that would create a file beside a file the run reads whose name differs
// from it in letter case only (see shadows): a later Old open of that name
// would find the new file in place of the one read.
int open(int unit, std::string_view name, Status status, Form form = Form::Formatted);
// True when writing NAME would write FILE or hide it from the name it is read
// by: NAME is FILE (the files compared), or NAME does not exist and FILE
// lies in NAME's folder under a name that equals NAME's last component
// ignoring letter case (an Old open falls back to such a match only while
// the exact name is missing, and takes the first match in byte order).
// False when FILE does not exist or either name is blank.
bool shadows(std::string_view name, std::string_view file);
// The file an Old open of NAME would open: NAME itself (trailing blanks
// ignored, "\" as "/"), or the case-insensitive match of its last
// component; empty when there is no such file (a folder is none) or the
// name lies outside the folder that confines the opens.
std::string found_file(std::string_view name);
// Counts the file an Old open of NAME would find as a file the run reads,
// before it is opened: from now on (until close_all) no open other than Old
// writes it, by any name. Nothing when there is no such file.
void reserve_input(std::string_view name);
// The error code of open_replacing for a name that exists and is no
// regular file: a device, a fifo, a socket or a symbolic link.
inline constexpr int NOT_A_REGULAR_FILE = 5020;
// Opens on UNIT a new file that takes NAME's place only once it is
// complete, so that a failed write never truncates or removes what NAME
// stands for. The bytes go to a file of their own in NAME's folder, which
// has no name while it is written (where the file system allows; else a
// hidden name "." + NAME's last component + "." + six random characters,
// the component cut where the whole would be longer than the file system
// takes); close(UNIT, true) gives it NAME, replacing the file there, when
// every write since the open succeeded and NAME is still absent or a
// regular file; otherwise, and
// after close(UNIT, false), close_all or the end of the process, the new
// file is gone and NAME is as it was. The new file gets the
// permissions of the file it replaces, else those of a file created there.
// Returns 0 or the code of open (ENOENT for a blank name or a missing
// folder, ENAMETOOLONG for a last component longer than the file system
// takes, EISDIR, EACCES outside the confining folder or for a regular
// file or folder that cannot be written, EBUSY for a file in use, a case
// variant of a file the run reads, or a name (or a case variant of one)
// that the new file of another unit is to take, the errno of a failed
// creation), or
// NOT_A_REGULAR_FILE: NAME is a symbolic link (whatever it points to), a
// device, a fifo or a socket, which is never opened, followed or replaced.
// name_of(UNIT) gives NAME.
int open_replacing(int unit, std::string_view name, Form form = Form::Formatted);
// Closes UNIT; keep=false deletes the file (only the file that was opened,
// and only a regular one: a name that has come to stand for something else,
// a device, a fifo or a link, stays; a unit of open_replacing deletes its
// new file). Closing an unconnected unit does nothing. Returns false when a
// write failed since the last flush or the close itself failed (ERROR, when
// given, receives the errno value); for a unit of open_replacing also when
// any write since the open failed (kept or not) or its file could not take
// NAME's place.
bool close(int unit, bool keep = true, int* error = nullptr);
// Confines every named open to FOLDER and the folders below it: an open of a
// name outside it fails with EACCES. For harnesses that feed the program
// untrusted model files (a model file can name any path); an empty FOLDER
// lifts the limit.
void confine_opens(std::string_view folder);
// The units of open_replacing still connected, in ascending order: the new
// files that close_all would remove unfinished.
std::vector<int> unfinished_new_files();
// Closes every unit, keeping the files, except that the new file of a unit
// of open_replacing still connected (a file left unfinished) is removed;
// also forgets the files the run has read.
void close_all();
void rewind(int unit);
bool is_open(int unit);
std::string name_of(int unit);  // the file name on UNIT, empty when unconnected
// Flushes pending output of UNIT; returns false when a write failed since the
// last flush (disk full, unwritable file; ERROR, when given, receives the
// errno value). True for an unconnected unit.
bool flush(int unit, int* error = nullptr);
// Connects UNIT to an in-memory file (for tests, and for output held back
// until its file may be written); NAME, when given, is the name name_of
// returns, the file the contents are meant for. contents() returns what was
// written so far (for a file unit, the file's bytes), set_contents() connects
// UNIT as a memory unit holding TEXT, positioned at its start. A memory unit
// takes every kind of transfer (records, byte streams) like a file.
void open_memory(int unit, std::string_view name = {});
std::string contents(int unit);
void set_contents(int unit, std::string_view text);

// A character array written or read element by element (the "80A1" of a
// CHARACTER*1 array): each character is one list item.
struct Chars {
  std::string_view s;
};

using Item = std::variant<int32_t, float, double, bool, std::string_view, Chars,
                          std::span<const int32_t>, std::span<const float>,
                          std::span<const double>, std::span<const std::string>>;
using Target = std::variant<int32_t*, float*, double*, bool*, std::string*,
                            std::span<int32_t>, std::span<float>, std::span<double>>;

// Formatted write of one WRITE statement: the items in order under FMT, one or
// more records. Items left when the format reaches its end start a new record
// at the reversion point (the last top-level group with its repeat count, or
// the start); when the items run out, literals and positioning up to the next
// data descriptor, colon or the end are still written ("(I4,' units')").
// A write on an unconnected unit writes nothing. A malformed text or an item
// of the wrong kind never crashes: what was parsed is written, an integer
// under F/E/D is written as a real, any other mismatch fills the field with
// asterisks, and the first such problems are reported on standard error.
// Writing N characters one per item ("(10X,80A1)"): pass rt::Chars{text}.
void write(int unit, std::string_view fmt, std::initializer_list<Item> items = {});
void write(int unit, std::string_view fmt, std::span<const Item> items);
// Internal write: the records of one WRITE into a string, joined by '\n'
// (no line end after the last). Builds run-time format texts too:
//   std::string f = rt::format("(A,I3,A)", {"(A9,A,", n, "(F9.3,3X),A)"});
std::string format(std::string_view fmt, std::initializer_list<Item> items = {});
std::string format(std::string_view fmt, std::span<const Item> items);

// An integer as Iw writes it, right-justified in WIDTH columns, but never as
// asterisks: a figure that needs more columns takes as many as its digits
// and sign need. For the figures a line cannot bound (words of memory,
// cases), written under an A edit descriptor where the line has its Iw.
std::string int_field(std::int64_t value, int width);

// A real number in a field of WIDTH columns that keeps the columns of a
// table apart and never holds asterisks: Fw.d (w WIDTH, d DECIMALS) while
// the value leaves the field's first column blank; else with fewer
// decimals (at least one); else in E notation with as many digits as fit
// ("  9.2069E+12"). A value that is not finite is the dash at the field's
// end.
std::string real_field(double value, int width, int decimals);

// Formatted read of one READ statement, which starts at the next record and
// leaves the rest of its last record unread. Returns 0, -1 at end of file, or
// a positive IOSTAT_ code when a field cannot be read (the targets read before
// it hold their values). Short records are padded with blanks; blanks in
// numeric fields are ignored (BZ: zeros); a blank field reads 0; Fw.d without
// a point in the field has d implied decimals ("12345" under F5.2 is 123.45);
// a comma ends a numeric field early. std::string targets take the field
// width: Aw gives w characters; A without width takes the string's current
// length (set it with resize before the read; an empty string takes the rest
// of the record). Spans take one element per descriptor.
int read(int unit, std::string_view fmt, std::initializer_list<Target> into);
int read(int unit, std::string_view fmt, std::span<const Target> into);
// Checks FMT as the format of a formatted READ of N reals (a data format
// given by the user): empty when it can read them, else what is wrong: the
// text cannot be parsed, a data edit descriptor that cannot read a number
// (only I, F, E, EN, ES, D and G can) or has no field width, a character
// constant, or no data edit descriptor at all. Writes nothing anywhere.
std::string check_read_format(std::string_view fmt, int n);
// Internal read from one or more records held in a string ('\n' separated);
// -1 when the format needs more records than the text holds.
int read_string(std::string_view text, std::string_view fmt, std::initializer_list<Target> into);

// A formatted READ of N reals from an internal file (one or more records in a
// string), prepared once for a statement that runs record after record with
// the same format text (a data format read case by case): read(text, values)
// returns and stores what read_string(text, fmt, {values}) would, without
// finding the format's parsed form and read plan again for every record.
namespace detail {
struct ReadPlan;
}
class PreparedRead {
 public:
  PreparedRead(std::string_view fmt, std::size_t n);
  int read(std::string_view text, std::span<double> values) const;
  // The same read into VALUES set to FILL first: the values it does not
  // read (after a field that cannot be read, for one) are FILL.
  int read(std::string_view text, std::span<double> values, double fill) const;

 private:
  // Reads a record that begins with N digits whole (their values, nothing
  // else to do); false, with VALUES untouched, for any other record.
  bool read_digit_row(std::string_view text, std::span<double> values) const;
  // The read of any record by the plan.
  int read_planned(std::string_view text, std::span<double> values) const;

  std::string fmt_;
  std::size_t n_;
  bool digit_steps_ = false;  // N one-digit fields at the start of one record
  bool digit_row_ = false;    // ... and nothing after them
  std::shared_ptr<const detail::ReadPlan> plan_;
};

// List-directed output ("WRITE(u,*)"), as gfortran writes it: a record that
// begins with one blank; integers as I11, REAL*8 as 1PG25.17E3 and REAL*4 as
// 1PG16.9E2 (fixed form with trailing blanks within range), logicals T or F;
// items are separated by a blank except between two character items. No
// items: an empty record.
void write_list(int unit, std::initializer_list<Item> items);
// List-directed input ("READ(u,*)"): values separated by blanks, commas or
// records; r*value repeats, r* and empty comma fields are null values (the
// target keeps its value), "/" ends the list (the rest keep theirs); quoted or
// plain text for strings. Returns 0, -1 at end of file, or a positive code for
// a bad value. The rest of the last record read is skipped.
int read_list(int unit, std::initializer_list<Target> into);
int read_list(int unit, std::span<const Target> into);
// List-directed internal read from a string.
int read_list_string(std::string_view text, std::initializer_list<Target> into);
// The record write_list would write, without its line end.
std::string list_format(std::span<const Item> items);
// One record as text, CR dropped; false at end of file, or at a record
// longer than MAX_RECORD (then record_too_long(UNIT) is true).
bool read_line(int unit, std::string& line);
// The same record without a copy where it can: LINE shows it in the unit's
// read buffer (or in HOLD, which then holds it) until the next operation on
// UNIT. Empty and false where read_line gives false.
bool read_line(int unit, std::string_view& line, std::string& hold);
bool record_too_long(int unit);
// Every text read (read_line, read, read_list) takes a UTF-8 byte-order
// mark at the start of the first record after open, rewind or
// set_contents as no text of it: the mark some editors write. True when
// UNIT's first record had one, since then. Byte transfers (read_bytes,
// read_record) see the file as it is.
bool byte_order_mark(int unit);
// From now on, the text records written to UNIT (whatever file is
// connected to it) show each byte that begins no UTF-8 sequence, and each
// control character but TAB and LF (X'01', ESC, a form feed, DEL), as <XX>,
// its value in hexadecimal, so that the file stays UTF-8 text whatever
// bytes are written to it and no terminal acts on it; the columns an
// escape adds come off the blanks at the record's end, so that a padded
// record keeps its width. escape_foreign_bytes(TEXT) is TEXT shown so
// (without that trimming).
void escape_foreign_bytes(int unit);
std::string escape_foreign_bytes(std::string_view text);

// Unformatted sequential records (gfortran's frames). read_record gives -1 at
// the end and a positive code for a truncated or damaged frame.
void write_record(int unit, std::span<const std::byte> bytes);
int read_record(int unit, std::vector<std::byte>& bytes);  // 0, -1 end, >0 error
// Stream (byte) files: write_bytes writes where the previous write_bytes on
// the unit ended (the start after open or rewind); read_bytes reads at any
// position and leaves the write position alone.
void write_bytes(int unit, std::span<const std::byte> bytes);
// Reads bytes.size() bytes at byte offset POS (0-based); returns the number read.
std::size_t read_bytes(int unit, std::uint64_t pos, std::span<std::byte> bytes);
std::uint64_t size_of(int unit);  // bytes in the file on UNIT, 0 when unconnected

// WATCHER is shown every text record as it is written, with its unit (CONSOLE
// for a window line), until it is replaced or removed ({}). It must not
// write itself.
void watch_records(std::function<void(int unit, std::string_view record)> watcher);

// While a ConsoleMute lives, window lines (console() and records written on
// CONSOLE) are dropped, unseen by the record watcher too: for work whose
// progress lines would mislead, such as a second estimation run only to
// compare its end point.
class ConsoleMute {
 public:
  ConsoleMute();
  ~ConsoleMute();
  ConsoleMute(const ConsoleMute&) = delete;
  ConsoleMute& operator=(const ConsoleMute&) = delete;

 private:
  bool was_;
};

// While a UnitMute lives, records written on UNIT are dropped, unseen by the
// record watcher too: for work run only to compare its end point, whose
// notes (a matrix not positive definite in its first iteration) would read
// as the run's own.
class UnitMute {
 public:
  explicit UnitMute(int unit);
  ~UnitMute();
  UnitMute(const UnitMute&) = delete;
  UnitMute& operator=(const UnitMute&) = delete;

 private:
  int unit_;
};

// Window line: LINE written to standard output as one line, exactly as given
// (a free-format window line begins with a blank: console(" " + text), or
// write_list(CONSOLE, {text})), flushed.
void console(std::string_view line);
// Reads one line from standard input into LINE ("(A)", CR dropped); false at
// end of input (LINE is then empty). Flushes standard output first.
bool console_read(std::string& line);
// The run-time library's pause (Fortran PAUSE): writes TEXT, or when empty the
// library's own prompt "Fortran Pause - Enter command<CR> or <CR> to
// continue.", as a window line and waits for a line of standard input when
// standard input is a terminal; otherwise (a batch run) writes nothing and
// never blocks.
void pause(std::string_view text = {});

// Immediate stop: thrown by stop(), caught only by the program entry, which
// flushes and closes every unit, writes TEXT to the window when not empty and
// returns STATUS.
struct Stop {
  int status;
  std::string text;
};
[[noreturn]] void stop(int status, std::string_view text = {});
// The program entry's guard: runs BODY and returns its status; on a Stop it
// closes every unit (flushing them), writes the stop's text as a window line
// when not empty and returns the stop's status. Units are also closed after
// a normal return.
int run_guarded(const std::function<int()>& body);

struct DateTime {
  int32_t year, month, day, hour, minute, second, millisecond;
};
DateTime now();
float cpu_seconds();  // processor time of the process

}  // namespace rt
