#include "output.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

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

void writeXmlProlog() {
  if (!xmlFile) return;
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

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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
  return out;
}

namespace {
void closeOne(std::FILE*& stream, const std::string& name) {
  if (!stream) return;
  const bool failed = std::ferror(stream) != 0;
  const bool closeFailed = std::fclose(stream) != 0;
  stream = nullptr;
  if (failed || closeFailed) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) std::filesystem::remove(name, ec);
    printConsole(" Error writing %s; the file was removed.\n", name.c_str());
  }
}
}  // namespace

void closeOutputFiles(const std::string& listingName, const std::string& logName,
                      const std::string& xmlName) {
  closeOne(listingFile, listingName);
  closeOne(logFile, logName);
  closeOne(xmlFile, xmlName);
}

void writeXml(const char* format, ...) {
  if (!xmlFile) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(xmlFile, format, args);
  va_end(args);
}

bool replaceWithTemporary(const std::string& temporary, const std::string& destination) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  std::error_code error;
  std::filesystem::permissions(temporary, std::filesystem::perms(0666 & ~mask), error);
  return !error && std::rename(temporary.c_str(), destination.c_str()) == 0;
}

}  // namespace tabulon
