#include "output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "owned_files.h"
#include "printers.h"

namespace tabulon {

std::FILE* listingFile = nullptr;
std::FILE* logFile = nullptr;
std::FILE* xmlFile = nullptr;
int outputEnabled = 0;
int consoleEcho = 0;

int writeMessage(int destination, const char* format, ...) {
  int result = destination;
  std::FILE* target = nullptr;
  if (outputEnabled) {
    if (destination == 1) target = listingFile;
    if (destination == 0) target = logFile;
  }
  if (target) {
    std::va_list args;
    va_start(args, format);
    result = std::vfprintf(target, format, args);
    va_end(args);
  }
  if (consoleEcho) {
    std::va_list args;
    va_start(args, format);
    result = std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
  }
  return result;
}

void printConsole(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

namespace {
// Set by the prolog: the root element is open until the file is closed.
bool xmlRootOpen = false;
}  // namespace

void writeXmlProlog() {
  if (!xmlFile) return;
  xmlRootOpen = true;
  std::fputs("<?xml version=\"1.0\" standalone=\"yes\"?>\n", xmlFile);
  std::fputs("<?xml-stylesheet type=\"text/xsl\" href=\"orvex.xsl\"?>\n", xmlFile);
  std::fputs("<RESULTS>\n", xmlFile);
}

int getExtension(std::string_view name, std::string& extension) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    extension.clear();
    return 0;
  }
  extension.assign(name.substr(dot + 1));
  return 1;
}

void replaceExtension(std::string& name, std::string_view newExtension) {
  std::string old;
  getExtension(name, old);
  name.resize(name.size() - old.size());
  name.append(newExtension);
}

namespace {

// One character below 0x80 escaped for XML into out.
void appendEscapedAscii(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default:
      // control characters other than tab and line ends are not allowed in
      // XML 1.0 at all; they become blanks
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
        out += ' ';
      else
        out += c;
  }
}

// A Latin-1 byte from 0x80 up as its two UTF-8 bytes.
void appendLatin1(std::string& out, unsigned char c) {
  out += char(0xC0 | (c >> 6));
  out += char(0x80 | (c & 0x3F));
}

// The length of the well-formed UTF-8 sequence of two to four bytes at the
// front of text (no overlong forms, surrogates or code points past
// U+10FFFF), 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80)
      appendLatin1(out, static_cast<unsigned char>(c));
    else
      appendEscapedAscii(out, c);
  }
  return out;
}

std::string escapeXmlFileName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      appendEscapedAscii(out, name[i++]);
    } else if (const std::size_t n = utf8SequenceLength(name.substr(i)); n > 0) {
      out.append(name.substr(i, n));
      i += n;
    } else {
      appendLatin1(out, c);
      ++i;
    }
  }
  return out;
}

namespace {
// The new files of the call's streams, hidden beside their names, which take
// the names when the streams are closed; empty for a stream opened under its
// own name.
struct PendingFiles {
  std::string listing, log, xml;
};
PendingFiles pending;

// The file that a stream writes: its new file, or its own name.
const std::string& fileWritten(const std::string& temporary, const std::string& name) {
  return temporary.empty() ? name : temporary;
}

// Closes STREAM. A stream opened on a new file gives it NAME when it was
// written completely and KEEP holds, and removes it otherwise; one opened
// under its own name is removed when a write failed.
void closeOne(std::FILE*& stream, const std::string& name, std::string& temporary, bool keep) {
  const std::string written = std::move(temporary);
  temporary.clear();
  if (!stream) return;
  const bool failed = std::ferror(stream) != 0;
  const bool closeFailed = std::fclose(stream) != 0;
  stream = nullptr;
  if (written.empty()) {
    if (failed || closeFailed) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(name, ec)) std::filesystem::remove(name, ec);
      printConsole(" Error writing %s; the file was removed.\n", name.c_str());
    }
    return;
  }
  if (failed || closeFailed) {
    std::remove(written.c_str());
    printConsole(" Error writing %s; it was not written.\n", name.c_str());
    return;
  }
  if (keep && replaceWithTemporary(written, name)) return;
  std::remove(written.c_str());
  if (!keep) return;
  // the name has come to stand for a link or the like while the call ran
  const std::string reason = outputRefusal(name, OutputKind::WorkingCopy);
  if (!reason.empty())
    printConsole("%s\n", notWrittenLine(name, reason).c_str());
  else
    printConsole(" Error writing %s; it was not written.\n", name.c_str());
}

// True when NAME holds a regular file of at least one byte.
bool holdsText(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The stylesheet that every XML result file names: any result as nested
// tables (an element's name beside its value, a row of cells as one row), so
// that a browser opening the file shows its figures.
constexpr const char* kStylesheet = R"xsl(<?xml version="1.0" encoding="UTF-8"?>
<!-- Shows a result file of the statistics library Tabulon as tables. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>
<xsl:template match="/RESULTS">
<html><head><title>Tabulon results</title>
<style>table{border-collapse:collapse;margin:2px 0}th,td{border:1px solid #999;padding:1px 6px;text-align:left;vertical-align:top}td.v{text-align:right;white-space:pre;font-family:monospace}</style>
</head><body>
<xsl:if test="not(RESULT)"><p>No result.</p></xsl:if>
<xsl:apply-templates select="RESULT"/>
</body></html>
</xsl:template>
<xsl:template match="RESULT">
<h2><xsl:value-of select="Analysis"/></h2>
<table><xsl:apply-templates select="*"/></table>
</xsl:template>
<xsl:template match="*[cell]">
<tr><th><xsl:value-of select="name()"/></th><td><table><tr>
<xsl:for-each select="*"><td class="v"><xsl:value-of select="."/></td></xsl:for-each>
</tr></table></td></tr>
</xsl:template>
<xsl:template match="*[*]">
<tr><th><xsl:value-of select="name()"/></th><td><table><xsl:apply-templates select="*"/></table></td></tr>
</xsl:template>
<xsl:template match="*">
<tr><th><xsl:value-of select="name()"/></th><td class="v"><xsl:value-of select="."/></td></tr>
</xsl:template>
</xsl:stylesheet>
)xsl";

// Puts the stylesheet "orvex.xsl" beside the XML file when that folder has
// none: written whole under a temporary name and linked to its name, so a
// stylesheet already there (the user's own, or an earlier call's) is never
// replaced and no partial one is ever seen. A folder that takes no file is
// left without one.
void writeStylesheetBeside(const std::string& xmlName) {
  const std::size_t slash = xmlName.rfind('/');
  const std::string destination =
      (slash == std::string::npos ? std::string() : xmlName.substr(0, slash + 1)) + "orvex.xsl";
  std::error_code ec;
  if (std::filesystem::exists(destination, ec) || ec) return;
  std::string temporary = temporaryNameBeside(destination);
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return;
  std::FILE* out = ::fdopen(descriptor, "w");
  if (!out) {
    ::close(descriptor);
    std::remove(temporary.c_str());
    return;
  }
  const bool written = std::fputs(kStylesheet, out) >= 0;
  const bool closed = std::fclose(out) == 0;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  std::filesystem::permissions(temporary, std::filesystem::perms(0666 & ~mask), ec);
  if (written && closed && !ec) (void)::link(temporary.c_str(), destination.c_str());
  std::remove(temporary.c_str());
}

// The names of the elements that the XML text leaves open, outermost first.
// The writers escape all character data, so every "<" begins markup; a
// declaration, processing instruction or empty element opens nothing.
std::vector<std::string> openXmlElements(std::istream& in) {
  std::vector<std::string> open;
  std::string tag;
  for (char c; in.get(c);) {
    if (c != '<') continue;
    tag.clear();
    while (in.get(c) && c != '>') tag += c;
    if (tag.empty() || tag[0] == '?' || tag[0] == '!' || tag.back() == '/') continue;
    if (tag[0] == '/') {
      if (!open.empty()) open.pop_back();
      continue;
    }
    open.push_back(tag.substr(0, tag.find_first_of(" \t\r\n")));
  }
  return open;
}
}  // namespace

long xmlPosition() { return xmlFile ? std::ftell(xmlFile) : -1; }

long listingPosition() {
  if (!listingFile) return -1;
  std::fflush(listingFile);
  return std::ftell(listingFile);
}

void discardXmlAfter(long position) {
  if (!xmlFile || position < 0 || std::fflush(xmlFile) != 0) return;
  if (std::ftell(xmlFile) <= position) return;
  if (::ftruncate(::fileno(xmlFile), position) == 0) std::fseek(xmlFile, position, SEEK_SET);
}

std::string logFileWritten(const std::string& logName) {
  return fileWritten(pending.log, logName);
}

bool openOutputStreams(const std::string& listingName, const std::string& logName,
                       const std::string& xmlName) {
  const std::string* names[3] = {&listingName, &logName, &xmlName};
  const OutputKind kinds[3] = {OutputKind::Listing, OutputKind::Log, OutputKind::Xml};
  std::FILE** streams[3] = {&listingFile, &logFile, &xmlFile};
  std::string* files[3] = {&pending.listing, &pending.log, &pending.xml};
  bool refused = false;
  for (int k = 0; k < 3; ++k) {
    if (const std::string reason = outputRefusal(*names[k], kinds[k]); !reason.empty()) {
      printConsole("%s\n", notWrittenLine(*names[k], reason).c_str());
      refused = true;
    }
  }
  bool opened = !refused;
  for (int k = 0; k < 3 && opened; ++k) {
    std::string temporary = temporaryNameBeside(*names[k]);
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
      opened = false;
      break;
    }
    *files[k] = temporary;
    *streams[k] = ::fdopen(descriptor, "w");
    if (!*streams[k]) {
      ::close(descriptor);
      opened = false;
    }
  }
  if (opened) return true;
  for (int k = 0; k < 3; ++k) {
    if (*streams[k]) std::fclose(*streams[k]);
    *streams[k] = nullptr;
    if (!files[k]->empty()) std::remove(files[k]->c_str());
    files[k]->clear();
  }
  return false;
}

void closeOutputFiles(const std::string& listingName, const std::string& logName,
                      const std::string& xmlName) {
  // A call that listed nothing (refused before its analysis) leaves the
  // listing and XML file of an earlier call with the tag as they were.
  bool keepEarlier = false;
  if (listingFile && !pending.listing.empty() && std::fflush(listingFile) == 0 &&
      std::ftell(listingFile) == 0 && holdsText(listingName)) {
    keepEarlier = true;
    writeMessage(0,
                 " This call listed nothing: %s and %s are left as an earlier call wrote them.\n",
                 listingName.c_str(), xmlName.c_str());
  }
  closeOne(listingFile, listingName, pending.listing, !keepEarlier);
  closeOne(logFile, logName, pending.log, true);
  if (xmlFile && xmlRootOpen) {
    // The file ends with the end tags of every element still open, the root
    // last, whatever point the call reached.
    std::vector<std::string> open{"RESULTS"};
    if (std::fflush(xmlFile) == 0)
      if (std::ifstream in(fileWritten(pending.xml, xmlName), std::ios::binary); in)
        open = openXmlElements(in);
    for (auto e = open.rbegin(); e != open.rend(); ++e) std::fprintf(xmlFile, "</%s>\n", e->c_str());
  }
  xmlRootOpen = false;
  const bool hadXml = xmlFile != nullptr && !keepEarlier;
  closeOne(xmlFile, xmlName, pending.xml, !keepEarlier);
  std::error_code ec;
  if (hadXml && std::filesystem::is_regular_file(xmlName, ec)) writeStylesheetBeside(xmlName);
}

void writeXml(const char* format, ...) {
  if (!xmlFile) return;
  // laid out as the listing lays out its figures: NA for a figure that is
  // not defined, no minus sign before a figure whose digits are all 0
  std::string text;
  std::va_list args;
  va_start(args, format);
  appendFormatList(text, format, args);
  va_end(args);
  std::fwrite(text.data(), 1, text.size(), xmlFile);
}

std::string temporaryNameBeside(const std::string& destination) {
  constexpr std::size_t kAdded = 8;  // ".", "." and the six characters mkstemp fills
  const std::size_t slash = destination.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
  const std::string leaf = destination.substr(prefix.size());
  const std::string folder = prefix.empty() ? "." : prefix;
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t nameMax = limit > 0 ? std::size_t(limit) : std::size_t(NAME_MAX);
  const std::size_t byName = nameMax > kAdded ? nameMax - kAdded : 0;
  const std::size_t taken = prefix.size() + kAdded;
  const std::size_t byPath = PATH_MAX - 1 > taken ? PATH_MAX - 1 - taken : 0;
  std::size_t keep = std::min({leaf.size(), byName, byPath});
  while (keep > 0 && keep < leaf.size() && (static_cast<unsigned char>(leaf[keep]) & 0xC0) == 0x80)
    --keep;
  return prefix + "." + leaf.substr(0, keep) + ".XXXXXX";
}

bool replaceWithTemporary(const std::string& temporary, const std::string& destination) {
  if (standsForNonRegularFile(destination)) return false;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  std::error_code error;
  std::filesystem::permissions(temporary, std::filesystem::perms(0666 & ~mask), error);
  return !error && std::rename(temporary.c_str(), destination.c_str()) == 0;
}

}  // namespace tabulon
