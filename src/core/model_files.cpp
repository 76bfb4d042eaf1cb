// model_files.cpp: the files that the model file names (see model_files.h).
#include "core/model_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

namespace fs = std::filesystem;

// Backslashes become "/" because std::filesystem takes them as ordinary characters on POSIX
// systems and would not split the path there.
std::string os_name(std::string_view name) {
  std::string p(trim_right(name));
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// A FILENM entry as a name: blank (or never set) entries name nothing.
std::string_view entry(std::size_t k) {
  // trim_right leaves leading blanks, so an entry that starts with one counts as naming nothing,
  // whatever follows it.
  const std::string_view v = trim_right(FILENM[k].view());
  return v.empty() || v.front() == ' ' ? std::string_view() : v;
}

}  // namespace

std::vector<ModelInput> model_input_files() {
  std::vector<ModelInput> files;
  const auto add = [&](std::string_view name, std::string_view own_folder, std::string_view kind) {
    if (name.empty()) return;
    // input_file_name chooses the folder and rt::found_file gives the name on disk; a file that is
    // missing is left out of the list.
    std::string found = rt::found_file(input_file_name(name, own_folder));
    if (!found.empty()) files.push_back({std::move(found), kind});
  };
  const std::string model_folder(MODELDIR.trimmed());
  if (const std::string model = rt::found_file(MODELFN.trimmed()); !model.empty())
    files.push_back({model, "model"});
  // Indexes are 0-based: 0 to 99 are entries 1 to 100, and 193 to 195 below are entries 194 to
  // 196.
  for (std::size_t g = 0; g < 100; ++g) add(entry(g), model_folder, "data");
  const std::string listing = listing_folder();
  add(entry(193), listing, "form");
  add(entry(194), listing, "form");
  add(entry(195), listing, "parameter");
  return files;
}

void reserve_model_inputs() {
  // The list is built from the names as they stand now, so MODELFN, MODELDIR, FILENM and the
  // listing unit must be set before this call.
  for (const ModelInput& f : model_input_files()) rt::reserve_input(f.path);
}

ModelInput model_input_file(std::string_view name) {
  // Each call builds the list anew and searches the disk for every named file.
  return model_input_file(name, model_input_files());
}

ModelInput model_input_file(std::string_view name, std::span<const ModelInput> files) {
  // The first match decides the kind: a file named both as model and as data is reported as
  // "model".
  for (const ModelInput& f : files)
    if (same_file_name(name, f.path) || rt::shadows(name, f.path)) return f;
  return {};
}

ModelInput model_input_named(std::string_view name) {
  if (ModelInput found = model_input_file(name); !found.path.empty()) return found;
  const auto missing = [&](std::string_view given, std::string_view own_folder,
                           std::string_view kind) -> ModelInput {
    if (given.empty()) return {};
    const std::string path = input_file_name(given, own_folder);
    // Files that exist were already compared by model_input_file above, so only missing ones are
    // matched by name here.
    if (!rt::found_file(path).empty() || !same_output_file(name, path)) return {};
    return {path, kind};
  };
  const std::string model_folder(MODELDIR.trimmed());
  for (std::size_t g = 0; g < 100; ++g)
    if (ModelInput m = missing(entry(g), model_folder, "data"); !m.path.empty()) return m;
  const std::string listing = listing_folder();
  // The first pair is written out because the list's element type is deduced from it.
  for (const auto& [k, kind] :
       {std::pair<std::size_t, std::string_view>{193, "form"}, {194, "form"}, {195, "parameter"}})
    if (ModelInput m = missing(entry(k), listing, kind); !m.path.empty()) return m;
  return {};
}

bool same_file_name(std::string_view a, std::string_view b) {
  const std::string pa = os_name(a), pb = os_name(b);
  if (pa.empty() || pb.empty()) return false;
  std::error_code ec;
  // For two existing files the file system decides, so links and different paths to one file
  // compare equal; an error gives false.
  if (fs::exists(pa, ec) && fs::exists(pb, ec)) return fs::equivalent(pa, pb, ec);
  // Here only the text of the paths is compared: "runs/./a.out" equals "runs/a.out", but links are
  // not followed.
  const fs::path fa = fs::absolute(pa, ec).lexically_normal();
  // Checked before the second fs::absolute, which would clear the error on success.
  if (ec) return false;
  const fs::path fb = fs::absolute(pb, ec).lexically_normal();
  return !ec && fa == fb;
}

}  // namespace pellam
