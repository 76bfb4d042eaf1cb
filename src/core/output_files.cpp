// output_files.cpp: the output files of a run (see output_files.h).
#include "core/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/fildir.h"
#include "core/model_files.h"
#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"

namespace pellam {

namespace {

std::string os_path(std::string_view name) {
  std::string p(trim_right(name));
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// The folder of P as a name to look at ("." when P has none).
std::string folder_of(const std::string& p) {
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// The listing's and the window's lines of NAME that is not written, for
// REASON.
void not_written_lines(std::string_view NAME, std::string_view REASON) {
  rt::write(UNIT_LISTING, "(/' *** ERROR *** THE FILE ',A,' COULD NOT BE WRITTEN')", {NAME});
  rt::write(UNIT_LISTING, "(15X,A)", {REASON});
  rt::console(" *** ERROR *** THE FILE " + std::string(NAME) + " COULD NOT BE WRITTEN: " +
              std::string(REASON));
}

}  // namespace

std::string model_output_name(std::string_view NAME) {
  const std::string_view name = trim_right(NAME);
  if (name.empty() || is_absolute_name(name)) return std::string(name);
  return with_folder(MODELDIR.trimmed(), name);
}

std::string listing_output_name(std::string_view LEAF) {
  return std::string(trim_right(listing_folder())) + std::string(trim_right(LEAF));
}

std::string output_failure_reason(int CODE) {
  switch (CODE) {
    case 0:
      return "THE WRITE FAILED.";
    case rt::NOT_A_REGULAR_FILE:
      return "IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS.";
    case EBUSY:
      return "IT IS A FILE THE RUN READS OR WRITES ELSEWHERE (BY ANY NAME OR LETTER CASE).";
    case EISDIR:
      return "IT IS A FOLDER.";
    case ENOENT:
      return "ITS FOLDER DOES NOT EXIST.";
    case EACCES:
    case EPERM:
      return "PERMISSION DENIED.";
    default:
      break;
  }
  std::string text = std::strerror(CODE);
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return text + ".";
}

void output_not_written(std::string_view NAME, int CODE) {
  not_written_lines(NAME, output_failure_reason(CODE));
  IRTEND.files_not_written += 1;
}

bool open_output(int UNIT, std::string_view NAME, rt::Form FORM) {
  const int e = rt::open_replacing(UNIT, NAME, FORM);
  if (e == 0) return true;
  output_not_written(NAME, e);
  return false;
}

bool close_output(int UNIT, std::string_view NAME, bool WRITTEN) {
  const OpenOutput file{UNIT, std::string(NAME)};
  return close_outputs(std::span<const OpenOutput>(&file, 1), WRITTEN);
}

bool close_outputs(std::span<const OpenOutput> FILES, bool WRITTEN) {
  int code = 0;
  const OpenOutput* failed = nullptr;
  bool keep = WRITTEN;
  for (const OpenOutput& f : FILES)
    if (keep && !rt::flush(f.unit, &code)) {
      failed = &f;
      keep = false;
    }
  for (const OpenOutput& f : FILES) {
    int e = 0;
    if (!rt::close(f.unit, keep, &e) && failed == nullptr) {
      failed = &f;
      code = e;
    }
  }
  if (failed == nullptr && !WRITTEN && !FILES.empty()) failed = &FILES.back();
  if (failed == nullptr) return true;
  output_not_written(failed->name, code);
  return false;
}

bool open_output_of(std::vector<OpenOutput>& FILES, int UNIT, std::string_view NAME,
                    rt::Form FORM) {
  if (!open_output(UNIT, NAME, FORM)) return false;
  FILES.push_back({UNIT, std::string(NAME)});
  return true;
}

void drop_outputs(std::span<const OpenOutput> FILES) {
  for (const OpenOutput& f : FILES) rt::close(f.unit, false);
}

bool written_by_a_run(std::string_view NAME, const PlannedOutput& OUTPUT) {
  std::ifstream in(os_path(NAME), std::ios::binary);
  if (!in) return false;
  std::string head(4096, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(std::size_t(in.gcount()));
  if (OUTPUT.mark.empty()) return false;
  if (OUTPUT.mark_at == std::string::npos) return head.find(OUTPUT.mark) != std::string::npos;
  return head.size() >= OUTPUT.mark_at + OUTPUT.mark.size() &&
         std::string_view(head).substr(OUTPUT.mark_at, OUTPUT.mark.size()) == OUTPUT.mark;
}

int32_t check_planned_outputs(std::span<const PlannedOutput> OUTPUTS) {
  int32_t refused = 0;
  // A name the run makes that the model file also gives to another output
  // is the model file's: it is replaced as that one is.
  const auto given_too = [&](const std::string& p) {
    return std::any_of(OUTPUTS.begin(), OUTPUTS.end(), [&](const PlannedOutput& o) {
      return o.given && same_file_name(o.name, p);
    });
  };
  const std::vector<ModelInput> inputs = model_input_files();
  for (const PlannedOutput& out : OUTPUTS) {
    const std::string p = os_path(out.name);
    if (p.empty()) continue;
    std::string reason;
    struct stat st;
    const bool exists = ::lstat(p.c_str(), &st) == 0;
    const std::string folder = folder_of(p);
    struct stat fs;
    if (const ModelInput input = model_input_file(p, inputs); !input.path.empty()) {
      reason = "IT IS A " + std::string(input.kind) + " FILE OF THIS RUN: IT STAYS AS IT IS.";
      for (char& c : reason)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    } else if (exists && S_ISDIR(st.st_mode)) {
      reason = output_failure_reason(EISDIR);
    } else if (exists && !S_ISREG(st.st_mode)) {
      reason = output_failure_reason(rt::NOT_A_REGULAR_FILE);
    } else if (::stat(folder.c_str(), &fs) != 0 || !S_ISDIR(fs.st_mode)) {
      reason = output_failure_reason(ENOENT);
    } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      reason = "ITS FOLDER CANNOT BE WRITTEN.";
    } else if (exists && ::access(p.c_str(), W_OK) != 0) {
      reason = output_failure_reason(EACCES);
    } else if (exists && !out.given && !written_by_a_run(p, out) && !given_too(p)) {
      reason = "A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS.";
    }
    if (reason.empty()) continue;
    not_written_lines(out.name, reason);
    RUNOPT.ERRCODE += 1;
    ++refused;
  }
  return refused;
}

}  // namespace pellam
