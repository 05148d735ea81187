// The page "Отладка": the grid over the DBF table or the console's rows, its navigator and
// font size, the SQL memo with the console's buttons, the record commands (F2..F5,
// "Найти"), the object search, and "Open DBF", "DBF to Text", "Stop".
//
// The grid's model of the table (TableModel) is the window's view of the session's table:
// a table run freezes it while it lasts (the main window does) and reads it again after.
#pragma once
#include <QByteArray>
#include <QWidget>
#include <functional>

#include "batch/record_commands.h"
#include "gui/window_host.h"

class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableView;

namespace norvik::console {
class SqlConsole;
}

namespace norvik::gui {

class ConsoleModel;
class DbfTableModel;

class DebugPage : public QWidget {
  Q_OBJECT
 public:
  DebugPage(WindowHost& host, console::SqlConsole& console, QWidget* parent);

  // "Open DBF" (here and on the page "Файл"): the table named on the page "Файл" opened and
  // shown in the grid.
  void OpenTable();
  // The record commands of the keys F2..F5, and "Найти".
  void RecordCommand(int key);
  void FindRecord();
  // The grid's model of the session's table.
  DbfTableModel& TableModel() { return *dbfModel_; }
  // Moves the table and the grid to the record of row (nothing when there is none).
  void GoToRow(int row);
  // While a table run lasts the grid's cells cannot be edited.
  void SetRunning(bool on);
  // The split between the grid and the SQL memo, as the window's settings keep it.
  QByteArray SplitState() const;
  void RestoreSplit(const QByteArray& state);

 protected:
  // Esc in the grid drops the record's pending edit.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The parts of the page: the navigator with the font size, the grid, the row of record
  // commands, the SQL memo with the console's buttons.
  QLayout* BuildNavigator(QWidget* parent);
  QTableView* BuildGrid(QWidget* parent);
  QLayout* BuildRecordRow(QWidget* parent);
  QLayout* BuildSqlPanel(QWidget* parent);
  // A button of the page; starts: disabled while a table run lasts.
  QPushButton* Button(QWidget* parent, const char16_t* name, const QString& caption,
                      const QString& hint, std::function<void()> f, bool starts = true);
  void ShowTableInGrid();
  void ShowConsoleInGrid();
  void FitColumns();
  void SyncMemSqlIn();
  void SyncMemSqlOut();
  void GridRowChanged();

  WindowHost& host_;
  console::SqlConsole& console_;
  batch::RecordBoxes boxes_;
  QTableView* grSQL = nullptr;
  DbfTableModel* dbfModel_ = nullptr;
  ConsoleModel* consoleModel_ = nullptr;
  QPlainTextEdit* memSQL = nullptr;
  QLineEdit* edtSearch = nullptr;
  QSpinBox* RxSpinEdit1 = nullptr;
  QSplitter* debugSplit_ = nullptr;
};

}  // namespace norvik::gui
