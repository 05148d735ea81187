// The grid's view of the session's DBF table. Rows are the table's records that are not
// deleted, columns its fields, texts cp1251 from the table layer (translated from 866 or
// 1251 as the table was opened) shown as QString.
//
// The grid's current row is the table's current record: moving to another row moves the
// table there, which posts a pending edit ("leaving the record posts"). Editing a cell puts
// the record into edit state and sets the field; CancelEdit drops the pending edit (Esc).
// While frozen (a table run owns the table) the model neither moves nor reads the table;
// it shows what it last read, and cells cannot be edited.
//
// The texts are read once at Reload (after every action that may have changed or closed
// the table) and kept; the one record being edited is read live.
#pragma once
#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"

namespace norvik::gui {

class DbfTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DbfTableModel(dbf::Table& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Reads the table again (empty when it is closed) and keeps the current record.
  void Reload();
  // Moves the table to the record of row (posting a pending edit). False when the post
  // failed: the edit is then dropped and the failure reported through failed().
  bool GoRow(int row);
  // The row of the table's current record; -1 when there is none.
  int CurrentRow() const;
  // Posts the pending edit (the navigator's post button). False on failure, as GoRow.
  bool Post();
  // Drops the pending edit and shows the record as stored; a record being appended is
  // dropped with its row.
  void CancelEdit();
  // Posts a pending edit, then starts a new blank record at the end of the table (a row of
  // its own, the current one); it is written when it is posted or left. Returns its row,
  // -1 when the table cannot take one (closed, read only, the post failed).
  int AppendRecord();
  // The current record was changed from outside the grid (a record command): shows it.
  void CurrentChanged();
  void SetFrozen(bool frozen);
  bool Frozen() const { return frozen_; }

 signals:
  // A table layer failure the window shows to the operator: what was not done, in Russian,
  // then the layer's message.
  void failed(const QString& message);

 private:
  void ReadCurrentInto(int row);
  dbf::Table& t_;
  std::vector<std::string> names_;
  std::vector<int64_t> recnos_;
  std::vector<std::vector<std::string>> rows_;
  bool frozen_ = false;
};

}  // namespace norvik::gui
