// The independent reader and writer of list files (tests/support/list_python/list_interop.py, run
// by Debian's /usr/bin/python3 with its csv module and python3-openpyxl).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "file_bytes.h"

namespace norvik::test {

using TextRows = std::vector<std::vector<std::string>>;  // UTF-8 cells

inline const char* kListPython = "/usr/bin/python3";

inline std::string RowsText(const TextRows& rows) {
  std::string t;
  for (const auto& r : rows) {
    for (std::size_t i = 0; i < r.size(); ++i) t += (i ? "\x1f" : "") + r[i];
    t += "\x1e";
  }
  return t;
}

inline TextRows TextToRows(const std::string& t) {
  TextRows rows;
  std::size_t at = 0;
  while (at < t.size()) {
    const std::size_t end = t.find('\x1e', at);
    const std::string row = t.substr(at, end - at);
    std::vector<std::string> cells;
    std::size_t c = 0;
    while (true) {
      const std::size_t us = row.find('\x1f', c);
      cells.push_back(row.substr(c, us - c));
      if (us == std::string::npos) break;
      c = us + 1;
    }
    rows.push_back(cells);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return rows;
}

// list_interop.py ARGS; its rows on stdout. rows_in (when given) is passed as a file,
// named by the argument "ROWS".
inline TextRows ListPython(std::vector<std::string> args, const TextRows& rows_in = {}) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path();
  const std::string tag = "norvik-list-py-" + std::to_string(getpid());
  const fs::path in = dir / (tag + ".rows"), out = dir / (tag + ".out"), err = dir / (tag + ".err");
  Spit(in, RowsText(rows_in));
  std::string cmd =
      std::string(kListPython) + " " +
      ShellQuote(std::string(NORVIK_SOURCE_DIR) + "/tests/support/list_python/list_interop.py");
  for (const std::string& a : args) cmd += " " + ShellQuote(a == "ROWS" ? in.string() : a);
  cmd += " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << cmd << "\n" << Slurp(err);
  TextRows rows = TextToRows(Slurp(out));
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return rows;
}

// True when the independent reader has what it needs; tests skip otherwise.
inline bool ListPythonReady() {
  return std::system(
             (std::string(kListPython) + " -c 'import csv, openpyxl' >/dev/null 2>&1").c_str()) ==
         0;
}

}  // namespace norvik::test
