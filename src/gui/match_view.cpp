/*
 * Turns the match engine's result into Russian text and into a list the user can pick from. The
 * free functions make the texts: MarkText decodes the mark's bits, while DoubtText and MatchReport
 * convert the batch code's strings to QString. MatchView::Show empties its three widgets and fills
 * them from one result, storing the address in a list item apart from the caption shown. A click
 * or an activation sends that stored address out through picked, and the owner of the view decides
 * where it goes.
 */
#include "gui/match_view.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <string_view>

#include "batch/correct_commands.h"
#include "gui/qt_text.h"

namespace norvik::gui {

namespace {

// The mark's doubts, in the order of their bits.
struct MarkDoubt {
  // Tested with &, so one mark can carry several doubts at once.
  int bit;
  const char16_t* meaning;
};
// The order of the rows is the order in which MarkText joins the meanings.
const MarkDoubt kMarkDoubts[] = {
    {match::kDoubtWord, u"слово не распознано или распознано неточно"},
    {match::kDoubtType, u"тип не подходит к объекту"},
    {match::kDoubtObject, u"объект или улица не найдены"},
    {match::kDoubtAmbiguous, u"подходит и другой объект"},
};

}  // namespace

// Mark 5 is 1 + 4, so the text names the unrecognized word and then the object not found, joined
// by "; ". Zero is handled first because it has no bits to look up.
QString MarkText(int mark) {
  if (mark == 0) return QStringLiteral("Отметка 0: уверенно");
  QStringList meanings;
  for (const MarkDoubt& d : kMarkDoubts)
    if (mark & d.bit) meanings << QString::fromUtf16(d.meaning);
  return QStringLiteral("Отметка %1: %2").arg(mark).arg(meanings.join(QStringLiteral("; ")));
}

QString DoubtText(const std::string& doubt) { return ToQ(batch::MatchDoubtText(doubt)); }

QStringList MatchReport(const match::MatchResult& r) {
  QStringList lines;
  for (const std::string& line : batch::MatchReportLines(r)) lines << ToQ(line);
  return lines;
}

MatchView::MatchView(QWidget* parent) : QGroupBox(QStringLiteral("Ответ Match"), parent) {
  setObjectName(QStringLiteral("grpMatch"));
  auto* col = new QVBoxLayout(this);
  lblMatchMark = new QLabel(this);
  lblMatchMark->setObjectName(QStringLiteral("lblMatchMark"));
  lblMatchMark->setToolTip(
      QStringLiteral("Отметка Match: 0 — уверенно; чем больше, тем больше "
                     "сомнений (1 слово, 2 тип, 4 объект, 8 другой объект)"));
  lblMatchMark->setWordWrap(true);
  lblMatchDoubts = new QLabel(this);
  lblMatchDoubts->setObjectName(QStringLiteral("lblMatchDoubts"));
  lblMatchDoubts->setToolTip(QStringLiteral("В чем Match сомневается"));
  lblMatchDoubts->setWordWrap(true);
  lstMatch = new QListWidget(this);
  lstMatch->setObjectName(QStringLiteral("lstMatch"));
  lstMatch->setToolTip(
      QStringLiteral("Ответ и близкие варианты: выбранный вариант переносится "
                     "в строку адреса"));
  // Room for about five lines; a longer list scrolls instead of pushing the page apart.
  lstMatch->setMaximumHeight(5 * lstMatch->fontMetrics().height() + 12);
  // Takes the address from the item's data, because the visible text starts with a caption. Both
  // signals share this handler, so one gesture may emit the same address twice and a receiver has
  // to tolerate that.
  auto pick = [this](QListWidgetItem* item) {
    if (item) emit picked(item->data(Qt::UserRole).toString());
  };
  connect(lstMatch, &QListWidget::itemClicked, this, pick);
  connect(lstMatch, &QListWidget::itemActivated, this, pick);
  col->addWidget(lblMatchMark);
  col->addWidget(lblMatchDoubts);
  col->addWidget(lstMatch);
}

void MatchView::Clear() {
  lblMatchMark->clear();
  lblMatchDoubts->clear();
  lstMatch->clear();
}

void MatchView::Show(const match::MatchResult& r) {
  // Needed because the items below are appended: without it the previous answer would stay in the
  // list.
  Clear();
  lblMatchMark->setText(MarkText(r.mark) + QStringLiteral(" (код ") + ToQ(match::MatchCode(r)) +
                        QStringLiteral(")"));
  QStringList doubts;
  for (const std::string& e : r.errors) doubts << DoubtText(e);
  lblMatchDoubts->setText(doubts.join(QLatin1Char('\n')));
  // An empty label would still take up space in the layout.
  lblMatchDoubts->setVisible(!doubts.isEmpty());
  auto add = [this](const std::string& text, const QString& caption) {
    const QString address = ToQ(text);
    auto* item = new QListWidgetItem(caption + address, lstMatch);
    // The leading comma leaves the first place of the address, the postal index, empty. "Москва"
    // is stored as ",Москва"; a text that already starts with a comma is kept, and an empty one
    // does not become a lone comma.
    item->setData(Qt::UserRole, address.startsWith(QLatin1Char(',')) || address.isEmpty()
                                    ? address
                                    : QStringLiteral(",") + address);
  };
  add(r.text, QStringLiteral("ответ: "));
  for (const match::MatchAlternative& a : r.alternatives) add(a.text, QStringLiteral("вариант: "));
  // Marks the result itself, which was added first. Setting the row in code raises neither of the
  // connected signals, so showing a result does not emit picked.
  lstMatch->setCurrentRow(0);
}

}  // namespace norvik::gui
