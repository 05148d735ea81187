/*
 * Lets the user pick or type an address as five levels of names and codes plus house numbers, and
 * turns codes into an address line and back. Most events pass through RestoreAct: Read copies the
 * widgets into page_, a handler works on page_ alone, and Show writes page_ back. page_ is the
 * state all handlers share, so a text still only in a widget is lost if Show runs without Read
 * before it.
 */
#include "gui/page_restore.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/code_list.h"
#include "gui/qt_text.h"
#include "restore/register_ids.h"

namespace norvik::gui {

namespace {

// This table and the four below are indexed by the level number, which is also cast to
// restore::Level, so all five keep the same order.
const char16_t* const kLevelCaption[5] = {u"Регион", u"Район", u"Город", u"Нас. пункт", u"Улица"};
const char16_t* const kBoxName[5] = {u"edtCREGN", u"edtCDIST", u"edtCTOWN", u"edtCPNKT",
                                     u"edtCSTRT"};
const char16_t* const kListName[5] = {u"cbxREGNList", u"cbxDISTList", u"cbxTOWNList",
                                      u"cbxSUBTOWNList", u"cbxSTREETList"};
const char16_t* const kBoxHint[5] = {
    u"Код региона (CODREG); двойной щелчок очищает коды региона, района, города и н/пункта",
    u"Код района (CODDISTR)", u"Код города (CODTOWN); двойной щелчок заполняет список н/пунктов",
    u"Код населенного пункта (CODPUNKT); двойной щелчок заполняет список улиц",
    u"Код улицы (CODSTREET)"};
const char16_t* const kListHint[5] = {u"Регионы; двойной щелчок копирует список в буфер обмена",
                                      u"Районы региона", u"Города района",
                                      u"Населенные пункты города", u"Улицы населенного пункта"};

// The line a pick list shows: its text, or, when that is blank or a picked line with
// another code than the code box says (not 0), the list's line of the box's code (the last one: of
// a code under two names the later line has the newer name). A typed text (a filter for
// "Отбор") stays as it is.
QString ShownLine(const QComboBox* list, const QString& text, const QString& box) {
  bool number = false;
  // An empty box or one with other characters than a number leaves number false, and the text is
  // then shown unchanged.
  const int code = box.toInt(&number);
  if (!number || code == 0) return text;  // 0: no object at this level, the blank line
  const CodeLine now = SplitCodeLine(text);
  const bool blank = text.trimmed().isEmpty();
  // A text without a code counts as typed by hand and is kept. With "12" in the box, a line of
  // code 12 stays as it is, while a line of code 7 goes on to the search below.
  if (!blank && (now.code.isEmpty() || now.code.toInt() == code)) return text;
  // Searching from the end makes the later of two equal codes win: with code 12 at indexes 3 and
  // 8, the line at 8 is returned.
  for (int i = list->count() - 1; i >= 0; --i) {
    const CodeLine line = SplitCodeLine(list->itemText(i));
    bool ok = false;
    if (line.code.toInt(&ok) == code && ok) return list->itemText(i);
  }
  // No line has the box's code, for instance because the list is still empty, so the text stays
  // even if it is blank.
  return text;
}

}  // namespace

// The three builders create the widgets that Show dereferences, so Show comes last. They also
// register buttons with the host, which must therefore be able to take AddStartControl calls while
// the page is being constructed.
RestorePage::RestorePage(WindowHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  auto* col = new QVBoxLayout(this);
  col->addLayout(BuildLevels());
  col->addLayout(BuildNumbers());
  col->addLayout(BuildButtons());
  col->addStretch(1);
  Show();
}

// The five levels: a pick list and a code box each, "Вкл" beside the region, "Отбор"
// beside the street.
QLayout* RestorePage::BuildLevels() {
  // Row 0 holds the headings, so level l sits in row l + 1 and the street, level 4, in row 5.
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Объект"), this), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Код"), this), 0, 2);
  for (int l = 0; l < 5; ++l) {
    const auto level = static_cast<restore::Level>(l);
    grid->addWidget(new QLabel(QString::fromUtf16(kLevelCaption[l]), this), l + 1, 0);
    auto* list = new QComboBox(this);
    list->setObjectName(QString::fromUtf16(kListName[l]));
    ShowCodesApart(list);  // editable, the codes apart from the names
    // Without this, Enter in the edit line would add the typed text to the list as a new item, and
    // the list would no longer match the items in page_.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setToolTip(QString::fromUtf16(kListHint[l]));
    list->setMinimumContentsLength(40);
    list->setMaxVisibleItems(25);
    // A double click on the text reaches the combo's inner line edit and not the combo itself, so
    // the filter is installed there. The line edit exists only once the combo is editable, hence
    // after ShowCodesApart.
    list->lineEdit()->installEventFilter(this);
    // The activated signal comes only from a choice by the user, so the setCurrentIndex in Show
    // does not start this handler again.
    connect(list, &QComboBox::activated, this, [this, level, list](int index) {
      RestoreAct([this, level, list, index] {
        // Read has just copied the edit line into Text; the chosen item's own text replaces that
        // copy before the handler looks at it.
        CodeList(page_, level).Text = FromQ(list->itemText(index));
        restore::CodeListChange(host_.S(), page_, level);
      });
    });
    codeList_[l] = list;
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromUtf16(kBoxName[l]));
    box->setToolTip(QString::fromUtf16(kBoxHint[l]));
    box->setMaximumWidth(90);
    box->installEventFilter(this);
    // The textEdited signal is not sent for setText, so Show can write a code into the box without
    // running the handler again.
    connect(box, &QLineEdit::textEdited, this, [this, level] {
      RestoreAct([this, level] { restore::CodeBoxChange(host_.S(), page_, level); });
    });
    codeBox_[l] = box;
    grid->addWidget(list, l + 1, 1);
    grid->addWidget(box, l + 1, 2);
    if (l == 0) {
      auto* btnEnable = new QPushButton(QStringLiteral("Вкл"), this);
      btnEnable->setObjectName(QStringLiteral("btnEnable"));
      btnEnable->setToolTip(QStringLiteral("Подключиться к базе КЛАДР"));
      // This handler works on the session and gets no page state, so it goes straight to Act
      // without Read and Show.
      connect(btnEnable, &QPushButton::clicked, this,
              [this] { host_.Act([this] { restore::btnEnableClick(host_.S()); }); });
      host_.AddStartControl(btnEnable);
      grid->addWidget(btnEnable, l + 1, 3);
    }
    if (l == 4) {
      auto* btnSelectStreet = new QPushButton(QStringLiteral("Отбор"), this);
      btnSelectStreet->setObjectName(QStringLiteral("btnSelectStreet"));
      btnSelectStreet->setToolTip(
          QStringLiteral("Оставить в списке улицы, содержащие набранный текст"));
      connect(btnSelectStreet, &QPushButton::clicked, this,
              [this] { RestoreAct([this] { restore::btnSelectStreetClick(page_); }); });
      grid->addWidget(btnSelectStreet, l + 1, 3);
    }
  }
  grid->setColumnStretch(1, 1);
  return grid;
}

// House, building and flat; the code built.
QLayout* RestorePage::BuildNumbers() {
  auto* nums = new QGridLayout;
  nums->addWidget(new QLabel(QStringLiteral("Номер дома и кв."), this), 0, 0);
  edtNums = new QLineEdit(this);
  edtNums->setObjectName(QStringLiteral("edtNums"));
  edtNums->setToolTip(QStringLiteral("Дом, корпус, квартира через запятую"));
  nums->addWidget(edtNums, 0, 1);
  chkCommaFirst = new QCheckBox(QStringLiteral("с запятой"), this);
  chkCommaFirst->setObjectName(QStringLiteral("chkCommaFirst"));
  chkCommaFirst->setToolTip(QStringLiteral("Восстановленная строка начинается с запятой"));
  nums->addWidget(chkCommaFirst, 0, 2);
  nums->addWidget(new QLabel(QStringLiteral("Код КЛАДР"), this), 1, 0);
  edtCKLADR = new QLineEdit(this);
  edtCKLADR->setObjectName(QStringLiteral("edtCKLADR"));
  edtCKLADR->setToolTip(QStringLiteral("Код КЛАДР до последнего заданного уровня"));
  // The field is output only: Show fills it from page_, and Read does not copy it back.
  edtCKLADR->setReadOnly(true);
  nums->addWidget(edtCKLADR, 1, 1);
  // The address register's ids of the restored address (import-gar classifiers only).
  nums->addWidget(new QLabel(QStringLiteral("ФИАС"), this), 2, 0);
  // These ids are not part of page_. Neither Read nor Show touches the field, so it keeps its text
  // until the next completed "Restore Obj", even if the codes are edited meanwhile.
  edtFIAS = new QLineEdit(this);
  edtFIAS->setObjectName(QStringLiteral("edtFIAS"));
  edtFIAS->setToolTip(
      QStringLiteral("Идентификаторы ГАР (ФИАС) объекта и дома, ОКТМО, ОКАТО и индекс дома"));
  edtFIAS->setReadOnly(true);
  nums->addWidget(edtFIAS, 2, 1);
  nums->setColumnStretch(1, 1);
  return nums;
}

QLayout* RestorePage::BuildButtons() {
  auto* buttons = new QHBoxLayout;
  auto* btnRestore = new QPushButton(QStringLiteral("Restore Obj"), this);
  btnRestore->setObjectName(QStringLiteral("btnRestore"));
  btnRestore->setToolTip(QStringLiteral("Восстановить строку с адресом по заданным кодам"));
  connect(btnRestore, &QPushButton::clicked, this, [this] {
    RestoreAct([this] {
      // The handler receives the present check line and may change it in place. If it throws, the
      // statements after it are skipped, and both the check line and the ids keep their former
      // text.
      std::string result = FromQ(host_.ResultLine()->text());
      restore::btnRestoreClick(host_.S(), page_, result);
      ShowLine(host_.ResultLine(), ToQ(result));
      edtFIAS->setText(ToQ(restore::RegisterIdsLine(host_.S(), page_)));
    });
  });
  auto* btnFillCodes = new QPushButton(QStringLiteral("Fill Codes"), this);
  btnFillCodes->setObjectName(QStringLiteral("btnFillCodes"));
  btnFillCodes->setToolTip(QStringLiteral("Определить коды КЛАДРа по строке с адресом "));
  connect(btnFillCodes, &QPushButton::clicked, this, [this] {
    RestoreAct([this] {
      // The address is only read from the check line; the codes found go into page_ and become
      // visible through the Show at the end of RestoreAct.
      restore::btnFillCodesClick(host_.S(), page_, FromQ(host_.ResultLine()->text()));
    });
  });
  host_.AddStartControl(btnRestore);
  host_.AddStartControl(btnFillCodes);
  buttons->addWidget(btnRestore);
  buttons->addWidget(btnFillCodes);
  buttons->addStretch(1);
  return buttons;
}

void RestorePage::RestoreAct(const std::function<void()>& action) {
  // The code boxes and lists are not registered as start controls, so their events can arrive
  // during a table run. They are then dropped before anything is read or changed, and the typed
  // text stays in its widget.
  if (host_.Running()) return;
  Read();
  // The destructor runs Show when the function is left, also by an exception, so the widgets
  // follow whatever part of its changes an action made to page_ before failing.
  struct Shown {
    RestorePage& p;
    ~Shown() { p.Show(); }
  } shown{*this};
  host_.Act(action);
}

bool RestorePage::eventFilter(QObject* watched, QEvent* event) {
  // Returning true ends the event here, so a handled double click does not also select a word in
  // the line edit.
  if (event->type() == QEvent::MouseButtonDblClick && DoubleClick(watched)) return true;
  return QWidget::eventFilter(watched, event);
}

// The result refers to page_ itself, so a caller's changes to it reach the widgets only after
// Show. The lists' Items are not read back, as the user edits only the text line.
restore::TRestorePage& RestorePage::Read() {
  for (int l = 0; l < 5; ++l) {
    const auto level = static_cast<restore::Level>(l);
    CodeBox(page_, level) = FromQ(codeBox_[l]->text());
    CodeList(page_, level).Text = FromQ(codeList_[l]->currentText());
  }
  page_.edtNums = FromQ(edtNums->text());
  page_.chkCommaFirst = chkCommaFirst->isChecked();
  return page_;
}

bool RestorePage::DoubleClick(QObject* watched) {
  if (watched == codeBox_[restore::kRegion]) {
    RestoreAct([this] { restore::edtCREGNDblClick(host_.S(), page_); });
    return true;
  }
  // These two run the same handler as typing does, which looks the unchanged code up again.
  // District and street boxes match nothing here and keep the normal double click.
  for (restore::Level level : {restore::kTown, restore::kPunkt}) {
    if (watched == codeBox_[level]) {
      RestoreAct([this, level] { restore::CodeBoxChange(host_.S(), page_, level); });
      return true;
    }
  }
  if (watched == codeList_[restore::kRegion]->lineEdit()) {
    // Copying changes nothing on the page, so it bypasses RestoreAct and also works during a table
    // run.
    QApplication::clipboard()->setText(ToQ(restore::cbxREGNListDblClick(page_)));
    return true;
  }
  // The handler gets the text now in the edit line, as Read runs first; this also applies a typed
  // line that was never picked from the list.
  for (int l = restore::kDistrict; l <= restore::kStreet; ++l) {
    if (watched == codeList_[l]->lineEdit()) {
      const auto level = static_cast<restore::Level>(l);
      RestoreAct([this, level] { restore::CodeListChange(host_.S(), page_, level); });
      return true;
    }
  }
  return false;
}

void RestorePage::Show() {
  for (int l = 0; l < 5; ++l) {
    const auto level = static_cast<restore::Level>(l);
    const QString box = ToQ(CodeBox(page_, level));
    // setText moves the cursor to the end. Skipping it for an equal text lets the user go on
    // typing in the middle of a code, as Show runs after each keystroke.
    if (codeBox_[l]->text() != box) codeBox_[l]->setText(box);
    const restore::TCodeList& list = CodeList(page_, level);
    QComboBox* c = codeList_[l];
    // Refilling the combo would otherwise send index and text changes for states that are only
    // halfway there. The block ends with each turn of the loop.
    QSignalBlocker block(c);
    const QStringList items = ToQ(list.Items);
    bool same = c->count() == items.size();
    // The list is rebuilt only if the count or some line differs. Equal counts are checked first,
    // so index i exists on both sides, and the loop stops at the first difference.
    for (int i = 0; same && i < items.size(); ++i) same = c->itemText(i) == items[i];
    if (!same) {
      c->clear();
      c->addItems(items);
    }
    const QString text = ShownLine(c, ToQ(list.Text), box);
    const int at = c->findText(text, Qt::MatchExactly);
    if (at >= 0) c->setCurrentIndex(at);
    // Needed even after setCurrentIndex: filling an emptied combo makes its first item current, so
    // a blank or typed text that is not in the list would otherwise be shown as that first item.
    c->setEditText(text);
  }
  edtNums->setText(ToQ(page_.edtNums));
  edtCKLADR->setText(ToQ(page_.edtCKLADR));
  chkCommaFirst->setChecked(page_.chkCommaFirst);
}

}  // namespace norvik::gui
