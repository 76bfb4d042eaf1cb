// rt.cpp: the console (window lines on standard output), the immediate stop
// and the program entry's guard, date and processor time.
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "runtime/rt_detail.h"

namespace rt {

void console(std::string_view line) {
  detail::Unit* u = detail::find(CONSOLE);
  detail::put_record(*u, line, true);
  std::fflush(stdout);
}

void pause(std::string_view text) {
  // In a batch run nobody could answer: no prompt, no wait.
  if (!::isatty(STDIN_FILENO)) return;
  console(text.empty() ? std::string_view("Fortran Pause - Enter command<CR> or <CR> to continue.")
                       : text);
  std::string line;
  console_read(line);
}

void stop(int status, std::string_view text) { throw Stop{status, std::string(text)}; }

int run_guarded(const std::function<int()>& body) {
  int status;
  try {
    status = body();
  } catch (const Stop& s) {
    close_all();
    if (!s.text.empty()) console(s.text);
    std::fflush(stdout);
    return s.status;
  }
  close_all();
  return status;
}

DateTime now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::time_t t = ts.tv_sec;
  std::tm lt{};
  localtime_r(&t, &lt);
  return DateTime{lt.tm_year + 1900,
                  lt.tm_mon + 1,
                  lt.tm_mday,
                  lt.tm_hour,
                  lt.tm_min,
                  lt.tm_sec,
                  static_cast<std::int32_t>(ts.tv_nsec / 1000000)};
}

float cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<float>(static_cast<double>(ts.tv_sec) +
                            static_cast<double>(ts.tv_nsec) * 1e-9);
}

}  // namespace rt
