// zuv_fuzz.cpp: a ZUV data file, from bytes, through the data reader: the
// labels call into a label store, then the data call into a values array of
// fixed room that writes the case scratch file (a nameless file of the
// temporary folder). The file lives in the target's private folder; the
// listing is a memory unit.
// The input's length picks the print level (diagnosis lines), the response
// list of text columns and the variable count the model would give, so that
// one corpus covers these paths.
#include <cstdint>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "data/openda.h"
#include "fuzz/fuzz_support.h"
#include "input/readin.h"
#include "runtime/rt.h"

namespace {

constexpr std::size_t kLabelRoom = 32 * 64;  // characters of the label store
constexpr std::size_t kValueRoom = 4096;     // reals of the values array

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pellam::fuzz::quiet_streams();
  pellam::fuzz::make_private_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pellam;
  pellam::fuzz::InPrivateFolder here;
  pellam::fuzz::clear_private_folder();
  pellam::fuzz::write_file(
      "data.zuv", std::string_view(reinterpret_cast<const char*>(data), size));
  pellam::fuzz::run_input([&] {
    rt::open_memory(UNIT_LISTING);
    DATDES.DATUNIT = UNIT_SPECDATA;
    READIN_SAVED.GRPNO = 1;
    FILENM[0] = "data.zuv";
    CTLCOM.print_level = int32_t(size % 2);
    if (size % 3 == 0) {
      TECOPT.TRANSFLAG = 1;
      TECOPT.TRANSLEN = 4;
      FILENM[189] = "ABCD";
    }
    DATDES.IVB = int32_t(size % 7);

    // Labels call: the names go after the first slot of the store.
    std::vector<char> labels(kLabelRoom, '#');
    std::vector<double> no_values;
    int32_t type = -2;
    int32_t available = 1000000;
    int32_t position = 32;
    OPENDA(type, no_values, available, true, position, labels);
    if (RUNOPT.ERRCODE != 0) return;

    // Data call.
    std::vector<double> values(kValueRoom, 0.0);
    type = -2;
    available = int32_t(2 * kValueRoom);
    position = 2000000;
    std::vector<char> no_labels;
    OPENDA(type, values, available, false, position, no_labels);
    (void)rt::contents(UNIT_LISTING);
  });
  return 0;
}
