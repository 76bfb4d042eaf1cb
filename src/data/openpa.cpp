// openpa.cpp: the ZUV reader of item parameter files.
#include "data/openpa.h"

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "data/zuvread.h"

namespace pellam {

// Packs the name into a ZuvReadCall of the parameter kind and leaves all reading, checking and
// storing to zuv_read, which updates the caller's arguments.
void OPENPA(int32_t& TYPE, std::span<double> values, int32_t& available, bool LBONLY,
            int32_t& position, std::span<char> labels, std::string_view NAME) {
  ZuvReadCall call;
  call.reader = ZuvReader::parameter;
  call.open_name = input_file_name(NAME, listing_folder());
  call.listed_name = std::string(NAME);
  // Longer names pass uncut; padding touches the listed name only.
  if (call.listed_name.size() < 256) call.listed_name.resize(256, ' ');
  zuv_read(call, TYPE, values, available, LBONLY, position, labels);
}

}  // namespace pellam
