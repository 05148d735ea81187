// The SQL console of the page "Отладка": the query memo memSQL, the console data set on
// the classifier's read transaction, the grid's data source, the statement monitor and
// saving memo lines to monitor.txt and report.txt. Texts are cp1251.
//
// The console runs the operator's own SQL as it is typed; it only reads (the read
// transaction is read only), and opens statements that give rows (selects, selectable
// procedures and blocks, procedures with output values); others are refused before they
// run. Database faults leave as fb::Error, file faults as std::runtime_error.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classifier/fb/query.h"

namespace norvik {
class Session;
}

namespace norvik::console {

// What the grid shows.
enum class GridSource { kTable, kConsole };

// The console data set: an opened statement's columns and the rows fetched so far.
// Character columns come without trailing blanks, NULL as "", timestamps as dd.mm.yyyy.
class ConsoleDataSet {
 public:
  bool Active() const { return q_ != nullptr; }
  const std::vector<std::string>& Columns() const { return columns_; }
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }
  // True once every row has been fetched (or none is open).
  bool AllFetched() const;
  // Fetches up to count more rows (count <= 0: all); returns how many came.
  int Fetch(int count = kChunk);
  // Rows fetched at a time, as the grid asks for them.
  static constexpr int kChunk = 32;

 private:
  friend class SqlConsole;
  // Prepares sql on the read transaction of conn, refuses a statement without rows,
  // executes it and fetches the first chunk, then shows those rows in place of the ones it
  // had. On failure it keeps the rows it had (open or closed).
  void Open(fb::Connection& conn, std::string sql);
  void Close();
  std::unique_ptr<fb::Query> q_;
  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;
};

class SqlConsole {
 public:
  // s: the session whose classifier and table the console works on; must outlive it.
  explicit SqlConsole(Session& s);
  ~SqlConsole();  // detaches the monitor
  SqlConsole(const SqlConsole&) = delete;
  SqlConsole& operator=(const SqlConsole&) = delete;

  // The memo memSQL: the query text and the monitor's lines.
  std::vector<std::string> memSQL;
  // What the grid's data source points at; the table again after "Open DBF" (the window
  // calls ShowTable then).
  GridSource DataSource1 = GridSource::kTable;
  void ShowTable() { DataSource1 = GridSource::kTable; }
  ConsoleDataSet& DataSet() { return data_; }

  // "Show SQL": memSQL := the lines of qCLADR's current SQL text (the last lookup's);
  // no lines while not connected (the query objects live with the connection).
  void btnShowSQLClick();
  // "Run": takes the lines of memSQL as the data set's SQL text and opens it in place of
  // what it had (connecting first); the grid then shows it. A statement the database
  // rejects, or one that gives no rows, throws fb::Error: the data set keeps the rows it
  // had (the grid shows what it showed) and the data source is unchanged.
  void btnRunSQLClick();
  // "Clear": empties memSQL.
  void btnClearLogClick() { memSQL.clear(); }
  // "Save" (page "Отладка"): memSQL to monitor.txt in dir (empty: the executable's).
  void btnSaveResultClick(const std::string& dir = {});
  // "Save" (page "Отчет"): the report memo's lines to report.txt in dir (empty: the
  // executable's).
  void btnSaveReportClick(const std::vector<std::string>& memo, const std::string& dir = {});
  // "Close": closes the table and the data set; the data source stays where it was.
  void btnCloseSQLClick();

  // "Monitor": while on, every statement the session's connection executes adds to memSQL
  // a line with the time (hh:nn:ss zzz) and then its text (one line or more). Off at start.
  void chkMonitorClick(bool checked);
  bool MonitorOn() const { return monitor_on_; }

 private:
  void MonitorEvent(const std::string& sql, std::chrono::microseconds took);
  Session& s_;
  ConsoleDataSet data_;
  bool monitor_on_ = false;
};

// The lines of a text: split at LF, a CR before it dropped; a final LF ends the last
// line; "" gives no lines.
std::vector<std::string> SplitLines(std::string_view text);
// The monitor's time line for a wall-clock time: hh:nn:ss zzz.
std::string MonitorTime(std::chrono::system_clock::time_point t);

}  // namespace norvik::console
