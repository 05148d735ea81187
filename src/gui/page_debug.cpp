/*
 * Runs the page with one grid over two models, the DBF table and the console's query result,
 * together with the record and SQL commands. ShowTableInGrid and ShowConsoleInGrid exchange the
 * models, so handlers meant for the table check which one the grid holds. The current record is
 * kept in step both ways: a row change in the grid goes through GoRow, and commands that move the
 * table set the grid's row afterwards. The SQL text lives in the memo and in console_.memSQL and
 * is copied explicitly between them. A pending edit is posted before the table is reopened,
 * searched or reloaded.
 */
#include "gui/page_debug.h"

#include <algorithm>

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "batch/open_table.h"
#include "batch/run_dbf_to_text.h"
#include "console/sql_console.h"
#include "gui/console_model.h"
#include "gui/dbf_table_model.h"
#include "gui/dialogs.h"
#include "gui/qt_text.h"
#include "restore/object_search.h"
#include "session/session.h"
#include "session/settings.h"

namespace norvik::gui {

// The order of building matters: BuildNavigator makes the font box that BuildGrid connects to, and
// ShowTableInGrid needs the grid and the models made by BuildGrid. The navigator's handlers
// mention the grid earlier, but they use it only when clicked.
DebugPage::DebugPage(WindowHost& host, console::SqlConsole& console, QWidget* parent)
    : QWidget(parent), host_(host), console_(console) {
  setObjectName(QStringLiteral("TabSheet5"));
  auto* col = new QVBoxLayout(this);
  debugSplit_ = new QSplitter(Qt::Vertical, this);
  debugSplit_->setObjectName(QStringLiteral("DebugSplit"));
  // Neither half can be dragged down to nothing, so the grid and the SQL memo both stay reachable.
  debugSplit_->setChildrenCollapsible(false);

  // The grid with its navigator.
  auto* top = new QWidget(debugSplit_);
  auto* topCol = new QVBoxLayout(top);
  topCol->setContentsMargins(0, 0, 0, 0);
  topCol->addLayout(BuildNavigator(top));
  topCol->addWidget(BuildGrid(top), 1);
  ShowTableInGrid();

  // The record commands, the SQL memo and the console's buttons.
  auto* bottom = new QWidget(debugSplit_);
  auto* bottomCol = new QVBoxLayout(bottom);
  bottomCol->setContentsMargins(0, 0, 0, 0);
  bottomCol->addLayout(BuildRecordRow(bottom));
  bottomCol->addLayout(BuildSqlPanel(bottom), 1);

  debugSplit_->addWidget(top);
  debugSplit_->addWidget(bottom);
  // Extra height is shared 3 to 2: of 100 more pixels the grid gets about 60 and the lower half
  // 40.
  debugSplit_->setStretchFactor(0, 3);
  debugSplit_->setStretchFactor(1, 2);
  col->addWidget(debugSplit_);
}

// Makes a named button with its handler. With starts set, the host disables it during a table run;
// "Stop" has to pass false, or it could not be pressed when it is needed.
QPushButton* DebugPage::Button(QWidget* parent, const char16_t* name, const QString& caption,
                               const QString& hint, std::function<void()> f, bool starts) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromUtf16(name));
  b->setToolTip(hint);
  connect(b, &QPushButton::clicked, this, std::move(f));
  if (starts) host_.AddStartControl(b);
  return b;
}

// Builds the row of record buttons and the font box above the grid. The handlers capture only the
// page, so they act on whatever the grid shows at the time of the click.
QLayout* DebugPage::BuildNavigator(QWidget* parent) {
  auto* nav = new QHBoxLayout;
  auto navButton = [&](const char16_t* name, const QString& text, const QString& hint,
                       std::function<void()> f) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromUtf16(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setMinimumWidth(30);
    // Tested at the click, besides the disabling done by the host, because nothing here may touch
    // the table while a run is going through it.
    connect(b, &QToolButton::clicked, this, [this, f = std::move(f)] {
      if (!host_.Running()) f();
    });
    host_.AddStartControl(b);
    nav->addWidget(b);
  };
  // Makes a handler from a function that gets the current row and the row count and returns the
  // wanted row. The answer is clamped: with 10 rows, "next" on row 9 asks for 10 and stays on 9,
  // and "prior" on row 0 asks for -1 and stays on 0. It works for both models.
  auto goRow = [this](auto pick) {
    return [this, pick] {
      const int rows = grSQL->model() ? grSQL->model()->rowCount() : 0;
      // Must come before the clamp, whose upper bound would be -1 with no rows, below its lower
      // bound.
      if (rows == 0) return;
      // With no current cell the move counts from row 0, so "next" then goes to row 1.
      const int cur = grSQL->currentIndex().isValid() ? grSQL->currentIndex().row() : 0;
      const int col = grSQL->currentIndex().isValid() ? grSQL->currentIndex().column() : 0;
      // With the table in the grid this raises currentRowChanged, and GridRowChanged then moves
      // the table itself.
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
              // Records are added only to the DBF table, so the button does nothing while a query
              // result is shown.
              if (grSQL->model() != dbfModel_) return;
              const int row = dbfModel_->AppendRecord();
              // A negative row means that no record was added, and the grid stays where it is.
              if (row >= 0) grSQL->setCurrentIndex(dbfModel_->index(row, 0));
            });
  navButton(u"navPost", QStringLiteral("✓"), QStringLiteral("Сохранить изменения записи"), [this] {
    // The repaint brings the grid up to date with the record's state after posting, and the count
    // is shown again because a posted new record adds one.
    dbfModel_->Post();
    grSQL->viewport()->update();
    if (host_.S().tblDBF.IsOpen()) host_.ShowRecordCount(host_.S().tblDBF.RecordCount());
  });
  navButton(u"navCancel", QStringLiteral("✗"), QStringLiteral("Отменить изменения записи (Esc)"),
            [this] {
              // The grid then follows the model's current row, which may differ from the row shown
              // when the cancelled record was a new one.
              dbfModel_->CancelEdit();
              const int row = dbfModel_->CurrentRow();
              if (row >= 0) grSQL->setCurrentIndex(dbfModel_->index(row, 0));
            });
  navButton(u"navRefresh", QStringLiteral("↻"), QStringLiteral("Перечитать таблицу"), [this] {
    // Rereads only when the pending edit could be posted; a refused edit stays open instead of
    // being lost.
    if (dbfModel_->Post()) dbfModel_->Reload();
  });
  nav->addStretch(1);
  nav->addWidget(new QLabel(QStringLiteral("Шрифт"), parent));
  RxSpinEdit1 = new QSpinBox(parent);
  RxSpinEdit1->setObjectName(QStringLiteral("RxSpinEdit1"));
  RxSpinEdit1->setRange(4, 64);
  // The grid does not exist yet and the box is connected later, so this value does not reach it.
  // BuildGrid sets the same 8 points itself; change both together.
  RxSpinEdit1->setValue(8);
  RxSpinEdit1->setToolTip(QStringLiteral("Размер шрифта таблицы"));
  nav->addWidget(RxSpinEdit1);
  return nav;
}

// The grid; the navigator's font box (made first) sets its font size.
QTableView* DebugPage::BuildGrid(QWidget* parent) {
  grSQL = new QTableView(parent);
  grSQL->setObjectName(QStringLiteral("grSQL"));
  grSQL->setToolTip(
      QStringLiteral("Таблица DBF или результат запроса; Esc отменяет правку записи"));
  // Lets eventFilter see Esc before the grid handles it.
  grSQL->installEventFilter(this);
  QFont gridFont = grSQL->font();
  gridFont.setPointSize(8);
  grSQL->setFont(gridFont);
  grSQL->verticalHeader()->setDefaultSectionSize(grSQL->fontMetrics().height() + 6);
  // The row height does not follow the font by itself, so it is computed anew: a font 14 pixels
  // high gives rows of 20. The columns are then measured again with the new font.
  connect(RxSpinEdit1, &QSpinBox::valueChanged, this, [this](int size) {
    QFont f = grSQL->font();
    f.setPointSize(size);
    grSQL->setFont(f);
    grSQL->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    FitColumns();
  });
  // Both models live as long as the page; the grid only switches between them, so each keeps its
  // state while the other is shown.
  dbfModel_ = new DbfTableModel(host_.S().tblDBF, this);
  consoleModel_ = new ConsoleModel(console_.DataSet(), this);
  connect(dbfModel_, &DbfTableModel::failed, this,
          [this](const QString& m) { host_.Dlg().Tell(window(), m); });
  // Columns as wide as their texts (as far as the rows at hand show), within a limit.
  connect(dbfModel_, &QAbstractItemModel::modelReset, this, [this] { FitColumns(); });
  // FitColumns measures the model the grid holds at that moment, so a reset of the other one
  // merely repeats the fitting.
  connect(consoleModel_, &QAbstractItemModel::modelReset, this, [this] { FitColumns(); });
  // An edited value wider than its column widens it.
  connect(dbfModel_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) {
    // The column widths belong to whichever model is shown, so an edit of the table must not alter
    // those of a query result.
    if (grSQL->model() != dbfModel_) return;
    const QFontMetrics fm(grSQL->font());
    for (int c = 0; c < dbfModel_->columnCount(); ++c) {
      const int w =
          fm.horizontalAdvance(
              dbfModel_->data(dbfModel_->index(from.row(), c), Qt::DisplayRole).toString()) +
          12;
      // A column that is wide enough is left alone. A text of 100 pixels needs 112: a column of 90
      // becomes 112 and one of 150 stays. A text of 400 needs 412 and is cut to 360.
      if (w > grSQL->columnWidth(c)) grSQL->setColumnWidth(c, std::min(w, 360));
    }
  });
  return grSQL;
}

// Builds two lines: the table and record commands, and below them the search box with the two
// commands that read it.
QLayout* DebugPage::BuildRecordRow(QWidget* parent) {
  auto* rows = new QVBoxLayout;
  auto* records = new QHBoxLayout;
  records->addWidget(Button(parent, u"btnOpenDBF2", QStringLiteral("Open DBF"),
                            QStringLiteral("Открыть таблицу, заданную на странице «Файл»"),
                            [this] { OpenTable(); }));
  records->addWidget(Button(
      parent, u"btnDBF2Txt", QStringLiteral("DBF to Text"),
      QStringLiteral("Вывести таблицу в текстовый файл REPORT.TXT"), [this] {
        host_.RunTable([this] {
          // Beside the executable unless the window was given a folder.
          const std::string dir = host_.FilesDir();
          // An empty path leaves the choice of place to RunDBF2Txt. For another folder the full
          // name is passed, so "/tmp/out" gives "/tmp/out/REPORT.TXT".
          batch::RunDBF2Txt(host_.S(), dir == GetExeDir() ? std::string() : dir + "/REPORT.TXT");
        });
      }));
  // Only raises a flag in the session; the handler does not wait for the run to end.
  records->addWidget(Button(
      parent, u"btnStop2", QStringLiteral("Stop"),
      QStringLiteral("Остановить обработку после текущей записи"),
      [this] { host_.S().FStop = true; }, false));
  records->addSpacing(12);
  // The number given to RecordCommand is that of the function key in the caption, here 2 for F2,
  // then 3 and 4 for the next two buttons.
  records->addWidget(
      Button(parent, u"btnCorrectAdr1", QStringLiteral("Правка F2"),
             QStringLiteral("Обработать строку с адресом из заданного поля DBF и скопировать вниз"),
             [this] { RecordCommand(2); }));
  records->addWidget(Button(parent, u"btnCheckAdr1", QStringLiteral("Проверка F3"),
                            QStringLiteral("Проверка строки на соответствие справочнику КЛАДР"),
                            [this] { RecordCommand(3); }));
  records->addWidget(
      Button(parent, u"btnReplaceAdr1", QStringLiteral("Замена F4"),
             QStringLiteral("Запись исправленного значения назад в заданное поле таблицы DBF"),
             [this] { RecordCommand(4); }));
  records->addStretch(1);
  rows->addLayout(records);
  // The search box with its two commands, on a line of their own.
  auto* search = new QHBoxLayout;
  auto* searchLabel = new QLabel(QStringLiteral("Поиск:"), parent);
  edtSearch = new QLineEdit(parent);
  edtSearch->setObjectName(QStringLiteral("edtSearch"));
  edtSearch->setPlaceholderText(QStringLiteral("текст или имя объекта"));
  edtSearch->setToolTip(
      QStringLiteral("Текст для поиска в поле адреса (Найти) или имя объекта "
                     "КЛАДРа, можно с кодом региона и запятой впереди (Объекты)"));
  searchLabel->setBuddy(edtSearch);
  searchLabel->setToolTip(edtSearch->toolTip());
  search->addWidget(searchLabel);
  search->addWidget(edtSearch, 1);
  search->addWidget(Button(parent, u"btnFind", QStringLiteral("Найти"),
                           QStringLiteral("Поиск в заданном поле DBF файла"),
                           [this] { FindRecord(); }));
  search->addWidget(
      Button(parent, u"btnObjectList", QStringLiteral("Объекты"),
             QStringLiteral("Поиск в КЛАДРе адресных объектов с заданным наименованием "), [this] {
               host_.Act([this] {
                 // The search writes its lines into console_.memSQL. Copying them in a destructor
                 // shows in the memo what was found so far, even if the search throws.
                 struct Show {
                   DebugPage& p;
                   ~Show() { p.SyncMemSqlOut(); }
                 } show{*this};
                 restore::btnObjectListClick(host_.S(), FromQ(edtSearch->text()), console_.memSQL);
               });
             }));
  rows->addLayout(search);
  return rows;
}

// The rule for these buttons: one that uses the typed text calls SyncMemSqlIn before the console,
// and one that changes the text calls SyncMemSqlOut after it. A forgotten call would run an old
// text or leave the memo showing one.
QLayout* DebugPage::BuildSqlPanel(QWidget* parent) {
  auto* sqlRow = new QHBoxLayout;
  memSQL = new QPlainTextEdit(parent);
  memSQL->setObjectName(QStringLiteral("memSQL"));
  memSQL->setToolTip(
      QStringLiteral("Текст запроса к базе КЛАДР; сюда же пишутся поиск объектов и монитор SQL"));
  memSQL->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
  sqlRow->addWidget(memSQL, 1);
  auto* sqlButtons = new QVBoxLayout;
  sqlButtons->addWidget(Button(parent, u"btnShowSQL", QStringLiteral("Show S&QL"),
                               QStringLiteral("Показать текст предыдущего запроса"), [this] {
                                 host_.Act([this] { console_.btnShowSQLClick(); });
                                 SyncMemSqlOut();
                               }));
  sqlButtons->addWidget(Button(parent, u"btnRunSQL", QStringLiteral("&Run"),
                               QStringLiteral("Run Query with this SQL"), [this] {
                                 SyncMemSqlIn();
                                 host_.Act([this] {
                                   // Reloads the console model on success and on an exception
                                   // alike, so that the grid does not keep rows the data set no
                                   // longer has.
                                   struct Show {
                                     DebugPage& p;
                                     ~Show() { p.consoleModel_->Reload(); }
                                   } show{*this};
                                   console_.btnRunSQLClick();
                                 });
                                 // The console says whether its result is now the grid's source;
                                 // if not, the grid keeps the model it has.
                                 if (console_.DataSource1 == console::GridSource::kConsole)
                                   ShowConsoleInGrid();
                               }));
  sqlButtons->addWidget(Button(parent, u"btnExecSQL", QStringLiteral("&Exec"),
                               QStringLiteral("Execute Query with this SQL"), [] {}));
  sqlButtons->addWidget(Button(
      parent, u"btnClearLog", QStringLiteral("Clear"), QStringLiteral("Save Result with SQL text"),
      [this] {
        console_.btnClearLogClick();
        SyncMemSqlOut();
      },
      false));
  sqlButtons->addWidget(Button(
      parent, u"btnSaveResult", QStringLiteral("&Save"),
      QStringLiteral("Save Result with SQL text"),
      [this] {
        SyncMemSqlIn();
        host_.Act([this] { console_.btnSaveResultClick(host_.FilesDir()); });
      },
      false));
  auto* chkMonitor = new QCheckBox(QStringLiteral("Monitor"), parent);
  chkMonitor->setObjectName(QStringLiteral("chkMonitor"));
  chkMonitor->setToolTip(
      QStringLiteral("Монитор SQL: запросы программы с временем в поле запроса"));
  chkMonitor->setEnabled(false);
  connect(chkMonitor, &QCheckBox::toggled, this, [this](bool on) { console_.chkMonitorClick(on); });
  sqlButtons->addWidget(chkMonitor);
  sqlButtons->addWidget(Button(parent, u"btnCloseSQL", QStringLiteral("&Close"),
                               QStringLiteral("Close Query"), [this] {
                                 // If the record's edit cannot be posted, nothing is closed.
                                 // Otherwise both models are reloaded afterwards, whichever one
                                 // the grid is showing.
                                 if (!dbfModel_->Post()) return;
                                 console_.btnCloseSQLClick();
                                 dbfModel_->Reload();
                                 consoleModel_->Reload();
                               }));
  sqlButtons->addStretch(1);
  sqlRow->addLayout(sqlButtons);
  return sqlRow;
}

// The pending edit is posted first, while its table is still the open one; if that is refused, the
// old table stays. The result of opening is not tested here: the model is reloaded from the table
// as it then is, and this comes before ShowTableInGrid, which asks the model for the current row.
void DebugPage::OpenTable() {
  if (host_.Running() || !dbfModel_->Post()) return;
  host_.Act([this] { batch::OpenDbf(host_.S()); });
  console_.ShowTable();
  dbfModel_->Reload();
  ShowTableInGrid();
}

// Rows outside the table are ignored, which covers an empty table as well. The table moves even
// while a query result is shown; the grid follows only if it holds the table. The column is kept,
// and an invalid index, whose column is -1, becomes column 0.
void DebugPage::GoToRow(int row) {
  if (row < 0 || row >= dbfModel_->rowCount()) return;
  dbfModel_->GoRow(row);
  if (grSQL->model() == dbfModel_)
    grSQL->setCurrentIndex(dbfModel_->index(row, std::max(grSQL->currentIndex().column(), 0)));
}

// Typing into a cell during a run would change the table under it, so editing is switched off and
// the three ways of starting it are restored afterwards.
void DebugPage::SetRunning(bool on) {
  grSQL->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                            : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
}

QByteArray DebugPage::SplitState() const { return debugSplit_->saveState(); }
// An array that did not come from saveState, such as an empty one, is refused by the splitter, and
// the proportions stay as built.
void DebugPage::RestoreSplit(const QByteArray& state) { debugSplit_->restoreState(state); }

// Takes Esc only when the grid itself has the key and shows the table. While a cell editor is open
// the key goes to the editor, so the first Esc closes it and the next one drops the record's edit.
// The event is then consumed; others pass on to the base class.
bool DebugPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == grSQL && grSQL->model() == dbfModel_ &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    dbfModel_->CancelEdit();  // Esc drops the record's pending edit
    const int row = dbfModel_->CurrentRow();
    // Moves only if the current record is now another one, so that otherwise the user's column is
    // kept.
    if (row >= 0 && row != grSQL->currentIndex().row())
      grSQL->setCurrentIndex(dbfModel_->index(row, 0));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Setting a model gives the view a new selection model, so the old one is deleted after the
// switch, when the view no longer uses it. If the table is already shown, only the widths and the
// current row are refreshed.
void DebugPage::ShowTableInGrid() {
  if (grSQL->model() != dbfModel_) {
    QItemSelectionModel* old = grSQL->selectionModel();  // the view does not delete it
    grSQL->setModel(dbfModel_);
    delete old;
    // Has to be connected at each switch, because the earlier connection went away with the old
    // selection model.
    connect(grSQL->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { GridRowChanged(); });
  }
  FitColumns();
  // Brings the grid back to the table's current record, as a new selection model starts without a
  // current cell.
  const int row = dbfModel_->CurrentRow();
  if (row >= 0) grSQL->setCurrentIndex(dbfModel_->index(row, 0));
}

// The new selection model is not connected to GridRowChanged, so moving through query rows leaves
// the table's current record alone.
void DebugPage::ShowConsoleInGrid() {
  if (grSQL->model() != consoleModel_) {
    QItemSelectionModel* old = grSQL->selectionModel();
    grSQL->setModel(consoleModel_);
    delete old;
  }
  FitColumns();
}

void DebugPage::FitColumns() {
  // Each column as wide as its name and the texts of the first rows, within a limit.
  QAbstractItemModel* m = grSQL->model();
  if (!m) return;
  const QFontMetrics fm(grSQL->font());
  const QFontMetrics hm(grSQL->horizontalHeader()->font());
  // At most 200 rows are measured, so a long table is not read through just to set widths; a wider
  // text further down may be cut off.
  const int rows = std::min(m->rowCount(), 200);
  for (int c = 0; c < m->columnCount(); ++c) {
    // The name sets the least width. A name of 50 pixels needs 66 and a longest text of 80 needs
    // 92, so the column gets 92; the limit is 360.
    int w = hm.horizontalAdvance(m->headerData(c, Qt::Horizontal).toString()) + 16;
    for (int r = 0; r < rows; ++r)
      w = std::max(w, fm.horizontalAdvance(m->data(m->index(r, c)).toString()) + 12);
    grSQL->setColumnWidth(c, std::min(w, 360));
  }
}

// Carries a row change in the grid over to the table. It does nothing for query results, nor
// during a run, when the grid follows the run and must not steer it.
void DebugPage::GridRowChanged() {
  if (grSQL->model() != dbfModel_ || host_.Running()) return;
  const QModelIndex at = grSQL->currentIndex();
  if (!at.isValid()) return;
  // On a refusal the grid returns to the row the model still stands on, so the two do not part.
  // Setting that row calls this method again, now with the model's own current row.
  if (!dbfModel_->GoRow(at.row())) {
    const int row = dbfModel_->CurrentRow();
    if (row >= 0) grSQL->setCurrentIndex(dbfModel_->index(row, at.column()));
  }
  host_.ShowRecordCount(host_.S().tblDBF.RecordCount());  // a new record left is one more
}

// Takes the memo into the console line by line, converted from QString.
void DebugPage::SyncMemSqlIn() {
  console_.memSQL = console::SplitLines(FromQ(memSQL->toPlainText()));
}

// Replaces the whole text of the memo, so anything typed there and not taken in before is lost,
// along with the undo history.
void DebugPage::SyncMemSqlOut() {
  memSQL->setPlainText(ToQ(console_.memSQL).join(QLatin1Char('\n')));
}

// The texts travel through boxes_: the result line and the search text are copied in, the command
// may change the former, and it is copied back. The model is then told that the current record may
// have changed, since the command works on the table without going through it.
void DebugPage::RecordCommand(int key) {
  if (host_.Running()) return;
  boxes_.edtResult = FromQ(host_.ResultLine()->text());
  boxes_.edtSearch = FromQ(edtSearch->text());
  host_.Act([this, key] { batch::RecordKey(host_.S(), boxes_, key); });
  ShowLine(host_.ResultLine(), ToQ(boxes_.edtResult));
  dbfModel_->CurrentChanged();
}

// Posts the pending edit first, because a search may leave the record being edited; a refusal
// cancels the search. Afterwards the grid is set to the row where the table stands, in the same
// column, unless a query result is shown.
void DebugPage::FindRecord() {
  if (host_.Running() || !dbfModel_->Post()) return;
  boxes_.edtSearch = FromQ(edtSearch->text());
  host_.Act([this] { batch::Find(host_.S(), boxes_); });
  if (grSQL->model() == dbfModel_) {
    const int row = dbfModel_->CurrentRow();
    if (row >= 0)
      grSQL->setCurrentIndex(dbfModel_->index(row, std::max(grSQL->currentIndex().column(), 0)));
  }
}

}  // namespace norvik::gui
