// main_entry.cpp: the program entry and the start-up dialogue.
#include "main/main_entry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model_files.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/run_state.h"
#include "core/units.h"
#include "html/htmwri.h"
#include "input/readin.h"
#include "main/irt.h"
#include "runtime/rt.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pellam {

namespace {

// The work array is taken from calloc: its pages are zero and committed only
// when a phase touches them, so a large LEN costs nothing until used, and a
// request the system cannot meet is refused at once instead of failing later.
struct FreeWords {
  void operator()(int32_t* p) const { std::free(p); }
};
using WorkArray = std::unique_ptr<int32_t[], FreeWords>;

// The data stage fills the work array case by case, so a large file touches
// its pages one after another; with the system's small pages the faults
// that commit them cost more than reading the text. Large pages are asked
// for where the system gives them on request (a hint: refused, nothing
// changes).
void ask_large_pages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const long size = sysconf(_SC_PAGESIZE);
  if (size <= 0) return;
  const auto page = std::uintptr_t(size);
  const std::uintptr_t a = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
  const std::uintptr_t b = (reinterpret_cast<std::uintptr_t>(p) + bytes) / page * page;
  if (a < b) madvise(reinterpret_cast<void*>(a), b - a, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

char upper(char ch) { return (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch; }

bool is_separator(char ch) { return ch == '/' || ch == '\\'; }

// The text after the first "=" of ARG, "#" turned into a blank when HASH_BLANK.
std::string value_after_equals(std::string_view arg, bool hash_blank) {
  std::string v(arg.substr(arg.find('=') + 1));
  if (hash_blank)
    for (char& ch : v)
      if (ch == '#') ch = ' ';
  return v;
}

// The listing could not be written completely: told on standard error.
void listing_failed(const std::string& name, int error) {
  std::fprintf(stderr, "pellam: the listing %s cannot be written: %s\n", name.c_str(),
               std::strerror(error != 0 ? error : EIO));
  std::fflush(stderr);
}

// The listing's file name while the listing is held in memory (see
// LISTING_TO_FILE); empty once it is on its file.
std::string pending_listing;
// The listing has been checked against the files the run reads.
bool listing_checked = false;

std::string os_name(std::string_view name) {
  std::string p(name);
  while (!p.empty() && p.back() == ' ') p.pop_back();
  for (char& ch : p)
    if (ch == '\\') ch = '/';
  return p;
}

// The listing is written as every other output: to a new file in its
// folder, which takes the listing's name when the run closes it
// (rt::open_replacing). A name that stands for a link, a device or a fifo
// is refused before anything is written: such a name is never written
// through, and a fifo would hold the run once its buffer is full.
void refuse_odd_listing(const std::string& name) {
  struct stat st;
  if (::lstat(os_name(name).c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
    return;
  rt::stop(EXIT_EARLY, " *** ERROR *** THE FILE " + name + " COULD NOT BE WRITTEN: " +
                           output_failure_reason(rt::NOT_A_REGULAR_FILE));
}

// The window line of a listing NAME that cannot be opened for ERROR (an
// rt::open_replacing code), with its cause.
std::string cannot_open_listing(const std::string& name, int error) {
  return "Fatal error: cannot open output file " + name + ": " + output_failure_reason(error);
}

// Opens the listing on its new file; any failure stops the run at once.
void open_listing_file(const std::string& name) {
  const int opened = rt::open_replacing(UNIT_LISTING, name);
  if (opened == rt::NOT_A_REGULAR_FILE) refuse_odd_listing(name);
  if (opened == EBUSY) {
    DRAW(22, 1, "Fatal error: output file " + name + " is the model file", 0);
    rt::stop(1);
  }
  if (opened != 0) {
    DRAW(22, 1, cannot_open_listing(name, opened), 0);
    rt::stop(1);
  }
}

// Moves a listing held in memory to its file, unless that file is one the
// run reads. Returns the window message of a failure, else empty; never
// stops (it also runs while a stop unwinds).
std::string listing_to_file() {
  if (pending_listing.empty()) return {};
  const std::string name = std::exchange(pending_listing, std::string());
  if (const ModelInput input = model_input_file(os_name(name)); !input.path.empty()) {
    rt::close(UNIT_LISTING, false);
    return "Fatal error: output file " + name + " is a " + std::string(input.kind) + " file";
  }
  const std::string text = rt::contents(UNIT_LISTING);
  const int opened = rt::open_replacing(UNIT_LISTING, name);
  if (opened == EBUSY) return "Fatal error: output file " + name + " is a data file";
  if (opened == rt::NOT_A_REGULAR_FILE)
    return " *** ERROR *** THE FILE " + name +
           " COULD NOT BE WRITTEN: " + output_failure_reason(rt::NOT_A_REGULAR_FILE);
  if (opened != 0) return cannot_open_listing(name, opened);
  rt::write_bytes(UNIT_LISTING, std::as_bytes(std::span(text.data(), text.size())));
  return {};
}

// A stop before the second pass ended (a fatal model-file error) still puts
// a listing held in memory on its file.
struct PendingListingGuard {
  PendingListingGuard() = default;
  PendingListingGuard(const PendingListingGuard&) = delete;
  PendingListingGuard& operator=(const PendingListingGuard&) = delete;
  ~PendingListingGuard() {
    const std::string failure = listing_to_file();
    if (!failure.empty()) DRAW(22, 1, failure, 0);
  }
};

// A listing created at the start under a name that no file had then: the
// model file may name that name for reading (a file that is missing), and
// once the listing took the name, a later run would read it in that file's
// place. Checked once, when the second pass has named the files the run
// reads, or when a stop before then closes the listing; such a listing is
// dropped. The window message, else empty.
std::string listing_named_for_reading() {
  if (std::exchange(listing_checked, true) || !rt::is_open(UNIT_LISTING)) return {};
  const std::string name = rt::name_of(UNIT_LISTING);
  const ModelInput input = model_input_named(os_name(name));
  if (input.path.empty()) return {};
  rt::close(UNIT_LISTING, false);
  return "Fatal error: output file " + name + " is a " + std::string(input.kind) + " file";
}

}  // namespace

void take_file_name(Text<FILE_NAME_LENGTH>& NAME, std::string_view VALUE, std::string_view WHAT) {
  // A longer name is no path the system takes: cut, it would name another file.
  if (VALUE.size() > FILE_NAME_LENGTH) {
    DRAW(22, 1,
         "Fatal error: the " + std::string(WHAT) + " name is longer than " +
             std::to_string(FILE_NAME_LENGTH) + " characters",
         0);
    rt::stop(1);
  }
  NAME = VALUE;
}

void LISTING_TO_FILE() {
  std::string failure = listing_to_file();
  if (failure.empty()) failure = listing_named_for_reading();
  if (failure.empty()) return;
  DRAW(22, 1, failure, 0);
  rt::stop(1);
}

void reset_pending_listing() {
  pending_listing.clear();
  listing_checked = false;
}

void LISTING_CHECKPOINT() {
  int error = 0;
  if (rt::flush(UNIT_LISTING, &error)) return;
  listing_failed(rt::name_of(UNIT_LISTING), error);
  // Said once: the stop's end finds no listing left to close.
  rt::close(UNIT_LISTING, false);
  rt::stop(1);
}

bool LISTING_CLOSED() {
  if (!rt::is_open(UNIT_LISTING)) return true;
  // A run stopped before its files were checked (a missing data file) still
  // never leaves its listing under the name of a file it reads.
  if (const std::string failure = listing_named_for_reading(); !failure.empty()) {
    DRAW(22, 1, failure, 0);
    return false;
  }
  const std::string name = rt::name_of(UNIT_LISTING);
  // A write failure that the HTML listing's finish found (and its flush
  // cleared) counts as well.
  int error = htmwri_listing_error();
  if (error == 0 && rt::flush(UNIT_LISTING, &error) && rt::close(UNIT_LISTING, true, &error))
    return true;
  rt::close(UNIT_LISTING);
  listing_failed(name, error);
  return false;
}

void DRAW(int32_t ROW, int32_t COLUMN, std::string_view TEXT, int32_t N) {
  (void)ROW;
  (void)COLUMN;
  (void)N;
  std::string line = " ";
  line += TEXT;
  rt::console(line);
}

void BEEP() {}

void RREAD(std::string& TEXT, int32_t A, int32_t B) {
  (void)A;
  (void)B;
  std::string line;
  TEXT.clear();
  if (!rt::console_read(line)) return;
  // One free-format value: a quoted text, or the text up to a blank or comma.
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string::npos) return;
  if (line[i] == '\'' || line[i] == '"') {
    const char q = line[i];
    for (std::size_t k = i + 1; k < line.size(); ++k) {
      if (line[k] == q) {
        if (k + 1 < line.size() && line[k + 1] == q) {
          TEXT += q;
          ++k;
          continue;
        }
        return;
      }
      TEXT += line[k];
    }
    return;
  }
  const std::size_t e = line.find_first_of(" ,", i);
  TEXT = line.substr(i, e == std::string::npos ? std::string::npos : e - i);
}

void GETCMD(int32_t& CMDGIVEN, Text<FILE_NAME_LENGTH>& OUTFN, Text<12>& LENTXT,
            std::span<const std::string> ARGV) {
  if (ARGV.empty()) {
    CMDGIVEN = 0;
    return;
  }
  MODELFN.set_blank();
  OUTFN.set_blank();
  LENTXT.set_blank();
  for (std::size_t k = 1; k < ARGV.size(); ++k) {
    const std::string& typed = ARGV[k];
    std::string up = typed;
    for (char& ch : up) ch = upper(ch);
    if (!up.empty() && (up[0] == '?' || up[0] == 'H')) {
      rt::write(rt::CONSOLE,
                "(/' The syntax is'/' PELLAM IN=Model [OUT=Output] [LEN=Length] [NOBEEP]')");
      rt::stop(0);
    }
    const std::string_view key = std::string_view(up).substr(0, 2);
    if (up.find('=') != std::string::npos) {
      // A repeated key replaces the earlier value as a whole.
      if (key == "IN") {
        take_file_name(MODELFN, value_after_equals(typed, true), "IN=");
      } else if (key == "OU") {
        take_file_name(OUTFN, value_after_equals(typed, true), "OUT=");
      } else if (key == "LE") {
        LENTXT = value_after_equals(typed, false);
      }
    }
    CMDGIVEN = 1;
  }
}

int32_t decode_len(const Text<12>& LENTXT) {
  int64_t len = 0;
  for (std::size_t i = 1; i <= 12; ++i) {
    const char ch = LENTXT(i);
    if (ch < '0' || ch > '9') break;
    len = 10 * len + (ch - '0');
    // Twelve digits fit in 64 bits; anything beyond a 32-bit word counts as 0,
    // which the run sequencer refuses with its memory message.
    if (len > std::numeric_limits<int32_t>::max()) return 0;
  }
  return int32_t(len);
}

bool len_above_limit(const Text<12>& LENTXT) {
  int64_t len = 0;
  for (std::size_t i = 1; i <= 12; ++i) {
    const char ch = LENTXT(i);
    if (ch < '0' || ch > '9') break;
    len = 10 * len + (ch - '0');
    if (len > std::numeric_limits<int32_t>::max()) return true;
  }
  return false;
}

std::string default_listing_name(std::string_view model) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < model.size(); ++i)
    if (is_separator(model[i])) start = i + 1;
  const std::size_t dot = model.rfind('.');
  std::string name(model);
  if (dot != std::string_view::npos && dot >= start) name.resize(dot);
  return name + ".out";
}

void INNAM(int32_t& LEN, std::span<const std::string> ARGV) {
  Text<12> LENTXT = blank_text<12>();
  int32_t CMDGIVEN = 0;
  OUTFN.set_blank();
  GETCMD(CMDGIVEN, OUTFN, LENTXT, ARGV);
  LEN = 0;

  if (CMDGIVEN != 1) {
    std::string answer;
    DRAW(0, 0, " Enter IRT model file name  : ", 30);
    rt::console_read(answer);
    take_file_name(MODELFN, answer, "model file");
    DRAW(0, 0, " Enter IRT output file name : ", 30);
    rt::console_read(answer);
    take_file_name(OUTFN, answer, "output file");
    DRAW(0, 0, " Enter IRT memory allocation: ", 30);
    rt::console_read(answer);
    LENTXT = answer;
  }

  LEN = decode_len(LENTXT);
  LEN_ABOVE_LIMIT = len_above_limit(LENTXT);

  DRAW(0, 0, std::string("Model ==>") + std::string(MODELFN.trimmed()), 0);
  DRAW(0, 0, "\n\r", 0);
  DRAW(0, 0, std::string("Output==>") + std::string(OUTFN.trimmed()), 0);
  DRAW(0, 0, "\r", 0);
  DRAW(0, 0, std::string("Length==>") + std::string(LENTXT.view()), 0);

  // A blank name is refused like a missing file.
  const std::string model(MODELFN.trimmed());
  if (model.find_first_not_of(' ') == std::string::npos ||
      rt::open(UNIT_MODEL, model, rt::Status::Old) != 0) {
    DRAW(22, 1, "Fatal error: incorrect input model file ", 40);
    rt::stop(1);
  }

  std::string listing(OUTFN.trimmed());
  if (listing.find_first_not_of(' ') == std::string::npos) {
    listing = default_listing_name(model);
    OUTFN = listing;
  }
  // The model file is open on its unit: a listing that is the model file
  // (by any name, or a name that differs from its name in letter case only)
  // is refused before anything is written. A listing that would replace
  // another existing file, or be created beside one whose name differs in
  // letter case only, waits in memory until the second pass has named the
  // files the run reads: it may be one of them, or hide one from the name
  // it is read by.
  const std::string listing_path = os_name(listing);
  if (rt::shadows(listing_path, model)) {
    DRAW(22, 1, "Fatal error: output file " + listing + " is the model file", 0);
    rt::stop(1);
  }
  refuse_odd_listing(listing);
  if (!rt::found_file(listing_path).empty()) {
    rt::open_memory(UNIT_LISTING, listing);
    pending_listing = listing;
  } else {
    open_listing_file(listing);
  }
  MODELDIR.set_blank();
  for (std::size_t i = model.size(); i > 0; --i) {
    if (is_separator(model[i - 1])) {
      MODELDIR = std::string_view(model).substr(0, i);
      break;
    }
  }
}

int MAIN__(std::span<const std::string> ARGV) {
  const rt::DateTime date = rt::now();
  // The listing is UTF-8 text: a byte of the model file that is no UTF-8
  // (a Latin-1 letter, a stray no-break space) stands in it as <A0>.
  rt::escape_foreign_bytes(UNIT_LISTING);

  int32_t LEN = 0;
  INNAM(LEN, ARGV);
  const PendingListingGuard pending;

  WorkArray work;
  if (LEN > 0) {
    work.reset(static_cast<int32_t*>(std::calloc(std::size_t(LEN), sizeof(int32_t))));
    if (!work) {
      DRAW(22, 1, "Cannot allocate memory.", 23);
      // The machine cannot give the work array asked for: say which.
      const std::string line = "LEN=" + std::to_string(LEN) + " words (" +
                               std::to_string(int64_t(LEN) * 4) +
                               " bytes) could not be allocated: give a smaller LEN=.";
      DRAW(22, 1, line, int32_t(line.size()));
      rt::stop(1);
    }
    ask_large_pages(work.get(), std::size_t(LEN) * sizeof(int32_t));
  }
  std::span<int32_t> IW(work.get(), work ? std::size_t(LEN) : 0);
  std::vector<char> CW(CW_LENGTH, '\0');

  const float T1 = rt::cpu_seconds();
  IRT(IW, CW, LEN, CW_LENGTH);
  const float T2 = rt::cpu_seconds();
  // The echo file takes its name now, complete, when PRINT EI keeps it.
  KHFFIL(2);
  LISTING_TO_FILE();

  rt::write(UNIT_LISTING, "(//'  today is ',I4,'/',I2,'/',I2)", {date.year, date.month, date.day});
  rt::write(UNIT_LISTING, "('  Execution begins at ',F12.3)", {T1});
  rt::write(UNIT_LISTING, "('  Execution ends   at ',F12.3)", {T2});
  rt::write(UNIT_LISTING, "('  CPU time = ',F15.3,' seconds ')", {T2 - T1});

  int32_t code = -1;
  HTMWRI(code);

  // A listing that was not written completely is no normal end.
  if (!LISTING_CLOSED()) return 1;
  DRAW(22, 1, "... KOVIRT is done ...", 22);

  // An output that could not be written makes the run's end no normal one.
  return (IRTEND.early != 0 || RUNOPT.ERRCODE > 0 || IRTEND.files_not_written > 0) ? EXIT_EARLY
                                                                                   : 0;
}

}  // namespace pellam
