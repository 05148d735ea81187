/*
 * Serves the grid from a copy of the table's texts, in which recnos_[i] and rows_[i] describe the
 * same record. Reload fills the copy; afterwards it is brought up to date one row at a time,
 * around a post or a cancel. A cell edit first moves the table to its row through GoRow, which
 * posts what was pending elsewhere, and then lives in the table's edit state, where data() reads
 * it. Table errors in the moving and changing methods are caught and sent out through failed().
 */
#include "gui/dbf_table_model.h"

#include <algorithm>
#include <exception>

#include "gui/qt_text.h"

namespace norvik::gui {

DbfTableModel::DbfTableModel(dbf::Table& table, QObject* parent)
    : QAbstractTableModel(parent), t_(table) {}

int DbfTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DbfTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant DbfTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const auto r = static_cast<std::size_t>(index.row());
  const auto c = static_cast<std::size_t>(index.column());
  if (r >= rows_.size() || c >= names_.size()) return {};
  // The frozen test comes first, so that a frozen model makes no call on the table. A field that
  // cannot be read live falls back to the kept text.
  if (!frozen_ && t_.IsOpen() && t_.Editing() && t_.RecNo() == recnos_[r]) {
    try {
      return ToQ(t_.FieldAt(index.column()).AsString());
    } catch (const std::exception&) {}
  }
  return ToQ(rows_[r][c]);
}

QVariant DbfTableModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Horizontal) {
    if (section >= 0 && section < static_cast<int>(names_.size()))
      return ToQ(names_[static_cast<std::size_t>(section)]);
    return {};
  }
  if (section >= 0 && section < static_cast<int>(recnos_.size()))
    return QString::number(recnos_[static_cast<std::size_t>(section)]);
  return {};
}

Qt::ItemFlags DbfTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && !frozen_) f |= Qt::ItemIsEditable;
  return f;
}

bool DbfTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || frozen_ || !index.isValid() || !t_.IsOpen()) return false;
  // Must come before Edit: it makes this row's record the current one, and Edit and FieldAt work
  // on the current record.
  if (!GoRow(index.row())) return false;
  try {
    t_.Edit();
    dbf::Field f = t_.FieldAt(index.column());
    f.SetString(FromQ(value.toString()));
  } catch (const std::exception& e) {
    emit failed(QStringLiteral("Значение не принято: ") + MessageToQ(e.what()));
    return false;
  }
  // The whole row is announced, since edit state switches all its cells from the kept texts to
  // live reading.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
  return true;
}

void DbfTableModel::ReadCurrentInto(int row) {
  std::vector<std::string>& cells = rows_[static_cast<std::size_t>(row)];
  for (int c = 0; c < static_cast<int>(names_.size()); ++c) {
    // Caught cell by cell, so one unreadable value does not cost the rest of the row.
    try {
      cells[static_cast<std::size_t>(c)] = t_.FieldAt(c).AsString();
    } catch (const std::exception&) {
      cells[static_cast<std::size_t>(c)].assign(1, '?');  // a value the layer cannot read
    }
  }
}

void DbfTableModel::Reload() {
  QString failure;  // told once the views know the new rows, not in the middle
  beginResetModel();
  names_.clear();
  recnos_.clear();
  rows_.clear();
  if (t_.IsOpen()) {
    try {
      // Taken before the walk below moves the table off the record.
      const int64_t keep = t_.Eof() ? 0 : t_.RecNo();
      if (t_.Editing()) t_.Post();
      names_ = t_.FieldNames();
      for (t_.First(); !t_.Eof(); t_.Next()) {
        recnos_.push_back(t_.RecNo());
        rows_.emplace_back(names_.size());
        ReadCurrentInto(static_cast<int>(rows_.size()) - 1);
      }
      t_.Go(keep);
    } catch (const std::exception& e) {
      failure = QStringLiteral("Таблица не прочитана: ") + MessageToQ(e.what());
    }
  }
  // Reached after a failure too, since a begun reset has to be ended; the rows read up to then
  // remain shown.
  endResetModel();
  if (!failure.isEmpty()) emit failed(failure);
}

bool DbfTableModel::GoRow(int row) {
  if (frozen_ || !t_.IsOpen() || row < 0 || row >= static_cast<int>(recnos_.size())) return false;
  const int64_t target = recnos_[static_cast<std::size_t>(row)];
  // Staying on the same record posts nothing, so several cells of one row gather in a single edit.
  if (!t_.Eof() && t_.RecNo() == target) return true;
  // Found before Go, after which the current record is a different one.
  const int from = CurrentRow();
  try {
    if (t_.Editing() && from >= 0) {
      ReadCurrentInto(from);  // the values about to be posted
      t_.Post();
    }
    t_.Go(target);
  } catch (const std::exception& e) {
    // Cancel goes before the reread, which replaces the unsaved texts copied into the row above.
    t_.Cancel();
    if (from >= 0) ReadCurrentInto(from);
    emit failed(QStringLiteral("Запись не сохранена: ") + MessageToQ(e.what()));
    if (from >= 0) emit dataChanged(index(from, 0), index(from, columnCount() - 1));
    return false;
  }
  return true;
}

int DbfTableModel::CurrentRow() const {
  if (!t_.IsOpen() || t_.Eof()) return -1;
  // The search relies on recnos_ ascending: Reload fills it in table order and AppendRecord adds
  // at the end. With 1, 2, 5 and current record 3 it stops at 5, which is not equal, so the answer
  // is -1.
  auto it = std::lower_bound(recnos_.begin(), recnos_.end(), t_.RecNo());
  if (it == recnos_.end() || *it != t_.RecNo()) return -1;
  return static_cast<int>(it - recnos_.begin());
}

bool DbfTableModel::Post() {
  // Nothing to post counts as success, which lets AppendRecord and a table run go on.
  if (frozen_ || !t_.IsOpen() || !t_.Editing()) return true;
  const int row = CurrentRow();
  try {
    if (row >= 0) ReadCurrentInto(row);
    t_.Post();
  } catch (const std::exception& e) {
    t_.Cancel();
    if (row >= 0) ReadCurrentInto(row);
    emit failed(QStringLiteral("Запись не сохранена: ") + MessageToQ(e.what()));
    return false;
  }
  return true;
}

int DbfTableModel::AppendRecord() {
  // When Post fails it has already reported why, so no second message is sent.
  if (frozen_ || !t_.IsOpen() || !Post()) return -1;
  try {
    t_.Append();
  } catch (const std::exception& e) {
    emit failed(QStringLiteral("Новая запись не добавлена: ") + MessageToQ(e.what()));
    return -1;
  }
  const int row = static_cast<int>(rows_.size());
  beginInsertRows({}, row, row);
  recnos_.push_back(t_.RecNo());
  // The kept texts start empty; while the new record is being edited, data() shows its live
  // fields.
  rows_.emplace_back(names_.size());
  endInsertRows();
  return row;
}

void DbfTableModel::CancelEdit() {
  if (frozen_ || !t_.IsOpen() || !t_.Editing()) return;
  // A record not yet posted is numbered past the count: with 10 records stored, the new one is 11.
  // AppendRecord put its row last, so the last row is removed.
  if (t_.RecNo() > t_.RecordCount()) {  // an appended record: its row goes with it
    t_.Cancel();
    const int row = static_cast<int>(rows_.size()) - 1;
    beginRemoveRows({}, row, row);
    recnos_.pop_back();
    rows_.pop_back();
    endRemoveRows();
    return;
  }
  // Comes before the reread, so that the fields no longer hold the dropped edit.
  t_.Cancel();
  const int row = CurrentRow();
  if (row >= 0) {
    ReadCurrentInto(row);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  }
}

void DbfTableModel::CurrentChanged() {
  const int row = CurrentRow();
  // Only asks the views to redraw. The kept texts are not reread; changed values show through
  // data()'s live read while the record is in edit state.
  if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Sends no signal and rereads nothing; the window calls Reload after unfreezing.
void DbfTableModel::SetFrozen(bool frozen) { frozen_ = frozen; }

}  // namespace norvik::gui
