// owned_files.h: the rule by which the library writes a file. Every name the
// library writes (the listing, log and XML file of a call, the matrix file,
// the imputed values file, the working copy of the imputations) is made by
// the library, from the data file's name and the tag or as a fixed name, so
// a file under it is replaced only when it is one the library wrote, known
// by its first bytes; a name that stands for anything but a regular file (a
// symbolic link, whatever it points to, a device, a fifo, a socket) is never
// written through, replaced or removed. Every file is written whole under
// a hidden name beside its own and then renamed to it (replaceWithTemporary,
// output.h), so no file is ever opened for writing under its own name.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

enum class OutputKind {
  Listing,        // <stem>_<tag>.out
  Log,            // <stem>_<tag>.log
  Xml,            // <stem>_<tag>.xml
  MatrixFile,     // Matrix.kdf
  ImputedValues,  // MissingEM.dat
  WorkingCopy,    // the imputations' copy of the data file: whether a regular
                  // file there holds the data file's data is the
                  // imputations' own test (missing_data.h)
};

// The bytes at the start of an existing file by which it is judged.
inline constexpr std::size_t kOwnedHeadBytes = 65536;

// Whether HEAD, the first bytes of a file (WHOLE: all of it), is the start
// of a file of KIND as the library writes it. An empty file is: a refused
// call leaves its listing empty, and an empty file holds nothing to lose.
bool writtenByLibrary(std::string_view head, bool whole, OutputKind kind);

// Why NAME cannot be written as a file of KIND, as the program says it, or
// empty when it can (NAME absent, or the library's own regular file):
//   "IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS."
//   "IT IS A FOLDER."
//   "A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS."
// Nothing is opened for writing.
std::string outputRefusal(const std::string& name, OutputKind kind);

// The line that names a file that is not written and why:
// " *** ERROR *** THE FILE name COULD NOT BE WRITTEN: reason".
std::string notWrittenLine(std::string_view name, std::string_view reason);

// True when NAME exists and is not a regular file (a link, a device, a
// fifo, a socket, a folder): such a name is never replaced.
bool standsForNonRegularFile(const std::string& name);

}  // namespace tabulon
