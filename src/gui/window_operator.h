// The operator the core talks to when it runs in the window: questions and messages go to
// the window's dialogs, memo lines to the report memo, progress to the bottom panel, and
// pending input is let through by processing the window's events (that is how "Stop"
// reaches a running table run). A run reports progress every record or two; the window
// shows it and lets events through at most every kEventPeriodMs, which keeps a run's cost
// in the window close to its cost on the command line while the window stays responsive.
//
// A table run opens its table and checks its fields before it asks its question (a run
// that cannot work asks nothing). Between HoldTable and ReleaseTable the window shows
// nothing of that opening: the notice is held until the run starts (its question answered
// yes, or, for a run that asks nothing, its first report) and dropped when it never does,
// so that "No" leaves the field lists, the page and the record count as they were.
#pragma once
#include <QElapsedTimer>
#include <QString>
#include <optional>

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
  std::optional<std::string> AskPassword(std::string_view database, std::string_view user) override;
  // Shows the last progress not shown yet (the end of a run).
  void FlushProgress();

  // From now on a table's opening is held until the run starts.
  void HoldTable();
  // Ends the holding; true when the run started (a held opening was shown then), false
  // when it never did (a held opening is dropped).
  bool ReleaseTable();

  static constexpr int kEventPeriodMs = 25;

 private:
  // True (and the clock restarted) when kEventPeriodMs have passed since the last time.
  bool Due(QElapsedTimer& clock);
  // The run has started: a held opening is shown.
  void Started();
  MainWindow* w_ = nullptr;
  QElapsedTimer shown_, processed_;
  bool pending_ = false;
  QString pending_text_;
  int64_t pending_done_ = 0, pending_total_ = 0;
  // Guarded by the window's thread, as everything here.
  bool holding_ = false;  // between HoldTable and the run's start
  bool started_ = false;
  struct Opened {
    int64_t count;
    std::vector<std::string> names;
  };
  std::optional<Opened> held_;
};

}  // namespace norvik::gui
