// html_text.cpp: lines, escaping and number fields of the HTML pages.
#include "html/html_text.h"

#include <cmath>
#include <cstdio>

#include "core/option_blocks.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Turns numbers and user text into the character content of page lines. Both escapers walk their
// input by sequence_length: a zero marks one bad byte to replace, a longer sequence is copied
// whole, and only single ASCII bytes reach the per-character rules. The append functions add to
// the end of the caller's string, so they can be chained on the buffer of HtmlLines between start
// and end, where end trims the line and writes it as one record.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at TEXT[i] that XML admits as
// characters, 0 when the byte there does not start one.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    // Reading past the end yields 0, which lies outside every continuation range, so a sequence
    // cut off by the end of the text is rejected.
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned c = byte(0);
  const auto cont = [&](std::size_t k, unsigned lo, unsigned hi) {
    const unsigned b = byte(k);
    return i + k < text.size() && b >= lo && b <= hi;
  };
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
  if (c >= 0xC2 && c <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
    // encode a surrogate (U+D800 to U+DFFF).
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = c == 0xED ? 0x9F : 0xBF;
    if (!cont(1, lo, hi) || !cont(2, 0x80, 0xBF)) return 0;
    // U+FFFE and U+FFFF are no characters.
    if (c == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // The second byte keeps the value between U+10000 (F0 90) and U+10FFFF (F4 8F).
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

void append_u_escape(std::string& out, unsigned code) {
  // Backslash, u, four digits and the terminator take 7 of the 8 bytes; the mask on the code holds
  // it to four digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04X", code & 0xFFFFu);
  out += buf;
}

}  // namespace

HtmlLines& HtmlLines::add_escaped(std::string_view text) {
  append_html_escaped(buf_, text);
  return *this;
}

void HtmlLines::end() {
  const std::size_t last = buf_.find_last_not_of(' ');
  // A line of blanks only becomes an empty record.
  buf_.resize(last == std::string::npos ? 0 : last + 1);
  rt::write(unit_, "(A)", {std::string_view(buf_)});
}

void append_html_escaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequence_length(text, i);
    if (n == 0) {
      out += kReplacement;
      // Moving on by one byte lets the scan pick up again at the next valid start; a cut-off E2 80
      // thus gives two replacement characters.
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    const char c = text[i++];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (is_control(static_cast<unsigned char>(c)))
          out += kReplacement;
        else
          out += c;
    }
  }
}

std::string html_escaped(std::string_view text) {
  std::string out;
  append_html_escaped(out, text);
  return out;
}

void append_js_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequence_length(text, i);
    if (n == 0) {
      append_u_escape(out, 0xFFFD);
      ++i;
      continue;
    }
    // U+2028 and U+2029 are encoded as E2 80 A8 and E2 80 A9, so the last byte tells them apart.
    if (n == 3 && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      append_u_escape(out, static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
      i += 3;
      continue;
    }
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i++]);
    // Escaping "<" keeps a "</script>" in the text from closing the script element; the tab is
    // escaped here too, whereas the HTML escaper keeps it.
    if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'' || c < 0x20 ||
        c == 0x7F)
      append_u_escape(out, c);
    else
      out += char(c);
  }
  out += '"';
}

void append_fixed(std::string& out, double value, int w, int d, bool plus) {
  // These limits bound the padding and decimals; a large value can still exceed the buffer, in
  // which case snprintf truncates the text but returns the full length.
  if (std::isfinite(value) && w > 0 && w < 64 && d >= 0 && d < 32) {
    char buf[80];
    const int n = std::snprintf(buf, sizeof buf, plus ? "%+*.*f" : "%*.*f", w, d, value);
    if (n == w) {
      out.append(buf, std::size_t(n));
      return;
    }
    if (n > w) {
      // The formatted write leaves out the zero before the decimal point
      // when the field has no room for it.
      // (Only the text of W + 1 characters is looked at: a longer one may
      // not fit the buffer.)
      const std::string_view t(buf, n == w + 1 ? std::size_t(n) : 0);
      // With w = 3 and d = 2, 0.25 formats as "0.25" and becomes ".25". The position test keeps
      // 10.25 in width 4 from losing its inner zero, so it becomes "****".
      const std::size_t zero = t.find("0.");
      if (n == w + 1 && zero != std::string_view::npos &&
          (zero == 0 || (zero == 1 && (t[0] == '-' || t[0] == '+')))) {
        out.append(t.substr(0, zero));
        out.append(t.substr(zero + 1));
      } else {
        out.append(std::size_t(w), '*');
      }
      return;
    }
  }
  // Values that are not finite, and widths or decimals outside the limits above, go through the
  // runtime's own formatter.
  const std::string fmt =
      std::string(plus ? "(SP,F" : "(F") + std::to_string(w) + "." + std::to_string(d) + ")";
  out += rt::format(fmt, {value});
}

void append_cell(std::string& out, double value, int w, int d, bool plus) {
  if (std::isfinite(value)) {
    append_fixed(out, value, w, d, plus);
    return;
  }
  if (w > 1) out.append(std::size_t(w - 1), ' ');
  out += '-';
}

void append_int(std::string& out, int64_t value, int w) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%*lld", w, static_cast<long long>(value));
  if (n > w)
    out.append(std::size_t(w), '*');
  else
    out.append(buf, std::size_t(n));
}

std::string_view left_adjusted(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Without this return, an all-blank text would reach substr with npos as its start and throw.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string_view run_title() { return left_adjusted(GRPTITLE[0].trimmed()); }

}  // namespace pellam
