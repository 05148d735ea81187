// The pages "Файл" and "Отладка": a DBF table opened, shown and edited in the grid, a
// table run stopped part-way and closed part-way, the record commands, and the console's
// rows in the grid.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "case_file.h"
#include "dbf_fixture.h"
#include "generated_addresses.h"
#include "gui_fixture.h"
#include "jobs/session_pool.h"

namespace norvik::gui::test {

namespace {

using norvik::test::CharField;
using norvik::test::NumField;
using norvik::test::PeekTable;  // the window holds the table it shows: read past its lock
using norvik::test::ReadTable;
using norvik::test::Rows;
using norvik::test::WriteTable;

constexpr int kRecords = 30;
// A table long enough that a run lets the window's events through many times (the window
// does so at most every few tens of milliseconds), with several workers too.
constexpr int kLongTable = 30000;
// Addresses of the sample classifier for comparing runs with one and several workers.
constexpr int kFewHundred = 400;
// What "Коррекция" writes for the address of every record of the table below.
const char* const kCorrected = ",602267,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,,,";

// A table of kRecords addresses; ADRNEW "СТАРОЕ" and MARK 7 show a record left alone.
std::string MakeAddressTable(TestWindow& t, int records = kRecords) {
  const std::string path = t.File("addr.dbf");
  Rows rows(records, {"муром г,ленина ул", "СТАРОЕ", "7"});
  WriteTable(path, {CharField("ADRFACT", 60), CharField("ADRNEW", 80), NumField("MARK", 1)}, rows);
  return path;
}

// "Коррекция" with the context engine: "Match" unticked. The runs that are stopped or
// closed part-way use it, since the match engine may end a run before the window looks.
void UseContextEngine(TestWindow& t) {
  t.Find<QCheckBox>("chkMatch")->setChecked(false);
  QVERIFY(!t.w->S().file.chkMatch);
}

QModelIndex Cell(QTableView* grid, int row, int col) { return grid->model()->index(row, col); }

// Edits a cell as the operator does: typing on the cell opens its editor with the first
// key; the rest goes into the editor, Enter ends it.
void EditCell(QTableView* grid, int row, int col, const QString& text) {
  const QModelIndex at = Cell(grid, row, col);
  grid->setCurrentIndex(at);
  grid->setFocus();
  TypeText(grid, text.left(1));
  QLineEdit* editor = nullptr;
  for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
    if (e->isVisible()) editor = e;
  QVERIFY(editor);
  TypeText(editor, text.mid(1));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the delegate commits the editor's text from the queue
}

// Every record either as it was or as "Коррекция" writes it; returns how many are new,
// checking that they come first.
int NewRecordsFirst(const std::string& path) {
  const Rows rows = ReadTable(path);
  int fresh = 0;
  bool old_seen = false;
  for (const auto& r : rows) {
    if (r[1] == kCorrected && r[2] == "0") {
      if (old_seen) return -1;
      ++fresh;
    } else if (r[1] == "СТАРОЕ" && r[2] == "7") {
      old_seen = true;
    } else {
      return -2;
    }
  }
  return fresh;
}

// A table with every field the eleven runs use (the address runs, the part fields, the
// settlement, street and post office directories), a few records.
std::string MakeEveryFieldTable(TestWindow& t) {
  const std::string path = t.File("every.dbf");
  const std::vector<dbf::FieldDef> fields = {
      CharField("ADRFACT", 60),  CharField("ADRNEW", 80),  NumField("MARK", 1),
      NumField("IDX", 6),        CharField("ADDRESS", 60), NumField("IDXNEW", 6),
      CharField("FREGN", 40),    CharField("FDIST", 40),   CharField("FTOWN", 40),
      CharField("FPNKT", 40),    CharField("FSTRT", 40),   CharField("FHOUS", 10),
      CharField("FCORP", 10),    CharField("FFLAT", 10),   CharField("FKLADR", 15),
      CharField("FOKATO", 11),   CharField("KODR", 5),     CharField("NAME", 40),
      CharField("NNAME", 80),    NumField("CODREG", 2),    NumField("CODDIST", 3),
      NumField("CODTOWN", 3),    NumField("CODPNKT", 3),   NumField("CODSTRT", 4),
      CharField("DISTRICT", 40), NumField("CODREGN", 2)};
  Rows rows;
  for (int i = 0; i < 5; ++i)
    rows.push_back({"муром г,ленина ул",
                    "",
                    "",
                    "602200",
                    "муром г,ленина ул",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "",
                    "460",
                    "мстера",
                    "",
                    "33",
                    "0",
                    "5",
                    "0",
                    "0",
                    "муромский",
                    "33"});
  WriteTable(path, fields, rows);
  return path;
}

int PageNamed(const std::string& cp1251) {
  const QString name = ToQ(cp1251);
  const QStringList pages = {QStringLiteral("Проверка"), QStringLiteral("Восстановление"),
                             QStringLiteral("Файл"), QStringLiteral("Отладка"),
                             QStringLiteral("Отчет")};
  const int at = int(pages.indexOf(name));
  if (at < 0) qFatal("no page %s", qPrintable(name));
  return at;
}

QStringList Items(QComboBox* c) {
  QStringList items;
  for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
  return items;
}

// Several workers for a run: 4, or as many as the box allows (one per core).
int SeveralJobs() { return std::min(4, jobs::JobCount(0)); }

}  // namespace

class TableTests : public QObject {
  Q_OBJECT
 private slots:
  void openEditPostAndCancelInTheGrid() {
    TestWindow t;
    const std::string path = MakeAddressTable(t);
    t.w->ShowPage(MainWindow::kFile);
    auto* file = t.Find<QLineEdit>("fedtDBF");
    file->clear();
    TypeText(file, ToQ(path));
    t.Click("btnOpenDBF");
    QCOMPARE(t.w->CurrentPage(), int(MainWindow::kDebug));
    auto* grid = t.Find<QTableView>("grSQL");
    QCOMPARE(grid->model()->rowCount(), kRecords);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ADRFACT"));
    QCOMPARE(grid->model()->data(Cell(grid, 0, 0)).toString(), QStringLiteral("муром г,ленина ул"));
    QCOMPARE(t.Find<QLabel>("lblRecCount")->text(), QStringLiteral("30"));
    // The field boxes offer the table's fields.
    QCOMPARE(t.Find<QComboBox>("edtFAdres")->itemText(1), QStringLiteral("ADRNEW"));
    QCOMPARE(t.Find<QComboBox>("edtFAdres")->currentText(), QStringLiteral("ADRFACT"));

    // An edited cell is pending until the operator leaves the record.
    EditCell(grid, 1, 1, QStringLiteral("новое значение"));
    QCOMPARE(grid->model()->data(Cell(grid, 1, 1)).toString(), QStringLiteral("новое значение"));
    QCOMPARE(PeekTable(path)[1][1], std::string("СТАРОЕ"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(PeekTable(path)[1][1], std::string("новое значение"));
    QCOMPARE(grid->model()->data(Cell(grid, 1, 1)).toString(), QStringLiteral("новое значение"));

    // Esc drops a pending edit.
    EditCell(grid, 2, 1, QStringLiteral("отменить"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Escape);
    QCOMPARE(grid->model()->data(Cell(grid, 2, 1)).toString(), QStringLiteral("СТАРОЕ"));
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(PeekTable(path)[2][1], std::string("СТАРОЕ"));

    // A new record: written when the operator leaves it; Esc drops one not left yet.
    QTest::mouseClick(t.Find<QToolButton>("navInsert"), Qt::LeftButton);
    QCOMPARE(grid->model()->rowCount(), kRecords + 1);
    QCOMPARE(grid->currentIndex().row(), kRecords);
    EditCell(grid, kRecords, 0, QStringLiteral("новая запись"));
    QTest::mouseClick(t.Find<QToolButton>("navFirst"), Qt::LeftButton);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(t.w->S().tblDBF.RecordCount(), kRecords + 1);  // the header follows at close
    QCOMPARE(t.Find<QLabel>("lblRecCount")->text(), QStringLiteral("31"));
    QTest::mouseClick(t.Find<QToolButton>("navInsert"), Qt::LeftButton);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Escape);
    QCOMPARE(grid->model()->rowCount(), kRecords + 1);
    QCOMPARE(t.w->S().tblDBF.RecordCount(), kRecords + 1);

    // A number field refuses a text: a message, the record as it was.
    EditCell(grid, 3, 2, QStringLiteral("x"));
    QCOMPARE(t.dialogs.told.size(), 1);

    // The record commands: F5 copies the source text, F2 corrects it, F4 puts the line
    // into the target field (pending until the record is left), "Найти" moves on.
    grid->setCurrentIndex(Cell(grid, 5, 0));
    auto* result = t.Find<QLineEdit>("edtResult");
    t.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t.w.get()));
    QTest::keyClick(grid, Qt::Key_F5, Qt::ShiftModifier);  // modifiers do not matter
    QCOMPARE(result->text(), QStringLiteral("муром г,ленина ул"));
    QTest::keyClick(grid, Qt::Key_F2);
    QCOMPARE(result->text(), QStringLiteral(",МУРОМ Г,ЛЕНИНА УЛ"));
    QTest::keyClick(grid, Qt::Key_F3);
    QCOMPARE(result->text(), ToQ(kCorrected));
    QTest::keyClick(grid, Qt::Key_F4);
    QCOMPARE(grid->model()->data(Cell(grid, 5, 1)).toString(), ToQ(kCorrected));
    QCOMPARE(PeekTable(path)[5][1], std::string("СТАРОЕ"));
    auto* search = t.Find<QLineEdit>("edtSearch");
    search->clear();
    TypeText(search, QStringLiteral("ленина"));
    t.Click("btnFind");
    QCOMPARE(grid->currentIndex().row(), 6);
    QCOMPARE(PeekTable(path)[5][1], std::string(kCorrected));
    SaveScreenshot(t.w.get(), QStringLiteral("4-debug-table"));
    // "Close" closes the table: the new record is in the file.
    t.Click("btnCloseSQL");
    QCOMPARE(grid->model()->rowCount(), 0);
    const Rows rows = ReadTable(path);
    QCOMPARE(rows.size(), std::size_t(kRecords + 1));
    QCOMPARE(rows.back()[0], std::string("новая запись"));
  }

  // F2..F5 work from any control of the window, whatever Shift, Ctrl or Alt say.
  void recordKeysWorkFromAnyControlWithAnyModifier() {
    TestWindow t;
    const std::string path = MakeAddressTable(t);
    t.Find<QLineEdit>("fedtDBF")->setText(ToQ(path));
    t.Click("btnOpenDBF");
    auto* grid = t.Find<QTableView>("grSQL");
    grid->setCurrentIndex(Cell(grid, 2, 0));
    t.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t.w.get()));
    auto* result = t.Find<QLineEdit>("edtResult");
    struct Place {
      const char* control;
      int page;
    };
    const Place places[] = {{"edtAddress", MainWindow::kCheck},
                            {"edtBadAdres", MainWindow::kCheck},
                            {"edtCREGN", MainWindow::kRestore},
                            {"edtFAdres", MainWindow::kFile},
                            {"grSQL", MainWindow::kDebug},
                            {"memSQL", MainWindow::kDebug},
                            {"edtSearch", MainWindow::kDebug},
                            {"Memo1", MainWindow::kReport},
                            {"edtResult", -1}};
    const Qt::KeyboardModifiers mods[] = {Qt::NoModifier,
                                          Qt::AltModifier,
                                          Qt::ShiftModifier,
                                          Qt::ControlModifier,
                                          Qt::AltModifier | Qt::ShiftModifier,
                                          Qt::AltModifier | Qt::ControlModifier};
    for (const Place& p : places) {
      if (p.page >= 0) t.w->ShowPage(p.page);
      auto* control = t.Find<QWidget>(p.control);
      control->setFocus();
      for (const Qt::KeyboardModifiers m : mods) {
        result->clear();
        QTest::keyClick(control, Qt::Key_F5, m);
        QVERIFY2(result->text() == QStringLiteral("муром г,ленина ул"),
                 qPrintable(QStringLiteral("%1, modifiers %2").arg(p.control).arg(int(m))));
      }
    }
    auto* address = t.Find<QLineEdit>("edtAddress");
    t.w->ShowPage(MainWindow::kCheck);
    address->setFocus();
    QTest::keyClick(address, Qt::Key_F2, Qt::AltModifier);
    QCOMPARE(result->text(), QStringLiteral(",МУРОМ Г,ЛЕНИНА УЛ"));
    QTest::keyClick(address, Qt::Key_F3, Qt::AltModifier);
    QCOMPARE(result->text(), ToQ(kCorrected));
    QTest::keyClick(address, Qt::Key_F4, Qt::AltModifier);
    QCOMPARE(grid->model()->data(Cell(grid, 2, 1)).toString(), ToQ(kCorrected));
    QVERIFY(t.dialogs.told.isEmpty());
  }

  void correctionRunStopsAfterTheRecordInHand() { StopCorrectionPartWay(1); }

  // With several workers the records worked on ahead are dropped at Stop: the table holds
  // exactly the records before the one in hand and that one.
  void parallelCorrectionRunStopsAfterTheRecordInHand() {
    const int jobs = SeveralJobs();
    if (jobs < 2) QSKIP("a single core: the runs have one worker");
    StopCorrectionPartWay(jobs);
  }

  // The correcting and checking runs with several workers write the table byte for byte as
  // one worker does, and the settings file is left alone meanwhile.
  void parallelRunsWriteWhatOneWorkerWrites() {
    TestWindow t;
    auto* jobs = t.Find<QSpinBox>("spnJobs");
    const int several = SeveralJobs();
    if (several < 2) QSKIP("a single core: the runs have one worker");
    t.w->S().ConnectDatabase();
    const std::vector<std::string> addresses =
        norvik::test::GeneratedAddresses(t.w->S(), kFewHundred);
    QCOMPARE(addresses.size(), std::size_t(kFewHundred));
    Rows rows;
    for (const std::string& a : addresses) rows.push_back({a, "", ""});
    const std::string original = t.File("original.dbf"), path = t.File("jobs.dbf");
    WriteTable(original, {CharField("ADRFACT", 120), CharField("ADRNEW", 200), NumField("MARK", 2)},
               rows);
    const std::string before = Slurp(original);
    t.w->ShowPage(MainWindow::kFile);
    t.Find<QLineEdit>("fedtDBF")->setText(ToQ(path));
    FileWrites ini(t.dir.path(), "zuviduv.ini");
    auto after = [&](const char* button, int n) {
      std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
      jobs->setValue(n);
      t.Click(button);
      return Slurp(path);
    };
    struct RunDef {
      const char* button;
      bool match;
    };
    const RunDef runs[] = {{"btnCorrectDB", true}, {"btnCorrectDB", false}, {"btnCheckDB", false}};
    for (const RunDef& r : runs) {
      t.Find<QCheckBox>("chkMatch")->setChecked(r.match);
      const std::string one = after(r.button, 1);
      QVERIFY2(one.size() == before.size() && one != before, r.button);  // records were written
      const std::string many = after(r.button, several);
      QCOMPARE(t.w->S().file.jobs, several);
      QVERIFY2(many == one, r.button);
    }
    // Each run's end message, and nothing else.
    QVERIFY2(t.dialogs.told.size() == 6, qPrintable(t.dialogs.told.join(QLatin1Char('\n'))));
    QCOMPARE(ini.Take(), 0);
  }

  void correctionWithMatchWritesTheMatchEnginesMarks() {
    TestWindow t;
    const std::string path = t.File("match.dbf");
    WriteTable(path, {CharField("ADRFACT", 60), CharField("ADRNEW", 80), NumField("MARK", 1)},
               {{"муром г пролеттарская ул 96-89"}, {"Бутылицы"}, {"небывалое"}});
    t.w->ShowPage(MainWindow::kFile);
    auto* match = t.Find<QCheckBox>("chkMatch");
    QVERIFY(match->isChecked());  // the default, as the command line's run
    QVERIFY(t.w->S().file.chkMatch);
    t.Find<QLineEdit>("fedtDBF")->setText(ToQ(path));
    t.Click("btnCorrectDB");
    const char* const murom = ",602256,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ПРОЛЕТАРСКАЯ УЛ,96,,89";
    const char* const butylitsy = ",601961,ВЛАДИМИРСКАЯ ОБЛ,КОВРОВСКИЙ Р-Н,,БУТЫЛИЦЫ Д,,,,";
    Rows rows = ReadTable(path);
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(rows[0][1], std::string(murom));
    QCOMPARE(rows[0][2], std::string("0"));
    QCOMPARE(rows[1][1], std::string(butylitsy));
    QCOMPARE(rows[1][2], std::string("8"));  // another object fits as well
    QCOMPARE(rows[2][1], std::string(",НЕБЫВАЛОЕ"));
    QCOMPARE(rows[2][2], std::string("5"));  // nothing found
    // Unticked: the context engine, whose marks are the check's error counts.
    QTest::mouseClick(match, Qt::LeftButton, {}, QPoint(8, match->height() / 2));  // on its box
    QVERIFY(!t.w->S().file.chkMatch);
    t.Click("btnCorrectDB");
    rows = ReadTable(path);
    QCOMPARE(rows[1][1], std::string(butylitsy));
    QCOMPARE(rows[1][2], std::string("0"));
    QCOMPARE(rows[2][2], std::string("1"));
    QVERIFY2(t.dialogs.told.size() == 2, qPrintable(t.dialogs.told.join(QLatin1Char('\n'))));
  }

  void closingDuringARunAsksStopsAndCloses() {
    TestWindow t;
    const std::string path = MakeAddressTable(t, kLongTable);
    UseContextEngine(t);
    t.w->ShowPage(MainWindow::kFile);
    t.Find<QLineEdit>("fedtDBF")->setText(ToQ(path));
    int closed_at = -1;
    QTimer closer;
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, this, [&] {
      const int done = t.Find<QProgressBar>("ProgressBar1")->value();
      if (done < 200) return;
      closed_at = done;
      closer.stop();
      t.w->close();
    });
    closer.start();
    t.Click("btnCorrectDB");
    QTRY_VERIFY(!t.w->isVisible());
    QCOMPARE(t.dialogs.asked.size(), 2);  // the run's prompt, then the close question
    QCOMPARE(t.dialogs.asked.value(1),
             QStringLiteral("Идет обработка таблицы. Остановить ее и закончить работу?"));
    QVERIFY(closed_at >= 200 && closed_at < kLongTable - 1);
    // The record in hand is finished, the next one is not begun. (The bar moves every
    // second record; with workers, a click can also get through while the pool connects
    // one more in the middle of a record, and then finds the bar one record behind.)
    const int fresh = NewRecordsFirst(path);
    QVERIFY2(fresh == closed_at + 1 || (t.w->S().file.jobs > 1 && fresh == closed_at + 2),
             qPrintable(QStringLiteral("closed at %1, written %2").arg(closed_at).arg(fresh)));
  }

  void codePageSwitchBrowsePartFieldsExportAndFontSize() {
    TestWindow t;
    // A table written in code page 1251 (language byte 0xC9): read right whether "windows
    // cp" is ticked or not; the box matters only for a table whose byte names no code page.
    const std::string path = t.File("cp.dbf");
    std::vector<dbf::FieldDef> fields;
    for (const char* n : {"ADRFACT", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"})
      fields.push_back(CharField(n, 20));
    WriteTable(path, fields, {{"Ёлкино, ул. Мира"}}, dbf::CodePage::k1251);
    t.w->ShowPage(MainWindow::kFile);
    t.dialogs.file = ToQ(path);
    QTest::mouseClick(t.Find<QToolButton>("fedtDBFBrowse"), Qt::LeftButton);
    QCOMPARE(t.Find<QLineEdit>("fedtDBF")->text(), ToQ(path));
    t.Click("btnOpenDBF");
    auto* grid = t.Find<QTableView>("grSQL");
    QCOMPARE(grid->model()->data(Cell(grid, 0, 0)).toString(), QStringLiteral("Ёлкино, ул. Мира"));
    t.w->ShowPage(MainWindow::kFile);
    auto* cp = t.Find<QCheckBox>("chkCP1251");
    QTest::mouseClick(cp, Qt::LeftButton, {}, QPoint(8, cp->height() / 2));  // on its box
    QVERIFY(t.w->S().file.chkCP1251);
    t.Click("btnOpenDBF");
    QCOMPARE(grid->model()->data(Cell(grid, 0, 0)).toString(), QStringLiteral("Ёлкино, ул. Мира"));

    // The same text in a table whose language byte is 0 (it names no code page): "windows
    // cp" decides. Ticked, the text is read right; unticked, as 866 it reads otherwise.
    const std::string none = t.File("cp0.dbf");
    WriteTable(none, fields, {{"Ёлкино, ул. Мира"}}, dbf::CodePage::k1251);
    {
      std::fstream f(none, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(29);
      f.put('\0');
    }
    QCOMPARE(Slurp(none)[29], '\0');
    t.w->ShowPage(MainWindow::kFile);
    t.Find<QLineEdit>("fedtDBF")->setText(ToQ(none));
    t.Click("btnOpenDBF");
    QVERIFY2(t.dialogs.told.isEmpty(), qPrintable(t.dialogs.told.join(QLatin1Char('|'))));
    QCOMPARE(grid->model()->data(Cell(grid, 0, 0)).toString(), QStringLiteral("Ёлкино, ул. Мира"));
    t.w->ShowPage(MainWindow::kFile);
    QTest::mouseClick(cp, Qt::LeftButton, {}, QPoint(8, cp->height() / 2));
    QVERIFY(!t.w->S().file.chkCP1251);
    t.Click("btnOpenDBF");
    // Its bytes read as 866, then given in 1251 (a box-drawing letter has no 1251 form: "?").
    const QString as866 = QStringLiteral("иыъшэю, \u0454ы. ?шЁр");
    QCOMPARE(grid->model()->data(Cell(grid, 0, 0)).toString(), as866);
    t.w->ShowPage(MainWindow::kFile);
    QTest::mouseClick(cp, Qt::LeftButton, {}, QPoint(8, cp->height() / 2));
    QVERIFY(t.w->S().file.chkCP1251);
    t.Find<QLineEdit>("fedtDBF")->setText(ToQ(path));
    t.Click("btnOpenDBF");

    // A double click on the region part box: the seven fields after the chosen one.
    t.w->ShowPage(MainWindow::kFile);
    auto* region = t.Find<QComboBox>("cbxFREGN");
    region->setCurrentIndex(region->findText(QStringLiteral("F1")));
    QTest::mouseDClick(region->lineEdit(), Qt::LeftButton);
    QCOMPARE(t.Find<QLineEdit>("edtFDIST")->text(), QStringLiteral("F2"));
    QCOMPARE(t.Find<QLineEdit>("edtFFLAT")->text(), QStringLiteral("F8"));
    QCOMPARE(t.w->S().file.edtFFLAT, std::string("F8"));

    // "DBF to Text": REPORT.TXT and the table's script in the report memo.
    t.w->ShowPage(MainWindow::kDebug);
    t.Click("btnDBF2Txt");
    QCOMPARE(t.dialogs.asked.value(0), QStringLiteral("Вывести данные в файл?"));
    QCOMPARE(t.dialogs.told.value(0), QStringLiteral("OK (записано 1, сбоев 0, осталось 0)"));
    const std::string report = Slurp(t.File("REPORT.TXT"));
    QVERIFY(report.rfind("ADRFACT ", 0) == 0);
    QVERIFY(report.find("Ёлкино, ул. Мира") != std::string::npos);  // cp1251
    QVERIFY(t.Find<QPlainTextEdit>("Memo1")->toPlainText().contains(
        QStringLiteral("CREATE TABLE cp.dbf(")));

    // The grid's font size.
    auto* size = t.Find<QSpinBox>("RxSpinEdit1");
    size->setValue(20);
    QCOMPARE(grid->font().pointSize(), 20);
    size->setValue(100);
    QCOMPARE(size->value(), 64);
  }

  void eachRunButtonAsksItsQuestion() {
    TestWindow t;
    const std::string path = MakeAddressTable(t);
    t.Find<QLineEdit>("fedtDBF")->setText(ToQ(path));
    const std::string before = Slurp(path);
    const std::vector<norvik::test::Case> cases = norvik::test::LoadCases("gui/gui_runs.txt");
    QVERIFY(cases.size() >= 11);
    for (const norvik::test::Case& c : cases) {
      t.dialogs.asked.clear();
      t.dialogs.told.clear();
      t.dialogs.answers = {false};
      t.w->ShowPage(c[0] == "btnDBF2Txt" ? MainWindow::kDebug : MainWindow::kFile);
      t.Click(c[0].c_str());
      QString question = ToQ(c[1]);
      question.replace(QStringLiteral("{P}"), ToQ(path));
      QCOMPARE(t.dialogs.asked.value(0), question);
      if (c[2].empty()) {
        QVERIFY2(t.dialogs.told.isEmpty(),
                 qPrintable(ToQ(c[0]) + t.dialogs.told.join(QLatin1Char('|'))));
      } else {
        QCOMPARE(t.dialogs.told.size(), 1);
        QVERIFY2(t.dialogs.told[0].contains(ToQ(c[2])), qPrintable(t.dialogs.told[0]));
      }
      QVERIFY(!t.w->Running());
    }
    QVERIFY(Slurp(path) == before);
  }

  // "No" to a run's question changes nothing the operator sees: no table opened, no field
  // list refilled, no page switched, no counter touched; a table the grid shows stays on
  // its record.
  void aRunAnsweredNoChangesNothing() {
    TestWindow t;
    const std::string path = MakeEveryFieldTable(t);
    t.Find<QLineEdit>("fedtDBF")->setText(ToQ(path));
    const std::string before = Slurp(path);
    const std::vector<norvik::test::Case> cases = norvik::test::LoadCases("gui/gui_run_pages.txt");
    QVERIFY(cases.size() == 11);
    auto* fields = t.Find<QComboBox>("edtFAdres");
    auto* regions = t.Find<QComboBox>("cbxFREGN");
    auto* grid = t.Find<QTableView>("grSQL");
    auto* memo = t.Find<QPlainTextEdit>("Memo1");
    int asked = 0;
    for (const norvik::test::Case& c : cases) {
      if (c[4] != "y") continue;
      ++asked;
      for (const bool open : {false, true}) {
        const QString what = ToQ(c[0]) + (open ? QStringLiteral(", table open") : QString());
        if (open) {
          t.Click("btnOpenDBF");
          grid->setCurrentIndex(Cell(grid, 3, 0));
        } else {
          t.Click("btnCloseSQL");
        }
        memo->setPlainText(QStringLiteral("прежний отчет"));
        const int page = PageNamed(c[1]);
        t.w->ShowPage(page);
        const QStringList fieldItems = Items(fields), regionItems = Items(regions);
        const QString records = t.Find<QLabel>("lblRecCount")->text();
        const QString count = t.Find<QLabel>("lblCount")->text();
        const int bar = t.Find<QProgressBar>("ProgressBar1")->value();
        const int64_t recno = open ? t.w->S().tblDBF.RecNo() : 0;
        t.dialogs.asked.clear();
        t.dialogs.told.clear();
        t.dialogs.answers = {false};
        t.Click(c[0].c_str());
        QVERIFY2(t.dialogs.asked.size() == 1, qPrintable(what));
        QVERIFY2(t.dialogs.told.isEmpty(),
                 qPrintable(what + t.dialogs.told.join(QLatin1Char('|'))));
        QVERIFY2(t.w->CurrentPage() == page, qPrintable(what));
        QVERIFY2(Items(fields) == fieldItems && Items(regions) == regionItems, qPrintable(what));
        QVERIFY2(t.Find<QLabel>("lblRecCount")->text() == records, qPrintable(what));
        QVERIFY2(t.Find<QLabel>("lblCount")->text() == count, qPrintable(what));
        QVERIFY2(t.Find<QProgressBar>("ProgressBar1")->value() == bar, qPrintable(what));
        QVERIFY2(memo->toPlainText() == QStringLiteral("прежний отчет"), qPrintable(what));
        QVERIFY2(t.w->S().tblDBF.IsOpen() == open, qPrintable(what));
        if (open) {
          QVERIFY2(t.w->S().tblDBF.RecNo() == recno, qPrintable(what));
          QVERIFY2(grid->currentIndex().row() == 3, qPrintable(what));
          QVERIFY2(grid->model()->rowCount() == 5, qPrintable(what));
        } else {
          QVERIFY2(grid->model()->rowCount() == 0, qPrintable(what));
        }
        QVERIFY(!t.w->Running());
      }
    }
    QCOMPARE(asked, 9);
    t.Click("btnCloseSQL");
    QVERIFY(Slurp(path) == before);
  }

  // Each run ends on its page: the runs that show the next page from "Файл" on "Отладка",
  // a run that found the table closed on "Отладка" (it opened the table there), the others
  // where they were started.
  void eachRunEndsOnItsPage() {
    TestWindow t;
    const std::string path = MakeEveryFieldTable(t);
    t.Find<QLineEdit>("fedtDBF")->setText(ToQ(path));
    const std::vector<norvik::test::Case> cases = norvik::test::LoadCases("gui/gui_run_pages.txt");
    QVERIFY(cases.size() == 11);
    for (const norvik::test::Case& c : cases) {
      for (const bool open : {false, true}) {
        const QString what = ToQ(c[0]) + (open ? QStringLiteral(", table open") : QString());
        if (open) {
          t.Click("btnOpenDBF");
        } else {
          t.Click("btnCloseSQL");
          QVERIFY(!t.w->S().tblDBF.IsOpen());
        }
        t.w->ShowPage(PageNamed(c[1]));
        t.dialogs.asked.clear();
        t.dialogs.told.clear();
        t.dialogs.default_answer = true;
        t.Click(c[0].c_str());
        QVERIFY2(t.dialogs.asked.size() == (c[4] == "y" ? 1 : 0), qPrintable(what));
        QVERIFY2(!t.dialogs.told.isEmpty(), qPrintable(what));  // its end message: it ran
        QVERIFY2(t.w->CurrentPage() == PageNamed(open ? c[3] : c[2]),
                 qPrintable(what + QStringLiteral(": ended on page %1, told %2")
                                       .arg(t.w->CurrentPage())
                                       .arg(t.dialogs.told.join(QLatin1Char('|')))));
      }
    }
  }

  void consoleQueryRowsInTheGrid() {
    TestWindow t;
    t.w->ShowPage(MainWindow::kDebug);
    auto* sql = t.Find<QPlainTextEdit>("memSQL");
    sql->setFocus();
    TypeText(sql, QStringLiteral("select N.NAME, A.CODREG, A.CODDISTR from CLADR2 A, CLNAME N "
                                 "where A.IDN = N.IDN and A.CODREG = 33 and A.CODDISTR = 1 "
                                 "and A.CODTOWN = 1 and A.CODPUNKT = 0 and A.CODSTREET = 0"));
    t.Click("btnRunSQL");
    QVERIFY2(t.dialogs.told.isEmpty(), qPrintable(t.dialogs.told.join(QLatin1Char('\n'))));
    auto* grid = t.Find<QTableView>("grSQL");
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    QCOMPARE(grid->model()->data(Cell(grid, 0, 0)).toString(), QStringLiteral("АЛЕКСАНДРОВ"));
    QCOMPARE(grid->model()->data(Cell(grid, 0, 1)).toString(), QStringLiteral("33"));
    // More rows than one chunk are fetched as the grid asks for them.
    sql->clear();
    TypeText(sql,
             QStringLiteral("select CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET from CLADR2"));
    t.Click("btnRunSQL");
    QVERIFY(grid->model()->rowCount() >= 32);
    while (grid->model()->canFetchMore({})) grid->model()->fetchMore({});
    QVERIFY(grid->model()->rowCount() > 100);
    SaveScreenshot(t.w.get(), QStringLiteral("4-debug-console"));
    // A statement the database rejects: its message, the grid as it was.
    const int rows = grid->model()->rowCount();
    const QString first = grid->model()->data(Cell(grid, 0, 0)).toString();
    const QString last = grid->model()->data(Cell(grid, rows - 1, 4)).toString();
    sql->clear();
    TypeText(sql, QStringLiteral("select nothing from nowhere"));
    t.Click("btnRunSQL");
    QCOMPARE(t.dialogs.told.size(), 1);
    QCOMPARE(grid->model()->rowCount(), rows);
    QCOMPARE(grid->model()->columnCount(), 5);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CODREG"));
    QCOMPARE(grid->model()->data(Cell(grid, 0, 0)).toString(), first);
    QCOMPARE(grid->model()->data(Cell(grid, rows - 1, 4)).toString(), last);
    // "Close" empties the grid.
    t.Click("btnCloseSQL");
    QCOMPARE(grid->model()->rowCount(), 0);
  }

 private:
  // Stops "Коррекция" with jobs workers on a long table once the progress has moved
  // twice and 300 records are done: the record in hand is finished, none after it is begun.
  void StopCorrectionPartWay(int jobs) {
    TestWindow t;
    t.Find<QSpinBox>("spnJobs")->setValue(jobs);
    QCOMPARE(t.w->S().file.jobs, jobs);
    const std::string path = MakeAddressTable(t, kLongTable);
    UseContextEngine(t);
    t.w->ShowPage(MainWindow::kFile);
    t.Find<QLineEdit>("fedtDBF")->setText(ToQ(path));
    bool disabled_while_running = false, stop_enabled = false;
    int stopped_at = -1;  // records done when Stop was clicked
    int moves = 0;  // the progress bar seen at another value while the run lasted
    int last_seen = 0;
    QTimer stopper;
    stopper.setInterval(0);
    connect(&stopper, &QTimer::timeout, this, [&] {
      const int done = t.Find<QProgressBar>("ProgressBar1")->value();
      moves += done != last_seen;
      last_seen = done;
      if (done < 300 || moves < 2) return;
      disabled_while_running = !t.Find<QPushButton>("btnCorrectDB")->isEnabled() &&
                               !t.Find<QPushButton>("btnCheckDB")->isEnabled() &&
                               !t.Find<QPushButton>("btnOpenDBF")->isEnabled() &&
                               !t.Find<QPushButton>("btnCorrect3")->isEnabled();
      stop_enabled = t.Find<QPushButton>("btnStop")->isEnabled();
      stopped_at = done;
      stopper.stop();
      SaveScreenshot(t.w.get(), QStringLiteral("4-debug-running"));
      QTest::mouseClick(t.Find<QPushButton>("btnStop"), Qt::LeftButton);
    });
    stopper.start();
    t.Click("btnCorrectDB");
    QVERIFY(disabled_while_running);
    QVERIFY(stop_enabled);
    QVERIFY(stopped_at >= 300 && stopped_at < kLongTable - 1);
    QCOMPARE(t.dialogs.asked.value(0),
             QStringLiteral("Начать коррекцию адресов в поле \"ADRFACT\" таблицы ") + ToQ(path) +
                 QStringLiteral("?"));
    // The record in hand when Stop came is finished, the next one is not begun. (With
    // workers the bar may be one record behind, as in the closing test.)
    const int done = NewRecordsFirst(path);
    QVERIFY2(done == stopped_at + 1 || (jobs > 1 && done == stopped_at + 2),
             qPrintable(QStringLiteral("stopped at %1, written %2").arg(stopped_at).arg(done)));
    // The form of "запись" the number takes (1, 21: запись; 2-4, 22-24: записи; else записей).
    const int k = done % 100, last = done % 10;
    const QString records = k >= 11 && k <= 14       ? QStringLiteral(" записей")
                            : last == 1              ? QStringLiteral(" запись")
                            : last >= 2 && last <= 4 ? QStringLiteral(" записи")
                                                     : QStringLiteral(" записей");
    QCOMPARE(t.dialogs.told.value(0), QString::number(done) + records +
                                          QStringLiteral(" с 0 ошибками") +
                                          QStringLiteral(" (записано %1, сбоев 0, осталось %2)")
                                              .arg(done)
                                              .arg(kLongTable - done));
    QVERIFY(
        t.Find<QPlainTextEdit>("Memo1")->toPlainText().contains(QStringLiteral("  Затрачено ")));
    QCOMPARE(t.Find<QLabel>("lblCount")->text(), QStringLiteral("0/") + QString::number(done));
    QVERIFY(t.Find<QPushButton>("btnCorrectDB")->isEnabled());
    // The run closed the table: the grid is empty.
    QCOMPARE(t.Find<QTableView>("grSQL")->model()->rowCount(), 0);
  }
};

std::unique_ptr<QObject> MakeTableTests() { return std::make_unique<TableTests>(); }

}  // namespace norvik::gui::test

#include "test_gui_table.moc"
