// readpar.h: the parameter CSV file, a comma-separated text file of item
// parameters: a header line, then one item per line with its name, its
// difficulty beta (b of a*(theta - b)) and its slope alpha:
//
//   ITEMNAME,BETA(B),ALPHA
//   ITEM1,  0.50000000,  1.20000000
//
// The test equating writes its forms in this layout and reads a form given
// this way; the EAP scoring reads the parameters it scores with from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pellam {

// Longest item line the reader takes, longest item name it keeps, and the
// most item lines it reads (later lines are not read).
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
// beta and alpha, later fields ignored. A number is read as written, over
// its whole field (blanks around it ignored): "2" is 2, "-1.25", "1.5E-3"
// and ".5" are what they say. Blank lines at the end of the file are not
// items. A header-only file gives count 0.
//
// Bad input stops the run (status 1) after a listing line naming the file
// and, where there is one, the line: a file that is missing or cannot be
// read, a first line that reads as an item line (its second and third
// fields numbers: the header is missing), a line longer than 256
// characters, a beta or alpha field that is blank or not a number (also NaN
// or an infinity). PARAMETERS, NAMES and
// COUNT are then unchanged.
void READPAR(std::vector<double>& parameters /* 3 x n, column-major, column offset+i for item i */,
             std::vector<std::string>& names, const std::string& file_name, int32_t& count);

// One item line of the file, "(A,2(',',F12.8))": NAME without trailing
// blanks, then beta and alpha in F12.8 (asterisks when they do not fit).
std::string parameter_line(std::string_view name, double beta, double alpha);

// Writes the parameter CSV file FILE_NAME (taken as it stands) on UNIT: the
// header "ITEMNAME,BETA(B),ALPHA" and items 1..COUNT, item i with names(i),
// beta PARAMETERS[3 * (offset + i - 1)] and alpha the word after it.
// Returns true when the file was written completely. Otherwise (the file
// cannot be created, is a file the run reads, a link, a device or a fifo, or
// a write fails; or the arrays are too short for COUNT items) a listing line
// names the file, the result is false and, for a file not written, the run
// ends with status 2 (IRTEND.files_not_written). The file takes its name
// only when complete (rt::open_replacing): whatever stood under the name
// stays when it is not written.
bool write_parameter_file(int32_t unit, const std::string& file_name,
                          std::span<const double> parameters, std::span<const std::string> names,
                          int32_t count, int32_t offset = 0);

}  // namespace pellam
