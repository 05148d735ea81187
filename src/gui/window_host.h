// What a page of the window asks of the window around it: the session, the dialogs, the
// way an action or a table run is carried out, the check line of the bottom panel and the
// choice of page. The main window implements it; each page is a QWidget of its own
// (page_check.h, page_restore.h, page_file.h, page_debug.h, page_report.h) and holds its
// own controls.
//
// Example (a page's button):
//   connect(b, &QPushButton::clicked, this, [this] {
//     host_.Act([this] { restore::btnEnableClick(host_.S()); });
//   });
#pragma once
#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace norvik {
class Session;
}

namespace norvik::gui {

class Dialogs;

class WindowHost {
 public:
  // Page indexes in their order.
  enum Page { kCheck = 0, kRestore = 1, kFile = 2, kDebug = 3, kReport = 4 };

  virtual ~WindowHost() = default;
  // The session the window works on.
  virtual Session& S() = 0;
  // The dialogs its questions and messages go to.
  virtual Dialogs& Dlg() = 0;
  // True while a table run owns the table.
  virtual bool Running() const = 0;
  // Runs one action; a failure is shown in a message box. The connection indicator and the
  // status bar are brought up to date afterwards.
  virtual void Act(const std::function<void()>& action) = 0;
  // Runs one table run: the start controls disabled and the grid frozen while it lasts.
  virtual void RunTable(const std::function<void()>& run) = 0;
  // A control that would start another action: disabled while a table run lasts.
  virtual void AddStartControl(QWidget* control) = 0;
  // The check line of the bottom panel ("edtResult"), shared by the pages.
  virtual QLineEdit* ResultLine() = 0;
  // Shows the page of that index.
  virtual void ShowPage(int page) = 0;
  // lblRecCount := the table's record count.
  virtual void ShowRecordCount(int64_t count) = 0;
  // The folder report.txt, monitor.txt and REPORT.TXT are written to.
  virtual std::string FilesDir() const = 0;
};

// Sets a line's text and shows its beginning (an address starts with what matters most).
inline void ShowLine(QLineEdit* line, const QString& text) {
  line->setText(text);
  line->setCursorPosition(0);
}

}  // namespace norvik::gui
