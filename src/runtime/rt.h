// rt.h: the program's run-time layer: numbered units, edit-descriptor
// formatted I/O, list-directed I/O, unformatted records and byte streams,
// the console (window lines on standard output, prompts from standard input),
// the immediate stop, date and processor time.
//
// Formatted output follows what a Fortran 2008 run-time (gfortran) writes for
// the same format text and values: I, F, E, D, G, A, L, nX, T/TL/TR, /, :,
// kP, SP/SS/S, BN/BZ, quoted literals ('' for a quote), repeat counts, nested
// groups and format reversion. Format texts are parsed once and cached.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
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

enum class Status { Old, New, Unknown, Replace, Scratch };
// Formatted: text records. Unformatted: sequential records with a length
// frame (4-byte little-endian length before and after each record).
// Stream: raw little-endian bytes without record marks.
enum class Form { Formatted, Unformatted, Stream };

// Opens NAME on UNIT. Returns 0, or a positive error code (the file is missing
// for Old, exists for New, or cannot be created). A unit still connected is
// closed first. A relative Old name that is not found is retried with a
// case-insensitive match of its last component in its folder.
int open(int unit, std::string_view name, Status status, Form form = Form::Formatted);
// Closes UNIT; keep=false deletes the file. Closing an unconnected unit does nothing.
void close(int unit, bool keep = true);
void close_all();
void rewind(int unit);
bool is_open(int unit);
std::string name_of(int unit);  // the file name on UNIT, empty when unconnected
// Flushes pending output of UNIT; returns false when a write failed (disk full).
bool flush(int unit);
// Connects UNIT to an in-memory text file (for tests); contents() returns what
// was written so far, set_contents() gives it records to read.
void open_memory(int unit);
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
// more records. A format error (malformed text, item of the wrong type for its
// descriptor) writes what a Fortran run-time would and never crashes.
void write(int unit, std::string_view fmt, std::initializer_list<Item> items = {});
void write(int unit, std::string_view fmt, std::span<const Item> items);
// Internal write: the records of one WRITE into a string, joined by '\n'.
std::string format(std::string_view fmt, std::initializer_list<Item> items = {});
std::string format(std::string_view fmt, std::span<const Item> items);

// Formatted read of one READ statement. Returns 0, -1 at end of file, or a
// positive code when a field cannot be read (the targets read before it hold
// their values). std::string targets take the field width (A without width
// takes the string's current length; set it with resize before the read).
int read(int unit, std::string_view fmt, std::initializer_list<Target> into);
int read(int unit, std::string_view fmt, std::span<const Target> into);
// Internal read from one or more records held in a string ('\n' separated).
int read_string(std::string_view text, std::string_view fmt, std::initializer_list<Target> into);

// List-directed output ("WRITE(u,*)"): a record that begins with one blank.
void write_list(int unit, std::initializer_list<Item> items);
// List-directed input ("READ(u,*)"): values separated by blanks, commas or
// records; returns 0, -1 at end of file, or a positive code for a bad value.
int read_list(int unit, std::initializer_list<Target> into);
int read_list(int unit, std::span<const Target> into);
// List-directed internal read from a string.
int read_list_string(std::string_view text, std::initializer_list<Target> into);
// The record write_list would write, without its line end.
std::string list_format(std::span<const Item> items);
// One record as text, CR dropped; false at end of file.
bool read_line(int unit, std::string& line);

// Unformatted sequential records.
void write_record(int unit, std::span<const std::byte> bytes);
int read_record(int unit, std::vector<std::byte>& bytes);  // 0, -1 end, >0 error
// Stream (byte) files: write at the current position, read at a position.
void write_bytes(int unit, std::span<const std::byte> bytes);
// Reads bytes.size() bytes at byte offset POS (0-based); returns the number read.
std::size_t read_bytes(int unit, std::uint64_t pos, std::span<std::byte> bytes);
std::uint64_t size_of(int unit);

// Window line: TEXT written to standard output as one line, flushed.
void console(std::string_view line);
// Reads one line from standard input into LINE ("(A)"); false at end of input
// (LINE is then blank). Never blocks when standard input is closed.
bool console_read(std::string& line);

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
// when not empty and returns the stop's status. Units are also closed after a
// normal return.
int run_guarded(const std::function<int()>& body);

struct DateTime {
  int32_t year, month, day, hour, minute, second, millisecond;
};
DateTime now();
float cpu_seconds();  // processor time of the process

}  // namespace rt
