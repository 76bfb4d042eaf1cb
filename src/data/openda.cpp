// openda.cpp: the ZUV data reader of a group's data file.
#include "data/openda.h"

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/runwords.h"
#include "data/zuvread.h"
#include "input/readin.h"

namespace pellam {

// Wraps the shared zuv_read for group data files: it fills a call record with the reader kind and
// the current group's file name, then passes the caller's arguments through.
void OPENDA(int32_t& TYPE, std::span<double> values, int32_t& available, bool LBONLY,
            int32_t& position, std::span<char> labels) {
  ZuvReadCall call;
  call.reader = ZuvReader::data;
  // GRPNO counts from 1; outside 1..100 both names keep their defaults.
  if (READIN_SAVED.GRPNO >= 1 && READIN_SAVED.GRPNO <= 100) {
    const Text<256>& name = FILENM[READIN_SAVED.GRPNO - 1];
    call.open_name = std::string(trim_right(name.view()));
    call.listed_name = std::string(name.view());
  }
  zuv_read(call, TYPE, values, available, LBONLY, position, labels);
}

}  // namespace pellam
