// readpar.h: the parameter CSV file, a comma-separated text file of item
// parameters: a header line, then one item per line with its name, its
// difficulty beta (b of a*(theta - b)), its slope alpha and, when the header
// names a fourth column GUESSING, its lower asymptote:
//
//   ITEMNAME,BETA(B),ALPHA            ITEMNAME,BETA(B),ALPHA,GUESSING
//   ITEM1,  0.50000000,  1.20000000   ITEM1,  0.50000000,  1.20000000,  0.20000000
//
// The test equating writes its forms in this layout (with GUESSING when a
// form carries lower asymptotes) and reads a form given this way; the person
// scorers read the parameters they score with from it (MODEL PF=).
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace pellam {

// Longest item line the reader takes, longest item name it keeps, and the
// most item lines a file may hold.
inline constexpr std::size_t PARFILE_LINE = 256;
inline constexpr std::size_t PARFILE_NAME = 32;
inline constexpr int32_t PARFILE_ITEMS = 9999;

// The listing's lines " OUTFIL=" with the listing's folder and " DSN   ="
// with FILE_NAME (256 characters) that every reading of a parameter file
// starts with; returns the file FILE_NAME stands for (input_file_name: a
// relative name in the model file's folder, then in the listing's folder).
std::string list_parameter_file(const std::string& file_name);

// Reads the parameter CSV file FILE_NAME: a relative name is looked up in
// the model file's folder and then in the listing's folder (input_file_name,
// fildir.h); an absolute name is taken as it stands. Lists " OUTFIL=" with that
// folder, " DSN   =" with the name, and then one line "(I4,2X,2F12.4)" per
// item read: its line number, beta and alpha.
//
// COUNT on entry is the number of parameter columns already in use (the
// offset); on return the number of item lines read. PARAMETERS is a 3 x n
// array, column-major: item i's beta goes to (1, offset + i) and its alpha to
// (2, offset + i), so to PARAMETERS[3 * (offset + i - 1)] and the next word;
// row 3 is never written. The array grows to 3 * (offset + count) words when
// it is shorter (new words are 0) and keeps every other word. NAMES becomes
// the count item names, names(1) first whatever the offset, each cut to 32
// characters and without trailing blanks (leading blanks are kept).
//
// Item lines: fields split at every comma; field 1 the name, fields 2 and 3
// beta and alpha, field 4 the guessing when the header's fourth field is
// GUESSING (letter case and blanks around it aside; a blank field is no
// value, NaN), later fields ignored. A number is read as written, over its
// whole field (blanks around it ignored): "2" is 2, "-1.25", "1.5E-3",
// "1.5D-3" and ".5" are what they say. Blank lines at the end of the file
// are not items. A header-only file gives count 0. With the GUESSING column
// row 3 of PARAMETERS takes the guessing; without it row 3 is not written.
//
// Bad input stops the run (status 1) after a listing line naming the file
// and, where there is one, the line: a file that is missing or cannot be
// read, a file that is not UTF-8 or ASCII text (a UTF-16 or UTF-32
// byte-order mark, a NUL byte), a first line that reads as an item line
// (its second and third fields numbers: the header is missing), a line
// longer than 256 characters, an item line beyond the 9999th (the line
// named), a beta or alpha field that is blank or not a
// number (also NaN or an infinity), a guessing field that is not a number.
// A refused last line without a line end is named as the place where the
// file is cut short. PARAMETERS, NAMES and COUNT are then unchanged.
// Whether a value is one a model can take is the callers' matter
// (data/parcheck.h). A value in a column the reader does not take (a fourth
// without the GUESSING header, a fifth) is not read; READPAR says so in a
// note on the listing and the window naming the first such line:
// " *** NOTE *** PARAMETER FILE name LINE n: THE VALUE v STANDS IN A COLUMN
// THE HEADER DOES NOT NAME AND IS NOT READ (A LOWER ASYMPTOTE NEEDS THE
// HEADER'S FOURTH FIELD GUESSING)".
void READPAR(std::vector<double>& parameters /* 3 x n, column-major, column offset+i for item i */,
             std::vector<std::string>& names, const std::string& file_name, int32_t& count,
             bool* guessing_column = nullptr);

// The file as READPAR reads it, without a listing line of its own (bad
// input stops the run as READPAR says): the names, beta, alpha and, with
// the GUESSING column, the guessing (NaN where blank; empty without it).
struct ParameterCsv {
  std::vector<std::string> names;
  std::vector<double> beta, alpha, guessing;
  bool guessing_column = false;
  // The first line (0: none) with a value beyond the columns the reader
  // takes (name, beta, alpha and, under a GUESSING header, the guessing),
  // and that value's text: a value the reader does not read.
  int32_t unread_line = 0;
  std::string unread_value;
  int32_t count() const { return int32_t(names.size()); }
};
ParameterCsv read_parameter_csv(const std::string& file_name);

// One item line of the file, "(A,2(',',F12.8))": NAME without trailing
// blanks, then beta and alpha in F12.8; with GUESSING (not NaN) a third
// value. A value that F12.8 cannot hold (asterisks), or that it rounds onto
// or across 0 or 1 (a slope other than 0 shown as 0, a lower asymptote
// below 1 shown as 1), is written "(ES17.8E3)" instead, or with more digits
// (up to ES25.16E3) where that too would round it so; every reader takes
// it back: no value a reader takes is written as one it refuses.
std::string parameter_line(std::string_view name, double beta, double alpha,
                           double guessing = std::numeric_limits<double>::quiet_NaN());

// Writes the parameter CSV file FILE_NAME (taken as it stands) on UNIT: the
// header "ITEMNAME,BETA(B),ALPHA" and items 1..COUNT, item i with names(i),
// beta PARAMETERS[3 * (offset + i - 1)] and alpha the word after it; with
// GUESSING the header "ITEMNAME,BETA(B),ALPHA,GUESSING" and the word after
// alpha as each item's guessing.
// Returns true when the file was written completely. Otherwise (the file
// cannot be created, is a file the run reads, a link, a device or a fifo, or
// a write fails; or the arrays are too short for COUNT items) a listing line
// names the file, the result is false and, for a file not written, the run
// ends with status 2 (IRTEND.files_not_written). The file takes its name
// only when complete (rt::open_replacing): whatever stood under the name
// stays when it is not written.
bool write_parameter_file(int32_t unit, const std::string& file_name,
                          std::span<const double> parameters, std::span<const std::string> names,
                          int32_t count, int32_t offset = 0, bool guessing = false);

}  // namespace pellam
