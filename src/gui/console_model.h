// The grid's view of the SQL console's rows: the columns and rows the console data set
// has fetched, more fetched in chunks as the grid scrolls down. Read only.
#pragma once
#include <QAbstractTableModel>

#include "console/sql_console.h"

namespace norvik::gui {

class ConsoleModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ConsoleModel(console::ConsoleDataSet& data, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  // The data set was opened or closed.
  void Reload();

 private:
  console::ConsoleDataSet& d_;
  int shown_ = 0;  // rows the view has been told of
};

}  // namespace norvik::gui
