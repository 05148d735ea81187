// norvik-cli sql "SELECT ...": a console query on the classifier, its rows as a table.
//
//   sql SQL [--monitor] [--save]
//     SQL is run as typed (SQL '-': read from standard input), on the read-only
//     transaction; only statements that give rows are run. Standard output: the column
//     names, a rule, then one line per row, columns padded to their widest value and
//     separated by " | " (NULL shows as empty, timestamps as dd.mm.yyyy). Standard error:
//     the row count. --monitor: the statement monitor's lines (time, then the statement)
//     to standard error afterwards; --save: the console memo (the query text and the
//     monitor's lines) to monitor.txt beside the program. A statement the database
//     rejects ends with its error and exit status 1.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "batch/plural.h"
#include "cli/cli_env.h"
#include "cli/line_loop.h"
#include "console/sql_console.h"
#include "session/settings.h"

namespace norvik::cli {

namespace {

struct SqlArgs {
  std::string sql;
  bool monitor = false;
  bool save = false;
};

// A value on one terminal line: line breaks and tabs show as blanks.
std::string OneLine(std::string v) {
  for (char& c : v)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return v;
}

// cp1251 is one byte a character: widths are byte counts before the UTF-8 conversion.
void PrintTable(const std::vector<std::string>& columns,
                const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) width[c] = columns[c].size();
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < width.size(); ++c)
      width[c] = std::max(width[c], OneLine(row[c]).size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t c = 0; c < width.size(); ++c) {
      std::string v = c < cells.size() ? OneLine(cells[c]) : std::string();
      if (c > 0) out += " | ";
      out += v;
      if (c + 1 < width.size()) out.append(width[c] - v.size(), ' ');
    }
    PrintLine(out);
  };
  line(columns);
  std::string rule;
  for (std::size_t c = 0; c < width.size(); ++c) {
    if (c > 0) rule += "-+-";
    rule.append(width[c], '-');
  }
  PrintLine(rule);
  for (const auto& row : rows) line(row);
}

Registrar reg{
    "sql", [](CLI::App& app, CliEnv& env) {
      auto a = std::make_shared<SqlArgs>();
      auto* cmd = app.add_subcommand("sql", "Run a query on the classifier and print its rows");
      cmd->add_option("SQL", a->sql, "The query as typed, or - for standard input")->required();
      cmd->add_flag("--monitor", a->monitor, "Print the statement monitor's lines to stderr");
      cmd->add_flag("--save", a->save, "Save the console memo to monitor.txt beside the program");
      cmd->callback([&env, a] {
        std::string typed = a->sql;
        if (typed == "-")
          typed.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        Session& s = env.GetSession();
        s.ConnectDatabase();
        QueryCloser closer{s};
        console::SqlConsole con(s);
        con.memSQL = console::SplitLines(ToCp1251(typed));
        const std::size_t typed_lines = con.memSQL.size();
        con.chkMonitorClick(a->monitor);
        con.btnRunSQLClick();
        console::ConsoleDataSet& ds = con.DataSet();
        ds.Fetch(0);
        PrintTable(ds.Columns(), ds.Rows());
        std::fflush(stdout);
        const std::size_t n = ds.Rows().size();
        std::fprintf(stderr, "(%s)\n",
                     ToUtf8(batch::Counted(int64_t(n), "строка", "строки", "строк")).c_str());
        con.chkMonitorClick(false);
        if (a->monitor)
          for (std::size_t i = typed_lines; i < con.memSQL.size(); ++i)
            std::fprintf(stderr, "%s\n", ToUtf8(con.memSQL[i]).c_str());
        if (a->save) {
          con.btnSaveResultClick();
          std::fprintf(stderr, "%s\n",
                       (ToUtf8("записано в ") + GetExeDir() + "monitor.txt").c_str());
        }
      });
    }};

}  // namespace

}  // namespace norvik::cli
