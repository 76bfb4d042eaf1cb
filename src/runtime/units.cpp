// units.cpp: the numbered unit table: open, close, rewind, inquire, memory
// units, sequential records, unformatted record frames and byte streams.
//
// Sequential files follow the Fortran model: a write after reads or after
// open ends the file at the position written (an existing file opened with
// status Unknown or Old is overwritten from its start); stream units write
// where the last stream write ended and read at any offset.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>

#include "runtime/rt_detail.h"

namespace rt {
namespace detail {
namespace {

// The unit table: the only mutable global of the program besides its records.
struct Table {
  std::map<int, std::unique_ptr<Unit>> units;
  Unit console;
  // The unit found last (a data file is read record after record), until
  // a unit leaves the table or is replaced.
  int last_number = 0;
  Unit* last = nullptr;
  // Shown every text record written (watch_records), when set.
  std::function<void(int, std::string_view)> watcher;
  // Window lines are dropped while set (ConsoleMute).
  bool console_muted = false;
  // Records of these units are dropped (UnitMute), one entry a mute.
  std::vector<int> muted;
  // Units whose text records show bytes that are no UTF-8 as <XX>.
  std::vector<int> escaped;
  // The hidden-name prefixes (folder and ".name.") whose stale copies the
  // process has looked for (remove_stale_copies), once each.
  std::set<std::string> swept;
  Table() {
    console.number = CONSOLE;
    console.console = true;
  }
};

Table& table() {
  static Table t;
  return t;
}

std::string os_path(std::string_view name) {
  std::string p(name);
  while (!p.empty() && p.back() == ' ') p.pop_back();
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool is_dir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// The entry of P's folder whose name equals P's last component ignoring
// letter case (the first in byte order when several do), or "".
std::string case_insensitive_match(const std::string& p) {
  std::size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
  if (leaf.empty()) return {};
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view nm = e->d_name;
    if (iequal(nm, leaf) && (best.empty() || nm < best)) best = nm;
  }
  ::closedir(d);
  if (best.empty()) return {};
  return slash == std::string::npos ? best : p.substr(0, slash + 1) + best;
}

void prepare_write(Unit& u) {
  u.stream_sync = false;
  if (u.last == Unit::Last::Write || u.console || !u.f) return;
  // Sequential write: the file ends after what is written from here on.
  std::fflush(u.f);
  long at = std::ftell(u.f);
  if (at >= 0) {
    std::fseek(u.f, at, SEEK_SET);
    if (::ftruncate(::fileno(u.f), at) != 0) {
      // read-only stream: the write itself will fail and set FAILED
    }
  }
  u.last = Unit::Last::Write;
}

void prepare_read(Unit& u) {
  u.stream_sync = false;
  if (u.last == Unit::Last::Read || u.console || !u.f) return;
  if (u.last == Unit::Last::Write) std::fflush(u.f);
  std::fseek(u.f, 0, SEEK_CUR);
  u.last = Unit::Last::Read;
}

// Removes the file U opened, when its name still stands for that regular
// file: a name that now stands for another file, or for a device, a fifo
// or a link, is left alone.
void remove_opened(const Unit& u) {
  struct stat st;
  if (u.path.empty() || !u.identified || ::lstat(u.path.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode) && st.st_dev == u.device && st.st_ino == u.inode)
    ::unlink(u.path.c_str());
}

// The folder part of P ("." when it has none) and its last component.
std::pair<std::string, std::string> split_leaf(const std::string& p) {
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {".", p};
  return {slash == 0 ? "/" : p.substr(0, slash), p.substr(slash + 1)};
}

// The longest name of one component that DIR's file system takes.
std::size_t longest_leaf(const std::string& dir) {
  const long n = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return n > 0 ? std::size_t(n) : std::size_t(NAME_MAX);
}

// A name for a new file beside LEAF in DIR that no file has now:
// DIR/.LEAF.XXXXXX with a random suffix. A LEAF near the file system's
// limit of a name (or a path near the limit of a path) is cut to leave
// room for the eight characters added, at the start of a UTF-8 character:
// the hidden name is never longer than the file system takes, so every
// name that can be written can be replaced.
constexpr char kHiddenChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kHiddenSuffix = 6;

// The hidden names' common part: "." + LEAF (cut as hidden_name says) + ".".
std::string hidden_prefix(const std::string& dir, const std::string& leaf) {
  constexpr std::size_t kAdded = 2 + kHiddenSuffix;  // ".", "." and six characters
  const std::size_t by_name = longest_leaf(dir) - std::min(longest_leaf(dir), kAdded);
  const std::size_t taken = dir.size() + 1 + kAdded;
  const std::size_t by_path = PATH_MAX - 1 > taken ? PATH_MAX - 1 - taken : 0;
  std::size_t keep = std::min({leaf.size(), by_name, by_path});
  while (keep > 0 && keep < leaf.size() && (static_cast<unsigned char>(leaf[keep]) & 0xC0) == 0x80)
    --keep;
  return "." + leaf.substr(0, keep) + ".";
}

std::string hidden_name(const std::string& dir, const std::string& leaf) {
  static std::mt19937_64 gen{std::random_device{}() ^ std::uint64_t(::getpid())};
  std::string name = dir + "/" + hidden_prefix(dir, leaf);
  for (std::size_t k = 0; k < kHiddenSuffix; ++k)
    name.push_back(kHiddenChars[gen() % (sizeof kHiddenChars - 1)]);
  return name;
}

// Removes the hidden copies of LEAF in DIR that a process killed between
// their naming and their rename left: a file named as hidden_name names
// them whose writer no longer holds its lock (open_replacing takes one on
// every new file, kept until the file has its place). A file of that name
// that something else holds, and anything but a regular file, stays. Once
// per folder and name in a process.
void remove_stale_copies(const std::string& dir, const std::string& leaf) {
  const std::string prefix = hidden_prefix(dir, leaf);
  if (!table().swept.insert(dir + "/" + prefix).second) return;
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return;
  }
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n(e->d_name);
    if (n.size() != prefix.size() + kHiddenSuffix || !n.starts_with(prefix)) continue;
    const std::string_view tail = n.substr(prefix.size());
    if (tail.find_first_not_of(kHiddenChars) != std::string_view::npos) continue;
    stale.emplace_back(n);
  }
  for (const std::string& n : stale) {
    const int fd = ::openat(dfd, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dfd, n.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      ::unlinkat(dfd, n.c_str(), 0);
    ::close(fd);
  }
  ::closedir(d);  // closes dfd
}

// Gives the file open on FD (without a name) the name of a new hidden file
// beside P; that name, or empty (errno set) when it cannot have one.
std::string name_anonymous(int fd, const std::string& p) {
  const auto [dir, leaf] = split_leaf(p);
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = hidden_name(dir, leaf);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return name;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// The end of a unit of open_replacing: its new file takes the place of
// U.PATH when KEEP holds, every write succeeded and U.PATH is absent or a
// regular file; else the new file goes. A file without a name takes an
// absent U.PATH in one step (linkat), so nothing of it can be left under
// another name; over a file it must first have a hidden name of its own
// and is then renamed, and only a process killed between those two calls
// leaves it (complete) under that hidden name.
void finish_replacement(Unit& u, bool keep) {
  bool commit = keep;
  const bool nameless = u.temp.empty();
  // A duplicate descriptor keeps the new file's lock (and a file without a
  // name) after the close has reported its last writes, until the file has
  // its place: a hidden name it takes on the way is never taken for a copy
  // that a killed process left (remove_stale_copies).
  int fd = -1;
  if (u.f) {
    if (std::fflush(u.f) != 0 || std::ferror(u.f)) u.fail(errno);
    commit = commit && !u.spoiled;
    if (commit) {
      fd = ::dup(::fileno(u.f));
      if (fd < 0) u.fail(errno);
    }
    if (std::fclose(u.f) != 0) u.fail(errno);
    u.f = nullptr;
    commit = commit && !u.spoiled;
  }
  struct stat st;
  const bool present = commit && ::lstat(u.path.c_str(), &st) == 0;
  if (present && !S_ISREG(st.st_mode)) {
    u.fail(NOT_A_REGULAR_FILE);
    commit = false;
  }
  std::string written = u.temp;
  if (commit && fd >= 0 && nameless) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (!present &&
        ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, u.path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      ::close(fd);
      u.temp.clear();
      return;
    }
    written = name_anonymous(fd, u.path);
    if (written.empty()) u.fail(errno);
  }
  commit = commit && !u.spoiled && !written.empty();
  if (commit) {
    if (std::rename(written.c_str(), u.path.c_str()) != 0)
      u.fail(errno);
    else
      written.clear();
  }
  if (!written.empty()) ::unlink(written.c_str());
  if (fd >= 0) ::close(fd);
  u.temp.clear();
}

void do_close(Unit& u, bool keep) {
  if (u.replacing) {
    finish_replacement(u, keep);
    return;
  }
  if (u.f) {
    if (std::fflush(u.f) != 0 || std::ferror(u.f)) u.fail(errno);
    if (std::fclose(u.f) != 0) u.fail(errno);
    u.f = nullptr;
  }
  if (!keep || u.scratch) remove_opened(u);
}

}  // namespace

const std::map<int, std::unique_ptr<Unit>>& table_units() { return table().units; }

Unit* find(int unit) {
  Table& t = table();
  if (unit == CONSOLE) return &t.console;
  if (t.last && t.last_number == unit) return t.last;
  auto it = t.units.find(unit);
  if (it == t.units.end()) return nullptr;
  t.last_number = unit;
  t.last = it->second.get();
  return t.last;
}

namespace {

// The length of the UTF-8 sequence that starts TEXT, or 0 when it starts
// with a byte that begins none (a lone continuation byte, an overlong
// form, a surrogate, a code point beyond U+10FFFF, a sequence cut short).
std::size_t utf8_sequence(std::string_view text) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned c = at(0);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < n || at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (at(k) < 0x80 || at(k) > 0xBF) return 0;
  return n;
}

}  // namespace

namespace {

// A control character (C0 but TAB and LF, and DEL): no text of a line,
// and one that a terminal would act on.
bool control_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b < 0x20 && c != '\t' && c != '\n') || b == 0x7F;
}

// Bytes that escaped_text shows otherwise: one from 128 up, a control byte.
bool foreign_byte(char c) { return static_cast<unsigned char>(c) >= 0x80 || control_byte(c); }

}  // namespace

std::string escaped_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t n = control_byte(text[k]) ? 0 : utf8_sequence(text.substr(k));
    if (n > 0) {
      out.append(text.substr(k, n));
      k += n;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(text[k]);
    out += '<';
    out += kHex[b >> 4];
    out += kHex[b & 15];
    out += '>';
    ++k;
  }
  return out;
}

void put_record(Unit& u, std::string_view rec, bool newline) {
  Table& t = table();
  if (u.console && t.console_muted) return;
  if (!t.muted.empty() && std::find(t.muted.begin(), t.muted.end(), u.number) != t.muted.end())
    return;
  std::string shown;
  if (std::find(t.escaped.begin(), t.escaped.end(), u.number) != t.escaped.end() &&
      std::any_of(rec.begin(), rec.end(), foreign_byte)) {
    shown = escaped_text(rec);
    // The record keeps its width: the three columns an escape adds to its
    // byte come off the blanks that pad the record's end (an echoed model
    // file record of 80 columns stays 80 wide).
    std::size_t extra = shown.size() - rec.size();
    while (extra > 0 && !shown.empty() && shown.back() == ' ') {
      shown.pop_back();
      --extra;
    }
    rec = shown;
  }
  u.at_start = false;
  if (t.watcher) t.watcher(u.number, rec);
  u.ends = Unit::Ends::Unknown;
  if (u.memory) {
    u.mem.resize(std::min(u.pos, u.mem.size()));
    u.mem.append(rec);
    if (newline) u.mem.push_back('\n');
    u.pos = u.mem.size();
    return;
  }
  std::FILE* f = u.console ? stdout : u.f;
  if (!f) return;
  prepare_write(u);
  if (!rec.empty() && std::fwrite(rec.data(), 1, rec.size(), f) != rec.size()) u.fail(errno);
  if (newline && std::fputc('\n', f) == EOF) u.fail(errno);
}

namespace {

// How TEXT, the start of a file, ends its records: at CR too when its
// first line end is a CR that no LF follows (a CR as the last byte is a
// record's end either way).
Unit::Ends ends_of(std::string_view text) {
  const std::size_t k = text.find_first_of("\r\n");
  if (k == std::string_view::npos || text[k] == '\n') return Unit::Ends::Lf;
  return k + 1 < text.size() && text[k + 1] != '\n' ? Unit::Ends::Cr : Unit::Ends::Lf;
}

// Finds U's line ends before its first record: from the start of the file
// (read aside, the stream's position untouched) or of the memory text.
void find_line_ends(Unit& u) {
  if (u.ends != Unit::Ends::Unknown) return;
  u.ends = Unit::Ends::Lf;
  if (u.memory) {
    u.ends = ends_of(u.mem);
    return;
  }
  std::FILE* f = u.console ? nullptr : u.f;
  if (!f) return;
  // A pipe or a device has no start to read aside (and /dev/zero no end):
  // LF then. Nor is a regular file searched beyond the longest record.
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string head(std::size_t(1) << 16, '\0');
  for (off_t at = 0; at <= off_t(MAX_RECORD);) {
    const ssize_t n = ::pread(::fileno(f), head.data(), head.size(), at);
    if (n <= 0) return;
    const std::string_view got(head.data(), std::size_t(n));
    const std::size_t k = got.find_first_of("\r\n");
    if (k == std::string_view::npos) {
      at += n;
      continue;
    }
    if (got[k] == '\r' && k + 1 == got.size()) {
      // The CR is the last byte read: the byte after it decides.
      char next = 0;
      if (::pread(::fileno(f), &next, 1, at + n) == 1 && next != '\n') u.ends = Unit::Ends::Cr;
      return;
    }
    u.ends = ends_of(got.substr(k));
    return;
  }
}

// The rest of a record from F into REC, without its line end: false when it
// grows beyond MAX_RECORD. AT_END is set when the file ends before a line end.
// With glibc the characters are taken from the stream's buffer a run at a
// time (memchr for the line end, as gnulib's freadptr reads that buffer);
// elsewhere one getc at a time.
bool take_line(std::FILE* f, std::string& rec, bool& at_end) {
  at_end = false;
#if defined(__GLIBC__)
  for (;;) {
    const char* p = f->_IO_read_ptr;
    const char* const e = f->_IO_read_end;
    if (p < e) {
      const std::size_t avail = static_cast<std::size_t>(e - p);
      const void* nl = std::memchr(p, '\n', avail);
      const std::size_t take =
          nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) : avail;
      if (take > MAX_RECORD - rec.size()) return false;
      rec.append(p, take);
      f->_IO_read_ptr += take + (nl ? 1 : 0);
      if (nl) return true;
      continue;
    }
    const int c = getc_unlocked(f);  // refills the buffer
    if (c == EOF) {
      at_end = true;
      return true;
    }
    if (c == '\n') return true;
    if (rec.size() >= MAX_RECORD) return false;
    rec.push_back(static_cast<char>(c));
  }
#else
  for (;;) {
    const int c = getc_unlocked(f);
    if (c == EOF) {
      at_end = true;
      return true;
    }
    if (c == '\n') return true;
    if (rec.size() >= MAX_RECORD) return false;
    rec.push_back(static_cast<char>(c));
  }
#endif
}

// take_line for a text whose records end at CR, LF or CR LF.
bool take_cr_line(std::FILE* f, std::string& rec, bool& at_end) {
  at_end = false;
  for (;;) {
    const int c = getc_unlocked(f);
    if (c == EOF) {
      at_end = true;
      return true;
    }
    if (c == '\n') return true;
    if (c == '\r') {
      const int next = getc_unlocked(f);
      if (next != '\n' && next != EOF) ungetc(next, f);
      return true;
    }
    if (rec.size() >= MAX_RECORD) return false;
    rec.push_back(static_cast<char>(c));
  }
}

// The end of the memory record that starts at FROM of TEXT: where it ends
// and where the next one starts.
std::pair<std::size_t, std::size_t> memory_record(std::string_view text, std::size_t from,
                                                  Unit::Ends ends) {
  const std::size_t k =
      ends == Unit::Ends::Cr ? text.find_first_of("\r\n", from) : text.find('\n', from);
  if (k == std::string_view::npos) return {text.size(), text.size()};
  std::size_t next = k + 1;
  if (text[k] == '\r' && next < text.size() && text[next] == '\n') ++next;
  return {k, next};
}

}  // namespace

namespace {

// A UTF-8 byte-order mark at the start of U's first record is passed over.
void drop_mark(Unit& u, bool first, std::string_view& view) {
  if (!first) return;
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (!view.starts_with(kMark)) return;
  view.remove_prefix(kMark.size());
  u.marked = true;
}

}  // namespace

bool get_record_view_of(Unit& u, std::string_view& view, std::string& hold);
bool get_record_of(Unit& u, std::string& rec);

bool get_record_view(Unit& u, std::string_view& view, std::string& hold) {
  const bool first = std::exchange(u.at_start, false);
  if (!get_record_view_of(u, view, hold)) return false;
  drop_mark(u, first, view);
  return true;
}

bool get_record(Unit& u, std::string& rec) {
  const bool first = std::exchange(u.at_start, false);
  if (!get_record_of(u, rec)) return false;
  std::string_view view = rec;
  drop_mark(u, first, view);
  if (view.size() != rec.size()) rec.erase(0, rec.size() - view.size());
  return true;
}

bool get_record_view_of(Unit& u, std::string_view& view, std::string& hold) {
  if (u.memory) {
    find_line_ends(u);
    if (u.pos >= u.mem.size()) return false;
    const auto [end, next] = memory_record(u.mem, u.pos, u.ends);
    view = std::string_view(u.mem).substr(u.pos, end - u.pos);
    u.pos = next;
  } else {
#if defined(__GLIBC__)
    // A record whose line end is already in the stream's buffer is shown
    // where it lies; any other is taken as get_record takes it.
    std::FILE* f = u.console ? stdin : u.f;
    if (!f || u.overlong) return false;
    prepare_read(u);
    find_line_ends(u);
    if (u.ends == Unit::Ends::Cr) {
      if (!get_record_of(u, hold)) return false;
      view = hold;
      return true;
    }
    const char* const p = f->_IO_read_ptr;
    const char* const e = f->_IO_read_end;
    const void* nl = p < e ? std::memchr(p, '\n', static_cast<std::size_t>(e - p)) : nullptr;
    const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) : 0;
    if (!nl || take > MAX_RECORD) {
      if (!get_record_of(u, hold)) return false;
      view = hold;
      return true;
    }
    f->_IO_read_ptr += take + 1;
    view = std::string_view(p, take);
#else
    if (!get_record_of(u, hold)) return false;
    view = hold;
    return true;
#endif
  }
  if (!view.empty() && view.back() == '\r') view.remove_suffix(1);
  return true;
}

bool get_record_of(Unit& u, std::string& rec) {
  rec.clear();
  if (u.memory) {
    find_line_ends(u);
    if (u.pos >= u.mem.size()) return false;
    const auto [end, next] = memory_record(u.mem, u.pos, u.ends);
    rec.assign(u.mem, u.pos, end - u.pos);
    u.pos = next;
  } else {
    std::FILE* f = u.console ? stdin : u.f;
    if (!f || u.overlong) return false;
    prepare_read(u);
    find_line_ends(u);
    bool at_end = false;
    const bool taken = u.ends == Unit::Ends::Cr ? take_cr_line(f, rec, at_end)
                                                 : take_line(f, rec, at_end);
    if (!taken) {
      // A file without line ends (a device, a damaged file) would grow
      // the record without bound: reading ends here for good.
      u.overlong = true;
      rec.clear();
      return false;
    }
    if (at_end && rec.empty()) return false;
  }
  if (!rec.empty() && rec.back() == '\r') rec.pop_back();
  return true;
}

void put_bytes(Unit& u, const void* p, std::size_t n) {
  u.at_start = false;
  if (u.memory) {
    u.mem.resize(std::min(u.pos, u.mem.size()));
    u.mem.append(static_cast<const char*>(p), n);
    u.pos = u.mem.size();
    return;
  }
  std::FILE* f = u.console ? stdout : u.f;
  if (!f) return;
  prepare_write(u);
  if (n && std::fwrite(p, 1, n, f) != n) u.fail(errno);
}

std::size_t get_bytes(Unit& u, void* p, std::size_t n) {
  u.at_start = false;
  if (u.memory) {
    std::size_t k = u.pos >= u.mem.size() ? 0 : std::min(n, u.mem.size() - u.pos);
    std::memcpy(p, u.mem.data() + u.pos, k);
    u.pos += k;
    return k;
  }
  std::FILE* f = u.console ? stdin : u.f;
  if (!f) return 0;
  prepare_read(u);
  return std::fread(p, 1, n, f);
}

void end_statement(Unit& u) {
  if (u.console) std::fflush(stdout);
}

}  // namespace detail

void watch_records(std::function<void(int unit, std::string_view record)> watcher) {
  detail::table().watcher = std::move(watcher);
}

ConsoleMute::ConsoleMute() : was_(detail::table().console_muted) {
  std::fflush(stdout);
  detail::table().console_muted = true;
}

ConsoleMute::~ConsoleMute() { detail::table().console_muted = was_; }

UnitMute::UnitMute(int unit) : unit_(unit) { detail::table().muted.push_back(unit); }

UnitMute::~UnitMute() {
  std::vector<int>& muted = detail::table().muted;
  const auto at = std::find(muted.rbegin(), muted.rend(), unit_);
  if (at != muted.rend()) muted.erase(std::next(at).base());
}

using detail::Unit;

namespace {
// Folder that every named open must stay inside; empty means no limit.
std::string confined_folder;

// True when PATH, taken from the current folder and normalised lexically,
// lies inside the confining folder (or no folder confines the opens).
bool allowed_path(const std::string& path) {
  if (confined_folder.empty()) return true;
  if (path.empty()) return true;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) return false;
  full = full.lexically_normal();
  auto rel = full.lexically_relative(confined_folder);
  if (rel.empty()) return false;
  auto first = rel.begin();
  return first != rel.end() && *first != "..";
}
}  // namespace

namespace {

// The files the run has read (opened with status Old), by absolute path,
// each once (a run of many replications reads its files again in each, and
// every open compares its name with each of these): none of them is ever
// opened for writing. Emptied by close_all, the end of a run's input and
// output.
std::vector<std::string>& read_files() {
  static std::vector<std::string> files;
  return files;
}

// True when the missing name P and the existing file F lie in one folder
// under names that differ in letter case only.
bool case_variant(const std::string& p, const std::string& f) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto [pdir, pleaf] = detail::split_leaf(p);
  const auto [fdir, fleaf] = detail::split_leaf(f);
  if (pleaf.empty() || !detail::iequal(pleaf, fleaf)) return false;
  return fs::equivalent(pdir, fdir, ec);
}

// True when the missing names P and Q would name one file: their folders
// are one folder and their last components differ in letter case at most.
bool same_new_name(const std::string& p, const std::string& q) {
  std::error_code ec;
  const auto [pdir, pleaf] = detail::split_leaf(p);
  const auto [qdir, qleaf] = detail::split_leaf(q);
  return !pleaf.empty() && detail::iequal(pleaf, qleaf) &&
         std::filesystem::equivalent(pdir, qdir, ec);
}

// True when P names an existing file that the run reads, or that a unit
// other than UNIT has open: writing it would destroy a file in use. The same
// file under another name (a link, "./", another letter case on a folder
// that ignores it) is found by comparing the files themselves. A P that does
// not exist is in use when creating it would hide a file the run reads from
// the name it was found by (a case variant of that file's name), or when
// another unit's new file is to take that name (open_replacing).
bool file_in_use(const std::string& p, int unit) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (p.empty()) return false;
  if (!fs::exists(p, ec)) {
    for (const std::string& r : read_files())
      if (case_variant(p, r)) return true;
    // Another unit's new file that is to take this name (or a name that
    // differs from it in letter case only) when it is complete.
    for (const auto& [n, u] : detail::table_units())
      if (n != unit && u->replacing && !fs::exists(u->path, ec) && same_new_name(p, u->path))
        return true;
    return false;
  }
  for (const std::string& r : read_files())
    if (fs::equivalent(p, r, ec)) return true;
  for (const auto& [n, u] : detail::table_units())
    if (n != unit && !u->path.empty() && fs::equivalent(p, u->path, ec)) return true;
  return false;
}

void remember_read_file(const std::string& p) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(p, ec);
  if (ec) return;
  std::vector<std::string>& files = read_files();
  if (std::find(files.begin(), files.end(), full.string()) == files.end())
    files.push_back(full.string());
}

}  // namespace

std::size_t detail::files_read() { return read_files().size(); }

namespace {

// A temporary file without a name: created in the folder TMPDIR names (the
// system's own, /tmp, when TMPDIR is unset or unusable) and unlinked at
// once, so it is gone when it is closed or the process ends in any way.
std::FILE* anonymous_file() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') {
    std::string name = std::string(dir) + "/pellamXXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) {
      ::unlink(name.c_str());
      if (std::FILE* f = ::fdopen(fd, "w+b")) return f;
      ::close(fd);
    }
  }
  return std::tmpfile();
}

}  // namespace

std::string found_file(std::string_view name) {
  std::string p = detail::os_path(name);
  if (p.empty() || !allowed_path(p)) return {};
  if (!detail::exists(p)) p = detail::case_insensitive_match(p);
  if (p.empty() || detail::is_dir(p)) return {};
  return p;
}

bool shadows(std::string_view name, std::string_view file) {
  namespace fs = std::filesystem;
  const std::string p = detail::os_path(name), f = detail::os_path(file);
  std::error_code ec;
  if (p.empty() || f.empty() || !fs::exists(f, ec)) return false;
  if (fs::exists(p, ec)) return fs::equivalent(p, f, ec);
  return case_variant(p, f);
}

void reserve_input(std::string_view name) {
  const std::string p = found_file(name);
  if (!p.empty()) remember_read_file(p);
}

void confine_opens(std::string_view folder) {
  if (folder.empty()) {
    confined_folder.clear();
    return;
  }
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(std::string(folder), ec);
  confined_folder = ec ? std::string(folder) : full.lexically_normal().string();
}

namespace {

// Puts the stream F of the new unit U into the table, with a buffer of 64
// KiB instead of stdio's few KiB: the case files and data files are read
// and written in long runs, with a system call per buffer. The file opened
// is remembered by device and inode.
void connect(std::unique_ptr<detail::Unit> u, std::FILE* f) {
  constexpr std::size_t kBufferSize = std::size_t(1) << 16;
  u->buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  std::setvbuf(f, u->buffer.get(), _IOFBF, kBufferSize);
  u->f = f;
  struct stat st;
  if (::fstat(::fileno(f), &st) == 0) {
    u->identified = true;
    u->device = st.st_dev;
    u->inode = st.st_ino;
  }
  detail::Table& t = detail::table();
  t.last = nullptr;
  t.units[u->number] = std::move(u);
}

}  // namespace

int open(int unit, std::string_view name, Status status, Form form) {
  if (unit == CONSOLE) return EINVAL;
  close(unit);
  auto u = std::make_unique<Unit>();
  u->number = unit;
  u->name = std::string(name);
  u->form = form;
  std::string p = detail::os_path(name);
  if (!allowed_path(p)) return EACCES;
  std::FILE* f = nullptr;
  if (status == Status::Scratch) {
    if (p.empty()) {
      f = anonymous_file();
      if (!f) return errno ? errno : EIO;
    } else {
      if (detail::is_dir(p)) return EISDIR;
      if (file_in_use(p, unit)) return EBUSY;
      f = std::fopen(p.c_str(), "w+b");
      if (!f) return errno ? errno : EIO;
      u->path = p;
    }
    u->scratch = true;
  } else {
    if (p.empty()) return ENOENT;
    if (detail::is_dir(p)) return EISDIR;
    if (status != Status::Old && file_in_use(p, unit)) return EBUSY;
    switch (status) {
      case Status::Old:
        if (!detail::exists(p)) {
          std::string q = detail::case_insensitive_match(p);
          if (q.empty() || detail::is_dir(q)) return ENOENT;
          p = q;
        }
        f = std::fopen(p.c_str(), "r+b");
        if (!f) f = std::fopen(p.c_str(), "rb");
        if (f) remember_read_file(p);
        break;
      case Status::New:
        if (detail::exists(p)) return EEXIST;
        f = std::fopen(p.c_str(), "w+b");
        break;
      case Status::Unknown:
        f = std::fopen(p.c_str(), "r+b");
        if (!f && !detail::exists(p)) f = std::fopen(p.c_str(), "w+b");
        break;
      case Status::Replace:
      case Status::Scratch:
        f = std::fopen(p.c_str(), "w+b");
        break;
    }
    if (!f) return errno ? errno : EIO;
    u->path = p;
  }
  connect(std::move(u), f);
  return 0;
}

int open_replacing(int unit, std::string_view name, Form form) {
  if (unit == CONSOLE) return EINVAL;
  close(unit);
  const std::string p = detail::os_path(name);
  if (p.empty()) return ENOENT;
  if (!allowed_path(p)) return EACCES;
  struct stat st;
  const bool exists = ::lstat(p.c_str(), &st) == 0;
  // A last component longer than the file system takes: the new file
  // could never take that name.
  if (!exists && errno == ENAMETOOLONG) return ENAMETOOLONG;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && !S_ISREG(st.st_mode)) return NOT_A_REGULAR_FILE;
  if (exists && ::access(p.c_str(), W_OK) != 0) return errno ? errno : EACCES;
  if (file_in_use(p, unit)) return EBUSY;
  // The new file: without a name in the target's folder, or, where the
  // file system cannot make one, under a hidden name of its own there;
  // locked while it lives, so that no later open takes a hidden name it has
  // for a copy left behind. Such copies of NAME are removed first.
  const auto [dir, leaf] = detail::split_leaf(p);
  detail::remove_stale_copies(dir, leaf);
  std::string temp;
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno ? errno : EIO;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp = detail::hidden_name(dir, leaf);
      fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) return errno ? errno : EIO;
    }
    if (fd < 0) return EEXIST;
  }
  if (exists) (void)::fchmod(fd, st.st_mode & 0777);
  (void)::flock(fd, LOCK_SH);
  std::FILE* f = ::fdopen(fd, "w+b");
  if (!f) {
    const int e = errno ? errno : EIO;
    ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
    return e;
  }
  auto u = std::make_unique<Unit>();
  u->number = unit;
  u->name = std::string(name);
  u->form = form;
  u->path = p;
  u->replacing = true;
  u->temp = temp;
  connect(std::move(u), f);
  return 0;
}

bool close(int unit, bool keep, int* error) {
  detail::table().last = nullptr;
  auto& units = detail::table().units;
  auto it = units.find(unit);
  if (it == units.end()) return true;
  Unit& u = *it->second;
  detail::do_close(u, keep);
  // A new file whose writes failed is a failure whenever it is closed.
  const bool ok = !u.failed && !(u.replacing && u.spoiled);
  if (!ok && error) *error = u.failed ? u.error : u.spoil_error;
  units.erase(it);
  return ok;
}

std::vector<int> unfinished_new_files() {
  std::vector<int> units;
  for (const auto& [n, u] : detail::table_units())
    if (u->replacing) units.push_back(n);
  return units;
}

void close_all() {
  detail::table().last = nullptr;
  auto& units = detail::table().units;
  for (auto& [n, u] : units) detail::do_close(*u, !u->replacing);
  units.clear();
  read_files().clear();
  std::fflush(stdout);
}

void rewind(int unit) {
  Unit* u = detail::find(unit);
  if (!u || u->console) return;
  u->stream_pos = 0;
  u->stream_sync = false;
  u->ends = Unit::Ends::Unknown;
  u->at_start = true;
  u->marked = false;
  if (u->memory) {
    u->pos = 0;
    return;
  }
  u->overlong = false;
  if (u->f) {
    std::fflush(u->f);
    std::fseek(u->f, 0, SEEK_SET);
  }
  // A write right after rewind ends the file there; a read reads from the start.
  u->last = Unit::Last::None;
}

bool is_open(int unit) { return detail::find(unit) != nullptr; }

std::string name_of(int unit) {
  Unit* u = detail::find(unit);
  return u ? u->name : std::string();
}

bool flush(int unit, int* error) {
  Unit* u = detail::find(unit);
  if (!u) return true;
  std::FILE* f = u->console ? stdout : u->f;
  if (f) {
    if (std::fflush(f) != 0 || std::ferror(f)) u->fail(errno);
    std::clearerr(f);
  }
  const bool ok = !u->failed;
  if (!ok && error) *error = u->error;
  u->failed = false;
  u->error = 0;
  return ok;
}

void open_memory(int unit, std::string_view name) {
  if (unit == CONSOLE) return;
  close(unit);
  auto u = std::make_unique<Unit>();
  u->number = unit;
  u->name = std::string(name);
  u->memory = true;
  detail::Table& t = detail::table();
  t.last = nullptr;
  t.units[unit] = std::move(u);
}

std::string contents(int unit) {
  Unit* u = detail::find(unit);
  if (!u) return {};
  if (u->memory) return u->mem;
  if (!u->f) return {};
  std::fflush(u->f);
  u->stream_sync = false;
  long at = std::ftell(u->f);
  std::string s;
  std::fseek(u->f, 0, SEEK_SET);
  char buf[4096];
  std::size_t k;
  while ((k = std::fread(buf, 1, sizeof buf, u->f)) > 0) s.append(buf, k);
  std::fseek(u->f, at, SEEK_SET);
  return s;
}

void set_contents(int unit, std::string_view text) {
  Unit* u = detail::find(unit);
  if (!u || !u->memory) {
    open_memory(unit);
    u = detail::find(unit);
    if (!u) return;
  }
  u->mem.assign(text);
  u->pos = 0;
  u->ends = detail::Unit::Ends::Unknown;
  u->at_start = true;
  u->marked = false;
}

bool byte_order_mark(int unit) {
  Unit* u = detail::find(unit);
  return u != nullptr && u->marked;
}

void escape_foreign_bytes(int unit) {
  std::vector<int>& units = detail::table().escaped;
  if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
}

std::string escape_foreign_bytes(std::string_view text) { return detail::escaped_text(text); }

bool record_too_long(int unit) {
  Unit* u = detail::find(unit);
  return u != nullptr && u->overlong;
}

bool read_line(int unit, std::string& line) {
  Unit* u = detail::find(unit);
  if (!u) {
    line.clear();
    return false;
  }
  return detail::get_record(*u, line);
}

bool read_line(int unit, std::string_view& line, std::string& hold) {
  Unit* u = detail::find(unit);
  if (!u) {
    line = {};
    return false;
  }
  if (!detail::get_record_view(*u, line, hold)) {
    line = {};
    return false;
  }
  return true;
}

void write_record(int unit, std::span<const std::byte> bytes) {
  Unit* u = detail::find(unit);
  if (!u) return;
  // Frame, bytes and frame in one write; the buffer is kept between records.
  thread_local std::vector<std::byte> framed;
  std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
  const std::byte frame[4] = {std::byte(n & 0xFF), std::byte((n >> 8) & 0xFF),
                              std::byte((n >> 16) & 0xFF), std::byte(n >> 24)};
  framed.resize(bytes.size() + 8);
  std::memcpy(framed.data(), frame, 4);
  if (!bytes.empty()) std::memcpy(framed.data() + 4, bytes.data(), bytes.size());
  std::memcpy(framed.data() + 4 + bytes.size(), frame, 4);
  detail::put_bytes(*u, framed.data(), framed.size());
}

int read_record(int unit, std::vector<std::byte>& bytes) {
  Unit* u = detail::find(unit);
  if (!u) {
    bytes.clear();
    return EBADF;
  }
  unsigned char frame[4];
  std::size_t k = detail::get_bytes(*u, frame, 4);
  if (k == 0) {
    bytes.clear();
    return -1;
  }
  if (k < 4) {
    bytes.clear();
    return EIO;
  }
  std::uint32_t n =
      frame[0] | (frame[1] << 8) | (frame[2] << 16) | (static_cast<std::uint32_t>(frame[3]) << 24);
  // The bytes and the closing frame in one read, into the caller's buffer
  // (its size is kept from record to record, so nothing is cleared or
  // allocated for records of one length).
  const std::size_t want = std::size_t(n) + 4;
  bytes.resize(want);
  const std::size_t got = detail::get_bytes(*u, bytes.data(), want);
  if (got < n) {
    bytes.resize(got);
    return EIO;
  }
  const bool tail_ok = got == want && std::memcmp(bytes.data() + n, frame, 4) == 0;
  bytes.resize(n);
  return tail_ok ? 0 : EIO;
}

void write_bytes(int unit, std::span<const std::byte> bytes) {
  Unit* u = detail::find(unit);
  if (!u || bytes.empty()) return;
  if (u->memory) {
    std::size_t at = static_cast<std::size_t>(u->stream_pos);
    if (u->mem.size() < at) u->mem.resize(at, '\0');
    if (u->mem.size() < at + bytes.size()) u->mem.resize(at + bytes.size());
    std::memcpy(u->mem.data() + at, bytes.data(), bytes.size());
  } else if (u->f) {
    if (!(u->stream_sync && u->last == Unit::Last::Write)) {
      if (u->last == Unit::Last::Read) std::fflush(u->f);
      std::fseek(u->f, static_cast<long>(u->stream_pos), SEEK_SET);
    }
    u->last = Unit::Last::Write;
    u->stream_sync = true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), u->f) != bytes.size()) u->fail(errno);
  }
  u->stream_pos += bytes.size();
}

std::size_t read_bytes(int unit, std::uint64_t pos, std::span<std::byte> bytes) {
  Unit* u = detail::find(unit);
  if (!u || bytes.empty()) return 0;
  if (u->memory) {
    if (pos >= u->mem.size()) return 0;
    std::size_t k = std::min<std::size_t>(bytes.size(), u->mem.size() - pos);
    std::memcpy(bytes.data(), u->mem.data() + pos, k);
    return k;
  }
  u->at_start = false;
  if (!u->f) return 0;
  if (u->last == Unit::Last::Write) std::fflush(u->f);
  u->stream_sync = false;
  if (std::fseek(u->f, static_cast<long>(pos), SEEK_SET) != 0) return 0;
  u->last = Unit::Last::Read;
  return std::fread(bytes.data(), 1, bytes.size(), u->f);
}

std::uint64_t size_of(int unit) {
  Unit* u = detail::find(unit);
  if (!u) return 0;
  if (u->memory) return u->mem.size();
  if (!u->f) return 0;
  std::fflush(u->f);
  struct stat st;
  if (::fstat(::fileno(u->f), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace rt
