// The window as a whole: start-up and the settings written back once, the connection
// indicator and the close question, F1's help, saving the memos, the remembered size and
// number of workers, and a picture of every page.
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <functional>

#include <QAbstractButton>
#include <QSettings>
#include <QSpinBox>
#include <algorithm>
#include <thread>

#include "case_file.h"
#include "dbf_fixture.h"
#include "gui_fixture.h"

namespace norvik::gui::test {

class ShellTests : public QObject {
  Q_OBJECT
 private slots:
  void startsWithDefaultsAndWritesTheSettingsBack() {
    auto t = std::make_unique<TestWindow>(/*with_db=*/false);
    auto* tabs = t->Find<QTabWidget>("PageControl1");
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
    QCOMPARE(captions, (QStringList{QStringLiteral("Проверка"), QStringLiteral("Восстановление"),
                                    QStringLiteral("Файл"), QStringLiteral("Отладка"),
                                    QStringLiteral("Отчет")}));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(t->Find<QLineEdit>("fedtDBF")->text().endsWith(QStringLiteral("/*.dbf")));
    QVERIFY(!t->Find<QLabel>("ImgConnect")->isVisible());
    QVERIFY(t->w->statusBar()->findChildren<QLabel*>().size() >= 2);
    // Defaults of the page "Файл".
    QCOMPARE(t->Find<QComboBox>("edtFAdres")->currentText(), QStringLiteral("ADRFACT"));
    QCOMPARE(t->Find<QComboBox>("edtFNewAdres")->currentText(), QStringLiteral("ADRNEW"));
    QCOMPARE(t->Find<QLineEdit>("edtFErrCount")->text(), QStringLiteral("MARK"));
    QCOMPARE(t->Find<QLineEdit>("edtFind")->text(), QStringLiteral(" КВАРТАЛ,"));
    // The search box is empty, its placeholder says what it takes (not its own name).
    QCOMPARE(t->Find<QLineEdit>("edtSearch")->text(), QString());
    QCOMPARE(t->Find<QLineEdit>("edtSearch")->placeholderText(),
             QStringLiteral("текст или имя объекта"));
    // Never connected: closes without a question; the settings file is written.
    t->w->show();
    QVERIFY(t->w->close());
    QVERIFY(t->dialogs.asked.isEmpty());
    t->Find<QLineEdit>("fedtDBF")->setText(QStringLiteral("/data/адреса.dbf"));
    const std::string ini = t->Ini();
    t->w.reset();
    const std::string text = Slurp(ini);
    QVERIFY(text.find("DBName=DB") != std::string::npos);
    QVERIFY(text.find("DBFName=/data/адреса.dbf") != std::string::npos);  // cp1251
  }

  void everyControlHasItsCaptionHintAndPage() {
    auto t = std::make_unique<TestWindow>(/*with_db=*/false);
    auto* tabs = t->Find<QTabWidget>("PageControl1");
    const std::vector<norvik::test::Case> cases = norvik::test::LoadCases("gui/gui_controls.txt");
    QVERIFY(cases.size() > 80);
    for (const norvik::test::Case& c : cases) {
      const QString name = ToQ(c[0]);
      QWidget* w = t->w->findChild<QWidget*>(name);
      QVERIFY2(w, qPrintable(name));
      if (c[1] == "P") {
        QVERIFY2(!tabs->isAncestorOf(w), qPrintable(name));
      } else {
        QVERIFY2(tabs->widget(std::stoi(c[1]))->isAncestorOf(w), qPrintable(name));
      }
      QString caption;
      if (auto* b = qobject_cast<QAbstractButton*>(w))
        caption = b->text();
      else if (auto* l = qobject_cast<QLabel*>(w))
        caption = l->text();
      else if (auto* e = qobject_cast<QLineEdit*>(w))
        caption = e->text();
      else if (auto* x = qobject_cast<QComboBox*>(w))
        caption = x->currentText();
      else if (auto* n = qobject_cast<QSpinBox*>(w))
        caption = QString::number(n->value());
      if (c[2] != "*") QCOMPARE(caption, ToQ(c[2]));
      QVERIFY2(w->toolTip() == ToQ(c[3]), qPrintable(name + QStringLiteral(": ") + w->toolTip()));
    }
  }

  void registerFieldRolesAreBoundToTheFileSettings() {
    auto t = std::make_unique<TestWindow>(/*with_db=*/false);
    t->w->ShowPage(MainWindow::kFile);
    QVERIFY(t->w->S().file.edtFIAS.empty());  // by default: not written
    QTest::keyClicks(t->Find<QLineEdit>("edtFFIAS"), QStringLiteral("FIAS"));
    QTest::keyClicks(t->Find<QLineEdit>("edtFOKTMO"), QStringLiteral("OKTMO"));
    QCOMPARE(t->w->S().file.edtFIAS, std::string("FIAS"));
    QCOMPARE(t->w->S().file.edtOKTMO, std::string("OKTMO"));
    t->Find<QLineEdit>("edtFOKTMO")->clear();
    QVERIFY(t->w->S().file.edtOKTMO.empty());
  }

  void closeAsksWhileConnected() {
    TestWindow t(true, "CLADR");  // the alias the set-up's zuviduv.ini names
    t.w->show();
    t.w->ShowPage(MainWindow::kRestore);
    t.Click("btnEnable");
    QVERIFY(t.w->S().Connected());
    QVERIFY(t.Find<QLabel>("ImgConnect")->isVisible());
    QVERIFY(t.w->statusBar()->findChild<QLabel*>() != nullptr);
    QStringList status;
    for (QLabel* l : t.w->statusBar()->findChildren<QLabel*>()) status << l->text();
    QVERIFY2(status.contains(QStringLiteral("Подключено")),
             qPrintable(status.join(QLatin1Char('|'))));
    QVERIFY(status.contains(QStringLiteral("База: CLADR")));
    t.dialogs.answers = {false};
    QVERIFY(!t.w->close());
    QCOMPARE(t.dialogs.asked.value(0), QStringLiteral("Закончить работу? "));
    QVERIFY(t.w->isVisible());
    // A double click on the indicator disconnects: no question then.
    QTest::mouseDClick(t.Find<QLabel>("ImgConnect"), Qt::LeftButton);
    QVERIFY(!t.w->S().Connected());
    QVERIFY(!t.Find<QLabel>("ImgConnect")->isVisible());
    t.Click("btnEnable");
    t.dialogs.answers = {true};
    QVERIFY(t.w->close());
    QCOMPARE(t.dialogs.asked.size(), 2);
  }

  void aMissingDatabaseIsReportedAtOnceWithoutAPassword() {
    TestWindow t(/*with_db=*/false);  // DBName "DB": no such database
    t.w->ShowPage(MainWindow::kRestore);
    t.Click("btnEnable");
    // No password can help a missing file: the reason at once, and no prompt.
    QCOMPARE(t.dialogs.told.value(0),
             QString::fromUtf8(
                 u8"не удается подключиться к базе данных DB: DB: нет такого файла или папки"));
    QCOMPARE(t.dialogs.password_asks, 0);
    QCOMPARE(t.dialogs.told.size(), 1);
    QVERIFY(!t.w->S().Connected());
    QVERIFY(!t.Find<QLabel>("ImgConnect")->isVisible());
    QVERIFY(t.w->close());  // not connected: no question
    QVERIFY(t.dialogs.asked.isEmpty());
  }

  // The login dialog: the database and the user named, the password typed hidden and
  // given back; cancelled, none.
  void theLoginDialogAsksForAHiddenPassword() {
    WidgetDialogs real;
    QWidget parent;
    QString title, label;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    AnswerDialog<QInputDialog>(this, [&](QInputDialog* d) {
      title = d->windowTitle();
      label = d->labelText();
      echo = d->textEchoMode();
      QLineEdit* typed = d->findChild<QLineEdit*>();
      QVERIFY(typed);
      typed->setFocus();
      TypeText(typed, QStringLiteral("секрет 1"));
      QTest::keyClick(typed, Qt::Key_Return);
    });
    const std::optional<QString> given = real.Password(
        &parent, QStringLiteral("localhost:/data/cladr.fdb"), QStringLiteral("NORVIK_OP"));
    QCOMPARE(given, std::optional<QString>(QStringLiteral("секрет 1")));
    QCOMPARE(title, QStringLiteral("Вход в базу данных"));
    QCOMPARE(
        label,
        QStringLiteral("База данных: localhost:/data/cladr.fdb\nПользователь: NORVIK_OP\nПароль:"));
    QCOMPARE(echo, QLineEdit::Password);
    AnswerDialog<QInputDialog>(this, [](QInputDialog* d) { d->reject(); });
    QCOMPARE(real.Password(&parent, QStringLiteral("DB"), QStringLiteral("NORVIK_OP")),
             std::nullopt);
  }

  // The connection's error reaches the operator in the window's own message box.
  void aConnectionErrorIsShownInAMessageBox() {
    QTemporaryDir dir;
    WindowOptions o;
    o.ini_path = (dir.path() + QStringLiteral("/zuviduv.ini")).toStdString();
    o.files_dir = dir.path().toStdString();
    MainWindow w(o);  // the real dialogs; DBName "DB": no such database
    w.show();
    QString shown;
    AnswerDialog<QMessageBox>(this, [&](QMessageBox* box) {
      shown = box->text();
      box->accept();
    });
    w.ShowPage(MainWindow::kRestore);
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("btnEnable")), Qt::LeftButton);
    QVERIFY2(shown.contains(QStringLiteral("DB")), qPrintable(shown));
    QVERIFY(!w.S().Connected());
  }

  // A server that refuses the preset account: "Ошибка при подключении к " with the reason,
  // then the login dialog for the operator's account; no password: refused and told; the
  // right one: connected (by the prompted attempt, so without the indicator).
  void aRefusedLoginIsToldAndThePasswordAsked() {
    std::map<std::string, std::string> server = TestServer();
    if (server.empty()) {
      if (InCi()) QFAIL("the Firebird server of the tests is not running in CI");
      QSKIP("no Firebird server set up (scripts/fb_server.sh start)");
    }
    const std::string db = server["database"];  // localhost/PORT:path
    TestWindow t(true, db.c_str());
    t.w->S().preset = Credentials{server["user"], server["password"] + "-not"};
    t.w->S().settings.UserName = server["operator_user"];
    t.w->ShowPage(MainWindow::kRestore);
    t.Click("btnEnable");
    QCOMPARE(t.dialogs.password_asks, 1);
    QCOMPARE(t.dialogs.password_asked.value(0),
             ToQ(db) + QLatin1Char('|') + ToQ(server["operator_user"]));
    QCOMPARE(t.dialogs.told.size(), 2);
    QVERIFY2(t.dialogs.told[0].startsWith(QStringLiteral("Ошибка при подключении к ") + ToQ(db)),
             qPrintable(t.dialogs.told[0]));
    QVERIFY(!t.w->S().Connected());
    t.dialogs.told.clear();
    t.dialogs.password = ToQ(server["operator_password"]);
    t.Click("btnEnable");
    QCOMPARE(t.dialogs.password_asks, 2);
    // The silent attempt's failure again, and nothing else.
    QVERIFY2(t.dialogs.told.size() == 1, qPrintable(t.dialogs.told.join(QLatin1Char('|'))));
    QVERIFY(t.w->S().Connected());
    QVERIFY(!t.Find<QLabel>("ImgConnect")->isVisible());
    QStringList status;
    for (QLabel* l : t.w->statusBar()->findChildren<QLabel*>()) status << l->text();
    QVERIFY(status.contains(QStringLiteral("Подключено")));
  }

  void aMissingTableIsNamedInItsMessage() {
    TestWindow t(/*with_db=*/false);
    t.w->ShowPage(MainWindow::kFile);
    // The folder was made for this test and nothing wrote a table there, so the path is certain
    // not to exist.
    const QString missing = t.dir.path() + QStringLiteral("/адреса.dbf");
    t.Find<QLineEdit>("fedtDBF")->setText(missing);
    t.Click("btnOpenDBF");
    QCOMPARE(t.dialogs.told.size(), 1);
    QVERIFY2(t.dialogs.told[0].contains(missing), qPrintable(t.dialogs.told[0]));
    // A message of the engines in cp1251 stays as it is.
    QCOMPARE(MessageToQ("Не заданы имена полей"), QStringLiteral("Не заданы имена полей"));
  }

  // Every error path of the window tells the operator in Russian: each message it shows has
  // Cyrillic words, and one about a file names that file.
  void everyErrorPathTellsInRussian() {
    TestWindow t;
    QStringList faults;
    // Runs what and looks at the one message it must show.
    auto expect = [&](const QString& what, const std::function<void()>& act,
                      const QString& names = QString()) {
      t.dialogs.told.clear();
      act();
      if (t.dialogs.told.isEmpty()) {
        faults << what + QStringLiteral(": no message");
        return;
      }
      for (const QString& m : t.dialogs.told) {
        // Russian words of its own, not only in the file's name.
        static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]{2,}"));
        QString own = m;
        if (!names.isEmpty()) own.remove(names);
        own.remove(t.dir.path());
        own.remove(QRegularExpression(QStringLiteral("[^ :]*\\.dbf")));
        if (!cyrillic.match(own).hasMatch()) faults << what + QStringLiteral(": Latin only: ") + m;
        if (!names.isEmpty() && !m.contains(names))
          faults << what + QStringLiteral(": does not name ") + names + QStringLiteral(": ") + m;
      }
    };
    const QString missing = t.dir.path() + QStringLiteral("/нет такой.dbf");
    const QString damaged = t.dir.path() + QStringLiteral("/испорчена.dbf");
    { std::ofstream(damaged.toStdString()) << "not a table at all"; }
    const QString addresses = t.dir.path() + QStringLiteral("/адреса.dbf");
    norvik::test::WriteTable(
        addresses.toStdString(),  // the file system's UTF-8 name
        {norvik::test::CharField("ADRFACT", 60), norvik::test::CharField("ADRNEW", 80),
         norvik::test::NumField("MARK", 1)},
        {{"муром г,ленина ул", "", "1"}});
    auto* file = t.Find<QLineEdit>("fedtDBF");

    // The table file.
    file->setText(missing);
    expect(
        QStringLiteral("Open DBF, no such file"), [&] { t.Click("btnOpenDBF"); }, missing);
    file->setText(damaged);
    expect(
        QStringLiteral("Open DBF, not a table"), [&] { t.Click("btnOpenDBF"); }, damaged);
    // The record commands with no table open.
    t.w->ShowPage(MainWindow::kDebug);
    expect(QStringLiteral("F2 with no table"), [&] { t.Click("btnCorrectAdr1"); });
    expect(QStringLiteral("F4 with no table"), [&] {
      t.Find<QLineEdit>("edtResult")->setText(QStringLiteral(",МУРОМ Г"));
      t.Click("btnReplaceAdr1");
    });
    expect(QStringLiteral("Найти with no table"), [&] {
      t.Find<QLineEdit>("edtSearch")->setText(QStringLiteral("ленина"));
      t.Click("btnFind");
    });
    // The runs on a table that lacks their fields.
    file->setText(addresses);
    t.w->ShowPage(MainWindow::kFile);
    for (const char* run : {"btnCorrectIDX", "btnSetNSP", "btnSetULC", "btnDivideAdr",
                            "btnCorrectPost", "btnCorrectPost2"})
      expect(
          QString::fromLatin1(run) + QStringLiteral(", fields missing"), [&] { t.Click(run); },
          QFileInfo(addresses).fileName());
    t.Find<QComboBox>("edtFAdres")->setEditText(QStringLiteral("НЕТ_ПОЛЯ"));
    expect(
        QStringLiteral("Коррекция, no source field"), [&] { t.Click("btnCorrectDB"); },
        QFileInfo(addresses).fileName());
    t.Find<QComboBox>("edtFAdres")->setEditText(QStringLiteral("ADRFACT"));
    // A number field given a text in the grid.
    t.Click("btnOpenDBF");
    auto* grid = t.Find<QTableView>("grSQL");
    expect(QStringLiteral("a text into a number field"), [&] {
      grid->model()->setData(grid->model()->index(0, 2), QStringLiteral("x"), Qt::EditRole);
    });
    // The code boxes and lists.
    t.w->ShowPage(MainWindow::kRestore);
    auto* town = t.Find<QLineEdit>("edtCTOWN");
    town->clear();
    expect(QStringLiteral("a code that is not a number"),
           [&] { TypeText(town, QStringLiteral("x")); });
    expect(QStringLiteral("Restore Obj with a code that is not a number"),
           [&] { t.Click("btnRestore"); });
    town->clear();
    // The console.
    t.w->ShowPage(MainWindow::kDebug);
    auto* sql = t.Find<QPlainTextEdit>("memSQL");
    sql->setPlainText(QStringLiteral("select nothing from nowhere"));
    expect(QStringLiteral("a statement the database rejects"), [&] { t.Click("btnRunSQL"); });
    sql->setPlainText(QStringLiteral("update CLNAME set NAME = NAME where 1 = 0"));
    expect(QStringLiteral("a statement without rows"), [&] { t.Click("btnRunSQL"); });
    sql->clear();
    expect(QStringLiteral("an empty statement"), [&] { t.Click("btnRunSQL"); });
    // A database that is not there.
    TestWindow none(/*with_db=*/false);
    none.w->ShowPage(MainWindow::kRestore);
    none.dialogs.told.clear();
    none.Click("btnEnable");
    for (const QString& m : none.dialogs.told)
      if (!QRegularExpression(QStringLiteral("[А-Яа-яЁё]{2,}")).match(m).hasMatch())
        faults << QStringLiteral("no database: Latin only: ") + m;
    if (none.dialogs.told.isEmpty()) faults << QStringLiteral("no database: no message");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  void f1ShowsTheHelpPage() {
    TestWindow t;
    t.w->show();
    t.w->activateWindow();
    // Qt fires window shortcuts only in the active window, and activation arrives later as an
    // event, hence the wait before the key.
    QVERIFY(QTest::qWaitForWindowActive(t.w.get()));
    QTest::keyClick(t.w.get(), Qt::Key_F1);
    QVERIFY(t.w->HelpWindow());
    QVERIFY(t.w->HelpWindow()->isVisible());
    const QString help = t.w->HelpWindow()->findChild<QTextBrowser*>()->toPlainText();
    QVERIFY(help.contains(QStringLiteral("Коррекция")));
    QVERIFY(help.contains(QStringLiteral("F4")));
    SaveScreenshot(t.w->HelpWindow(), QStringLiteral("6-help"));
  }

  void memosAreSavedAsCp1251Lines() {
    TestWindow t;
    auto* address = t.Find<QLineEdit>("edtAddress");
    TypeText(address, QStringLiteral("муром г,ленина ул"));
    t.Click("btnCheckNew2");
    t.w->ShowPage(MainWindow::kReport);
    t.Click("btnSaveReport");
    const std::string report = Slurp(t.File("report.txt"));
    // rfind with position 0 tests for a prefix: the saved report must begin with this line, not
    // just hold it somewhere.
    QVERIFY(report.rfind("Проверка адреса \"муром г,ленина ул\"\r\n", 0) == 0);
    QVERIFY(report.find("Region   = 33\r\n") != std::string::npos);
    auto* sql = t.Find<QPlainTextEdit>("memSQL");
    sql->setPlainText(QStringLiteral("первая\nвторая"));
    t.Click("btnSaveResult");
    // The memo's bare line feeds become CR LF, and the last line gets one too although the memo's
    // text has none at its end.
    QCOMPARE(Slurp(t.File("monitor.txt")), std::string("первая\r\nвторая\r\n"));
    t.Click("btnClearLog");
    QCOMPARE(sql->toPlainText(), QString());
  }

  void windowSizeIsRemembered() {
    // Two windows run in turn over this one folder, which TestWindow, with its single window per
    // folder, can't offer. The dialogs are declared before both windows since the options keep a
    // bare pointer to them.
    QTemporaryDir dir;
    WindowOptions o;
    o.ini_path = (dir.path() + QStringLiteral("/zuviduv.ini")).toStdString();
    ScriptedDialogs d;
    o.dialogs = &d;
    {
      MainWindow w(o);
      w.show();
      w.resize(1100, 760);
      // A shown window may take its new size only after events are handled, so the comparison is
      // retried for a while instead of made once.
      QTRY_COMPARE(w.size(), QSize(1100, 760));
    }
    // The first window ended with its block, so its size has been stored by the time this one
    // reads it. This one is never shown: the size must be set on construction.
    MainWindow again(o);
    QCOMPARE(again.size(), QSize(1100, 760));
  }

  // "Потоков:" starts at one worker per core, is kept in the window's own settings file
  // (never in zuviduv.ini) and is there again in the next window; a kept count the
  // machine's cores do not reach is cut to them.
  void jobsBoxDefaultsToTheCoresAndIsRemembered() {
    // hardware_concurrency may return 0 when the count is unknown; one worker is the least the box
    // allows.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    QTemporaryDir dir;
    WindowOptions o;
    o.ini_path = (dir.path() + QStringLiteral("/zuviduv.ini")).toStdString();
    const QString window_ini = dir.path() + QStringLiteral("/norvik-window.ini");
    ScriptedDialogs d;
    o.dialogs = &d;
    // The value must lie within the box's range of 1 to cores, or the spin box would clamp it: 8
    // cores give 2, a single core gives 1.
    const int chosen = cores > 1 ? 2 : 1;
    {
      MainWindow w(o);
      auto* jobs = w.findChild<QSpinBox*>(QStringLiteral("spnJobs"));
      QVERIFY(jobs);
      QCOMPARE(jobs->value(), cores);
      QCOMPARE(jobs->minimum(), 1);
      QCOMPARE(jobs->maximum(), cores);
      QCOMPARE(w.S().file.jobs, cores);
      jobs->setValue(chosen);
      // The session follows the box at once, without waiting for the window to close.
      QCOMPARE(w.S().file.jobs, chosen);
    }
    const QSettings kept(window_ini, QSettings::IniFormat);
    QCOMPARE(kept.value(QStringLiteral("Run/Jobs")).toInt(), chosen);
    const std::string settings = Slurp(o.ini_path);
    // Finding a key that belongs there proves the file was written and read, which gives the
    // absence of "Jobs" on the next line its meaning.
    QVERIFY(settings.find("DBFName=") != std::string::npos);
    QVERIFY(settings.find("Jobs") == std::string::npos);
    {
      MainWindow again(o);
      QCOMPARE(again.findChild<QSpinBox*>(QStringLiteral("spnJobs"))->value(), chosen);
      QCOMPARE(again.S().file.jobs, chosen);
    }
    // The temporary QSettings saves its change when it is destroyed at the end of this statement,
    // before the next window reads the file. The previous window has already ended, so it can't
    // write its own count over this one. With 4 cores the file holds 104 and the box must show 4.
    QSettings(window_ini, QSettings::IniFormat).setValue(QStringLiteral("Run/Jobs"), cores + 100);
    MainWindow more(o);
    QCOMPARE(more.findChild<QSpinBox*>(QStringLiteral("spnJobs"))->value(), cores);
    QCOMPARE(more.S().file.jobs, cores);
  }

  // Closing the window writes zuviduv.ini once, with the database and the table box.
  void settingsAreWrittenOnceWhenTheWindowEnds() {
    auto t = std::make_unique<TestWindow>();
    // Connected through the session, so closing asks its question; the dialogs' default yes lets
    // it pass.
    t->w->S().ConnectDatabase();
    t->Find<QLineEdit>("fedtDBF")->setText(QStringLiteral("/data/список.dbf"));
    // The watch starts after the fixture has written its own zuviduv.ini, so that write isn't
    // counted.
    FileWrites writes(t->dir.path(), "zuviduv.ini");
    QVERIFY(t->w->close());
    t->w.reset();
    // Counted over close() and destruction together: one of them may write, not both.
    QCOMPARE(writes.Take(), 1);
    // The whole file is compared, so an extra key, another order or a changed database path would
    // fail.
    QCOMPARE(Slurp(t->Ini()),
             std::string("[INIT]\r\nDBName=" NORVIK_SAMPLE_DB "\r\nDBFName=/data/список.dbf\r\n"));
  }

  // A picture of each page as the operator sees it after some work, in the build folder, at
  // the usual size and at 760 x 560: no control overlaps another or is cut by its parent, none
  // is narrower than its caption, no edit box is squeezed.
  void screenshotsOfEveryPage() {
    TestWindow t;
    t.w->show();
    auto* bad = t.Find<QComboBox>("edtBadAdres");
    bad->setFocus();
    TypeText(bad, QStringLiteral("г. юрьевец, ул. ленина, д.17 кв.118"));
    t.Click("btnCorrectC");
    t.Click("btnCheckNew2");
    t.Click("btnCorrectM");  // its mark, doubts and alternatives on the page too
    const char* const names[] = {"1-check", "2-restore-page", "3-file", "4-debug", "5-report"};
    QStringList faults;
    for (const QSize size : {QSize(1000, 720), QSize(760, 560)}) {
      t.w->resize(size);
      QTRY_COMPARE(t.w->size(), size);
      const bool small = size.width() < 1000;
      for (int page = 0; page < 5; ++page) {
        t.w->ShowPage(page);
        QApplication::processEvents();
        const QString name =
            QString::fromLatin1(names[page]) + (small ? QStringLiteral("-small") : QString());
        SaveScreenshot(t.w.get(), name);
        for (const QString& f : LayoutFaults(t.w.get())) faults << name + QStringLiteral(": ") + f;
      }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }
};

// Hands the group to the test program, which runs it under the name "shell" and destroys it
// afterwards.
std::unique_ptr<QObject> MakeShellTests() { return std::make_unique<ShellTests>(); }

}  // namespace norvik::gui::test

#include "test_gui_shell.moc"
