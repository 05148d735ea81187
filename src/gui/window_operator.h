// The operator the core talks to when it runs in the window: questions and messages go to
// the window's dialogs, memo lines to the report memo, progress to the bottom panel, and
// pending input is let through by processing the window's events (that is how "Stop"
// reaches a running table run). A run reports progress every record or two; the window
// shows it and lets events through at most every kEventPeriodMs, which keeps a run's cost
// in the window close to its cost on the command line while the window stays responsive.
#pragma once
#include <QElapsedTimer>
#include <QString>

#include "session/operator.h"

namespace norvik::gui {

class MainWindow;

class WindowOperator : public Operator {
 public:
  void Attach(MainWindow* w) { w_ = w; }
  bool Confirm(std::string_view question) override;
  void Message(std::string_view text) override;
  void Progress(std::string_view text, int64_t done, int64_t total) override;
  bool ProcessPendingInput() override;
  void MemoLine(std::string_view text) override;
  void ClearMemo() override;
  void TableOpened(int64_t record_count, const std::vector<std::string>& field_names) override;
  void RecordCount(int64_t record_count) override;
  void ShowNextPage() override;
  void BusyCursor(bool busy) override;
  std::optional<std::string> AskPassword(std::string_view database,
                                         std::string_view user) override;
  // Shows the last progress not shown yet (the end of a run).
  void FlushProgress();

  static constexpr int kEventPeriodMs = 25;

 private:
  // True (and the clock restarted) when kEventPeriodMs have passed since the last time.
  bool Due(QElapsedTimer& clock);
  MainWindow* w_ = nullptr;
  QElapsedTimer shown_, processed_;
  bool pending_ = false;
  QString pending_text_;
  int64_t pending_done_ = 0, pending_total_ = 0;
};

}  // namespace norvik::gui
