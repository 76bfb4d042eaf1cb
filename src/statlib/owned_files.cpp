/*
 * Judges whether a name may be taken by an output file, from what stands under it now.
 * outputRefusal first looks at the type of the entry, then reads the head of a regular file and
 * hands it to writtenByLibrary, which picks the test for the kind of output. The tests work on the
 * bytes alone and share no state, only the constant texts below. Those texts must follow what the
 * writers print: a file whose opening is missing here counts as foreign and blocks the next run
 * under its name.
 */
#include "owned_files.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <span>

namespace tabulon {

namespace {

constexpr std::string_view kNotRegular =
    "IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS.";
constexpr std::string_view kFolder = "IT IS A FOLDER.";
constexpr std::string_view kNotOwned =
    "A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS.";

// The lines a listing can begin with: the banner, an analysis's title, the
// case summary, the notes of the imputations on their working copy.
constexpr std::array<std::string_view, 17> kListingTitles = {
    "FREQUENCY TABLES",
    "NONPARAMETRIC STATISTICS",
    "FACTOR ANALYSIS",
    "GENERAL LINEAR MODEL",
    "STANDARD MULTIPLE REGRESSION",
    "HIERARCHICAL MULTIPLE REGRESSION",
    "STEPWISE MULTIPLE REGRESSION",
    "CORRELATION MATRIX",
    "COVARIANCE MATRIX",
    "ONE-WAY ANOVA",
    "TWO-WAY ANOVA",
    "ONE-SAMPLE T-TEST",
    "PAIRED-SAMPLES T-TEST",
    "INDEPENDENT-SAMPLES T-TEST",
    "MATCHED-SAMPLES T-TEST",
    "CROSS TABULATIONS",
    "IMPUTE BY REGRESSION ESTIMATES",
};
// Compared as prefixes, since what follows varies: formatBanner puts blanks and the clock text
// after "KOV 6.1".
constexpr std::array<std::string_view, 3> kListingOpenings = {
    "KOV 6.1", "Data are read from the working copy ", "Filled data will be written to "};

// The log's first line: the data file opened or not, or a refusal of the
// host's arguments.
constexpr std::array<std::string_view, 4> kLogOpenings = {" Open success, ", "Open file Failed.",
                                                          " The array ", " The count "};

// Has to equal the first two lines that writeXmlProlog writes; the "<RESULTS>" line after them is
// not compared.
constexpr std::string_view kXmlProlog =
    "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
    "<?xml-stylesheet type=\"text/xsl\" href=\"orvex.xsl\"?>\n";

std::string_view withoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool startsWithAny(std::string_view line, std::span<const std::string_view> openings) {
  for (const std::string_view o : openings)
    if (line.starts_with(o)) return true;
  return false;
}

// "12  Variables are selected from file   name"
bool caseSummaryLine(std::string_view line) {
  std::size_t k = 0;
  while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) ++k;
  return k > 0 && line.substr(k).starts_with("  Variables are selected from file");
}

// Judges the first line that is not blank, because formatBanner starts with an empty line. A title
// must be that whole line, apart from trailing blanks and a carriage return; an opening need only
// begin it.
bool listingHead(std::string_view head) {
  const std::size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return true;  // blank lines only
  std::string_view line = head.substr(start);
  line = withoutCarriageReturn(line.substr(0, line.find('\n')));
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  for (const std::string_view title : kListingTitles)
    if (line == title) return true;
  return startsWithAny(line, kListingOpenings) || caseSummaryLine(line);
}

// Leading blanks are kept here, unlike in listingHead, because the openings themselves start with
// one.
bool logHead(std::string_view head) {
  return startsWithAny(withoutCarriageReturn(head.substr(0, head.find('\n'))), kLogOpenings);
}

bool xmlHead(std::string_view head) {
  // the prolog's two lines, LF or CR LF
  std::string plain;
  // Twice the prolog's length leaves ample room for the carriage returns dropped, without copying
  // the whole head.
  for (const char c : head.substr(0, 2 * kXmlProlog.size()))
    if (c != '\r') plain += c;
  return std::string_view(plain).starts_with(kXmlProlog);
}

// A ZUV file of kind 10: "KOVZHDWIN" at 78, the int32 10 at 116.
bool matrixHead(std::string_view head) {
  // The size check covers the highest index read below, 119.
  if (head.size() < 120 || head.substr(78, 9) != "KOVZHDWIN") return false;
  // The number is compared byte by byte, lowest first: 10, 0, 0, 0.
  return head[116] == 10 && head[117] == 0 && head[118] == 0 && head[119] == 0;
}

bool digitsOnly(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Lines "variable" and "case,value", the first a variable's number; a last
// line cut by the end of the head is not judged.
bool imputedValuesHead(std::string_view head, bool whole) {
  // A head cut at "3\n12,4.5\n13," is judged as "3\n12,4.5\n"; otherwise the empty value after
  // "13," would refuse a file of the library's own.
  if (!whole) head = head.substr(0, head.rfind('\n') + 1);
  bool first = true;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    const std::string_view line = withoutCarriageReturn(head.substr(0, end));
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
      // An empty line fails too, since digitsOnly refuses empty text.
      if (!digitsOnly(line)) return false;
    } else {
      if (first || !digitsOnly(line.substr(0, comma))) return false;
      const std::string_view value = line.substr(comma + 1);
      // Only the characters are checked: "1.5e-3" passes, "NA" does not.
      if (value.empty() || value.find_first_not_of("+-.0123456789eE") != std::string_view::npos)
        return false;
    }
    first = false;
  }
  return true;
}

}  // namespace

bool writtenByLibrary(std::string_view head, bool whole, OutputKind kind) {
  // Comes before the switch because the log, XML and matrix tests would each refuse an empty head.
  if (head.empty()) return true;
  switch (kind) {
    case OutputKind::Listing:
      return listingHead(head);
    case OutputKind::Log:
      return logHead(head);
    case OutputKind::Xml:
      return xmlHead(head);
    case OutputKind::MatrixFile:
      return matrixHead(head);
    case OutputKind::ImputedValues:
      return imputedValuesHead(head, whole);
    case OutputKind::WorkingCopy:
      return true;
  }
  return false;
}

bool standsForNonRegularFile(const std::string& name) {
  // lstat looks at a link itself, not its target, so a link to a regular file also gives true. A
  // name that cannot be examined gives false.
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::string outputRefusal(const std::string& name, OutputKind kind) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return {};
  // Tested before S_ISREG, which would also turn a folder away but with the wrong reason.
  if (S_ISDIR(st.st_mode)) return std::string(kFolder);
  if (!S_ISREG(st.st_mode)) return std::string(kNotRegular);
  if (kind == OutputKind::WorkingCopy) return {};
  std::ifstream in(name, std::ios::binary);
  // A file that cannot be read cannot be judged, so it counts as foreign.
  if (!in) return std::string(kNotOwned);
  std::string head(kOwnedHeadBytes, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(std::size_t(in.gcount()));
  // Tells a file of exactly 65536 bytes, where peek meets the end, from a longer one. After a
  // shorter read the stream has already failed, and peek gives the end as well.
  const bool whole = in.peek() == std::char_traits<char>::eof();
  return writtenByLibrary(head, whole, kind) ? std::string() : std::string(kNotOwned);
}

std::string notWrittenLine(std::string_view name, std::string_view reason) {
  return " *** ERROR *** THE FILE " + std::string(name) +
         " COULD NOT BE WRITTEN: " + std::string(reason);
}

}  // namespace tabulon
