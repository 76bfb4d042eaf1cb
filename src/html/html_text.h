// html_text.h: what every writer of the program's HTML pages shares: the
// line writer, HTML escaping of user text, JavaScript string literals and
// the number fields of the tables.
//
// A page line is one record: its indentation (a run of blanks, part of the
// output) and its text, cut at its last non-blank so that no line carries
// trailing blanks. User text (labels, variable names, model-file lines, file
// names) never goes into a page as it stands: HTML text takes it through
// append_html_escaped, a script through append_js_string. Text of any bytes
// comes out well formed: markup characters as entities, control characters
// and bytes that are not UTF-8 as U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellam {

// Writes the lines of one page to UNIT (an open formatted unit). One buffer
// is reused for every line, so writing a line allocates nothing once the
// buffer has grown to the longest line.
class HtmlLines {
 public:
  explicit HtmlLines(int unit) : unit_(unit) { buf_.reserve(512); }

  // One line: INDENT blanks, then TEXT cut at its last non-blank.
  void line(int indent, std::string_view text) {
    start(indent);
    add(text);
    end();
  }
  // A line in pieces: start(indent), then add / add_escaped / number fields
  // on text(), then end().
  HtmlLines& start(int indent) {
    buf_.assign(std::size_t(indent < 0 ? 0 : indent), ' ');
    return *this;
  }
  HtmlLines& add(std::string_view text) {
    buf_ += text;
    return *this;
  }
  HtmlLines& add_escaped(std::string_view text);
  std::string& text() { return buf_; }
  // Cuts the line at its last non-blank and writes it.
  void end();

  int unit() const { return unit_; }

 private:
  int unit_;
  std::string buf_;
};

// Appends TEXT to OUT with "&", "<", ">" and '"' as character entities,
// control characters other than the tab, DEL and every byte that is not part
// of a well-formed UTF-8 sequence as U+FFFD.
void append_html_escaped(std::string& out, std::string_view text);
std::string html_escaped(std::string_view text);

// Appends TEXT to OUT as a JavaScript string literal in double quotes: the
// quotes, the backslash, "<", ">", "&", control characters and the line
// separators U+2028 and U+2029 as \uXXXX escapes, so the literal can stand
// inside a script element; bytes that are not UTF-8 as \uFFFD.
void append_js_string(std::string& out, std::string_view text);

// Appends the text of the edit descriptor Fw.d (SP: a plus sign on values
// that are not negative) as the formatted write gives it: right-adjusted in
// W characters, W asterisks when the value does not fit. Finite values need
// no allocation.
void append_fixed(std::string& out, double value, int w, int d, bool plus = false);
// Appends the text of a report's number cell: Fw.d as append_fixed writes
// it, or, for a value that is not finite, the dash right-adjusted in W
// characters (a cell without a value, as the listing's tables show it).
void append_cell(std::string& out, double value, int w, int d, bool plus = false);
// Appends the text of Iw: right-adjusted, W asterisks when it does not fit.
void append_int(std::string& out, int64_t value, int w);

// TEXT without its leading blanks and cut at its last non-blank.
std::string_view left_adjusted(std::string_view text);

// The run's title as the pages show it: the first 60 columns of the first
// record after /TITLE (GRPTITLE of group 1) without leading or trailing
// blanks; empty when the run has none. Pages escape it like any user text.
std::string_view run_title();

}  // namespace pellam
