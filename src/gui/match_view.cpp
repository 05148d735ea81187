#include "gui/match_view.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <string_view>

#include "gui/qt_text.h"

namespace norvik::gui {

namespace {

// The mark's doubts, in the order of their bits.
struct MarkDoubt {
  int bit;
  const char16_t* meaning;
};
const MarkDoubt kMarkDoubts[] = {
    {match::kDoubtWord, u"слово не распознано или распознано неточно"},
    {match::kDoubtType, u"тип не подходит к объекту"},
    {match::kDoubtObject, u"объект или улица не найдены"},
    {match::kDoubtAmbiguous, u"подходит и другой объект"},
};

// The engine's doubts: its text (or the text before the name it adds) and ours.
struct DoubtWords {
  const char* engine;
  const char16_t* ours;
};
const DoubtWords kDoubtWords[] = {
    {"no object of the classifier found", u"в КЛАДРе не найден ни один объект"},
    {"word not recognised: ", u"не распознано слово: "},
    {"type word of no object found: ", u"тип без объекта: "},
    {"street not found", u"улица не найдена"},
    {"type word disagrees: ", u"тип не подходит: "},
    {"recognised with more typing mistakes than usual: ", u"распознано с необычно многими опечатками: "},
    {"another object fits as well", u"подходит и другой объект"},
};

}  // namespace

QString MarkText(int mark) {
  if (mark == 0) return QStringLiteral("Отметка 0: уверенно");
  QStringList meanings;
  for (const MarkDoubt& d : kMarkDoubts)
    if (mark & d.bit) meanings << QString::fromUtf16(d.meaning);
  return QStringLiteral("Отметка %1: %2").arg(mark).arg(meanings.join(QStringLiteral("; ")));
}

QString DoubtText(const std::string& doubt) {
  const std::string_view text(doubt);
  for (const DoubtWords& d : kDoubtWords) {
    const std::string_view engine(d.engine);
    if (!text.starts_with(engine)) continue;
    QString rest = ToQ(text.substr(engine.size()));
    // "type word disagrees: УЛ for ЛЕНИНА": the type, then the object's name.
    if (engine.starts_with("type word disagrees")) rest.replace(QStringLiteral(" for "), QStringLiteral(" к "));
    return QString::fromUtf16(d.ours) + rest;
  }
  return ToQ(doubt);
}

QStringList MatchReport(const match::MatchResult& r) {
  QStringList lines{QStringLiteral("Отметка %1, код %2, уверенность %3")
                        .arg(r.mark)
                        .arg(ToQ(match::MatchCode(r)))
                        .arg(r.confidence, 0, 'f', 3)};
  for (const std::string& e : r.errors) lines << DoubtText(e);
  for (const match::MatchAlternative& a : r.alternatives) lines << QStringLiteral("вариант: ") + ToQ(a.text);
  return lines;
}

MatchView::MatchView(QWidget* parent) : QGroupBox(QStringLiteral("Ответ Match"), parent) {
  setObjectName(QStringLiteral("grpMatch"));
  auto* col = new QVBoxLayout(this);
  lblMatchMark = new QLabel(this);
  lblMatchMark->setObjectName(QStringLiteral("lblMatchMark"));
  lblMatchMark->setToolTip(QStringLiteral("Отметка Match: 0 — уверенно; чем больше, тем больше "
                                          "сомнений (1 слово, 2 тип, 4 объект, 8 другой объект)"));
  lblMatchMark->setWordWrap(true);
  lblMatchDoubts = new QLabel(this);
  lblMatchDoubts->setObjectName(QStringLiteral("lblMatchDoubts"));
  lblMatchDoubts->setToolTip(QStringLiteral("В чем Match сомневается"));
  lblMatchDoubts->setWordWrap(true);
  lstMatch = new QListWidget(this);
  lstMatch->setObjectName(QStringLiteral("lstMatch"));
  lstMatch->setToolTip(QStringLiteral("Ответ и близкие варианты: выбранный вариант переносится "
                                      "в строку адреса"));
  lstMatch->setMaximumHeight(5 * lstMatch->fontMetrics().height() + 12);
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
  Clear();
  lblMatchMark->setText(MarkText(r.mark) + QStringLiteral(" (код ") + ToQ(match::MatchCode(r)) +
                        QStringLiteral(")"));
  QStringList doubts;
  for (const std::string& e : r.errors) doubts << DoubtText(e);
  lblMatchDoubts->setText(doubts.join(QLatin1Char('\n')));
  lblMatchDoubts->setVisible(!doubts.isEmpty());
  auto add = [this](const std::string& text, const QString& caption) {
    const QString address = ToQ(text);
    auto* item = new QListWidgetItem(caption + address, lstMatch);
    item->setData(Qt::UserRole, address.startsWith(QLatin1Char(',')) || address.isEmpty()
                                    ? address
                                    : QStringLiteral(",") + address);
  };
  add(r.text, QStringLiteral("ответ: "));
  for (const match::MatchAlternative& a : r.alternatives) add(a.text, QStringLiteral("вариант: "));
  lstMatch->setCurrentRow(0);
}

}  // namespace norvik::gui
