// What the match engine says of its result ("Correct M" on the page "Проверка"), shown
// where the result is: the mark with what it means, the engine's doubts in Russian, and a
// list of the result and its close alternatives; picking a line of the list (a click or
// Enter) puts that address into the address box, with its leading comma.
//
// Example:
//   view->Show(*corrected.match);  // "Отметка 8: подходит и другой объект", the two objects
#pragma once
#include <QGroupBox>
#include <QString>
#include <string>

#include "match/match.h"

class QLabel;
class QListWidget;

namespace norvik::gui {

// The mark in words: "Отметка 0: уверенно", else the meaning of each of its doubts.
QString MarkText(int mark);
// One of the engine's doubts (cp1251) in Russian; a text it does not know as it is.
QString DoubtText(const std::string& doubt);
// The report memo's lines for r: "Отметка M, код C, уверенность 0.300", the doubts, then
// "вариант: " and each alternative's text.
QStringList MatchReport(const match::MatchResult& r);

class MatchView : public QGroupBox {
  Q_OBJECT
 public:
  explicit MatchView(QWidget* parent);
  // Shows r: its mark, doubts, and the result followed by its alternatives in the list.
  void Show(const match::MatchResult& r);
  // Empties the view.
  void Clear();

 signals:
  // A line of the list was picked: its address with the leading comma (as QString).
  void picked(const QString& address);

 private:
  QLabel* lblMatchMark = nullptr;
  QLabel* lblMatchDoubts = nullptr;
  QListWidget* lstMatch = nullptr;
};

}  // namespace norvik::gui
