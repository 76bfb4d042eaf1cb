// output_files.cpp: the output files of a run (see output_files.h).
#include "core/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/fildir.h"
#include "core/model_files.h"
#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"

namespace pellam {

namespace {

// Gives the form the file checks work on: "sub\a.dat  " becomes "sub/a.dat". Messages keep the
// name as the caller gave it.
std::string os_path(std::string_view name) {
  std::string p(trim_right(name));
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// The folder of P as a name to look at ("." when P has none).
std::string folder_of(const std::string& p) {
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/x.dat" the slash is at 0, and cutting there would leave an empty name instead of the
  // root folder.
  return slash == 0 ? "/" : p.substr(0, slash);
}

// The listing's and the window's lines of NAME that is not written, for
// REASON.
void not_written_lines(std::string_view NAME, std::string_view REASON) {
  // Only writes the lines and counts nothing: callers add to IRTEND.files_not_written or, in the
  // check before the run, to RUNOPT.ERRCODE.
  rt::write(UNIT_LISTING, "(/' *** ERROR *** THE FILE ',A,' COULD NOT BE WRITTEN')", {NAME});
  rt::write(UNIT_LISTING, "(15X,A)", {REASON});
  rt::console(" *** ERROR *** THE FILE " + std::string(NAME) + " COULD NOT BE WRITTEN: " +
              std::string(REASON));
}

}  // namespace

std::string model_output_name(std::string_view NAME) {
  const std::string_view name = trim_right(NAME);
  // A blank name stays empty; with the folder in front it would turn into the name of the folder
  // itself.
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
  // Codes without a sentence of their own take the system's text: "File too large" comes out as
  // "FILE TOO LARGE."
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
  // A single file is a set of one, so both ways of closing share the same failure rules. The span
  // points at this local, which outlives the call.
  const OpenOutput file{UNIT, std::string(NAME)};
  return close_outputs(std::span<const OpenOutput>(&file, 1), WRITTEN);
}

bool close_outputs(std::span<const OpenOutput> FILES, bool WRITTEN) {
  int code = 0;
  const OpenOutput* failed = nullptr;
  bool keep = WRITTEN;
  // All files are flushed before the first close, because a close with keep set gives a file its
  // name. If a.dat were closed before a.r was found to have failed, a.dat would already have
  // replaced the old one.
  for (const OpenOutput& f : FILES)
    if (keep && !rt::flush(f.unit, &code)) {
      failed = &f;
      keep = false;
    }
  // Each unit is closed even after a failure, then with keep false so that its new file is
  // dropped. The first failure found stays the one reported; later close errors do not overwrite
  // code.
  for (const OpenOutput& f : FILES) {
    int e = 0;
    if (!rt::close(f.unit, keep, &e) && failed == nullptr) {
      failed = &f;
      code = e;
    }
  }
  // Here code is normally still 0, which output_failure_reason turns into "THE WRITE FAILED."
  if (failed == nullptr && !WRITTEN && !FILES.empty()) failed = &FILES.back();
  if (failed == nullptr) return true;
  output_not_written(failed->name, code);
  return false;
}

void drop_unfinished_outputs(int LISTING) {
  for (const int unit : rt::unfinished_new_files()) {
    // The listing must stay open, since the lines about the other files are written to it.
    if (unit == LISTING) continue;
    // Taken before the close, while the unit still has its file.
    const std::string name = rt::name_of(unit);
    int error = 0;
    const bool clean = rt::close(unit, false, &error);
    not_written_lines(name, clean ? std::string("THE RUN STOPPED BEFORE IT WAS COMPLETE.")
                                  : output_failure_reason(error));
    IRTEND.files_not_written += 1;
  }
}

bool open_output_of(std::vector<OpenOutput>& FILES, int UNIT, std::string_view NAME,
                    rt::Form FORM) {
  if (!open_output(UNIT, NAME, FORM)) return false;
  // Added only after a successful open, so close_outputs and drop_outputs never act on a unit this
  // call failed to open.
  FILES.push_back({UNIT, std::string(NAME)});
  return true;
}

void drop_outputs(std::span<const OpenOutput> FILES) {
  for (const OpenOutput& f : FILES) rt::close(f.unit, false);
}

bool written_by_a_run(std::string_view NAME, const PlannedOutput& OUTPUT) {
  if (OUTPUT.written_by_a_run == nullptr) return false;
  std::ifstream in(os_path(NAME), std::ios::binary);
  // A file that cannot be read counts as not written by a run, so refusal_reason leaves it alone.
  if (!in) return false;
  std::string head(HEAD_BYTES, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  // Cut to the bytes really read: a 3-byte file gives a head of 3 characters, not one padded with
  // NULs to HEAD_BYTES.
  head.resize(std::size_t(in.gcount()));
  return OUTPUT.written_by_a_run(head);
}

std::string_view first_line(std::string_view HEAD) { return HEAD.substr(0, HEAD.find('\n')); }

namespace {

// Folds only a to z, whatever the locale. The size test comes first because std::equal reads as
// many characters of b as a has.
bool same_letters(std::string_view a, std::string_view b) {
  const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return up(x) == up(y); });
}

// The file system's identity of the file or folder P (links followed).
bool identity(const std::string& p, dev_t& device, ino_t& inode) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return false;
  device = st.st_dev;
  inode = st.st_ino;
  return true;
}

// Inode numbers are unique only within one device, so both must match. If either name does not
// exist the answer is false, so two missing files are not taken for one.
bool same_identity(const std::string& a, const std::string& b) {
  dev_t da = 0, db = 0;
  ino_t ia = 0, ib = 0;
  return identity(a, da, ia) && identity(b, db, ib) && da == db && ia == ib;
}

// The reason line of output B that would be one file with output A.
std::string clash_reason(const PlannedOutput& B, const PlannedOutput& A) {
  return std::string(B.role) + " AND " + std::string(A.role) + " " +
         std::string(trim_right(A.name)) + " ARE ONE FILE.";
}

// The reason why OUT cannot be written, or empty.
std::string refusal_reason(const PlannedOutput& out, std::span<const ModelInput> inputs) {
  const std::string p = os_path(out.name);
  struct stat st;
  // lstat looks at a link itself, so a link to a regular file is still refused below. errno is
  // read at once, before another call can change it.
  const bool exists = ::lstat(p.c_str(), &st) == 0;
  if (!exists && errno == ENAMETOOLONG) return output_failure_reason(ENAMETOOLONG);
  const std::string folder = folder_of(p);
  struct stat fs;
  // Comes before the tests of the file's kind, so a name that stands for an input is reported as
  // that input. It also covers names that do not exist, such as ITEMS.DAT beside items.dat.
  if (const ModelInput input = model_input_file(p, inputs); !input.path.empty()) {
    std::string reason =
        "IT IS A " + std::string(input.kind) + " FILE OF THIS RUN: IT STAYS AS IT IS.";
    for (char& c : reason)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return reason;
  }
  if (exists && S_ISDIR(st.st_mode)) return output_failure_reason(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) return output_failure_reason(rt::NOT_A_REGULAR_FILE);
  if (::stat(folder.c_str(), &fs) != 0 || !S_ISDIR(fs.st_mode))
    return output_failure_reason(ENOENT);
  // Making a new entry in a folder needs both write and search permission on it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "ITS FOLDER CANNOT BE WRITTEN.";
  if (exists && ::access(p.c_str(), W_OK) != 0) return output_failure_reason(EACCES);
  // Only an existing file is read for its origin; a new name passes.
  if (exists && out.written_by_a_run != nullptr && !written_by_a_run(p, out))
    return "A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS.";
  return {};
}

}  // namespace

bool same_output_file(std::string_view A, std::string_view B) {
  const std::string a = os_path(A), b = os_path(B);
  // Two outputs without a name are not a clash.
  if (a.empty() || b.empty()) return false;
  if (same_identity(a, b)) return true;
  const std::size_t sa = a.rfind('/'), sb = b.rfind('/');
  const std::string_view leaf_a =
      sa == std::string::npos ? std::string_view(a) : std::string_view(a).substr(sa + 1);
  const std::string_view leaf_b =
      sb == std::string::npos ? std::string_view(b) : std::string_view(b).substr(sb + 1);
  // From here on the files need not exist: real/x.zuv and real/X.ZUV match by last component, then
  // their folders are compared.
  if (!same_letters(leaf_a, leaf_b)) return false;
  const std::string fa = folder_of(a), fb = folder_of(b);
  if (same_identity(fa, fb)) return true;
  // Folders that do not exist (yet): the same path once made absolute.
  std::error_code ec;
  const auto normal = [&](const std::string& f) {
    std::filesystem::path p = std::filesystem::absolute(f, ec).lexically_normal();
    // For "none/./q.txt" the folder is "none/.", which normalizes to a path ending in a slash.
    // parent_path drops that slash, so it equals the path made from "none".
    return p.has_filename() ? p : p.parent_path();
  };
  const std::filesystem::path na = normal(fa);
  // Tested before the second call, which reuses ec and would clear the first error.
  if (ec) return false;
  const std::filesystem::path nb = normal(fb);
  return !ec && na == nb;
}

int32_t check_planned_outputs(std::span<const PlannedOutput> OUTPUTS) {
  int32_t refused = 0;
  const auto refuse = [&](const PlannedOutput& out, const std::string& reason) {
    not_written_lines(out.name, reason);
    RUNOPT.ERRCODE += 1;
    ++refused;
  };
  // Two outputs of the run that would be one file: the later one would
  // replace the earlier, and the listing would name both as written.
  std::vector<bool> clash(OUTPUTS.size(), false);
  // Each output is compared with those before it and refused at most once. With three equal names
  // the second and third are refused, both naming the first.
  for (std::size_t j = 0; j < OUTPUTS.size(); ++j)
    for (std::size_t i = 0; i < j && !clash[j]; ++i)
      if (same_output_file(OUTPUTS[i].name, OUTPUTS[j].name)) {
        refuse(OUTPUTS[j], clash_reason(OUTPUTS[j], OUTPUTS[i]));
        clash[j] = true;
      }
  const std::vector<ModelInput> inputs = model_input_files();
  for (std::size_t j = 0; j < OUTPUTS.size(); ++j) {
    // A clashing output has already been refused and must not count twice; an empty name has no
    // file to check.
    if (clash[j] || os_path(OUTPUTS[j].name).empty()) continue;
    if (const std::string reason = refusal_reason(OUTPUTS[j], inputs); !reason.empty())
      refuse(OUTPUTS[j], reason);
  }
  return refused;
}

}  // namespace pellam
