// The pages "Проверка" and "Восстановление" and the object search, driven as an operator
// would: typed text, clicks and keys.
#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "case_file.h"
#include "gui/code_list.h"
#include "gui/match_view.h"
#include "gui_fixture.h"
#include "jobs/engine.h"
#include "match/match_index.h"

namespace norvik::gui::test {

namespace {

// clear() empties the box in one step and the text then arrives key by key, so slots on the box's
// text signals run for each partial text too: "33" is seen as "", "3" and "33". Tests rely on this
// where typing a code refreshes lists; setText would not emit textEdited.
void TypeInto(QLineEdit* e, const QString& text) {
  e->clear();
  TypeText(e, text);
}

// Picks the line of a pick list with the arrow keys, as the operator would.
void PickLine(QComboBox* list, const QString& line) {
  // findText compares the whole line, case included, so callers pass name, tab and code exactly as
  // listed, and a missing line gives -1. A failed check leaves only this helper: the test that
  // called it runs on, with the failure already recorded.
  const int at = list->findText(line);
  QVERIFY2(at >= 0, qPrintable(QStringLiteral("no line ") + line));
  // Each key moves the list by one line, so slots on its current line also run for the lines
  // passed on the way. At most one of the two loops does anything.
  list->setFocus();
  while (list->currentIndex() < at) QTest::keyClick(list, Qt::Key_Down);
  while (list->currentIndex() > at) QTest::keyClick(list, Qt::Key_Up);
  QCOMPARE(list->currentText(), line);
}

// The darkest grey of the pixels of img within r (0 black .. 255 white).
int Darkest(const QImage& img, const QRect& r) {
  int darkest = 255;
  for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), img.height() - 1); ++y)
    for (int x = std::max(r.left(), 0); x <= std::min(r.right(), img.width() - 1); ++x)
      darkest = std::min(darkest, qGray(img.pixel(x, y)));
  return darkest;
}

}  // namespace

class CheckPageTests : public QObject {
  Q_OBJECT
 private slots:
  void checkNewShowsTheReportAndTheClassifierText() {
    TestWindow t;
    TypeInto(t.Find<QLineEdit>("edtAddress"),
             QStringLiteral(",602200,владимирская обл,,муром г,,ленина ул,д 5"));
    t.Click("btnCheckNew2");
    const QStringList memo =
        t.Find<QPlainTextEdit>("Memo1")->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(
        memo.value(0),
        QStringLiteral("Проверка адреса \",602200,владимирская обл,,муром г,,ленина ул,д 5\""));
    QVERIFY(memo.contains(QStringLiteral("Index    = 602200")));
    QVERIFY(memo.contains(QStringLiteral("Region   = 33")));
    QVERIFY(memo.contains(QStringLiteral("Town     = 5")));
    QVERIFY(memo.contains(QStringLiteral("Street   = 12")));
    QVERIFY(!memo.join(QLatin1Char('|')).contains(QStringLiteral("Обнаружено ошибок")));
    QCOMPARE(t.Find<QLineEdit>("edtResult")->text(),
             QStringLiteral("602200,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ЛЕНИНА УЛ,Д 5,,"));
    // The bottom panel's button does the same.
    TypeInto(t.Find<QLineEdit>("edtAddress"), QStringLiteral("муром г,небывалая ул,5"));
    t.Click("btnCheckNew");
    QVERIFY(t.Find<QPlainTextEdit>("Memo1")->toPlainText().contains(
        QStringLiteral("Обнаружено ошибок: 1")));
    QVERIFY(t.dialogs.told.isEmpty());
    QCOMPARE(t.Find<QLabel>("lblVersion")->text(), QStringLiteral("Norvik  V4.0 12.01.07"));
  }

  void eachCorrectionButtonRunsItsEngine() {
    TestWindow t;
    auto* bad = t.Find<QComboBox>("edtBadAdres");
    auto* address = t.Find<QLineEdit>("edtAddress");
    auto* memo = t.Find<QPlainTextEdit>("Memo1");
    bad->setFocus();
    TypeText(bad, QStringLiteral("муром г пролеттарская ул 96-89"));
    t.Click("btnCorrect3");
    QCOMPARE(address->text(), QStringLiteral("МУРОМ Г,ПРОЛЕТАРСКИЙ УЛ,96,89"));
    t.Click("btnCorrectC");
    QCOMPARE(address->text(), QStringLiteral("МУРОМ Г,ПРОЛЕТАРСКАЯ УЛ,96,89"));
    t.Click("btnCorrectW");
    QCOMPARE(address->text(), QStringLiteral(",МУРОМ Г,,ПРОЛЕТТАРСКАЯ УЛ,96,89"));
    QVERIFY(
        memo->toPlainText().contains(QStringLiteral("МУРОМ Г ПРОЛЕТТАРСКАЯ УЛ 96-89")));  // trace
    // "Correct Cod": the codes of the restoration page in, the codes found out.
    TypeInto(t.Find<QLineEdit>("edtCREGN"), QStringLiteral("33"));
    t.Click("btnCorrectCod");
    QCOMPARE(address->text(), QStringLiteral("МУРОМ Г,ПРОЛЕТАРСКАЯ УЛ,96,89"));
    QCOMPARE(t.Find<QLineEdit>("edtCREGN")->text(), QStringLiteral("33"));
    QCOMPARE(t.Find<QLineEdit>("edtCDIST")->text(), QStringLiteral("0"));
    QCOMPARE(t.Find<QLineEdit>("edtCTOWN")->text(), QStringLiteral("5"));
    QCOMPARE(t.Find<QLineEdit>("edtCPNKT")->text(), QStringLiteral("0"));
    QCOMPARE(t.Find<QLineEdit>("edtCSTRT")->text(), QStringLiteral("21"));
    // "Correct S Cod": the street within those codes.
    bad->clearEditText();
    TypeText(bad, QStringLiteral("ленина"));
    t.Click("btnCorrectS");
    QCOMPARE(address->text(), QStringLiteral(",ЛЕНИНА УЛ"));
    // A code box that is not a number: a message, the address box unchanged.
    TypeInto(t.Find<QLineEdit>("edtCTOWN"), QStringLiteral("x"));
    t.dialogs.told.clear();
    t.Click("btnCorrectS");
    QCOMPARE(t.dialogs.told.size(), 1);
    QCOMPARE(address->text(), QStringLiteral(",ЛЕНИНА УЛ"));
  }

  void correctMShowsTheMatchAndItsDoubtsInTheReport() {
    TestWindow t;
    auto* bad = t.Find<QComboBox>("edtBadAdres");
    auto* address = t.Find<QLineEdit>("edtAddress");
    auto* memo = t.Find<QPlainTextEdit>("Memo1");
    bad->setFocus();
    TypeText(bad, QStringLiteral("муром г пролеттарская ул 96-89"));
    t.Click("btnCorrectM");
    QCOMPARE(address->text(),
             QStringLiteral(",602256,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,ПРОЛЕТАРСКАЯ УЛ,96,,89"));
    QCOMPARE(memo->toPlainText(),
             QStringLiteral("Отметка 0, код 330000050000021, уверенность 1.000"));
    // The index is read once for the session, not for every address.
    const match::MatchIndex* index = jobs::SessionMatchIndex(t.w->S()).get();
    QVERIFY(index);
    // A name two objects share: the mark says so and the other one is listed.
    bad->clearEditText();
    TypeText(bad, QStringLiteral("Бутылицы"));
    t.Click("btnCorrectM");
    QCOMPARE(address->text(),
             QStringLiteral(",601961,ВЛАДИМИРСКАЯ ОБЛ,КОВРОВСКИЙ Р-Н,,БУТЫЛИЦЫ Д,,,,"));
    QCOMPARE(memo->toPlainText().split(QLatin1Char('\n')),
             QStringList({QStringLiteral("Отметка 8, код 330070000060000, уверенность 0.300"),
                          QStringLiteral("подходит и другой объект"),
                          QStringLiteral("вариант: 602112,ВЛАДИМИРСКАЯ ОБЛ,МЕЛЕНКОВСКИЙ Р-Н,,"
                                         "БУТЫЛИЦЫ С,,,,")}));
    QCOMPARE(jobs::SessionMatchIndex(t.w->S()).get(), index);
    QVERIFY(t.dialogs.told.isEmpty());
    SaveScreenshot(t.w.get(), QStringLiteral("1-check-correct-m"));
  }

  // "Correct M" shows its mark, doubts and alternatives under the address box; picking an
  // alternative puts it into the address box; another button hides them.
  void correctMShowsItsMarkDoubtsAndAlternativesWhereTheResultIs() {
    TestWindow t;
    auto* bad = t.Find<QComboBox>("edtBadAdres");
    auto* address = t.Find<QLineEdit>("edtAddress");
    auto* view = t.Find<QWidget>("grpMatch");
    auto* list = t.Find<QListWidget>("lstMatch");
    QVERIFY(!view->isVisible());
    bad->setFocus();
    TypeText(bad, QStringLiteral("Бутылицы"));
    t.Click("btnCorrectM");
    QVERIFY(view->isVisible());
    QCOMPARE(t.Find<QLabel>("lblMatchMark")->text(),
             QStringLiteral("Отметка 8: подходит и другой объект (код 330070000060000)"));
    QCOMPARE(t.Find<QLabel>("lblMatchDoubts")->text(), QStringLiteral("подходит и другой объект"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(),
             QStringLiteral("ответ: 601961,ВЛАДИМИРСКАЯ ОБЛ,КОВРОВСКИЙ Р-Н,,БУТЫЛИЦЫ Д,,,,"));
    QCOMPARE(list->item(1)->text(),
             QStringLiteral("вариант: 602112,ВЛАДИМИРСКАЯ ОБЛ,МЕЛЕНКОВСКИЙ Р-Н,,БУТЫЛИЦЫ С,,,,"));
    SaveScreenshot(t.w.get(), QStringLiteral("1-check-match-alternatives"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    QCOMPARE(address->text(),
             QStringLiteral(",602112,ВЛАДИМИРСКАЯ ОБЛ,МЕЛЕНКОВСКИЙ Р-Н,,БУТЫЛИЦЫ С,,,,"));
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(address->text(),
             QStringLiteral(",601961,ВЛАДИМИРСКАЯ ОБЛ,КОВРОВСКИЙ Р-Н,,БУТЫЛИЦЫ Д,,,,"));
    // A sure answer: mark 0, no doubts, the answer alone.
    bad->clearEditText();
    TypeText(bad, QStringLiteral("муром г пролеттарская ул 96-89"));
    t.Click("btnCorrectM");
    QCOMPARE(t.Find<QLabel>("lblMatchMark")->text(),
             QStringLiteral("Отметка 0: уверенно (код 330000050000021)"));
    QVERIFY(!t.Find<QLabel>("lblMatchDoubts")->isVisible());
    QCOMPARE(list->count(), 1);
    // Another engine's result is not the match's: the view goes.
    t.Click("btnCorrectC");
    QVERIFY(!view->isVisible());
    QVERIFY(t.dialogs.told.isEmpty());

    const std::vector<norvik::test::Case> cases = norvik::test::LoadCases("gui/match_doubts.txt");
    QVERIFY(cases.size() >= 7);
    for (const norvik::test::Case& c : cases) QCOMPARE(DoubtText(c[0]), ToQ(c[1]));
    QCOMPARE(MarkText(5), QStringLiteral("Отметка 5: слово не распознано или распознано неточно; "
                                         "объект или улица не найдены"));
  }

  void restoreLevelByLevelAndFillCodesBack() {
    TestWindow t;
    t.w->ShowPage(MainWindow::kRestore);
    TypeInto(t.Find<QLineEdit>("edtCREGN"), QStringLiteral("33"));
    QVERIFY(t.Find<QComboBox>("cbxDISTList")->findText(QStringLiteral("АЛЕКСАНДРОВСКИЙ Р-Н\t1")) >
            0);
    PickLine(t.Find<QComboBox>("cbxDISTList"), QStringLiteral("АЛЕКСАНДРОВСКИЙ Р-Н\t1"));
    QCOMPARE(t.Find<QLineEdit>("edtCDIST")->text(), QStringLiteral("1"));
    QCOMPARE(t.Find<QLineEdit>("edtCTOWN")->text(), QStringLiteral("0"));
    PickLine(t.Find<QComboBox>("cbxTOWNList"), QStringLiteral("АЛЕКСАНДРОВ Г\t1"));
    QCOMPARE(t.Find<QLineEdit>("edtCTOWN")->text(), QStringLiteral("1"));
    // The locality box stayed "0", so its list of streets is the one of town 0 still; a
    // double click on the box fills it for the town picked.
    QTest::mouseDClick(t.Find<QLineEdit>("edtCPNKT"), Qt::LeftButton);
    PickLine(t.Find<QComboBox>("cbxSTREETList"), QStringLiteral("ЛЕНИНА УЛ\t7"));
    QCOMPARE(t.Find<QLineEdit>("edtCSTRT")->text(), QStringLiteral("7"));
    TypeInto(t.Find<QLineEdit>("edtNums"), QStringLiteral("5,1,3"));
    t.Click("btnRestore");
    QVERIFY2(t.dialogs.told.isEmpty(), qPrintable(t.dialogs.told.join(QLatin1Char('\n'))));
    QCOMPARE(t.Find<QLineEdit>("edtResult")->text(),
             QStringLiteral(
                 "601650,ВЛАДИМИРСКАЯ ОБЛ,АЛЕКСАНДРОВСКИЙ Р-Н,АЛЕКСАНДРОВ Г,,ЛЕНИНА УЛ,5,1,3"));
    QCOMPARE(t.Find<QLineEdit>("edtCKLADR")->text(), QStringLiteral("330010010000007"));
    SaveScreenshot(t.w.get(), QStringLiteral("2-restore"));

    // Double click on the region code empties the region and district codes; emptying the
    // district asks for the towns of no region, which ends there with a message.
    QTest::mouseDClick(t.Find<QLineEdit>("edtCREGN"), Qt::LeftButton);
    QCOMPARE(t.Find<QLineEdit>("edtCREGN")->text(), QString());
    QCOMPARE(t.Find<QLineEdit>("edtCDIST")->text(), QString());
    QCOMPARE(t.Find<QLineEdit>("edtCTOWN")->text(), QStringLiteral("1"));
    QCOMPARE(t.Find<QComboBox>("cbxDISTList")->count(), 1);
    QCOMPARE(t.dialogs.told.size(), 1);
    t.dialogs.told.clear();
    // "Fill Codes" brings the codes back from the check line.
    TypeInto(t.Find<QLineEdit>("edtResult"),
             QStringLiteral(",601650,ВЛАДИМИРСКАЯ ОБЛ,АЛЕКСАНДРОВСКИЙ Р-Н,АЛЕКСАНДРОВ Г,,ЛЕНИНА "
                            "УЛ,Д 5,КОРП 1,КВ 3"));
    t.Click("btnFillCodes");
    QCOMPARE(t.Find<QLineEdit>("edtCREGN")->text(), QStringLiteral("33"));
    QCOMPARE(t.Find<QLineEdit>("edtCDIST")->text(), QStringLiteral("1"));
    QCOMPARE(t.Find<QLineEdit>("edtCTOWN")->text(), QStringLiteral("1"));
    QCOMPARE(t.Find<QLineEdit>("edtCPNKT")->text(), QStringLiteral("0"));
    QCOMPARE(t.Find<QLineEdit>("edtCSTRT")->text(), QStringLiteral("7"));
    QCOMPARE(t.Find<QComboBox>("cbxTOWNList")->currentText(), QStringLiteral("АЛЕКСАНДРОВ Г\t1"));
    QCOMPARE(t.Find<QComboBox>("cbxSTREETList")->currentText(), QStringLiteral("ЛЕНИНА УЛ\t7"));
    QCOMPARE(t.Find<QLineEdit>("edtNums")->text(), QStringLiteral("Д 5,КОРП 1,К 3"));
    // "Отбор" keeps the streets holding the typed text.
    auto* streets = t.Find<QComboBox>("cbxSTREETList");
    streets->setFocus();
    streets->clearEditText();
    TypeText(streets, QStringLiteral("гагар"));
    t.Click("btnSelectStreet");
    QCOMPARE(streets->count(), 1);
    QCOMPARE(streets->currentText(), QStringLiteral("ГАГАРИНА УЛ\t2"));
    QVERIFY(t.dialogs.told.isEmpty());
  }

  // The region list shows the region its code box names; the lists show each line's code
  // apart from the name and dimmed, in the box and in the open list; the texts stay whole.
  void pickListsShowTheirCodesApartAndTheRegionOfItsCode() {
    TestWindow t;
    t.w->ShowPage(MainWindow::kRestore);
    auto* regions = t.Find<QComboBox>("cbxREGNList");
    QCOMPARE(regions->currentText(), QString());
    TypeInto(t.Find<QLineEdit>("edtCREGN"), QStringLiteral("33"));
    QCOMPARE(regions->currentText(), QStringLiteral("ВЛАДИМИРСКАЯ ОБЛ\t33"));
    // A code under two names: the later line, the newer name.
    TypeInto(t.Find<QLineEdit>("edtCREGN"), QStringLiteral("52"));
    QCOMPARE(regions->currentText(), QStringLiteral("НИЖЕГОРОДСКАЯ ОБЛ\t52"));
    TypeInto(t.Find<QLineEdit>("edtCREGN"), QStringLiteral("33"));
    QCOMPARE(regions->currentText(), QStringLiteral("ВЛАДИМИРСКАЯ ОБЛ\t33"));
    QVERIFY2(t.dialogs.told.isEmpty(), qPrintable(t.dialogs.told.join(QLatin1Char('\n'))));
    QCOMPARE(SplitCodeLine(QStringLiteral("АЛЕКСАНДРОВ Г\t1")).name,
             QStringLiteral("АЛЕКСАНДРОВ Г"));
    QCOMPARE(SplitCodeLine(QStringLiteral("АЛЕКСАНДРОВ Г\t1")).code, QStringLiteral("1"));

    // The box, not being edited: the name in the text's colour, the code at the right end,
    // lighter.
    t.Find<QLineEdit>("edtNums")->setFocus();
    QLineEdit* box = regions->lineEdit();
    QVERIFY(qobject_cast<CodeLineEdit*>(box));
    const QImage shown = box->grab().toImage();
    const int w = shown.width(), h = shown.height();
    const int code = Darkest(shown, QRect(w - 30, 0, 30, h));
    const int name = Darkest(shown, QRect(0, 0, 60, h));
    QVERIFY2(name < 90 && code > name + 40 && code < 230,
             qPrintable(QStringLiteral("name %1, code %2").arg(name).arg(code)));
    // Nothing between the name and the code: the code is not run into the name.
    const QFontMetrics fm(box->font());
    const int nameEnd = 4 + fm.horizontalAdvance(QStringLiteral("ВЛАДИМИРСКАЯ ОБЛ"));
    QCOMPARE(Darkest(shown, QRect(nameEnd + 8, 0, w - 30 - nameEnd - 16, h)),
             qGray(box->palette().color(QPalette::Base).rgb()));

    // The open list draws its lines the same way.
    regions->showPopup();
    QAbstractItemView* view = regions->view();
    QVERIFY(qobject_cast<CodeLineDelegate*>(view->itemDelegate()));
    const QModelIndex line = view->model()->index(2, 0);  // АЛТАЙ РЕСП 4 (not the picked one)
    const QRect r = view->visualRect(line);
    const QImage list = view->viewport()->grab(r).toImage();
    const int listCode = Darkest(list, QRect(list.width() - 24, 0, 24, list.height()));
    const int listName = Darkest(list, QRect(0, 0, 50, list.height()));
    QVERIFY2(listName < 90 && listCode > listName + 40,
             qPrintable(QStringLiteral("name %1, code %2").arg(listName).arg(listCode)));
    SaveScreenshot(view->window(), QStringLiteral("2-restore-list"));
    regions->hidePopup();
  }

  void regionListDoubleClickCopiesItToTheClipboard() {
    TestWindow t;
    t.w->ShowPage(MainWindow::kRestore);
    // The click goes to the combo box's inner line edit, the widget that lies under the mouse when
    // an operator clicks the text.
    QTest::mouseDClick(t.Find<QComboBox>("cbxREGNList")->lineEdit(), Qt::LeftButton);
    const QString text = QApplication::clipboard()->text();
    QVERIFY(text.startsWith(QStringLiteral(" \t0\r\nАГИНСКИЙ БУРЯТСКИЙ АО\t80\r\n")));
    QCOMPARE(text.count(QStringLiteral("\r\n")), 94);
  }

  void objectSearchListsObjectsInTheSqlMemo() {
    TestWindow t;
    t.w->ShowPage(MainWindow::kDebug);
    TypeInto(t.Find<QLineEdit>("edtSearch"), QStringLiteral("АЛЕКС"));
    t.Click("btnObjectList");
    const QStringList lines =
        t.Find<QPlainTextEdit>("memSQL")->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Поиск имени АЛЕКС"));
    QVERIFY(lines.contains(
        QStringLiteral("АЛЕКСАНДРОВ 33, 1, 1, 0, 0 Г (ВЛАДИМИРСКАЯ ОБЛ, АЛЕКСАНДРОВСКИЙ Р-Н)")));
    // Within one region.
    TypeInto(t.Find<QLineEdit>("edtSearch"), QStringLiteral("50,АЛЕКС"));
    t.Click("btnObjectList");
    const QString within = t.Find<QPlainTextEdit>("memSQL")->toPlainText();
    QVERIFY(within.contains(QStringLiteral("АЛЕКСАНДРОВО 50, 27, 0, 2, 0")));
    QVERIFY(!within.contains(QStringLiteral("АЛЕКСАНДРОВ 33")));
  }
};

// The class is known only in this source file, so the test program gets it through this function
// and owns the object returned.
std::unique_ptr<QObject> MakeCheckPageTests() { return std::make_unique<CheckPageTests>(); }

}  // namespace norvik::gui::test

#include "test_gui_check.moc"
