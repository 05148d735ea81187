/*
 * Presents the console data set as a Qt table that grows as the view scrolls. shown_ changes only
 * between the begin and end calls of an insert or reset, so rows fetched into the data set stay
 * uncounted until the view is told. Texts are read from the data set on request.
 */
#include "gui/console_model.h"

#include <exception>

#include "gui/qt_text.h"

namespace norvik::gui {

ConsoleModel::ConsoleModel(console::ConsoleDataSet& data, QObject* parent)
    : QAbstractTableModel(parent), d_(data) {}

int ConsoleModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !d_.Active() ? 0 : shown_;
}

int ConsoleModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !d_.Active() ? 0 : static_cast<int>(d_.Columns().size());
}

QVariant ConsoleModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || !d_.Active()) return {};
  const auto r = static_cast<std::size_t>(index.row());
  const auto c = static_cast<std::size_t>(index.column());
  // The cell count is checked for the row itself, not taken from the column list.
  if (r >= d_.Rows().size() || c >= d_.Rows()[r].size()) return {};
  return ToQ(d_.Rows()[r][c]);
}

QVariant ConsoleModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole || !d_.Active()) return {};
  if (o == Qt::Vertical) return QString::number(section + 1);
  if (section < 0 || section >= static_cast<int>(d_.Columns().size())) return {};
  return ToQ(d_.Columns()[static_cast<std::size_t>(section)]);
}

bool ConsoleModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && d_.Active() && !d_.AllFetched();
}

void ConsoleModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  try {
    d_.Fetch();
  } catch (const std::exception&) {
    // A fault while fetching ends the rows there; what came stays shown.
  }
  // Runs after a failed fetch as well, so rows that arrived before the fault are still announced.
  const int now = static_cast<int>(d_.Rows().size());
  if (now > shown_) {
    beginInsertRows({}, shown_, now - 1);
    shown_ = now;
    endInsertRows();
  }
}

void ConsoleModel::Reload() {
  beginResetModel();
  // Rows already fetched count at once; later ones come through fetchMore.
  shown_ = d_.Active() ? static_cast<int>(d_.Rows().size()) : 0;
  endResetModel();
}

}  // namespace norvik::gui
