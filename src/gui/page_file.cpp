/*
 * Builds the page of table runs and ties its widgets to the session's FileSettings, since the
 * batch functions are given the session and not the widgets. An edit goes from the widget's signal
 * to its setting at once; the way back is not automatic, and ShowFileSettings replays it through
 * the closures that the binding methods gather in file_refresh_. A run button hands its batch
 * function to host_.RunTable, while opening a table is left to DebugPage. The bindings hold raw
 * pointers into host_.S().file, so that object must keep its address for as long as the page
 * lives.
 */
#include "gui/page_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "batch/address_runs.h"
#include "batch/directory_runs.h"
#include "batch/open_table.h"
#include "batch/split_runs.h"
#include "gui/dialogs.h"
#include "gui/page_debug.h"
#include "gui/qt_text.h"
#include "jobs/session_pool.h"
#include "session/session.h"

namespace norvik::gui {

// The setting is shown before the signal is connected, so building the page writes nothing back.
// After that textChanged reports typed text and setText from code alike, and both reach *target.
void FilePage::BindText(QLineEdit* e, std::string* target) {
  e->setText(ToQ(*target));
  connect(e, &QLineEdit::textChanged, this, [target](const QString& t) { *target = FromQ(t); });
  // The closure keeps plain pointers: e belongs to the page's widget tree and target to the
  // session's settings, and both must live as long as file_refresh_ may be replayed.
  file_refresh_.push_back([e, target] {
    // Compared first because setText moves the cursor to the end and drops the undo history even
    // when the text is the same.
    if (e->text() != ToQ(*target)) e->setText(ToQ(*target));
  });
}

// The box is a free text field with suggestions: what is stored is the text, not an item's index,
// so a name absent from the list is a valid setting. Picking an item changes the edit text too and
// so arrives by the same signal. setEditable comes first, since setEditText does nothing on a box
// that is not editable.
void FilePage::BindText(QComboBox* c, std::string* target) {
  c->setEditable(true);
  // Without this, Enter on a typed name would add it to the list, and eventFilter reads that list
  // as the table's fields in order.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setEditText(ToQ(*target));
  connect(c, &QComboBox::editTextChanged, this, [target](const QString& t) { *target = FromQ(t); });
  file_refresh_.push_back([c, target] {
    if (c->currentText() != ToQ(*target)) c->setEditText(ToQ(*target));
  });
}

void FilePage::BindCheck(QCheckBox* c, bool* target) {
  c->setChecked(*target);
  connect(c, &QCheckBox::toggled, this, [target](bool on) { *target = on; });
  // No comparison is needed here: setChecked with the state the box already has emits no toggled
  // and changes nothing.
  file_refresh_.push_back([c, target] { c->setChecked(*target); });
}

// Needed after code has changed the settings directly, as eventFilter does; edits made in the
// widgets are already there. A widget that changes here emits its signal and writes the same value
// back, which does no harm. spnJobs is not among the closures, so a new f.jobs would not show up
// in it.
void FilePage::ShowFileSettings() {
  for (auto& refresh : file_refresh_) refresh();
}

QPushButton* FilePage::RunButton(QWidget* parent, const QString& name, const QString& caption,
                                 const QString& hint, std::function<void()> run) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  // The closure owns run and passes it on at each click, so the button can be used again. The work
  // goes through the host and is not called here directly, which lets the window surround it with
  // its own handling of a run.
  connect(b, &QPushButton::clicked, this, [this, run = std::move(run)] { host_.RunTable(run); });
  host_.AddStartControl(b);
  return b;
}

namespace {

// A group's grid with little room around and between its rows.
void Tight(QGridLayout* g) {
  g->setContentsMargins(8, 4, 8, 4);
  g->setVerticalSpacing(4);
}

// The source and region field boxes' items until a table is opened.
QStringList AddressFields() {
  // Only the drop-down lists come from here. The text shown at first is the setting's, even when
  // that is empty.
  return {QStringLiteral("ADRFACT"), QStringLiteral("ADRREG"), QStringLiteral("PROP_ADR")};
}

}  // namespace

// The members host_ and debug_ are set before the body because the Build methods use host_ right
// away. The order of the calls is the order on the page, and the closing stretch takes the spare
// height so that the groups stay packed at the top.
FilePage::FilePage(WindowHost& host, DebugPage& debug, QWidget* parent)
    : QWidget(parent), host_(host), debug_(debug) {
  // Close together, so that the page fits a window of 760 x 560.
  auto* col = new QVBoxLayout(this);
  col->setSpacing(4);
  col->setContentsMargins(8, 6, 8, 4);
  col->addLayout(BuildTableRow());
  col->addWidget(BuildRoles());
  col->addWidget(BuildParts());
  col->addWidget(BuildOptions());
  col->addWidget(BuildRuns());
  col->addStretch(1);
}

QLineEdit* FilePage::Edit(QWidget* parent, const char16_t* name, std::string* target,
                          const QString& hint) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromUtf16(name));
  e->setToolTip(hint);
  BindText(e, target);
  return e;
}

QComboBox* FilePage::Combo(QWidget* parent, const char16_t* name, std::string* target,
                           const QStringList& items, const QString& hint) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromUtf16(name));
  c->addItems(items);
  c->setToolTip(hint);
  // Bound after addItems: filling an empty box makes its first item current, and with the signal
  // already connected that text would replace the stored setting. BindText then puts the setting's
  // own text over it.
  BindText(c, target);
  return c;
}

QCheckBox* FilePage::Check(QWidget* parent, const char16_t* name, const QString& caption,
                           bool* target, const QString& hint) {
  auto* b = new QCheckBox(caption, parent);
  b->setObjectName(QString::fromUtf16(name));
  b->setToolTip(hint);
  BindCheck(b, target);
  return b;
}

// The table file.
QLayout* FilePage::BuildTableRow() {
  FileSettings& f = host_.S().file;
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel(QStringLiteral("Имя файла DBF"), this));
  fedtDBF = new QLineEdit(this);
  fedtDBF->setObjectName(QStringLiteral("fedtDBF"));
  fedtDBF->setToolTip(QStringLiteral("Полное имя таблицы DBF"));
  BindText(fedtDBF, &f.fedtDBF);
  auto* browse = new QToolButton(this);
  browse->setObjectName(QStringLiteral("fedtDBFBrowse"));
  browse->setText(QStringLiteral("..."));
  browse->setToolTip(QStringLiteral("Выбрать файл DBF"));
  connect(browse, &QToolButton::clicked, this, [this] { BrowseTable(); });
  auto* btnOpenDBF = new QPushButton(QStringLiteral("Open DBF"), this);
  btnOpenDBF->setObjectName(QStringLiteral("btnOpenDBF"));
  btnOpenDBF->setToolTip(QStringLiteral("Открыть таблицу и показать ее на странице «Отладка»"));
  // No name is passed along: the binding of fedtDBF has already put the current text into the
  // session's settings.
  connect(btnOpenDBF, &QPushButton::clicked, this, [this] { debug_.OpenTable(); });
  host_.AddStartControl(browse);
  host_.AddStartControl(btnOpenDBF);
  fileRow->addWidget(fedtDBF, 1);
  fileRow->addWidget(browse);
  fileRow->addWidget(btnOpenDBF);
  return fileRow;
}

// The field roles.
QWidget* FilePage::BuildRoles() {
  FileSettings& f = host_.S().file;
  auto* roles = new QGroupBox(QStringLiteral("Поля таблицы"), this);
  auto* rg = new QGridLayout(roles);
  Tight(rg);
  auto label = [&](QGridLayout* g, const QString& text, int r, int c) {
    g->addWidget(new QLabel(text, roles), r, c);
  };
  label(rg, QStringLiteral("Адрес из поля"), 0, 0);
  // Kept in a member because OfferFields replaces its items with the fields of the opened table.
  // edtFNewAdres below is not touched there and keeps its fixed suggestions.
  edtFAdres = Combo(roles, u"edtFAdres", &f.edtFAdres, AddressFields(),
                    QStringLiteral("Поле с исходным адресом; пусто — первое поле таблицы"));
  rg->addWidget(edtFAdres, 0, 1);
  label(rg, QStringLiteral("Запись в поле"), 0, 2);
  edtFNewAdres =
      Combo(roles, u"edtFNewAdres", &f.edtFNewAdres,
            {QStringLiteral("ADRFACT"), QStringLiteral("ADRNEW"), QStringLiteral("ADRREG"),
             QStringLiteral("FAKT_ADR"), QStringLiteral("NNAME"), QStringLiteral("UNAME")},
            QStringLiteral("Поле для результата; пусто — поле с исходным адресом"));
  rg->addWidget(edtFNewAdres, 0, 3);
  label(rg, QStringLiteral("Счет ошибок"), 0, 4);
  rg->addWidget(Edit(roles, u"edtFErrCount", &f.edtFErrCount,
                     QStringLiteral("Поле для числа ошибок проверки (не больше 9); пусто — нет")),
                0, 5);
  label(rg, QStringLiteral("Имена полей со старыми данными"), 1, 0);
  rg->addWidget(Edit(roles, u"edtIDXF", &f.edtIDXF, QStringLiteral("Поле со старым индексом")), 1,
                1);
  rg->addWidget(
      Edit(roles, u"edtADRF", &f.edtADRF, QStringLiteral("Поле с адресом для коррекции индекса")),
      1, 3);
  label(rg, QStringLiteral("Новый"), 1, 4);
  rg->addWidget(Edit(roles, u"edtIDXCF", &f.edtIDXCF,
                     QStringLiteral("Поле для нового индекса (и индекса при делении)")),
                1, 5);
  return roles;
}

// The fields of the parts of an address ("Разбивка", "Деление").
QWidget* FilePage::BuildParts() {
  FileSettings& f = host_.S().file;
  auto* parts = new QGroupBox(QStringLiteral("Имена полей под результат деления"), this);
  auto* pg = new QGridLayout(parts);
  Tight(pg);
  // One row for each part of the address after the region. The position in the array gives the
  // grid column, from 1 for the first to 7 for the last, with the caption in row 0 and the box in
  // row 1; column 0 is the region's.
  struct PartDef {
    const char16_t* name;
    const char16_t* caption;
    std::string* target;
  };
  const PartDef partDefs[] = {
      {u"edtFDIST", u"Район", &f.edtFDIST},   {u"edtFTOWN", u"Город", &f.edtFTOWN},
      {u"edtFPNKT", u"Н/пункт", &f.edtFPNKT}, {u"edtFSTRT", u"Улица", &f.edtFSTRT},
      {u"edtFHOUS", u"Дом", &f.edtFHOUS},     {u"edtFCORP", u"Корпус", &f.edtFCORP},
      {u"edtFFLAT", u"Квартира", &f.edtFFLAT}};
  pg->addWidget(new QLabel(QStringLiteral("Регион"), parts), 0, 0);
  cbxFREGN = Combo(parts, u"cbxFREGN", &f.cbxFREGN, AddressFields(),
                   QStringLiteral("Поле для региона; двойной щелчок заполняет следующие поля "
                                  "по порядку полей таблицы"));
  // The filter sits on the inner line edit because that is the widget that receives the mouse in
  // an editable box. It must follow Combo: lineEdit() is null until BindText has made the box
  // editable.
  cbxFREGN->lineEdit()->installEventFilter(this);
  pg->addWidget(cbxFREGN, 1, 0);
  int c = 1;
  for (const PartDef& d : partDefs) {
    pg->addWidget(new QLabel(QString::fromUtf16(d.caption), parts), 0, c);
    pg->addWidget(Edit(parts, d.name, d.target,
                       QStringLiteral("Поле для части адреса: ") + QString::fromUtf16(d.caption)),
                  1, c);
    ++c;
  }
  pg->addWidget(new QLabel(QStringLiteral("Поле для кода КЛАДР"), parts), 2, 0, 1, 2);
  pg->addWidget(
      Edit(parts, u"edtKLADR", &f.edtKLADR, QStringLiteral("Поле для 15-значного кода КЛАДР")), 2,
      2);
  auto* chkUpdateOKATO = new QCheckBox(QStringLiteral("Обновлять ОКАТО"), parts);
  chkUpdateOKATO->setObjectName(QStringLiteral("chkUpdateOKATO"));
  chkUpdateOKATO->setToolTip(QStringLiteral("«Разбивка» пишет и код ОКАТО"));
  BindCheck(chkUpdateOKATO, &f.chkUpdateOKATO);
  pg->addWidget(chkUpdateOKATO, 2, 3, 1, 2);
  pg->addWidget(Edit(parts, u"edtOKATO", &f.edtOKATO, QStringLiteral("Поле для кода ОКАТО")), 2, 5);
  // The address register's ids (classifiers imported by import-gar); empty: not written.
  pg->addWidget(new QLabel(QStringLiteral("Поле для ФИАС"), parts), 3, 0, 1, 2);
  // The widget's object name and the setting's name differ here and for edtFOKTMO below: edtFFIAS
  // is bound to edtFIAS, and edtFOKTMO to edtOKTMO.
  pg->addWidget(Edit(parts, u"edtFFIAS", &f.edtFIAS,
                     QStringLiteral("Поле для идентификатора ФИАС (дома, иначе объекта); "
                                    "пусто — не пишется")),
                3, 2);
  pg->addWidget(new QLabel(QStringLiteral("Поле для ОКТМО"), parts), 3, 3, 1, 2);
  pg->addWidget(Edit(parts, u"edtFOKTMO", &f.edtOKTMO,
                     QStringLiteral("Поле для кода ОКТМО; пусто — не пишется")),
                3, 5);
  return parts;
}

// The options.
QWidget* FilePage::BuildOptions() {
  FileSettings& f = host_.S().file;
  auto* opts = new QGroupBox(QStringLiteral("Опции обработки"), this);
  auto* og = new QGridLayout(opts);
  Tight(og);
  og->addWidget(Check(opts, u"chkReplace", QStringLiteral("Заменять"), &f.chkReplace,
                      QStringLiteral("Перед обработкой заменить первое вхождение текста")),
                0, 0);
  og->addWidget(Edit(opts, u"edtFind", &f.edtFind, QStringLiteral("Что заменять")), 0, 1);
  og->addWidget(new QLabel(QStringLiteral("на"), opts), 0, 2);
  og->addWidget(Edit(opts, u"edtReplace", &f.edtReplace, QStringLiteral("Чем заменять")), 0, 3);
  og->addWidget(Check(opts, u"chkFromStart", QStringLiteral("с начала строк"), &f.chkFromStart,
                      QStringLiteral("«Только замена»: только в начале строки")),
                0, 4);
  og->addWidget(Check(opts, u"chkNew", QStringLiteral("New"), &f.chkNew,
                      QStringLiteral("Коррекция по словарю слов КЛАДРа (улицы — по коду)")),
                1, 0);
  // The engine options of "Коррекция" side by side; "Match" (our own), while ticked, wins.
  auto* engines = new QHBoxLayout;
  engines->addWidget(Check(opts, u"chkUseInfo", QStringLiteral("контекст"), &f.chkUseInfo,
                           QStringLiteral("Коррекция адреса с учетом ранее найденного контекста")));
  engines->addSpacing(12);
  engines->addWidget(Check(opts, u"chkMatch", QStringLiteral("Match"), &f.chkMatch,
                           QStringLiteral("«Коррекция» своим механизмом (Match); снято — по "
                                          "«контекст» или «New»")));
  engines->addStretch(1);
  og->addLayout(engines, 1, 1);
  og->addWidget(
      Check(opts, u"chkCP1251", QStringLiteral("windows cp"), &f.chkCP1251,
            QStringLiteral("Таблицы открываются в кодировке Windows (1251), иначе DOS (866)")),
      1, 3);
  // The workers of "Коррекция" and "Check DBF": one per core unless the operator says less.
  auto* jobsRow = new QHBoxLayout;
  auto* jobsLabel = new QLabel(QStringLiteral("Потоков:"), opts);
  spnJobs = new QSpinBox(opts);
  spnJobs->setObjectName(QStringLiteral("spnJobs"));
  // The range goes before the value, since setValue clamps to the range in force and a new spin
  // box stops at 99.
  spnJobs->setRange(1, jobs::JobCount(0));
  spnJobs->setValue(jobs::JobCount(0));
  spnJobs->setToolTip(
      QStringLiteral("Сколько записей обрабатывается одновременно при «Коррекция» "
                     "и «Check DBF» (по умолчанию — по числу ядер)"));
  jobsLabel->setBuddy(spnJobs);
  // Stored by hand because the signal is connected only on the next line, so the setValue above
  // reached no one. Without this the setting would differ from the box until the operator changed
  // it.
  f.jobs = spnJobs->value();
  connect(spnJobs, &QSpinBox::valueChanged, this, [this](int n) { host_.S().file.jobs = n; });
  host_.AddStartControl(spnJobs);  // a run reads it when it starts
  jobsRow->addWidget(jobsLabel);
  jobsRow->addWidget(spnJobs);
  jobsRow->addStretch(1);
  og->addLayout(jobsRow, 1, 4);
  // Columns 1 and 3 hold the find and replace boxes, so they share the extra width and the other
  // columns stay as narrow as their contents.
  og->setColumnStretch(1, 1);
  og->setColumnStretch(3, 1);
  return opts;
}

// The runs.
QWidget* FilePage::BuildRuns() {
  auto* runs = new QGroupBox(QStringLiteral("Обработка таблицы"), this);
  auto* ug = new QGridLayout(runs);
  Tight(ug);
  // The helper captures by reference and is used only while this method runs. The bodies given to
  // it live on in the buttons, so they capture just this and fetch host_.S() when the run is
  // started.
  auto run = [&](int r, int c, const char16_t* name, const QString& caption, const QString& hint,
                 std::function<void()> body) {
    ug->addWidget(RunButton(runs, QString::fromUtf16(name), caption, hint, std::move(body)), r, c);
  };
  run(0, 0, u"btnCorrectDB", QStringLiteral("Коррекция"),
      QStringLiteral("Преобразование строки с неструктурированным адресом в структурированный"),
      [this] { batch::RunCorrectDB(host_.S()); });
  run(0, 1, u"btnCheckDB", QStringLiteral("Check DBF"),
      QStringLiteral("Проверка строки со структурированным адресом на соответствие КЛАДР"),
      [this] { batch::RunCheckDB(host_.S()); });
  run(0, 2, u"btnCorrectIDX", QStringLiteral("Correct IDX"),
      QStringLiteral("Коррекция почтового индекса по старому индексу и адресу"),
      [this] { batch::RunCorrectIDX(host_.S()); });
  run(0, 3, u"btnReplaceOnly", QStringLiteral("Только замена"),
      QStringLiteral("Замена текста в поле адреса без коррекции"),
      [this] { batch::RunReplaceOnly(host_.S()); });
  run(1, 0, u"btnDivideAdr", QStringLiteral("Разбивка"),
      QStringLiteral("Проверка строки с неструктурированным адресом и деление на отдельные поля"),
      [this] { batch::RunDivideAdr(host_.S()); });
  run(1, 1, u"btnDivideStr", QStringLiteral("Деление"),
      QStringLiteral("Деление строки с адресом на отдельные поля без проверки"),
      [this] { batch::RunDivideStr(host_.S()); });
  run(1, 2, u"btnSetNSP", QStringLiteral("Set NSP"), QStringLiteral("Поиск нас. пункта"),
      [this] { batch::RunSetNSP(host_.S()); });
  run(1, 3, u"btnSetULC", QStringLiteral("Set ULC"), QStringLiteral("Поиск улицы"),
      [this] { batch::RunSetULC(host_.S()); });
  run(2, 0, u"btnCorrectPost", QStringLiteral("Correct POST"),
      QStringLiteral("Корректировка справочника почт. отделений из УФПС"),
      [this] { batch::RunCorrectPost(host_.S()); });
  run(2, 1, u"btnCorrectPost2", QStringLiteral("Correct POST2"),
      QStringLiteral("Корректировка справочника почт. отделений из УФПС без учета р-на"),
      [this] { batch::RunCorrectPost2(host_.S()); });
  // Made directly and not through RunButton: it must not go through RunTable, nor be registered as
  // a start control, since it is meant for use while a run lasts.
  auto* btnStop = new QPushButton(QStringLiteral("Stop"), runs);
  btnStop->setObjectName(QStringLiteral("btnStop"));
  btnStop->setToolTip(QStringLiteral("Остановить обработку после текущей записи"));
  // This only raises the flag and returns at once; the run ends when it comes to look at it.
  connect(btnStop, &QPushButton::clicked, this, [this] { host_.S().FStop = true; });
  ug->addWidget(btnStop, 2, 3);
  return runs;
}

void FilePage::BrowseTable() {
  // Gives the dialog its starting folder: for C:/data/a.dbf that is C:/data. A relative name is
  // resolved against the current directory.
  const QFileInfo now(fedtDBF->text());
  // Without a name the box keeps its text. With one, setText emits textChanged, so the setting
  // follows without a separate assignment.
  if (std::optional<QString> name = host_.Dlg().OpenTableFile(window(), now.absolutePath()))
    fedtDBF->setText(*name);
}

// Clearing and refilling a box changes its current item and its text, so the text is saved and put
// back. With the text ADRREG and a table of ID and ADDR, the list becomes ID, ADDR and the box
// still shows ADRREG, though the table has no such field.
void FilePage::OfferFields(const std::vector<std::string>& names) {
  for (QComboBox* c : {edtFAdres, cbxFREGN}) {
    const QString keep = c->currentText();
    // Keeps the passing texts, first empty and then the first item, from being written to the
    // setting. Nothing is lost by it, since the text restored at the end is the one the setting
    // already holds.
    QSignalBlocker block(c);
    c->clear();
    c->addItems(ToQ(names));
    c->setEditText(keep);
  }
}

int FilePage::Jobs() const { return spnJobs->value(); }
// The spin box clamps the number to its range: with a limit of 8, 16 becomes 8 and 0 becomes 1. A
// change then reaches the session's settings through valueChanged.
void FilePage::SetJobs(int jobs) { spnJobs->setValue(jobs); }

// Takes the field list from the region box itself, so before OfferFields has been called it works
// on the names from AddressFields. The double click is consumed and does not select a word in the
// box; other events go on as usual.
bool FilePage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && watched == cbxFREGN->lineEdit()) {
    // The seven part fields after the chosen region field, in table order.
    const int at = cbxFREGN->currentIndex();
    // The current index alone is not enough: it can stay on one item while the box shows another
    // text, as after OfferFields, which leaves the first item current under the kept text. With
    // the items ID, REG, DIST, index 1 and the text REG give 1; index 0 and the text REG give -1.
    const int selected = at >= 0 && cbxFREGN->itemText(at) == cbxFREGN->currentText() ? at : -1;
    std::vector<std::string> names;
    for (int i = 0; i < cbxFREGN->count(); ++i) names.push_back(FromQ(cbxFREGN->itemText(i)));
    batch::AssignPartFieldsAfter(host_.S().file, names, selected);
    // The names were assigned in the settings, past the widgets, so the boxes have to be shown
    // again. Otherwise they would keep the old names while a run used the new ones.
    ShowFileSettings();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace norvik::gui
