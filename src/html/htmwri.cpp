// htmwri.cpp: the HTML form of the listing (see htmwri.h).
#include "html/htmwri.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/fildir.h"
#include "core/model_files.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "html/html_text.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Kept between calls for the run.
struct HtmwriSaved {
  std::array<bool, 29> entry_written{};  // table-of-contents entry k written
  bool start_done = false;               // the first start call has acted
  bool head_waits = false;               // the head lines are held in memory
  // Byte ranges [first, last) of the listing that hold lines HTMWRI wrote
  // itself (anchor blocks, closing lines): copied as they stand.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> own_lines;
  int listing_error = 0;
};
HtmwriSaved HTMWRI_SAVED;

constexpr std::string_view HEAD_FILE = "FILE.HTM";
constexpr std::size_t COPY_LINE = 133;
// The head's title line as the start writes it; the head file gets the
// run's title there (title_line) when it is placed, once the model file has
// been read whole.
constexpr std::string_view TITLE_LINE = "<TITLE></TITLE></HEAD><BODY>";

// The title line of the head file: the run's title, or the listing's name
// for a run without one.
std::string title_line() {
  std::string_view title = run_title();
  const std::string listing(trim_right(rt::name_of(UNIT_LISTING)));
  if (title.empty()) title = listing;
  return "<TITLE>" + html_escaped(title) + "</TITLE></HEAD><BODY>";
}

struct TocEntry {
  std::string_view code, title;
};
constexpr std::array<TocEntry, 29> TOC = {{
    {"SIMULDEF", "SIMULATION DEFINITIONS"},
    {"POLYSERI", "POLYSERIAL AND POLYCHORIC PARTITIONS"},
    {"SMPLSTAT", "SAMPLE STATISTICS"},
    {"MATANALY", "MATRIX TO BE ANALYZED"},
    {"STRUCREP", "STRUCTURAL REPRESENTATION"},
    {"MISSPATT", "MISSING VALUE PATTERNS"},
    {"MLEMEANS", "MAXIMUM LIKELIHOOD ESTIMATES OF MEANS, COVARIANCE"},
    {"SUMMTECH", "SUMMARY OF TECHNICAL INFORMATION FOR /OUTPUT"},
    {"CONDCODE", "PARAMETER CONDITION CODES"},
    {"CORPARAM", "CORRELATIONS OF PARAMETER ESTIMATES"},
    {"RESCOVAR", "RESIDUAL COVARIANCE MATRIX"},
    {"STANDRES", "STANDARDIZED RESIDUAL MATRIX"},
    {"LRGSTAND", "LARGEST STANDARDIZED RESIDUALS"},
    {"DISTANDR", "DISTRIBUTION OF STANDARDIZED RESIDUALS"},
    {"MODLCOVA", "MODEL COVARIANCE MATRIX FOR V AND F VARIABLES"},
    {"MODLCORR", "MODEL CORRELATION MATRIX FOR V AND F VARIABLES"},
    {"FITSUMRY", "GOODNESS OF FIT SUMMARY"},
    {"ITRSUMRY", "ITERATIVE SUMMARY"},
    {"MEASCONT", "MEASUREMENT AND CONSTRUCT EQUATIONS"},
    {"MEASUREQ", "MEASUREMENT EQUATIONS"},
    {"CONSTREQ", "CONSTRUCT EQUATIONS"},
    {"STANDSOL", "STANDARDIZED SOLUTION"},
    {"VARCVIND", "VARIANCE/COVARIANCE MATRIX OF INDEPENDENT VARS."},
    {"VARINDEP", "VARIANCES OF INDEPENDENT VARIABLES"},
    {"COVINDEP", "COVARIANCES AMONG INDEPENDENT VARIABLES"},
    {"CORINDEP", "CORRELATIONS AMONG INDEPENDENT VARIABLES"},
    {"DECMPEFF", "DECOMPOSITION OF EFFECTS"},
    {"WALDTEST", "WALD TEST"},
    {"LAGRANGE", "LAGRANGE MULTIPLIER TEST"},
}};

void put(int unit, std::string_view line) { rt::write(unit, "(A)", {line}); }

// Writes LINES at the listing's end and records them as the program's own.
void own_listing_lines(std::initializer_list<std::string_view> lines) {
  const std::uint64_t first = rt::size_of(UNIT_LISTING);
  for (std::string_view l : lines) put(UNIT_LISTING, l);
  HTMWRI_SAVED.own_lines.emplace_back(first, rt::size_of(UNIT_LISTING));
}

// The HTML listing is left out: off, and the head lines dropped.
void leave_out() {
  rt::close(UNIT_HTMLHEAD, false);
  ECHOIO.html_state = 0;
  HTMWRI_SAVED.head_waits = false;
}

void start() {
  if (HTMWRI_SAVED.start_done) return;
  HTMWRI_SAVED.start_done = true;
  // The head lines wait in memory until the head file is placed, when every
  // file the model file names is known.
  rt::open_memory(UNIT_HTMLHEAD);
  HTMWRI_SAVED.head_waits = true;
  ECHOIO.html_state = 1;
  put(UNIT_HTMLHEAD, "<HTML><HEAD>");
  put(UNIT_HTMLHEAD, "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">");
  put(UNIT_HTMLHEAD, "<META NAME=\"GENERATOR\" CONTENT=\"Pellam\">");
  put(UNIT_HTMLHEAD, TITLE_LINE);
  put(UNIT_HTMLHEAD, "<A NAME=\"TOP\"></A>");
  put(UNIT_HTMLHEAD, "<CENTER><H2>Pellam listing</H2></CENTER><UL>");
}

void toc_entry(int32_t k) {
  if (ECHOIO.html_state != 1 || HTMWRI_SAVED.entry_written[std::size_t(k - 1)]) return;
  HTMWRI_SAVED.entry_written[std::size_t(k - 1)] = true;
  const TocEntry& e = TOC[std::size_t(k - 1)];
  std::string title(e.title);
  title.resize(50, ' ');
  const std::string head = "<LI><A HREF=\"#" + std::string(e.code) + "\">" + title + "</A>";
  put(UNIT_HTMLHEAD, head);
  const std::string anchor = "<A NAME=\"" + std::string(e.code) + "\"></A>";
  own_listing_lines({"</PRE>", "<LI><A HREF=\"#TOP\">Return to top of file</A>", anchor, "<PRE>"});
}

void finish() {
  place_html_head();
  if (ECHOIO.html_state != 1) return;
  own_listing_lines(
      {"</PRE>", "<LI><A HREF=\"#TOP\">Return to top of file</A>", "</FONT></TT></HTML>"});
  put(UNIT_HTMLHEAD, "<TT><FONT SIZE=1 FACE=\"Courier New\">");
  put(UNIT_HTMLHEAD, "<PRE>");
  // A listing that was not written completely gets no copy; its failure is
  // kept, since the flush has cleared it from the unit.
  int error = 0;
  if (!rt::flush(UNIT_LISTING, &error)) {
    HTMWRI_SAVED.listing_error = error != 0 ? error : EIO;
    rt::close(UNIT_HTMLHEAD, true);
    ECHOIO.html_state = 0;
    return;
  }
  HTMCPY("<PRE>", "</PRE>");
}

// The copy's lines, gathered in one buffer that goes to the unit in blocks.
class CopyLines {
 public:
  explicit CopyLines(int unit) : unit_(unit) { buf_.reserve(2 * BLOCK); }
  // One line: TEXT as it stands (own HTML) or escaped, padded to 133 bytes.
  void line(std::string_view text, bool escape) {
    const std::size_t from = buf_.size();
    if (escape)
      append_html_escaped(buf_, text);
    else
      buf_ += text;
    if (buf_.size() - from < COPY_LINE) buf_.append(COPY_LINE - (buf_.size() - from), ' ');
    buf_ += '\n';
    if (buf_.size() >= BLOCK) drain();
  }
  void drain() {
    rt::write_bytes(unit_, std::as_bytes(std::span(buf_.data(), buf_.size())));
    buf_.clear();
  }

 private:
  static constexpr std::size_t BLOCK = std::size_t(1) << 16;
  int unit_;
  std::string buf_;
};

}  // namespace

std::string html_copy_name(std::string_view listing) {
  std::string name(trim_right(listing));
  if (name.empty()) return name;
  const std::size_t sep = name.find_last_of("/\\");
  const std::size_t base = sep == std::string::npos ? 0 : sep + 1;
  const std::size_t n = name.size();
  for (std::size_t q = n; q > base && q + 4 > n; --q) {
    if (name[q - 1] == '.') {
      name.resize(q - 1);
      break;
    }
  }
  return name + ".HTM";
}

int htmwri_listing_error() { return HTMWRI_SAVED.listing_error; }

void place_html_head(std::span<const std::string> OUTPUTS) {
  if (!HTMWRI_SAVED.head_waits) return;
  HTMWRI_SAVED.head_waits = false;
  // Neither the head file nor the copy may take the place of a file that the
  // model file names, or of another output of the run: such a run leaves
  // the HTML listing out.
  const std::string copy = html_copy_name(rt::name_of(UNIT_LISTING));
  const auto left_out = [](const std::string& name, std::string_view why) {
    leave_out();
    rt::write(UNIT_LISTING, "(/' *** NOTE *** THE HTML LISTING IS LEFT OUT: ',A/15X,A)",
              {std::string_view(name), why});
  };
  for (const std::string& name : {std::string(HEAD_FILE), copy}) {
    if (!model_input_file(name).path.empty() || same_file_name(name, SAVEFN[0].trimmed())) {
      left_out(name, "IS A FILE THAT THE MODEL FILE NAMES.");
      return;
    }
    for (const std::string& other : OUTPUTS)
      if (same_output_file(name, other)) {
        left_out(name, "IS ANOTHER OUTPUT OF THIS RUN.");
        return;
      }
  }
  // The head file takes its name when the run closes it complete; a link,
  // a fifo or a device of its name is never written through (a fifo would
  // make the copy's read of the head wait for ever).
  const std::string head = rt::contents(UNIT_HTMLHEAD);
  if (rt::open_replacing(UNIT_HTMLHEAD, HEAD_FILE) != 0) {
    leave_out();
    rt::write(UNIT_LISTING,
              "(/' *** NOTE *** THE HTML LISTING IS LEFT OUT: ITS HEAD FILE COULD NOT BE "
              "CREATED:'/15X,A)",
              {HEAD_FILE});
    return;
  }
  std::size_t from = 0;
  for (std::size_t nl; (nl = head.find('\n', from)) != std::string::npos; from = nl + 1) {
    const std::string_view line = std::string_view(head).substr(from, nl - from);
    if (line == TITLE_LINE)
      put(UNIT_HTMLHEAD, title_line());
    else
      put(UNIT_HTMLHEAD, line);
  }
}

void reset_htmwri_saved() { HTMWRI_SAVED = HtmwriSaved{}; }

void HTMWRI(int32_t& CODE) {
  if (CODE == 0)
    start();
  else if (CODE < 0)
    finish();
  else if (CODE <= 29)
    toc_entry(CODE);
}

void HTMCPY(std::string_view OPEN, std::string_view CLOSE) {
  const std::string name = html_copy_name(rt::name_of(UNIT_LISTING));
  // A new file that takes the name when complete: the copy goes out in
  // byte blocks, and a copy cut short never replaces an earlier one.
  bool written = !name.empty() && rt::open_replacing(UNIT_HTMLCOPY, name) == 0;
  if (written) {
    CopyLines out(UNIT_HTMLCOPY);
    std::string line;
    rt::rewind(UNIT_HTMLHEAD);
    while (rt::read_line(UNIT_HTMLHEAD, line)) out.line(line, false);

    // The listing, read in blocks and cut into lines; LF or CR LF ends a line.
    bool blank_seen = false;
    const auto& own = HTMWRI_SAVED.own_lines;
    std::size_t next_own = 0;
    const auto listing_line = [&](std::string_view text, std::uint64_t at) {
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      while (next_own < own.size() && own[next_own].second <= at) ++next_own;
      const bool mine = next_own < own.size() && own[next_own].first <= at;
      out.line(text, !mine);
      if (!blank_seen && text.find_first_not_of(' ') == std::string_view::npos) {
        blank_seen = true;
        out.line(CLOSE, false);
        out.line("<LI><A HREF=\"#TOP\">Back to the top of the listing</A>", false);
        out.line(OPEN, false);
      }
    };
    std::vector<char> block(std::size_t(1) << 16);
    std::uint64_t pos = 0, line_at = 0;
    line.clear();
    for (;;) {
      const std::size_t got =
          rt::read_bytes(UNIT_LISTING, pos, std::as_writable_bytes(std::span(block)));
      if (got == 0) break;
      std::string_view chunk(block.data(), got);
      std::size_t from = 0;
      for (std::size_t nl; (nl = chunk.find('\n', from)) != std::string_view::npos; from = nl + 1) {
        if (line.empty()) {
          listing_line(chunk.substr(from, nl - from), line_at);
        } else {
          line.append(chunk.substr(from, nl - from));
          listing_line(line, line_at);
          line.clear();
        }
        line_at = pos + nl + 1;
      }
      line.append(chunk.substr(from));
      pos += got;
    }
    if (!line.empty()) listing_line(line, line_at);
    out.drain();

    if (!rt::flush(UNIT_HTMLCOPY)) {
      rt::close(UNIT_HTMLCOPY, false);
      written = false;
    } else if (!rt::close(UNIT_HTMLCOPY, true)) {
      written = false;
    }
  }
  if (!written) {
    // The reads left the listing's position where they stopped; its next
    // line goes at its end.
    std::byte probe[1];
    rt::read_bytes(UNIT_LISTING, rt::size_of(UNIT_LISTING), probe);
    // The name as the 64-character field shows its first 64 characters.
    std::string field = name;
    if (field.size() < 64) field.resize(64, ' ');
    rt::write(UNIT_LISTING, "(' *** ERROR OPENING FILE ',A64)", {std::string_view(field)});
  }
  rt::close(UNIT_HTMLHEAD, true);
  ECHOIO.html_state = 0;
}

}  // namespace pellam
