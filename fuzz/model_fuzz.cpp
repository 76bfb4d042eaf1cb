// model_fuzz.cpp: a whole model file, from bytes, through the run sequencer:
// the first pass, the second pass (which opens the data file the model names
// and writes the case scratch file) and the analyses after it.
//
// Each input runs in the target's private folder, emptied first and given
// the data files a model may name: "items.dat" (20 cases of five binary
// items, FORMAT (5F1.0)), "example.dat" (the same) and "data.zuv" (the same
// items as a raw ZUV file). The model bytes go to "model.txt", the listing
// to "model.out"; the work array has a fixed size.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "input/option_blocks.h"
#include "main/irt.h"
#include "main/units.h"
#include "runtime/rt.h"
#include "tests/data/data/zuv_bytes.h"

namespace {

constexpr int32_t kLen = 2000000;    // words of the work array
constexpr int32_t kLenCw = 200000;   // characters of the character work area

std::string items_text() {
  std::string t;
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 5; ++j) t += char('0' + (i * 7 + j * 3 + i / 5) % 2);
    t += '\n';
  }
  return t;
}

std::string zuv_items() {
  zuvtest::File f;
  f.kind = 2;
  for (int j = 0; j < 5; ++j) {
    zuvtest::Column c;
    c.name = "ITEM" + std::to_string(j + 1);
    for (int i = 0; i < 20; ++i) c.numbers.push_back(double((i * 7 + j * 3 + i / 5) % 2));
    f.columns.push_back(c);
  }
  const zuvtest::Bytes b = zuvtest::build(f);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

const std::string& items_file() {
  static const std::string t = items_text();
  return t;
}
const std::string& zuv_file() {
  static const std::string t = zuv_items();
  return t;
}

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
  pellam::fuzz::write_file("items.dat", items_file());
  pellam::fuzz::write_file("example.dat", items_file());
  pellam::fuzz::write_file("data.zuv", zuv_file());
  pellam::fuzz::write_file("model.txt",
                           std::string_view(reinterpret_cast<const char*>(data), size));
  pellam::fuzz::run_input([&] {
    // What the start-up dialogue sets for "pellam IN=model.txt OUT=model.out".
    MODELFN = "model.txt";
    OUTFN = "model.out";
    MODELDIR.set_blank();
    if (rt::open(UNIT_MODEL, "model.txt", rt::Status::Old) != 0) return;
    if (rt::open(UNIT_LISTING, "model.out", rt::Status::Replace) != 0) return;
    std::vector<int32_t> iw(std::size_t(kLen), 0);
    std::vector<char> cw(std::size_t(kLenCw), '\0');
    IRT(iw, cw, kLen, kLenCw);
  });
  return 0;
}
