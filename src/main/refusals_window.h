// refusals_window.h: the window's copy of the model file's refusals. The
// section parsers write their error messages on the listing only; while
// the model file is read, the run sequencer keeps those messages and, when
// the pass counted errors, shows them on the window too.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace pellam {

// The message lines among the listing's records. A message begins at a
// record that, after its leading blanks, begins with "*** ERROR" or
// "ERROR:", with the statement echoed (at ten blanks) on the record just
// above it when the message stands deeper; it goes on over the records after it indented by ten
// blanks or more (the statement and its record, the lines of explanation),
// up to a blank record or one less indented (the echo of the model file, a
// heading). Lines keep their indent, trailing blanks dropped.
//
// Beside them, the last block of records (those since the last blank one)
// is held: refused() takes it for a message when the error count rose
// after it was written, whatever its words (a refusal written without the
// marker), unless it holds a message taken already or a window line
// followed it. Of a longer block its last kBlockLines lines are taken.
class RefusalLines {
 public:
  static constexpr std::size_t kBlockLines = 8;
  void take(std::string_view record);
  // A window line written by the reader itself: the message it has just
  // put on the listing is on the window already, in the writer's own words.
  void forget();
  void refused();
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  bool in_message_ = false;
  std::size_t message_start_ = 0;  // the first line of the message in progress
  std::string statement_;          // a statement echoed just above, if any
  std::deque<std::string> block_;   // the last block's last lines
  bool block_told_ = false;         // taken as a message, or on the window already
};

// While it lives, the listing's refusals are kept; show() puts them on the
// window, once, when RUNOPT.ERRCODE rose since it was made (not after a
// memory shortfall, whose advice is on the window already). With BLOCKS
// (the run after the model file: data, estimation, outputs) a block after
// which the error count rose, or the run was marked to end early
// (IRTEND.early), is a refusal too, and show() puts them on the window when
// either happened.
class RefusalsToWindow {
 public:
  explicit RefusalsToWindow(bool blocks = false);
  ~RefusalsToWindow();
  RefusalsToWindow(const RefusalsToWindow&) = delete;
  RefusalsToWindow& operator=(const RefusalsToWindow&) = delete;
  void show();

 private:
  // Whether the error count or the early end rose since the last look.
  bool rose();
  RefusalLines lines_;
  int32_t errors_before_;
  int32_t early_before_;
  int32_t errors_seen_, early_seen_;
  bool blocks_;
  bool watching_ = true;
};

}  // namespace pellam
