// outfile.cpp: shared pieces of the output-file writers.
#include "output/outfile.h"

#include <charconv>
#include <cmath>

#include "model/item_terms.h"
#include "output/rscript.h"
#include "runtime/rt.h"

namespace pellam {

// Turns parameter codes, stored labels and doubles into the text and values the output files hold,
// with r_number falling back on shortest_number when a field overflows.
double file_value(int32_t code, std::span<const double> X) {
  return code == 0 ? MISSING_MARK : code_value(code, X);
}

std::string item_label(std::span<const char> LABELS, int32_t V, std::size_t WIDTH) {
  std::string out(WIDTH, ' ');
  if (V < 1) return out;
  const std::size_t at = std::size_t(V - 1) * 32;
  // The whole 32-character cell must exist: a store of 640 characters serves labels 1 to 20.
  if (at + 32 > LABELS.size()) return out;
  for (std::size_t k = 0; k < WIDTH && k < 32; ++k) out[k] = LABELS[at + k];
  return out;
}

std::string shortest_number(double V) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, V);
  return std::string(buf, r.ptr);
}

std::string r_number(double V, std::string_view FMT) {
  // The limit lies below MISSING_MARK, so the marker becomes NA.
  if (!std::isfinite(V) || V > 1.0E30) return "NA";
  std::string s = rt::format(FMT, {V});
  // Asterisks are how a Fortran edit descriptor reports a number too wide for its field.
  if (s.find('*') != std::string::npos) s = shortest_number(V);
  return s;
}

std::string r_quoted_body(std::string_view TEXT) {
  const std::string lit = r_string_literal(TEXT);
  return lit.substr(1, lit.size() - 2);
}

}  // namespace pellam
