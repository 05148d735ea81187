/*
 * Backs a console where typed SQL is run, its rows are read in chunks, and executed statements can
 * be logged. The memo lines are shared: a run joins them into one statement, while the monitor and
 * the "show" button write into them. A run connects first, then opens the data set on the
 * classifier's connection, and only a successful open switches the grid to it. Later rows come
 * from the query kept open between fetches.
 */
#include "console/sql_console.h"

#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "classifier/fb/error.h"
#include "session/session.h"
#include "session/settings.h"
#include "text/text_file.h"

namespace norvik::console {

namespace {

// Characters of a timestamp shown: the date, dd.mm.yyyy.
constexpr std::size_t kDateWidth = 10;

// The executable's directory is joined by plain concatenation, so it has to end with a separator;
// a given directory needs none.
std::string InDir(const std::string& dir, const char* name) {
  if (dir.empty()) return GetExeDir() + name;
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace

bool ConsoleDataSet::AllFetched() const { return !q_ || q_->Eof(); }

// The query stays on the first unread row between calls, so each call continues the last. With 70
// rows, chunks of 32 give 32, 32 and 6, after which the query is at its end.
int ConsoleDataSet::Fetch(int count) {
  int got = 0;
  if (!q_) return 0;
  const int cols = int(columns_.size());
  while (!q_->Eof() && (count <= 0 || got < count)) {
    std::vector<std::string> row;
    row.reserve(std::size_t(cols));
    for (int c = 1; c <= cols; ++c) {
      std::string v = q_->Str(c);
      // Shorter text, such as the empty string of a NULL, is left alone: resize would pad it with
      // zero characters.
      if (q_->IsTimestamp(c) && v.size() > kDateWidth) v.resize(kDateWidth);
      row.push_back(std::move(v));
    }
    rows_.push_back(std::move(row));
    ++got;
    q_->Next();
  }
  return got;
}

void ConsoleDataSet::Open(fb::Connection& conn, std::string sql) {
  // The new rows are had whole before they replace the old ones: a statement the database
  // refuses leaves what the grid shows.
  if (sql.find_first_not_of(" \t\r\n") == std::string::npos)
    throw fb::Error("Нет текста запроса: поле запроса пусто");
  ConsoleDataSet next;
  try {
    next.q_ = std::make_unique<fb::Query>(conn);
    next.q_->SetSQL(std::move(sql));
    // A data set shows rows: a statement with neither a cursor nor output values is not run.
    if (!next.q_->OpensCursor() && next.q_->FieldCount() == 0)
      throw fb::Error(
          "Запрос не дает строк (консоль выполняет только запросы, дающие строки, "
          "например SELECT): " +
          next.q_->SQL());
    next.q_->Execute();
    for (int c = 1; c <= next.q_->FieldCount(); ++c) next.columns_.push_back(next.q_->FieldName(c));
    // Fetched inside the try, so an error while reading the first rows also leaves the old data
    // set in place and gets the same prefix.
    next.Fetch(kChunk);
  } catch (const fb::Fault&) {
    throw;  // the database itself failed: its own message
  } catch (const fb::Error& e) {
    // The database's own words (often English), after ours.
    const std::string what = e.what();
    // The refusal thrown above is an fb::Error too and lands here. It is known by its opening
    // words, so both texts must change together or it gets the second prefix.
    if (what.rfind("Запрос не дает строк", 0) == 0) throw;
    throw fb::Error("База данных не выполнила запрос: " + what, e.Codes(), e.OsErrno());
  }
  *this = std::move(next);
}

void ConsoleDataSet::Close() {
  q_.reset();
  columns_.clear();
  rows_.clear();
}

SqlConsole::SqlConsole(Session& s) : s_(s) {}

// The trace callback holds this object's pointer and must not outlive it. With the monitor off the
// call returns before touching the connection.
SqlConsole::~SqlConsole() { chkMonitorClick(false); }

void SqlConsole::btnShowSQLClick() {
  memSQL.clear();
  if (s_.Connected()) memSQL = SplitLines(s_.Cls().qCLADR().SQL());
}

void SqlConsole::btnRunSQLClick() {
  // The text is copied out before the run because the monitor, when on, appends to the same memo
  // as the statement executes.
  std::string sql;
  for (std::size_t i = 0; i < memSQL.size(); ++i) {
    if (i > 0) sql += '\n';
    sql += memSQL[i];
  }
  s_.ConnectDatabase();
  data_.Open(s_.Cls().Connection(), std::move(sql));
  DataSource1 = GridSource::kConsole;
}

void SqlConsole::btnSaveResultClick(const std::string& dir) {
  WriteLines(InDir(dir, "monitor.txt"), memSQL);
}

void SqlConsole::btnSaveReportClick(const std::vector<std::string>& memo, const std::string& dir) {
  WriteLines(InDir(dir, "report.txt"), memo);
}

void SqlConsole::btnCloseSQLClick() {
  s_.tblDBF.Close();
  data_.Close();
}

void SqlConsole::chkMonitorClick(bool checked) {
  if (checked == monitor_on_) return;
  monitor_on_ = checked;
  if (checked)
    s_.Cls().Connection().SetTrace([this](const std::string& sql, std::chrono::microseconds took) {
      MonitorEvent(sql, took);
    });
  else
    s_.Cls().Connection().SetTrace(nullptr);
}

void SqlConsole::MonitorEvent(const std::string& sql, std::chrono::microseconds took) {
  memSQL.push_back(MonitorTime(std::chrono::system_clock::now()));
  std::vector<std::string> lines = SplitLines(sql);
  // An empty statement splits into no lines, and front() below needs one.
  if (lines.empty()) lines.emplace_back();
  lines.front() = "Execute: " + lines.front();
  for (std::string& l : lines) memSQL.push_back(std::move(l));
  // 1500 microseconds print as 1.500 ms.
  memSQL.push_back(fmt::format("  done in {:.3f} ms", double(took.count()) / 1000.0));
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? lf : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // Stopping at a final LF avoids an extra empty line: "a\n" gives one line, "a\n\n" gives "a"
    // and an empty one.
    if (lf == std::string_view::npos || lf + 1 == text.size()) break;
    start = lf + 1;
  }
  return lines;
}

std::string MonitorTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const std::time_t secs = system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  // The remainder is negative for times before the epoch, hence the correction below: -250 becomes
  // 750.
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
  return fmt::format("{:02}:{:02}:{:02} {:03}", tm.tm_hour, tm.tm_min, tm.tm_sec,
                     ms < 0 ? ms + 1000 : ms);
}

}  // namespace norvik::console
