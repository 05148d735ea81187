// The operator of norvik-cli: the terminal, with its signals, progress and password
// prompt, and the UTF-8 <-> cp1251 conversion at its edge.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "session/operator.h"

namespace norvik::cli {

// The operator on a terminal: messages to stderr, password asked without echo, a progress
// bar on stderr when it is a terminal (a table run's: "done/total records, N with errors,
// R rec/s, M:SS left"), a plain progress line on stderr every few seconds when it is not,
// Ctrl-C as Stop during a table run, a run's end message once on stderr. Texts arrive as
// cp1251 and are shown as UTF-8.
class TerminalOperator : public Operator {
 public:
  TerminalOperator();
  bool Confirm(std::string_view question) override;
  void Message(std::string_view text) override;
  void Progress(std::string_view text, int64_t done, int64_t total) override;
  void RunProgress(std::string_view label, const norvik::RunProgress& p) override;
  // Once, on stderr: a terminal shows no memo beside a message box.
  void RunEnded(std::string_view end_message, bool also_to_memo) override;
  bool ProcessPendingInput() override;
  void MemoLine(std::string_view text) override;
  std::optional<std::string> AskPassword(std::string_view database, std::string_view user) override;
  // Ends a progress bar line, if one is shown.
  void EndProgress();
  // While on (a table run is polling ProcessPendingInput), the first Ctrl-C is a stop
  // request; otherwise, and at a second Ctrl-C, the process ends as by default.
  void HonourStop(bool on);
  bool assume_yes = false;  // --yes: confirmations answered yes
  // When set, memo lines (cp1251) go here instead of standard output: for a command that
  // keeps its standard output for its results.
  std::function<void(std::string_view)> memo_sink;

 private:
  void DrawProgress(std::chrono::steady_clock::time_point now);
  // Records per second and the time left at now (empty until half a second has passed).
  std::string Speed(std::chrono::steady_clock::time_point now, int64_t done, int64_t total) const;
  // Starts the clock at the first call of a run.
  void Clock(std::chrono::steady_clock::time_point now, int64_t done);
  bool progress_shown_ = false;
  bool run_progress_ = false;  // the pending state is a run's (numbers), not a text
  bool plain_only_ = false;  // no terminal: plain lines, no bar to end
  norvik::RunProgress pending_run_;
  std::chrono::steady_clock::time_point last_plain_;  // the last plain line (no terminal)
  int64_t last_done_ = 0;
  std::chrono::steady_clock::time_point progress_start_;
  // The bar is redrawn at most every few tenths of a second (and at its end); the latest
  // state not drawn yet is drawn when the bar ends.
  std::chrono::steady_clock::time_point last_drawn_;
  bool pending_ = false;
  std::string pending_text_;
  int64_t pending_done_ = 0, pending_total_ = 0;
};

// UTF-8 <-> cp1251 at the terminal edge. ToCp1251 throws std::runtime_error naming the
// first character that has no cp1251 form.
std::string ToCp1251(std::string_view utf8);
std::string ToUtf8(std::string_view cp1251);

}  // namespace norvik::cli
