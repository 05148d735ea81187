// The desktop window: the five pages "Проверка", "Восстановление", "Файл", "Отладка" and
// "Отчет" over one session, the bottom panel (check line, record count, run progress, the
// connection indicator) and the status bar (connection state, database name).
//
// The window is a front end only: every button calls the core's handler for it (the
// restoration page, the table runs, the record commands, the console) and shows the state
// the handler leaves. Texts cross between cp1251 and QString only here (qt_text.h).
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
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/record_commands.h"
#include "console/sql_console.h"
#include "gui/dialogs.h"
#include "gui/window_operator.h"
#include "batch/correct_commands.h"
#include "restore/restore_page.h"
#include "session/session.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableView;
class QTextBrowser;
#include <QDialog>

namespace norvik::gui {

class DbfTableModel;
class ConsoleModel;

struct WindowOptions {
  std::string ini_path;   // zuviduv.ini; empty: beside the executable
  std::string files_dir;  // where report.txt, monitor.txt and REPORT.TXT go; empty: same
  Dialogs* dialogs = nullptr;  // empty: the real dialogs
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Reads the settings (no connection is made) and opens on the page "Проверка".
  explicit MainWindow(WindowOptions options = {});
  // Posts a pending edit of the grid, writes the settings and the window's own settings
  // back, each once.
  ~MainWindow() override;

  // The session the window works on.
  Session& S() { return *session_; }
  // The dialogs its questions and messages go to.
  Dialogs& Dlg() { return *dialogs_; }
  // True while a table run owns the table.
  bool Running() const { return running_; }

  // Page indexes in their order.
  enum Page { kCheck = 0, kRestore = 1, kFile = 2, kDebug = 3, kReport = 4 };
  // Shows the page of that index; the index of the page shown.
  void ShowPage(int page);
  int CurrentPage() const;

  // --- What the operator (window_operator.h) passes on.
  // A line at the end of the report memo; the memo emptied.
  void AddMemoLine(const QString& line);
  void ClearReportMemo();
  // A run's progress: the text of lblCount and the bar at done of total.
  void ShowProgress(const QString& text, int64_t done, int64_t total);
  // lblRecCount := the table's record count.
  void ShowRecordCount(int64_t count);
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
  // Runs one action; a failure is shown in a message box. The connection indicator and
  // the status bar are brought up to date afterwards.
  void Act(const std::function<void()>& action);
  // Runs one table run: disables the start controls, freezes the grid, runs, then
  // re-reads the grid and enables the controls again; closes the window when a close
  // was asked for during the run.
  void RunTable(const std::function<void()>& run);
  void SetRunning(bool on);
  void UpdateConnection();
  // norvik-window.ini beside zuviduv.ini: the window's size, splitter and "Потоков:".
  QString WindowIniPath() const;
  void LoadWindowSettings();
  void SaveWindowSettings();
  std::string FilesDir() const;
  // Sets a line's text and shows its beginning (an address starts with what matters most).
  static void ShowLine(QLineEdit* line, const QString& text);

  QWidget* BuildCheckPage();
  QWidget* BuildRestorePage();
  QWidget* BuildFilePage();
  QWidget* BuildDebugPage();
  QWidget* BuildReportPage();
  QWidget* BuildBottomPanel();
  void BuildShortcuts();

  // Check page.
  void CheckNew();
  void Correct(batch::CorrectButton button);
  // Restoration page: copy the widgets' texts in, run the action, show the page state
  // again.
  void RestoreAct(const std::function<void()>& action);
  // The restoration page's widgets into page_; page_ into the widgets.
  void ReadRestorePage();
  // A double click on a widget of the restoration page; false when it is none of them.
  bool RestoreDoubleClick(QObject* watched);
  void ShowRestorePage();
  // File page: the field-role and option widgets are bound to S().file.
  void BindText(QLineEdit* e, std::string* target);
  void BindText(QComboBox* c, std::string* target);
  void BindCheck(QCheckBox* c, bool* target);
  void OpenTable();
  void ShowFileSettings();
  QPushButton* RunButton(QWidget* parent, const QString& name, const QString& caption,
                         const QString& hint, std::function<void()> run);
  void BrowseTable();
  // Debug page.
  void RecordCommand(int key);
  void FindRecord();
  void ShowTableInGrid();
  void ShowConsoleInGrid();
  void FitColumns();
  void SyncMemSqlIn();
  void SyncMemSqlOut();
  void GridRowChanged();

  WindowOperator op_;  // first: the session talks to it
  std::unique_ptr<Dialogs> own_dialogs_;
  Dialogs* dialogs_ = nullptr;
  std::unique_ptr<Session> session_;
  std::unique_ptr<console::SqlConsole> console_;
  restore::TRestorePage page_;
  batch::RecordBoxes boxes_;
  std::string files_dir_;
  bool running_ = false;
  bool close_after_run_ = false;
  bool finish_agreed_ = false;

  QTabWidget* tabs_ = nullptr;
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
  QLabel* statusConn_ = nullptr;
  QLabel* statusDb_ = nullptr;

  // Page "Проверка".
  QLabel* lblVersion = nullptr;
  QComboBox* edtBadAdres = nullptr;
  QLineEdit* edtAddress = nullptr;

  // Page "Восстановление".
  QLineEdit* codeBox_[5] = {};
  QComboBox* codeList_[5] = {};
  QLineEdit* edtNums = nullptr;
  QLineEdit* edtCKLADR = nullptr;
  QLineEdit* edtFIAS = nullptr;  // the address register's ids (import-gar classifiers)
  QCheckBox* chkCommaFirst = nullptr;

  // Page "Файл".
  QLineEdit* fedtDBF = nullptr;
  QComboBox* edtFAdres = nullptr;
  QComboBox* edtFNewAdres = nullptr;
  QComboBox* cbxFREGN = nullptr;
  QSpinBox* spnJobs = nullptr;  // workers of the correcting and checking runs
  // Shows each bound widget of the page again from S().file.
  std::vector<std::function<void()>> file_refresh_;
  std::vector<std::string> table_fields_;  // of the last table opened

  // Page "Отладка".
  QTableView* grSQL = nullptr;
  DbfTableModel* dbfModel_ = nullptr;
  ConsoleModel* consoleModel_ = nullptr;
  QPlainTextEdit* memSQL = nullptr;
  QLineEdit* edtSearch = nullptr;
  QSpinBox* RxSpinEdit1 = nullptr;
  QSplitter* debugSplit_ = nullptr;

  // Page "Отчет".
  QPlainTextEdit* Memo1 = nullptr;
};

}  // namespace norvik::gui
