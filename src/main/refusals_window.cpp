// refusals_window.cpp: the window's copy of the model file's refusals.
#include "main/refusals_window.h"

#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// A statement echoed above or under a message's heading stands at ten
// blanks; a message's explanation deeper, the model file's echo less deep.
constexpr std::size_t kStatementIndent = 10;

bool begins_message(std::string_view text) {
  return text.starts_with("*** ERROR") || text.starts_with("ERROR:");
}

}  // namespace

void RefusalLines::take(std::string_view record) {
  const std::size_t first = record.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    in_message_ = false;
    statement_.clear();
    block_.clear();
    block_told_ = false;
    return;
  }
  const std::string_view line = record.substr(0, record.find_last_not_of(' ') + 1);
  // Only the block's last lines are kept: a long block (a table) holds
  // no more than those.
  if (block_.size() == RefusalLines::kBlockLines) block_.pop_front();
  block_.emplace_back(line);
  if (begins_message(line.substr(first))) {
    block_told_ = true;
    in_message_ = true;
    message_start_ = lines_.size();
    // The statement above a message that stands under it (not a line
    // of its own indent, such as a note).
    if (!statement_.empty() && first > kStatementIndent) lines_.push_back(std::move(statement_));
    statement_.clear();
  } else if (!in_message_ || first < kStatementIndent) {
    in_message_ = false;
    // A statement echoed above the message that follows it.
    if (first == kStatementIndent)
      statement_ = std::string(line);
    else
      statement_.clear();
    return;
  }
  lines_.emplace_back(line);
}

void RefusalLines::forget() {
  if (in_message_) lines_.resize(message_start_);
  in_message_ = false;
  statement_.clear();
  block_told_ = true;
}

void RefusalLines::refused() {
  if (block_told_ || block_.empty()) return;
  lines_.insert(lines_.end(), block_.begin(), block_.end());
  block_told_ = true;
}

RefusalsToWindow::RefusalsToWindow(bool blocks)
    : errors_before_(RUNOPT.ERRCODE),
      early_before_(IRTEND.early),
      errors_seen_(RUNOPT.ERRCODE),
      early_seen_(IRTEND.early),
      blocks_(blocks) {
  rt::watch_records([this](int unit, std::string_view record) {
    if (unit == UNIT_LISTING) {
      if (blocks_ && rose()) lines_.refused();
      lines_.take(record);
    } else if (unit == rt::CONSOLE) {
      lines_.forget();
    }
  });
}

bool RefusalsToWindow::rose() {
  const bool up = RUNOPT.ERRCODE > errors_seen_ || IRTEND.early > early_seen_;
  errors_seen_ = RUNOPT.ERRCODE;
  early_seen_ = IRTEND.early;
  return up;
}

RefusalsToWindow::~RefusalsToWindow() {
  if (watching_) rt::watch_records({});
}

void RefusalsToWindow::show() {
  if (!watching_) return;
  rt::watch_records({});
  watching_ = false;
  if (blocks_ && rose()) lines_.refused();
  // A memory shortfall has put its own advice on the window.
  const bool refused =
      RUNOPT.ERRCODE > errors_before_ || (blocks_ && IRTEND.early > early_before_);
  if (!refused || IRTEND.shortfall != 0) return;
  for (const std::string& line : lines_.lines()) rt::console(line);
}

}  // namespace pellam
