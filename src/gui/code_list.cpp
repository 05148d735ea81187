/*
 * Draws pick list lines in two parts, for the closed box and for the open list. Both painters
 * split the text anew at each paint, set aside the code's width and the gap, shorten the name to
 * what is left and draw the code against the right edge. The split is never written back, so the
 * text held by the box and the model keeps its TAB. ShowCodesApart puts both on one combo box.
 */
#include "gui/code_list.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyleOptionFrame>

namespace norvik::gui {

namespace {

constexpr int kGap = 12;  // between the name and its code, in pixels

}  // namespace

CodeLine SplitCodeLine(const QString& line) {
  // Later TABs stay inside the code, and only the code is trimmed: "A\t 1 " gives "A" and "1".
  const qsizetype tab = line.indexOf(QLatin1Char('\t'));
  if (tab < 0) return {line, QString()};
  return {line.left(tab), line.mid(tab + 1).trimmed()};
}

// Each channel is averaged on its own: black text on white gives 127, 127, 127.
QColor DimmedText(const QPalette& palette) {
  QColor c = palette.color(QPalette::Text);
  const QColor base = palette.color(QPalette::Base);
  // Halfway between the text and its background.
  return QColor((c.red() + base.red()) / 2, (c.green() + base.green()) / 2,
                (c.blue() + base.blue()) / 2);
}

void CodeLineEdit::paintEvent(QPaintEvent* e) {
  const CodeLine line = SplitCodeLine(text());
  // The base class paints the cursor and the selection, which the drawing below leaves out, so a
  // focused box must go through it.
  if (hasFocus() || line.code.isEmpty()) {
    QLineEdit::paintEvent(e);
    return;
  }
  QPainter p(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
  // The 2 pixels match the inner margin QLineEdit keeps for itself, so the name hardly shifts when
  // focus switches between the two ways of painting.
  const QRect r = style()
                      ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                      .adjusted(2 + textMargins().left(), 0, -2 - textMargins().right(), 0);
  const int codeWidth = fontMetrics().horizontalAdvance(line.code);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  // The code is never shortened, the name gives way: 200 pixels with a code 30 wide leave the name
  // 200 - 30 - 12 = 158.
  const QRect nameRect = r.adjusted(0, 0, -(codeWidth + kGap), 0);
  p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
             fontMetrics().elidedText(line.name, Qt::ElideRight, nameRect.width()));
  p.setPen(DimmedText(palette()));
  p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, line.code);
}

void CodeLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem o = option;
  initStyleOption(&o, index);
  const CodeLine line = SplitCodeLine(o.text);
  // The style would draw the whole line with its TAB; with the text emptied after the split it
  // draws just the rest of the item.
  o.text.clear();
  const QWidget* w = option.widget;
  QStyle* style = w ? w->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);  // background, selection, focus
  const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w).adjusted(4, 0, -4, 0);
  const bool selected = o.state & QStyle::State_Selected;
  const int codeWidth = o.fontMetrics.horizontalAdvance(line.code);
  // The view uses one painter for many items, so the font and pen set here must not leak into the
  // next.
  p->save();
  p->setFont(o.font);
  p->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  const QRect nameRect = r.adjusted(0, 0, line.code.isEmpty() ? 0 : -(codeWidth + kGap), 0);
  p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
              o.fontMetrics.elidedText(line.name, Qt::ElideRight, nameRect.width()));
  if (!line.code.isEmpty()) {
    // The dimmed colour is mixed for the normal background; on the selection bar the code takes
    // the highlighted text colour instead.
    p->setPen(selected ? o.palette.color(QPalette::HighlightedText) : DimmedText(o.palette));
    p->drawText(r, Qt::AlignRight | Qt::AlignVCenter, line.code);
  }
  p->restore();
}

QSize CodeLineDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QStyleOptionViewItem o = option;
  initStyleOption(&o, index);
  const CodeLine line = SplitCodeLine(o.text);
  o.text = line.name;
  QSize s = QStyledItemDelegate::sizeHint(o, index);
  // The 8 is the 4 pixels paint() cuts from each side. A code 30 wide adds 30 + 12 + 8 = 50.
  if (!line.code.isEmpty()) s.rwidth() += o.fontMetrics.horizontalAdvance(line.code) + kGap + 8;
  return s;
}

void ShowCodesApart(QComboBox* list) {
  list->setLineEdit(new CodeLineEdit(list));
  // A view does not own its delegate, so the view is made its parent and deletes it.
  list->view()->setItemDelegate(new CodeLineDelegate(list->view()));
}

}  // namespace norvik::gui
