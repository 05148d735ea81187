/*
 * Builds the page for a single address and carries out its commands. The correcting buttons read
 * the free-form box and write the corrected address into the address line; CheckNew reads that
 * line and fills the report page and the window's result line. The work runs inside host_.Act, and
 * small local objects copy results to the widgets or close queries in their destructors, so this
 * happens on an exception too. The match view is filled and shown only by CorrectByMatch, and the
 * other corrections hide it again.
 */
#include "gui/page_check.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "check/check_report.h"
#include "gui/match_view.h"
#include "gui/page_report.h"
#include "gui/page_restore.h"
#include "gui/qt_text.h"
#include "jobs/engine.h"
#include "session/session.h"

namespace norvik::gui {

namespace {

// One correcting button: the command it gives, its object name, its caption and its tooltip.
struct CorrectButtonDef {
  batch::CorrectButton button;
  const char16_t* name;
  const char16_t* caption;
  const char16_t* hint;
};

// The buttons appear on the page in this order. A new row is enough to get a button, provided
// Correct can pass its command on.
const CorrectButtonDef kCorrectButtons[] = {
    {batch::CorrectButton::kCorrect, u"btnCorrect3", u"Correct", u"Коррекция адреса по КЛАДРу"},
    {batch::CorrectButton::kCorrectC, u"btnCorrectC", u"Correct C",
     u"Коррекция адреса по КЛАДРу с учетом контекста"},
    {batch::CorrectButton::kCorrectW, u"btnCorrectW", u"Correct W", u"Коррекция адреса по КЛАДРу"},
    {batch::CorrectButton::kCorrectS, u"btnCorrectS", u"Correct S Cod",
     u"Коррекция наименования улицы по КЛАДРу с заданным на след, странице кодом"},
    {batch::CorrectButton::kCorrectCod, u"btnCorrectCod", u"Correct Cod",
     u"Коррекция адреса по КЛАДРу с заданным на след, странице кодом"},
    {batch::CorrectButton::kCorrectM, u"btnCorrectM", u"Correct M",
     u"Коррекция адреса по КЛАДРу своим механизмом (Match); отметка, сомнения и варианты — "
     u"под адресом"},
};

}  // namespace

// The host and the two other pages are kept as references, so they must outlive this page.
CheckPage::CheckPage(WindowHost& host, RestorePage& restore, ReportPage& report, QWidget* parent)
    : QWidget(parent), host_(host), restore_(restore), report_(report) {
  QWidget* page = this;
  auto* col = new QVBoxLayout(page);
  lblVersion = new QLabel(QStringLiteral("Norvik  V"), page);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblVersion->setText(lblVersion->text() + QStringLiteral("4.0") + QStringLiteral(" ") +
                      QStringLiteral("12.01.07"));
  QFont big = lblVersion->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  lblVersion->setFont(big);
  col->addWidget(lblVersion);

  auto* bad = new QGroupBox(QStringLiteral("Адрес в свободной форме"), page);
  auto* badCol = new QVBoxLayout(bad);
  edtBadAdres = new QComboBox(bad);
  edtBadAdres->setObjectName(QStringLiteral("edtBadAdres"));
  edtBadAdres->setEditable(true);
  // Enter puts the typed text at the top of the list. The commands read the current text, so an
  // address need not be in the list to be corrected.
  edtBadAdres->setInsertPolicy(QComboBox::InsertAtTop);
  edtBadAdres->setMaxCount(30);
  edtBadAdres->setToolTip(QStringLiteral("Адрес для коррекции: как написан, в любой форме"));
  badCol->addWidget(edtBadAdres);
  auto* buttons = new QHBoxLayout;
  for (const CorrectButtonDef& d : kCorrectButtons) {
    auto* b = new QPushButton(QString::fromUtf16(d.caption), bad);
    b->setObjectName(QString::fromUtf16(d.name));
    b->setToolTip(QString::fromUtf16(d.hint));
    // Captured by value, so that each button keeps the command of its own row.
    const batch::CorrectButton which = d.button;
    connect(b, &QPushButton::clicked, this, [this, which] { Correct(which); });
    // Registered with the host so that the button is disabled while a table run lasts.
    host_.AddStartControl(b);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  badCol->addLayout(buttons);
  col->addWidget(bad);

  auto* checked = new QGroupBox(QStringLiteral("Адрес по КЛАДРу (через запятые)"), page);
  auto* checkedRow = new QHBoxLayout(checked);
  edtAddress = new QLineEdit(checked);
  edtAddress->setObjectName(QStringLiteral("edtAddress"));
  edtAddress->setToolTip(
      QStringLiteral("Адрес для проверки: индекс, регион, район, город, "
                     "н/пункт, улица, дом, корпус, квартира"));
  auto* btnCheckNew2 = new QPushButton(QStringLiteral("Check New"), checked);
  btnCheckNew2->setObjectName(QStringLiteral("btnCheckNew2"));
  btnCheckNew2->setToolTip(QStringLiteral("Проверка адреса по КЛАДРу"));
  connect(btnCheckNew2, &QPushButton::clicked, this, [this] { CheckNew(); });
  host_.AddStartControl(btnCheckNew2);
  checkedRow->addWidget(edtAddress, 1);
  checkedRow->addWidget(btnCheckNew2);
  col->addWidget(checked);

  match_ = new MatchView(page);
  // A picked address replaces the address line but is not checked; "Check New" does that as a
  // separate step.
  connect(match_, &MatchView::picked, this, [this](const QString& a) { ShowLine(edtAddress, a); });
  // Stays hidden until there is a match result to show.
  match_->hide();
  col->addWidget(match_);

  auto* hint =
      new QLabel(QStringLiteral("Результат проверки и протокол — на странице «Отчет»; строка "
                                "КЛАДРа — внизу окна. F1 — справка."),
                 page);
  hint->setWordWrap(true);
  col->addWidget(hint);
  col->addStretch(1);
}

// The report is filled by reference while the check goes on, so whatever was reached before an
// exception is already in it when the local object shows it.
void CheckPage::CheckNew() {
  CheckReport report;
  host_.Act([&] {
    // Declared before the check starts, so its destructor runs on a normal end and during
    // unwinding alike. It refers to the report outside the action, which therefore outlives it.
    struct Show {  // the report as far as it got, also when the check fails
      CheckPage& p;
      CheckReport& r;
      ~Show() {
        if (r.memo.empty()) return;  // no connection: the memo stays as it was
        p.report_.SetText(ToQ(r.memo).join(QLatin1Char('\n')));
        ShowLine(p.host_.ResultLine(), ToQ(r.result));
      }
    } show{*this, report};
    RunCheckReport(host_.S(), FromQ(edtAddress->text()), report);
  });
}

// "Correct M" takes a path of its own. For the others the old match answer is removed first, since
// it would not belong to the address about to appear.
void CheckPage::Correct(batch::CorrectButton button) {
  if (button == batch::CorrectButton::kCorrectM) return CorrectByMatch();
  match_->hide();
  match_->Clear();
  host_.Act([&] {
    // Starts as the present text of the address line and is changed in place by the command. If
    // the command throws before setting it, the same text is written back and the line looks
    // untouched.
    std::string address = FromQ(edtAddress->text());
    const QString typed = edtBadAdres->currentText();
    // The boxes the codes come from (and, for "Correct Cod", go back to).
    restore::TRestorePage& codes = restore_.Read();
    // Puts back the address and then the code boxes, whether the command ends normally or throws.
    struct Show {
      CheckPage& p;
      std::string& a;
      ~Show() {
        ShowLine(p.edtAddress, ToQ(a));
        p.restore_.Show();
      }
    } show{*this, address};
    batch::CorrectCommand(host_.S(), button, FromQ(typed), codes, address);
  });
}

}  // namespace norvik::gui

namespace norvik::gui {

// The old answer is hidden before the work starts, so a failure leaves no earlier result on view.
// Unlike Correct, this writes the address line only after success: an exception leaves the typed
// address as it was, though the report has been cleared by then.
void CheckPage::CorrectByMatch() {
  match_->hide();
  match_->Clear();
  const std::string typed = FromQ(edtBadAdres->currentText());
  host_.Act([&] {
    Session& s = host_.S();
    report_.Clear();
    s.Log().ClearLog();
    s.Log().FLogEnabled = true;
    // The shared pointer is held until the action ends, so the index stays alive while the
    // correction uses it.
    const std::shared_ptr<const match::MatchIndex> index = jobs::SessionMatchIndex(s);  // connects
    // Made only after the index was obtained. From here on the queries are closed on return and on
    // an exception, and before the index pointer is released, as locals are destroyed in reverse
    // order.
    struct Closer {  // as every command that reads the classifier
      Session& s;
      ~Closer() { s.CloseQueries(); }
    } closer{s};
    const jobs::Corrected c = jobs::CorrectByMatch(*index, typed);
    for (const QString& line : MatchReport(*c.match)) report_.AddLine(line);
    ShowLine(edtAddress, ToQ(c.text));
    match_->Show(*c.match);
    match_->show();
  });
}

}  // namespace norvik::gui
