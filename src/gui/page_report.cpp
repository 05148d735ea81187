/*
 * Puts an editable monospaced memo above a Save button and lets other code append to, empty or
 * replace the memo's text. Saving reads the text back from the widget, so whatever was typed into
 * the memo by hand is saved too.
 */
#include "gui/page_report.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/sql_console.h"
#include "gui/qt_text.h"

namespace norvik::gui {

ReportPage::ReportPage(WindowHost& host, console::SqlConsole& console, QWidget* parent)
    : QWidget(parent), host_(host), console_(console) {
  auto* col = new QVBoxLayout(this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);  // both scroll bars
  Memo1->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
  auto* btnSaveReport = new QPushButton(QStringLiteral("&Save"), this);
  btnSaveReport->setObjectName(QStringLiteral("btnSaveReport"));
  btnSaveReport->setToolTip(QStringLiteral("Save Result with SQL text"));
  connect(btnSaveReport, &QPushButton::clicked, this, [this] {
    host_.Act([this] {
      // The split keeps empty parts: a memo ending in a line break passes a last empty line, and
      // an empty memo passes one empty line, not an empty list.
      console_.btnSaveReportClick(FromQ(Memo1->toPlainText().split(QLatin1Char('\n'))),
                                  host_.FilesDir());
    });
  });
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(btnSaveReport);
  col->addWidget(Memo1, 1);
  col->addLayout(row);
}

void ReportPage::AddLine(const QString& line) { Memo1->appendPlainText(line); }
void ReportPage::Clear() { Memo1->clear(); }
void ReportPage::SetText(const QString& text) { Memo1->setPlainText(text); }

}  // namespace norvik::gui
