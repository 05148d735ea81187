// The operator the core talks to when it runs in the window: questions and messages go to
// the window's dialogs, memo lines to the report memo, progress to the bottom panel, and
// pending input is let through by processing the window's events (that is how "Stop"
// reaches a running table run).
#pragma once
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

 private:
  MainWindow* w_ = nullptr;
};

}  // namespace norvik::gui
