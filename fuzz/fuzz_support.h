// fuzz_support.h: what the fuzz targets share: a private working folder,
// quiet standard streams, and one input run with the program's records reset
// and its immediate stop turned into a normal return.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "main/records.h"
#include "runtime/rt.h"

namespace pellam::fuzz {

inline std::string& private_folder() {
  static std::string folder;
  return folder;
}

inline void remove_private_folder() {
  std::error_code ec;
  if (!private_folder().empty()) std::filesystem::remove_all(private_folder(), ec);
}

// Creates a fresh folder of this process (below $PELLAM_FUZZ_TMP when set,
// else /dev/shm when writable, else the temporary folder), removed at exit. The fuzzer keeps its own relative
// paths (corpus, artifacts), so the folder is the current folder only while
// an input runs (InPrivateFolder).
inline void make_private_folder() {
  const char* given = std::getenv("PELLAM_FUZZ_TMP");
  std::string base = given != nullptr && *given != '\0' ? given : "/dev/shm";
  if (access(base.c_str(), W_OK) != 0) {
    std::error_code ec;
    base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
  }
  std::string templ = base + "/pellam-fuzz-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("pellam fuzz: private folder");
    std::abort();
  }
  private_folder() = templ;
  std::atexit(remove_private_folder);
}

// Makes the private folder the current folder for its lifetime, so that
// every file the program writes under a relative name lands there, and
// refuses opens of names outside it.
class InPrivateFolder {
 public:
  InPrivateFolder() : back_(open(".", O_RDONLY | O_DIRECTORY)) {
    if (back_ < 0 || chdir(private_folder().c_str()) != 0) {
      std::perror("pellam fuzz: enter private folder");
      std::abort();
    }
    // A model file can name any path: no open may leave the private folder.
    rt::confine_opens(private_folder());
  }
  ~InPrivateFolder() {
    rt::confine_opens({});
    if (fchdir(back_) != 0) std::abort();
    close(back_);
  }
  InPrivateFolder(const InPrivateFolder&) = delete;
  InPrivateFolder& operator=(const InPrivateFolder&) = delete;

 private:
  int back_;
};

// Empties the current (private) folder.
inline void clear_private_folder() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec))
    std::filesystem::remove_all(entry.path(), ec);
}

// Window lines and prompts: standard output goes to /dev/null (set
// PELLAM_FUZZ_VERBOSE to keep it), standard input reads from /dev/null, so a
// pause never waits.
inline void quiet_streams() {
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) return;
  dup2(null_fd, 0);
  if (std::getenv("PELLAM_FUZZ_VERBOSE") == nullptr) dup2(null_fd, 1);
  close(null_fd);
}

inline void write_file(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Runs BODY on fresh records; a stop of the program ends the input normally.
// Every unit is closed afterwards, and the records are reset again: what the
// run allocated is freed within the same input, so that the fuzzer does not
// take the records an input leaves for the next one as a possible leak and
// run the input a second time to check. The targets of the run-time layer alone
// pass RECORDS false: that layer keeps no records (its only state is the
// unit table, emptied here), and resetting the program's tables of tens of
// megabytes would cost far more than the input itself.
template <class Body>
void run_input(Body&& body, bool records = true) {
  if (records) reset_records();
  try {
    body();
  } catch (const rt::Stop&) {
  }
  rt::close_all();
  if (records) reset_records();
}

// True when FMT holds a number (digits, blanks between them ignored) above
// 100000: a field that wide, repeated, only measures how fast memory fills,
// so the format targets skip such texts.
inline bool has_huge_number(std::string_view fmt) {
  long long v = -1;
  for (char c : fmt) {
    if (c >= '0' && c <= '9') {
      v = (v < 0 ? 0 : v) * 10 + (c - '0');
      if (v > 100000) return true;
    } else if (c != ' ') {
      v = -1;
    }
  }
  return false;
}

}  // namespace pellam::fuzz
