// parfile_fuzz.cpp: an item parameter file, from bytes, through its
// readers: the ZUV item parameter file's reader and the checks of every
// row's values, the parameter CSV file's reader (READPAR), and the equating
// of the file linked with itself (SUBEQT: the form readers of either kind,
// the value checks of the forms and of the equated form, the true-score
// table and the equated forms written). The file lives in the target's
// private folder; the listing is a memory unit.
// The input's length picks the beta kind and the order rule of the value
// checks, so that one corpus covers them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/subeqt.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/parcheck.h"
#include "data/readpar.h"
#include "data/zuvpar.h"
#include "fuzz/fuzz_support.h"
#include "runtime/rt.h"

namespace {

constexpr std::size_t kWork = 20000;  // doubles of the equating's reader room
constexpr const char* kFile = "form.par";

// NAME as an anchor list item: letters, digits and "_" only (another
// character would end or split the list), else a name no form has.
std::string anchor(std::string_view name) {
  if (name.empty() || name.size() > 31) return "NOITEM";
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return "NOITEM";
  return std::string(name);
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
  pellam::fuzz::write_file(kFile, std::string_view(reinterpret_cast<const char*>(data), size));
  std::string first;  // the first item's name, for the anchor lists

  // The ZUV reader and the value checks of its rows.
  pellam::fuzz::run_input([&] {
    ItemParameterFile f;
    std::string why;
    if (read_item_parameter_zuv(kFile, f, why) != ZuvParameters::read) return;
    const BetaKind kind = size % 3 == 0   ? BetaKind::logit
                          : size % 3 == 1 ? BetaKind::intersection
                                          : BetaKind::difficulty;
    for (int32_t i = 0; i < f.rows(); ++i) {
      GivenItem item;
      for (const auto& col : f.beta) item.beta.push_back(col[std::size_t(i)]);
      for (const auto& col : f.alpha) item.alpha.push_back(col[std::size_t(i)]);
      if (!f.guessing.empty()) item.guessing = f.guessing[std::size_t(i)];
      (void)given_item_fault(item, kind, size % 2 == 0);
    }
    if (f.rows() > 0) first = f.names[0];
  });

  // The CSV reader (a file it refuses stops the run, which ends the input).
  pellam::fuzz::run_input([&] {
    rt::open_memory(UNIT_LISTING);
    std::vector<double> parameters;
    std::vector<std::string> names;
    int32_t count = 0;
    bool guessing = false;
    READPAR(parameters, names, kFile, count, &guessing);
    if (first.empty() && count > 0) first = names[0];
    (void)rt::contents(UNIT_LISTING);
  });

  // The file equated with itself through its first item.
  pellam::fuzz::run_input([&] {
    rt::open_memory(UNIT_LISTING);
    const std::string a = anchor(first);
    const std::vector<std::string> statements = {std::string("XF='") + kFile + "';",
                                                 std::string("YF='") + kFile + "';",
                                                 "XA=" + a + ";", "YA=" + a + ";", "ME=MM;"};
    std::vector<int32_t> lens;
    std::string text;
    for (const auto& s : statements) {
      lens.push_back(int32_t(s.size()));
      text += s;
    }
    std::vector<double> work(kWork);
    bool done = false;
    SUBEQT(int32_t(lens.size()), lens, text, work, done);
    (void)rt::contents(UNIT_LISTING);
  });
  return 0;
}
