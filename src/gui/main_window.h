// The desktop window: the five pages "Проверка", "Восстановление", "Файл", "Отладка" and
// "Отчет" over one session, the bottom panel (check line, the connection indicator) and the
// status line below it (connection state, record count, run progress, database name).
//
// The window is a front end only: every button calls the core's handler for it (the
// restoration page, the table runs, the record commands, the console) and shows the state
// the handler leaves. Texts cross between cp1251 and QString only here (qt_text.h). Each
// page is a widget of its own holding its controls (page_*.h); the window holds the frame
// (pages, bottom panel, status bar, keys, help), the settings, and the way actions and
// table runs are carried out (WindowHost).
//
// Lifetime: the settings (zuviduv.ini, WindowOptions::ini_path) are read when the window
// is made and written back once when it is destroyed; the window's own settings (its size,
// the splitter, the number of workers of the table runs) are kept beside them in
// norvik-window.ini, so that zuviduv.ini keeps the layout other programs read. Closing
// asks "Закончить работу? " while connected; closing during a table run asks first, stops
// the run after the record in hand and then closes.
//
// A table run keeps the window responsive by letting its events through between records
// (Operator::ProcessPendingInput); the controls that would start another run or change
// the table are disabled meanwhile and "Stop" is the way out. The correcting and checking
// runs do their record work in "Потоков:" workers (one per core unless changed); the run
// itself, its progress and its writes stay on the window's thread.
#pragma once
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/sql_console.h"
#include "gui/dialogs.h"
#include "gui/window_host.h"
#include "gui/window_operator.h"
#include "session/session.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextBrowser;

namespace norvik::gui {

class CheckPage;
class DebugPage;
class FilePage;
class ReportPage;
class RestorePage;

struct WindowOptions {
  std::string ini_path;  // zuviduv.ini; empty: beside the executable
  std::string files_dir;  // where report.txt, monitor.txt and REPORT.TXT go; empty: same
  Dialogs* dialogs = nullptr;  // empty: the real dialogs
};

class MainWindow : public QMainWindow, public WindowHost {
  Q_OBJECT
 public:
  // Reads the settings (no connection is made) and opens on the page "Проверка".
  explicit MainWindow(WindowOptions options = {});
  // Posts a pending edit of the grid, writes the settings and the window's own settings
  // back, each once.
  ~MainWindow() override;

  // --- WindowHost.
  Session& S() override { return *session_; }
  Dialogs& Dlg() override { return *dialogs_; }
  bool Running() const override { return running_; }
  void Act(const std::function<void()>& action) override;
  void RunTable(const std::function<void()>& run) override;
  void AddStartControl(QWidget* control) override { start_controls_.push_back(control); }
  QLineEdit* ResultLine() override { return edtResult; }
  // Shows the page of that index; the index of the page shown.
  void ShowPage(int page) override;
  int CurrentPage() const;
  // lblRecCount := the table's record count.
  void ShowRecordCount(int64_t count) override;
  std::string FilesDir() const override;

  // --- What the operator (window_operator.h) passes on.
  // A line at the end of the report memo; the memo emptied.
  void AddMemoLine(const QString& line);
  void ClearReportMemo();
  // A run's progress: the text of lblCount and the bar at done of total.
  void ShowProgress(const QString& text, int64_t done, int64_t total);
  // A table was opened: its count, its field names in the source and region field boxes
  // (their texts kept), and the page "Отладка" shown.
  void OnTableOpened(int64_t count, const std::vector<std::string>& names);
  // The page after the one shown.
  void ShowNextPage();
  // The help page (F1), a window of its own made on first use; null until then.
  void ShowHelp();
  QDialog* HelpWindow() const { return help_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetRunning(bool on);
  void UpdateConnection();
  // norvik-window.ini beside zuviduv.ini: the window's size, splitter and "Потоков:".
  QString WindowIniPath() const;
  void LoadWindowSettings();
  void SaveWindowSettings();

  QWidget* BuildBottomPanel();
  void BuildShortcuts();

  WindowOperator op_;  // first: the session talks to it
  std::unique_ptr<Dialogs> own_dialogs_;
  Dialogs* dialogs_ = nullptr;
  std::unique_ptr<Session> session_;
  std::unique_ptr<console::SqlConsole> console_;
  std::string files_dir_;
  bool running_ = false;
  int run_page_ = 0;  // the page a table run was started on
  bool run_table_was_open_ = false;  // the table was open when it was started
  bool close_after_run_ = false;
  bool finish_agreed_ = false;

  QTabWidget* tabs_ = nullptr;
  CheckPage* check_ = nullptr;
  RestorePage* restore_ = nullptr;
  FilePage* file_ = nullptr;
  DebugPage* debug_ = nullptr;
  ReportPage* report_ = nullptr;
  QPointer<QDialog> help_;
  QTextBrowser* helpText_ = nullptr;
  std::vector<QWidget*> start_controls_;  // disabled while a run lasts

  // Bottom panel and status bar.
  QLineEdit* edtResult = nullptr;
  QPushButton* btnCheckNew = nullptr;
  QLabel* lblRecCount = nullptr;
  QLabel* lblCount = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* ImgConnect = nullptr;
  QWidget* statusFields_ = nullptr;  // lblRecCount, lblCount and the bar, on the status line
  QLabel* statusConn_ = nullptr;
  QLabel* statusDb_ = nullptr;
};

}  // namespace norvik::gui
