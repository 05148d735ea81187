// The page "Отладка": the grid over the DBF table or the console's rows, its navigator and
// font size, the SQL memo with the console's buttons, the record commands (F2..F5,
// "Найти"), the object search, and "Open DBF", "DBF to Text", "Stop".
#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "batch/run_dbf_to_text.h"
#include "gui/console_model.h"
#include "gui/dbf_table_model.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "restore/object_search.h"

namespace norvik::gui {

// Builds the grid above and the SQL memo below in one splitter. The models bind to the session's
// table and the console's data set, so both objects must exist before this is called. Widgets that
// handlers use later are kept in members; the rest belong to their parents.
QWidget* MainWindow::BuildDebugPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabSheet5"));
  auto* col = new QVBoxLayout(page);
  debugSplit_ = new QSplitter(Qt::Vertical, page);
  debugSplit_->setObjectName(QStringLiteral("DebugSplit"));
  debugSplit_->setChildrenCollapsible(false);

  // The grid with its navigator.
  auto* top = new QWidget(debugSplit_);
  auto* topCol = new QVBoxLayout(top);
  topCol->setContentsMargins(0, 0, 0, 0);
  auto* nav = new QHBoxLayout;
  // Makes one navigator button. It is disabled during a run through start_controls_, and the
  // handler tests running_ as well before it acts.
  auto navButton = [&](const char16_t* name, const QString& text, const QString& hint,
                       std::function<void()> f) {
    auto* b = new QToolButton(top);
    b->setObjectName(QString::fromUtf16(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setMinimumWidth(30);
    connect(b, &QToolButton::clicked, this, [this, f = std::move(f)] {
      if (!running_) f();
    });
    start_controls_.push_back(b);
    nav->addWidget(b);
  };
  // Turns a rule for the target row into a click handler. The rule gets the current row and the
  // row count, and the result is clamped: with 10 rows, next from row 9 gives 10 and stays at 9,
  // prior from row 0 gives -1 and stays at 0. The column is kept. It works on whichever model the
  // grid shows, and for the table the selection change moves the record through GridRowChanged.
  auto goRow = [this](auto pick) {
    return [this, pick] {
      const int rows = grSQL->model() ? grSQL->model()->rowCount() : 0;
      if (rows == 0) return;
      const int cur = grSQL->currentIndex().isValid() ? grSQL->currentIndex().row() : 0;
      const int col = grSQL->currentIndex().isValid() ? grSQL->currentIndex().column() : 0;
      grSQL->setCurrentIndex(grSQL->model()->index(std::clamp(pick(cur, rows), 0, rows - 1), col));
    };
  };
  navButton(u"navFirst", QStringLiteral("|◀"), QStringLiteral("Первая запись"),
            goRow([](int, int) { return 0; }));
  navButton(u"navPrior", QStringLiteral("◀"), QStringLiteral("Предыдущая запись"),
            goRow([](int c, int) { return c - 1; }));
  navButton(u"navNext", QStringLiteral("▶"), QStringLiteral("Следующая запись"),
            goRow([](int c, int) { return c + 1; }));
  navButton(u"navLast", QStringLiteral("▶|"), QStringLiteral("Последняя запись"),
            goRow([](int, int r) { return r - 1; }));
  navButton(u"navInsert", QStringLiteral("+"), QStringLiteral("Новая запись в конце таблицы"),
            [this] {
              // A record can be added only while the table is shown, not over the console's rows.
              // A negative row means there is no new record to select.
              if (grSQL->model() != dbfModel_) return;
              const int row = dbfModel_->AppendRecord();
              if (row >= 0) grSQL->setCurrentIndex(dbfModel_->index(row, 0));
            });
  navButton(u"navPost", QStringLiteral("✓"), QStringLiteral("Сохранить изменения записи"),
            [this] {
              dbfModel_->Post();
              // Repaints the visible cells after the post; the count is then taken again, since a
              // posted new record adds one.
              grSQL->viewport()->update();
              if (S().tblDBF.IsOpen()) ShowRecordCount(S().tblDBF.RecordCount());
            });
  navButton(u"navCancel", QStringLiteral("✗"), QStringLiteral("Отменить изменения записи (Esc)"),
            [this] {
              // The same steps as Esc in the grid: drop the edit, then select the row the model
              // stands on.
              dbfModel_->CancelEdit();
              const int row = dbfModel_->CurrentRow();
              if (row >= 0) grSQL->setCurrentIndex(dbfModel_->index(row, 0));
            });
  navButton(u"navRefresh", QStringLiteral("↻"), QStringLiteral("Перечитать таблицу"),
            [this] {
              // The table is re-read only if the pending edit could be posted; otherwise the grid
              // stays as it is.
              if (dbfModel_->Post()) dbfModel_->Reload();
            });
  nav->addStretch(1);
  nav->addWidget(new QLabel(QStringLiteral("Шрифт"), top));
  RxSpinEdit1 = new QSpinBox(top);
  RxSpinEdit1->setObjectName(QStringLiteral("RxSpinEdit1"));
  RxSpinEdit1->setRange(4, 64);
  // Set before the signal is connected below, so the handler does not run while grSQL is still
  // null. The grid's first font is therefore set by hand to the same 8 points.
  RxSpinEdit1->setValue(8);
  RxSpinEdit1->setToolTip(QStringLiteral("Размер шрифта таблицы"));
  nav->addWidget(RxSpinEdit1);
  topCol->addLayout(nav);
  grSQL = new QTableView(top);
  grSQL->setObjectName(QStringLiteral("grSQL"));
  grSQL->setToolTip(QStringLiteral("Таблица DBF или результат запроса; Esc отменяет правку записи"));
  // Lets the window's eventFilter see Esc before the view handles it.
  grSQL->installEventFilter(this);
  QFont gridFont = grSQL->font();
  gridFont.setPointSize(8);
  grSQL->setFont(gridFont);
  grSQL->verticalHeader()->setDefaultSectionSize(grSQL->fontMetrics().height() + 6);
  // The row height follows the font, text height plus 6 pixels, and the columns are measured again
  // because their texts change width.
  connect(RxSpinEdit1, &QSpinBox::valueChanged, this, [this](int size) {
    QFont f = grSQL->font();
    f.setPointSize(size);
    grSQL->setFont(f);
    grSQL->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    FitColumns();
  });
  dbfModel_ = new DbfTableModel(S().tblDBF, this);
  consoleModel_ = new ConsoleModel(console_->DataSet(), this);
  // The model reports its failures by a signal and not by an exception, so they reach the dialogs
  // without passing through Act.
  connect(dbfModel_, &DbfTableModel::failed, this, [this](const QString& m) { Dlg().Tell(this, m); });
  // Columns as wide as their texts (as far as the rows at hand show), within a limit.
  connect(dbfModel_, &QAbstractItemModel::modelReset, this, [this] { FitColumns(); });
  connect(consoleModel_, &QAbstractItemModel::modelReset, this, [this] { FitColumns(); });
  // An edited value wider than its column widens it.
  connect(dbfModel_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) {
    // The table's data can change while the grid shows the console's rows; the column widths then
    // belong to the other model and are left alone.
    if (grSQL->model() != dbfModel_) return;
    const QFontMetrics fm(grSQL->font());
    for (int c = 0; c < dbfModel_->columnCount(); ++c) {
      // Measures the changed row only. A text of 100 pixels needs 112, so a column of 80 becomes
      // 112; a text of 400 needs 412 and is held at 360.
      const int w = fm.horizontalAdvance(dbfModel_->data(dbfModel_->index(from.row(), c), Qt::DisplayRole).toString()) + 12;
      if (w > grSQL->columnWidth(c)) grSQL->setColumnWidth(c, std::min(w, 360));
    }
  });
  topCol->addWidget(grSQL, 1);
  // Called once the reset handlers are connected and the grid has its font, since it measures the
  // columns with that font.
  ShowTableInGrid();

  // The SQL memo and the commands.
  auto* bottom = new QWidget(debugSplit_);
  auto* bottomCol = new QVBoxLayout(bottom);
  bottomCol->setContentsMargins(0, 0, 0, 0);
  auto* records = new QHBoxLayout;
  // Makes a button of the lower half. With starts left true it is disabled during a run; false
  // keeps it usable meanwhile, as Stop has to be.
  auto button = [&](QWidget* parent, const char16_t* name, const QString& caption, const QString& hint,
                    std::function<void()> f, bool starts = true) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromUtf16(name));
    b->setToolTip(hint);
    connect(b, &QPushButton::clicked, this, std::move(f));
    if (starts) start_controls_.push_back(b);
    return b;
  };
  records->addWidget(button(bottom, u"btnOpenDBF2", QStringLiteral("Open DBF"),
                            QStringLiteral("Открыть таблицу, заданную на странице «Файл»"),
                            [this] { OpenTable(); }));
  records->addWidget(button(bottom, u"btnDBF2Txt", QStringLiteral("DBF to Text"),
                            QStringLiteral("Вывести таблицу в текстовый файл REPORT.TXT"), [this] {
                              RunTable([this] {
                                // Without a configured directory an empty path is passed on, and
                                // not the executable's directory that FilesDir would give.
                                batch::RunDBF2Txt(S(), files_dir_.empty()
                                                           ? std::string()
                                                           : FilesDir() + "/REPORT.TXT");
                              });
                            }));
  // Only raises a flag. The click gets through because a run lets events pass between records, and
  // the run then ends by itself.
  records->addWidget(button(bottom, u"btnStop2", QStringLiteral("Stop"),
                            QStringLiteral("Остановить обработку после текущей записи"),
                            [this] { S().FStop = true; }, false));
  records->addSpacing(12);
  // The numbers passed by this button and the next two are those of the function keys, so a button
  // and its key run the same command.
  records->addWidget(button(bottom, u"btnCorrectAdr1", QStringLiteral("Правка F2"),
                            QStringLiteral("Обработать строку с адресом из заданного поля DBF и скопировать вниз"),
                            [this] { RecordCommand(2); }));
  records->addWidget(button(bottom, u"btnCheckAdr1", QStringLiteral("Проверка F3"),
                            QStringLiteral("Проверка строки на соответствие справочнику КЛАДР"),
                            [this] { RecordCommand(3); }));
  records->addWidget(button(bottom, u"btnReplaceAdr1", QStringLiteral("Замена F4"),
                            QStringLiteral("Запись исправленного значения назад в заданное поле таблицы DBF"),
                            [this] { RecordCommand(4); }));
  records->addSpacing(12);
  edtSearch = new QLineEdit(QStringLiteral("edtSearch"), bottom);
  edtSearch->setObjectName(QStringLiteral("edtSearch"));
  edtSearch->setToolTip(QStringLiteral("Текст для поиска в поле адреса (Найти) или имя объекта "
                                       "КЛАДРа, можно с кодом региона и запятой впереди (Объекты)"));
  records->addWidget(edtSearch, 1);
  records->addWidget(button(bottom, u"btnFind", QStringLiteral("Найти"),
                            QStringLiteral("Поиск в заданном поле DBF файла"), [this] { FindRecord(); }));
  records->addWidget(button(bottom, u"btnObjectList", QStringLiteral("Объекты"),
                            QStringLiteral("Поиск в КЛАДРе адресных объектов с заданным наименованием "),
                            [this] {
                              Act([this] {
                                // The search writes into the console's copy of the memo. The guard
                                // brings that text to the screen even if the search fails part of
                                // the way.
                                struct Show {
                                  MainWindow& w;
                                  ~Show() { w.SyncMemSqlOut(); }
                                } show{*this};
                                restore::btnObjectListClick(S(), FromQ(edtSearch->text()),
                                                            console_->memSQL);
                              });
                            }));
  bottomCol->addLayout(records);

  auto* sqlRow = new QHBoxLayout;
  memSQL = new QPlainTextEdit(bottom);
  memSQL->setObjectName(QStringLiteral("memSQL"));
  memSQL->setToolTip(QStringLiteral("Текст запроса к базе КЛАДР; сюда же пишутся поиск объектов и монитор SQL"));
  memSQL->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
  sqlRow->addWidget(memSQL, 1);
  auto* sqlButtons = new QVBoxLayout;
  sqlButtons->addWidget(button(bottom, u"btnShowSQL", QStringLiteral("Show S&QL"),
                               QStringLiteral("Показать текст предыдущего запроса"), [this] {
                                 Act([this] { console_->btnShowSQLClick(); });
                                 SyncMemSqlOut();
                               }));
  sqlButtons->addWidget(button(bottom, u"btnRunSQL", QStringLiteral("&Run"),
                               QStringLiteral("Run Query with this SQL"), [this] {
                                 // The console runs its own copy of the text, so what is typed in
                                 // the memo has to be handed over first.
                                 SyncMemSqlIn();
                                 Act([this] {
                                   // Re-reads the console's rows on success and on failure, so the
                                   // model does not go on showing rows from before the query.
                                   struct Show {
                                     MainWindow& w;
                                     ~Show() { w.consoleModel_->Reload(); }
                                   } show{*this};
                                   console_->btnRunSQLClick();
                                 });
                                 // The console decides what the grid shows: the view switches only
                                 // if its source is now the console, and otherwise the table
                                 // stays.
                                 if (console_->DataSource1 == console::GridSource::kConsole)
                                   ShowConsoleInGrid();
                               }));
  sqlButtons->addWidget(button(bottom, u"btnExecSQL", QStringLiteral("&Exec"),
                               QStringLiteral("Execute Query with this SQL"), [] {}));
  sqlButtons->addWidget(button(bottom, u"btnClearLog", QStringLiteral("Clear"),
                               QStringLiteral("Save Result with SQL text"), [this] {
                                 console_->btnClearLogClick();
                                 SyncMemSqlOut();
                               }, false));
  sqlButtons->addWidget(button(bottom, u"btnSaveResult", QStringLiteral("&Save"),
                               QStringLiteral("Save Result with SQL text"), [this] {
                                 // Hands over the memo first, so that the saved text is the one on
                                 // the screen, including edits that were never run.
                                 SyncMemSqlIn();
                                 Act([this] { console_->btnSaveResultClick(FilesDir()); });
                               }, false));
  auto* chkMonitor = new QCheckBox(QStringLiteral("Monitor"), bottom);
  chkMonitor->setObjectName(QStringLiteral("chkMonitor"));
  chkMonitor->setToolTip(QStringLiteral("Монитор SQL: запросы программы с временем в поле запроса"));
  chkMonitor->setEnabled(false);
  connect(chkMonitor, &QCheckBox::toggled, this, [this](bool on) { console_->chkMonitorClick(on); });
  sqlButtons->addWidget(chkMonitor);
  sqlButtons->addWidget(button(bottom, u"btnCloseSQL", QStringLiteral("&Close"),
                               QStringLiteral("Close Query"), [this] {
                                 // A pending edit is posted before anything is closed, and a
                                 // refusal cancels the closing. Afterwards both models are
                                 // re-read, whichever one the grid shows.
                                 if (!dbfModel_->Post()) return;
                                 console_->btnCloseSQLClick();
                                 dbfModel_->Reload();
                                 consoleModel_->Reload();
                               }));
  sqlButtons->addStretch(1);
  sqlRow->addLayout(sqlButtons);
  bottomCol->addLayout(sqlRow, 1);

  // Adding in this order makes the grid half index 0 and the memo half index 1, which the stretch
  // factors below rely on. A splitter state saved earlier replaces these proportions when the
  // window loads its settings.
  debugSplit_->addWidget(top);
  debugSplit_->addWidget(bottom);
  debugSplit_->setStretchFactor(0, 3);
  debugSplit_->setStretchFactor(1, 2);
  col->addWidget(debugSplit_);
  return page;
}

// Makes the grid show the table and selects the model's current record. Calling it again while the
// table is shown only refits the columns and the selection.
void MainWindow::ShowTableInGrid() {
  if (grSQL->model() != dbfModel_) {
    QItemSelectionModel* old = grSQL->selectionModel();  // the view does not delete it
    grSQL->setModel(dbfModel_);
    delete old;
    // setModel gives the view a new selection model, so the connection is made anew at each
    // switch; the one to the old selection model went with its deletion.
    connect(grSQL->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { GridRowChanged(); });
  }
  FitColumns();
  const int row = dbfModel_->CurrentRow();
  if (row >= 0) grSQL->setCurrentIndex(dbfModel_->index(row, 0));
}

// Rows of the console are not followed as records, so no row-change connection is made here. The
// old selection model is deleted only after the view has let go of it.
void MainWindow::ShowConsoleInGrid() {
  if (grSQL->model() != consoleModel_) {
    QItemSelectionModel* old = grSQL->selectionModel();
    grSQL->setModel(consoleModel_);
    delete old;
  }
  FitColumns();
}

void MainWindow::FitColumns() {
  // Each column as wide as its name and the texts of the first rows, within a limit.
  QAbstractItemModel* m = grSQL->model();
  if (!m) return;
  const QFontMetrics fm(grSQL->font());
  const QFontMetrics hm(grSQL->horizontalHeader()->font());
  // Only the first 200 rows are measured, which keeps the cost bounded on a large table; a wider
  // text further down is cut off in its cell until the column is widened.
  const int rows = std::min(m->rowCount(), 200);
  for (int c = 0; c < m->columnCount(); ++c) {
    // A name of 50 pixels asks for 66. If the widest measured text is 90 pixels, it asks for 102
    // and wins; anything above 360 is cut to 360.
    int w = hm.horizontalAdvance(m->headerData(c, Qt::Horizontal).toString()) + 16;
    for (int r = 0; r < rows; ++r)
      w = std::max(w, fm.horizontalAdvance(m->data(m->index(r, c)).toString()) + 12);
    grSQL->setColumnWidth(c, std::min(w, 360));
  }
}

// Follows the grid's selection with the table's record. Nothing happens while the console is
// shown, nor during a run, when the run itself moves through the table.
void MainWindow::GridRowChanged() {
  if (grSQL->model() != dbfModel_ || running_) return;
  const QModelIndex at = grSQL->currentIndex();
  if (!at.isValid()) return;
  // If the model refuses to go to the row, the selection returns to the record it stands on, in
  // the same column. That selection change enters this method once more, now with the model's own
  // row.
  if (!dbfModel_->GoRow(at.row())) {
    const int row = dbfModel_->CurrentRow();
    if (row >= 0) grSQL->setCurrentIndex(dbfModel_->index(row, at.column()));
  }
  ShowRecordCount(S().tblDBF.RecordCount());  // a new record left is one more
}

// The memo exists twice, as the widget's text and as the console's lines. This direction is needed
// before a command that reads the text, and SyncMemSqlOut after one that writes it; a forgotten
// call leaves one side stale.
void MainWindow::SyncMemSqlIn() {
  console_->memSQL = console::SplitLines(FromQ(memSQL->toPlainText()));
}

// Replaces the whole text, so edits in the widget that were not handed over before are lost,
// together with its undo history.
void MainWindow::SyncMemSqlOut() {
  memSQL->setPlainText(ToQ(console_->memSQL).join(QLatin1Char('\n')));
}

// Runs one record command, whose number is that of its function key. The boxes are copied in
// first, because the command works on boxes_ and not on the widgets.
void MainWindow::RecordCommand(int key) {
  if (running_) return;
  boxes_.edtResult = FromQ(edtResult->text());
  boxes_.edtSearch = FromQ(edtSearch->text());
  Act([this, key] { batch::RecordKey(S(), boxes_, key); });
  // Reached after a failure too, as Act does not pass the exception on, so the line shows whatever
  // the command left in the box.
  ShowLine(edtResult, ToQ(boxes_.edtResult));
  // The command works on the session's table without going through the model, which therefore has
  // to be told.
  dbfModel_->CurrentChanged();
}

void MainWindow::FindRecord() {
  // Searching may move to another record, so the pending edit is posted first, and a refusal keeps
  // the search from starting.
  if (running_ || !dbfModel_->Post()) return;
  boxes_.edtSearch = FromQ(edtSearch->text());
  Act([this] { batch::Find(S(), boxes_); });
  // With the console shown, the table's position still follows the search, but there is no row of
  // it to select.
  if (grSQL->model() == dbfModel_) {
    const int row = dbfModel_->CurrentRow();
    // Without a selection the grid's column is -1, which max turns into the first column.
    if (row >= 0) grSQL->setCurrentIndex(dbfModel_->index(row, std::max(grSQL->currentIndex().column(), 0)));
  }
}

}  // namespace norvik::gui
