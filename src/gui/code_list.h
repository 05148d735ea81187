// The pick lists of the page "Восстановление", whose lines are "NAME SOCR", a TAB and the
// object's code: shown as the name with the code apart, dimmed at the right (in the open
// list and in the box while it is not being edited), never run into the name. The lines
// themselves stay as they are: the box's text is the whole line.
//
// Example:
//   ShowCodesApart(list);  // "АЛЕКСАНДРОВ Г\t1": "АЛЕКСАНДРОВ Г" ... "1"
#pragma once
#include <QLineEdit>
#include <QString>
#include <QStyledItemDelegate>

class QComboBox;

namespace norvik::gui {

// A line split at its first TAB: the name before, the code after (empty when no TAB).
struct CodeLine {
  QString name;
  QString code;
};
CodeLine SplitCodeLine(const QString& line);

// The box of a pick list: while it has no focus, a line with a code shows the name at the
// left and the code dimmed at the right; while it is edited, the text as typed.
class CodeLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// The open list: each line's name at the left, its code dimmed at the right.
class CodeLineDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Gives an editable combo box a CodeLineEdit and its list a CodeLineDelegate.
void ShowCodesApart(QComboBox* list);

// The dimmed colour of the codes.
QColor DimmedText(const QPalette& palette);

}  // namespace norvik::gui
