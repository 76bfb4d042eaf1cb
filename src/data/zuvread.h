// zuvread.h: the reading steps shared by the ZUV data reader OPENDA and the
// parameter-file reader OPENPA: header and format tag, names into the label
// store, section marker, descriptors and columns with their missing-code
// rules, the case scratch file on the data unit (a file of its own in the
// system's temporary folder, gone when the run ends), the listing
// lines and the fallback to formatted text data. The two readers differ only
// as ZuvReadCall says.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

enum class ZuvReader {
  data,       // OPENDA: debug lines, default-name test, text columns by value width
  parameter,  // OPENPA: text columns by alphanumeric flag into the label array, NNN set
};

struct ZuvReadCall {
  ZuvReader reader = ZuvReader::data;
  std::string open_name;    // the name opened on unit 81 and by the text fallback
  std::string listed_name;  // the name as the listing lines show it (256 characters)
};

// Arguments as OPENDA and OPENPA take them.
void zuv_read(const ZuvReadCall& call, int32_t& TYPE, std::span<double> values,
              int32_t& available, bool LBONLY, int32_t& position, std::span<char> labels);

// The first position of the section marker at or after byte FROM of the
// N bytes of the file on UNIT, or -1 when it is not there.
int64_t zuv_find_marker(int32_t unit, uint64_t from, uint64_t n);

}  // namespace pellam
