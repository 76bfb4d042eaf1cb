// output.h: the library's output state and its one message router. Every text
// meant for the user goes through writeMessage to the log (destination 0) or
// the listing (destination 1) of the current call and, while the console echo
// is on, to standard output as well. The streams are opened by openSession
// and closed by the operation at the end of the call.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tabulon {

extern std::FILE* listingFile;  // destination 1
extern std::FILE* logFile;      // destination 0
extern std::FILE* xmlFile;      // XML result file of the call
extern int outputEnabled;       // files are written only while set
extern int consoleEcho;         // every message is also printed while set

// printf-style; returns the character count of the last write made (the
// console write when the echo is on), or the destination when nothing was
// written.
int writeMessage(int destination, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Prints a text on standard output directly (not through the log), flushed.
void printConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes to the XML result file, when one is open, as printf does.
void writeXml(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The three prolog lines of the XML result file.
void writeXmlProlog();

// Where the XML result file and the listing stand (-1 for one not open), and
// the XML file cut back to an earlier place: an analysis that is refused
// after it began its XML result leaves none, as its listing holds none.
long xmlPosition();
long listingPosition();
void discardXmlAfter(long position);

// 1 and the characters after the last dot when the name has a dot; 0 and the
// empty text otherwise.
int getExtension(std::string_view name, std::string& extension);

// Replaces the characters after the last dot by the new extension; a name
// without a dot gets it appended directly.
void replaceExtension(std::string& name, std::string_view newExtension);

// Text of the data file (names, labels: one byte a character, read as
// Latin-1) made safe for XML character data and attribute values and
// written in UTF-8, the encoding of the XML files; control characters other
// than tab and line ends become blanks.
std::string escapeXml(std::string_view text);

// A file name as the host passes it (UTF-8) made safe for XML: well-formed
// UTF-8 sequences are kept, any other byte is read as Latin-1; otherwise as
// escapeXml.
std::string escapeXmlFileName(std::string_view name);

// Opens the listing, log and XML streams of a call, each on a new file
// hidden beside its name (temporaryNameBeside) that takes the name only when
// closeOutputFiles closes it, so nothing is written under a name before the
// call ends. A name that stands for a link, a device, a fifo or a folder, or
// for a file the library did not write (owned_files.h), refuses the call
// before anything is created: the console names each such file and why
// (" *** ERROR *** THE FILE ... COULD NOT BE WRITTEN: ..."). false, with
// every stream closed and no file left, when any of the three cannot be
// opened.
bool openOutputStreams(const std::string& listingName, const std::string& logName,
                       const std::string& xmlName);

// The file that the log stream of the call writes until the call closes it
// (its new file, or LOGNAME itself for a stream opened under its name): what
// the log holds so far, for a reader within the call.
std::string logFileWritten(const std::string& logName);

// Closes the listing, log and XML streams of the call, in this order. An XML
// file that got its prolog first gets the end tags of the elements still
// open in it, "</RESULTS>" last, so every file a call writes is well-formed
// (a call that stopped inside a result closes it where it stopped). Streams
// opened by openOutputStreams then take their names: the log always, the
// listing and the XML file too unless the call listed nothing while an
// earlier call's listing stands under the name (a refused call leaves an
// earlier result as it was, and its log says so). A stream that could not
// be fully written is reported on the console and never takes its name (a
// stream opened under its own name, as the tests open them, is removed), so
// a partial file never stands as a result. Beside a written XML file goes
// the stylesheet its prolog names, "orvex.xsl", unless the folder holds one
// already. The names are those the streams were opened for.
void closeOutputFiles(const std::string& listingName, const std::string& logName,
                      const std::string& xmlName);

// The template (for mkstemp) of a new file beside DESTINATION that will
// replace it: FOLDER/.LEAF.XXXXXX. A LEAF near the folder's limit of a name
// (or a path near the limit of a path) is cut, at the start of a UTF-8
// character, to leave room for the eight characters added, so that every
// name that can be written can also be replaced.
std::string temporaryNameBeside(const std::string& destination);

// Puts a complete file written under a temporary name in place of the
// destination: it takes the permissions a newly created file would get and
// is renamed over the destination. false when either step fails or the
// destination has come to stand for anything but a regular file (a link is
// never replaced); the temporary file is then left for the caller to remove.
bool replaceWithTemporary(const std::string& temporary, const std::string& destination);

}  // namespace tabulon
