// The page "Отчет": the report memo Memo1, which the runs and the single-address commands
// fill, and "&Save", which writes it to report.txt.
#pragma once
#include <QWidget>

#include "gui/window_host.h"

class QPlainTextEdit;

namespace norvik::console {
class SqlConsole;
}

namespace norvik::gui {

class ReportPage : public QWidget {
  Q_OBJECT
 public:
  ReportPage(WindowHost& host, console::SqlConsole& console, QWidget* parent);

  // A line at the end of the memo; the memo emptied; the memo's whole text.
  void AddLine(const QString& line);
  void Clear();
  void SetText(const QString& text);

 private:
  WindowHost& host_;
  console::SqlConsole& console_;
  QPlainTextEdit* Memo1 = nullptr;
};

}  // namespace norvik::gui
