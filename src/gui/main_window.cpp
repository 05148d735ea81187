#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "batch/open_table.h"
#include "gui/dbf_table_model.h"
#include "gui/page_check.h"
#include "gui/page_debug.h"
#include "gui/page_file.h"
#include "gui/page_report.h"
#include "gui/page_restore.h"
#include "gui/qt_text.h"

// The help page is a resource of the window's library, which a static library has to
// register itself.
static void InitHelpResource() { Q_INIT_RESOURCE(help); }

namespace norvik::gui {

namespace {

// The connection indicator's picture: a green dot.
QPixmap ConnectedPixmap() {
  // A pixmap made from a size has undefined contents, hence the transparent fill before painting.
  // The circle covers 2..14 of the 16 pixels, which leaves room for the outline and its smoothed
  // edge.
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(QColor(40, 170, 60));
  g.setPen(QColor(20, 90, 30));
  g.drawEllipse(2, 2, 12, 12);
  return p;
}

}  // namespace

MainWindow::MainWindow(WindowOptions options) {
  InitHelpResource();
  op_.Attach(this);
  if (options.dialogs) {
    dialogs_ = options.dialogs;
  } else {
    own_dialogs_ = std::make_unique<WidgetDialogs>();
    dialogs_ = own_dialogs_.get();
  }
  files_dir_ = options.files_dir;
  // The session reads zuviduv.ini (defaults where keys are missing); no connection yet.
  session_ = std::make_unique<Session>(op_, options.ini_path);
  // "Коррекция" uses our own engine unless the operator unticks "Match", as `run correct`
  // does without an engine named.
  session_->file.chkMatch = true;
  console_ = std::make_unique<console::SqlConsole>(*session_);

  setWindowTitle(QStringLiteral("Norvik"));
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(6, 6, 6, 2);
  tabs_ = new QTabWidget(central);
  tabs_->setObjectName(QStringLiteral("PageControl1"));
  // Made in the order they use each other, shown in their order.
  report_ = new ReportPage(*this, *console_, this);
  restore_ = new RestorePage(*this, this);
  check_ = new CheckPage(*this, *restore_, *report_, this);
  debug_ = new DebugPage(*this, *console_, this);
  file_ = new FilePage(*this, *debug_, this);
  tabs_->addTab(check_, QStringLiteral("Проверка"));
  tabs_->addTab(restore_, QStringLiteral("Восстановление"));
  tabs_->addTab(file_, QStringLiteral("Файл"));
  tabs_->addTab(debug_, QStringLiteral("Отладка"));
  tabs_->addTab(report_, QStringLiteral("Отчет"));
  outer->addWidget(tabs_, 1);
  outer->addWidget(BuildBottomPanel());
  setCentralWidget(central);

  statusConn_ = new QLabel(this);
  statusDb_ = new QLabel(this);
  statusBar()->addWidget(statusConn_);
  statusBar()->addWidget(statusFields_);
  statusBar()->addPermanentWidget(statusDb_);
  BuildShortcuts();
  UpdateConnection();
  tabs_->setCurrentIndex(kCheck);
  setMinimumSize(720, 520);
  resize(900, 640);
  LoadWindowSettings();
}

MainWindow::~MainWindow() {
  // The window's destruction writes the settings back, however it ends; here, once, after
  // the grid's pending edit, not again when the session ends.
  session_->WriteSettingsAtEnd(false);
  try {
    debug_->TableModel().Post();
    session_->SaveSettings();
  } catch (const std::exception& e) {
    qWarning("norvik: settings not written: %s", ToQ(e.what()).toUtf8().constData());
  }
  SaveWindowSettings();
  console_.reset();
  session_.reset();
}

std::string MainWindow::FilesDir() const { return files_dir_.empty() ? GetExeDir() : files_dir_; }

void MainWindow::ShowPage(int page) { tabs_->setCurrentIndex(page); }
int MainWindow::CurrentPage() const { return tabs_->currentIndex(); }
void MainWindow::ShowNextPage() {
  // A run shows the page after the one it was started on, whatever it showed meanwhile.
  const int from = running_ ? run_page_ : tabs_->currentIndex();
  if (from + 1 < tabs_->count()) tabs_->setCurrentIndex(from + 1);
}

QWidget* MainWindow::BuildBottomPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 2, 0, 0);
  btnCheckNew = new QPushButton(QStringLiteral("Check New"), panel);
  btnCheckNew->setObjectName(QStringLiteral("btnCheckNew"));
  btnCheckNew->setToolTip(QStringLiteral("Проверка адреса по КЛАДРу"));
  connect(btnCheckNew, &QPushButton::clicked, this, [this] { check_->CheckNew(); });
  start_controls_.push_back(btnCheckNew);
  edtResult = new QLineEdit(panel);
  edtResult->setObjectName(QStringLiteral("edtResult"));
  edtResult->setToolTip(QStringLiteral("Проверка строки с адресом"));
  edtResult->setPlaceholderText(QStringLiteral("строка с адресом"));
  // The two status fields, each with its caption; the caption and the field say the same
  // in their hints.
  const QString recordsHint = QStringLiteral("Число записей открытой таблицы");
  const QString countHint = QStringLiteral(
      "Ход обработки таблицы: ошибки (у «Только замена» — замены, у «Деление» — обработанные "
      "записи) / просмотрено записей");
  auto* recordsCaption = new QLabel(QStringLiteral("Записей:"), this);
  recordsCaption->setObjectName(QStringLiteral("lblRecCountCaption"));
  recordsCaption->setToolTip(recordsHint);
  lblRecCount = new QLabel(QStringLiteral("<-->"), this);
  lblRecCount->setObjectName(QStringLiteral("lblRecCount"));
  lblRecCount->setToolTip(recordsHint);
  lblRecCount->setMinimumWidth(44);
  auto* countCaption = new QLabel(QStringLiteral("Ход:"), this);
  countCaption->setObjectName(QStringLiteral("lblCountCaption"));
  countCaption->setToolTip(countHint);
  lblCount = new QLabel(QStringLiteral("<-->"), this);
  lblCount->setObjectName(QStringLiteral("lblCount"));
  lblCount->setToolTip(countHint);
  lblCount->setMinimumWidth(64);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("ProgressBar1"));
  progress_->setMaximumWidth(120);
  progress_->setToolTip(QStringLiteral("Ход обработки таблицы"));
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  ImgConnect = new QLabel(panel);
  ImgConnect->setObjectName(QStringLiteral("ImgConnect"));
  ImgConnect->setPixmap(ConnectedPixmap());
  ImgConnect->setFixedSize(16, 16);
  ImgConnect->setToolTip(QStringLiteral("Подключено к базе КЛАДР; двойной щелчок отключает"));
  ImgConnect->installEventFilter(this);
  ImgConnect->hide();
  row->addWidget(btnCheckNew);
  row->addWidget(edtResult, 1);
  row->addWidget(ImgConnect);
  // The record count and the run's progress sit on the line below, beside the connection
  // state, so that the check line keeps the window's width for the address.
  statusFields_ = new QWidget(this);
  statusFields_->setObjectName(QStringLiteral("StatusFields"));
  auto* fields = new QHBoxLayout(statusFields_);
  fields->setContentsMargins(8, 0, 0, 0);
  fields->addWidget(recordsCaption);
  fields->addWidget(lblRecCount);
  fields->addSpacing(8);
  fields->addWidget(countCaption);
  fields->addWidget(lblCount);
  fields->addWidget(progress_);
  return panel;
}

void MainWindow::BuildShortcuts() {
  auto key = [this](QKeySequence k, std::function<void()> f) {
    auto* sc = new QShortcut(k, this);
    sc->setContext(Qt::WindowShortcut);
    connect(sc, &QShortcut::activated, this, std::move(f));
  };
  // F1..F5 act whatever Shift, Ctrl or Alt say, from any control of the window. (Where a
  // window manager takes Alt+F4 for itself, that one never reaches the window.)
  for (int m = 0; m < 8; ++m) {
    Qt::KeyboardModifiers mods;
    if (m & 1) mods |= Qt::ShiftModifier;
    if (m & 2) mods |= Qt::ControlModifier;
    if (m & 4) mods |= Qt::AltModifier;
    key(QKeySequence(QKeyCombination(mods, Qt::Key_F1)), [this] { ShowHelp(); });
    for (int f = 2; f <= 5; ++f)
      key(QKeySequence(QKeyCombination(mods, Qt::Key(Qt::Key_F1 + (f - 1)))), [this, f] {
        if (!running_) debug_->RecordCommand(f);
      });
  }
  key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
    if (!running_) debug_->FindRecord();
  });
}

// Closing the dialog only hides it, so later calls show the same one again with its scroll
// position. It is not modal, and the main window remains usable beside it.
void MainWindow::ShowHelp() {
  if (!help_) {
    help_ = new QDialog(this);
    help_->setObjectName(QStringLiteral("HelpWindow"));
    help_->setWindowTitle(QStringLiteral("Norvik: справка"));
    auto* col = new QVBoxLayout(help_);
    helpText_ = new QTextBrowser(help_);
    helpText_->setObjectName(QStringLiteral("HelpText"));
    QFile f(QStringLiteral(":/norvik/help.html"));
    // If the resource cannot be opened, the window still appears, with an empty text.
    if (f.open(QIODevice::ReadOnly)) helpText_->setHtml(QString::fromUtf8(f.readAll()));
    col->addWidget(helpText_);
    help_->resize(720, 560);
  }
  help_->show();
  help_->raise();
}

void MainWindow::AddMemoLine(const QString& line) { report_->AddLine(line); }
void MainWindow::ClearReportMemo() { report_->Clear(); }

void MainWindow::ShowProgress(const QString& text, int64_t done, int64_t total) {
  lblCount->setText(text);
  // The bar counts in int, so a larger total is cut to INT32_MAX, and done is cut to the same
  // maximum. Total 500 and done 120 give the range 0..500 at 120; total 0 gives 0..1 at 0, which
  // avoids the busy animation.
  const int max = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
  progress_->setRange(0, std::max(max, 1));
  progress_->setValue(static_cast<int>(std::min<int64_t>(done, max)));
  UpdateConnection();  // a run connects when it starts
}

void MainWindow::ShowRecordCount(int64_t count) { lblRecCount->setText(QString::number(count)); }

void MainWindow::OnTableOpened(int64_t count, const std::vector<std::string>& names) {
  ShowRecordCount(count);
  file_->OfferFields(names);
  // "Open DBF" shows the table; so does a run that found it closed. A run that opens again
  // a table the grid showed already stays on its page.
  if (!running_ || !run_table_was_open_) ShowPage(kDebug);
}

void MainWindow::Act(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) { Dlg().Tell(this, MessageToQ(e.what())); }
  UpdateConnection();
}

void MainWindow::SetRunning(bool on) {
  for (QWidget* w : start_controls_) w->setEnabled(!on);
  debug_->SetRunning(on);
}

void MainWindow::RunTable(const std::function<void()>& run) {
  if (running_) return;
  DbfTableModel& grid = debug_->TableModel();
  if (!grid.Post()) return;
  // What a run that never starts (its question answered "No", or refused at once) leaves
  // as it was: the page, the field lists, the counters, the table and its record.
  run_page_ = CurrentPage();
  run_table_was_open_ = S().tblDBF.IsOpen();
  const int row = grid.CurrentRow();
  running_ = true;
  SetRunning(true);
  grid.SetFrozen(true);
  op_.HoldTable();
  Act(run);
  const bool started = op_.ReleaseTable();
  op_.FlushProgress();
  grid.SetFrozen(false);
  running_ = false;
  SetRunning(false);
  if (!started && run_table_was_open_ && !S().tblDBF.IsOpen()) {
    // The run opened the table afresh to look at it and closed it again: open it as the
    // grid had it, quietly.
    op_.HoldTable();
    try {
      batch::OpenDbf(S());
    } catch (const std::exception&) {
      // It cannot be had again (gone meanwhile): the grid shows none, as the run left it.
    }
    op_.ReleaseTable();
  }
  grid.Reload();
  if (!started && S().tblDBF.IsOpen()) debug_->GoToRow(row);
  lblRecCount->setText(S().tblDBF.IsOpen() ? QString::number(S().tblDBF.RecordCount())
                                           : lblRecCount->text());
  if (close_after_run_) QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::UpdateConnection() {
  const bool on = S().Connected();
  // The dot needs both conditions while the text needs only the first, so the status bar can say
  // connected with the dot hidden.
  ImgConnect->setVisible(on && S().SilentlyConnected());
  statusConn_->setText(on ? QStringLiteral("Подключено") : QStringLiteral("Нет подключения"));
  statusDb_->setText(QStringLiteral("База: ") + ToQ(S().settings.DBName));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ImgConnect && event->type() == QEvent::MouseButtonDblClick) {
    if (!running_) {
      S().Disconnect();
      UpdateConnection();
    }
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (running_) {
    if (finish_agreed_ ||
        Dlg().Ask(this,
                  QStringLiteral("Идет обработка таблицы. Остановить ее и закончить работу?"))) {
      finish_agreed_ = true;
      close_after_run_ = true;
      S().FStop = true;  // the run ends after the record in hand, then the window closes
    }
    e->ignore();
    return;
  }
  if (!finish_agreed_ && S().Connected() && !Dlg().Ask(this, ToQ("Закончить работу? "))) {
    e->ignore();
    return;
  }
  if (help_) help_->close();
  e->accept();
}

// Takes the directory of the session's ini file: /data/zuviduv.ini gives /data/norvik-window.ini.
// A relative path is resolved against the current directory.
QString MainWindow::WindowIniPath() const {
  return QFileInfo(ToQ(session_->IniPath())).absolutePath() + QStringLiteral("/norvik-window.ini");
}

void MainWindow::LoadWindowSettings() {
  QSettings ini(WindowIniPath(), QSettings::IniFormat);
  const QSize size = ini.value(QStringLiteral("Window/Size")).toSize();
  if (size.isValid()) resize(size);
  if (ini.value(QStringLiteral("Window/Maximized")).toBool()) setWindowState(Qt::WindowMaximized);
  const QByteArray split = ini.value(QStringLiteral("Window/DebugSplit")).toByteArray();
  if (!split.isEmpty()) debug_->RestoreSplit(split);
  // Kept within 1..cores by the box; missing: the box's default, one per core.
  bool ok = false;
  const int jobs = ini.value(QStringLiteral("Run/Jobs")).toInt(&ok);
  if (ok) file_->SetJobs(jobs);
}

void MainWindow::SaveWindowSettings() {
  QSettings ini(WindowIniPath(), QSettings::IniFormat);
  ini.setValue(QStringLiteral("Window/Size"), isMaximized() ? normalGeometry().size() : size());
  ini.setValue(QStringLiteral("Window/Maximized"), isMaximized());
  ini.setValue(QStringLiteral("Window/DebugSplit"), debug_->SplitState());
  ini.setValue(QStringLiteral("Run/Jobs"), file_->Jobs());
}

}  // namespace norvik::gui
