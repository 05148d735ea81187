// Small DBF tables written and read back by tests of the table runs.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"

namespace norvik::test {

using Rows = std::vector<std::vector<std::string>>;

// A fresh path in the temporary folder, unique to this process and tag.
inline std::string TempTablePath(const std::string& tag) {
  return (std::filesystem::temp_directory_path() /
          ("norvik-" + tag + "-" + std::to_string(getpid()) + ".dbf"))
      .string();
}

// Creates path (replacing it) with the fields and rows given; row values are cp1251 texts
// in field order (missing trailing values stay blank).
inline void WriteTable(const std::string& path, const std::vector<dbf::FieldDef>& fields,
                       const Rows& rows, dbf::CodePage cp = dbf::CodePage::k866) {
  dbf::Table t;
  t.Create(path, fields, cp, /*overwrite=*/true);
  for (const auto& row : rows) {
    t.Append();
    for (size_t i = 0; i < row.size() && i < fields.size(); ++i)
      t.FieldAt(int(i)).SetString(row[i]);
    t.Post();
  }
  t.Close();
}

// Every record's fields of an open table as text (cp1251), in field order.
inline Rows RowsOf(dbf::Table& t) {
  Rows rows;
  for (t.First(); !t.Eof(); t.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < t.FieldCount(); ++i) row.push_back(t.FieldAt(i).AsString());
    rows.push_back(row);
  }
  return rows;
}

// Every record's fields as text (cp1251), in field order.
inline Rows ReadTable(const std::string& path, dbf::CodePage cp = dbf::CodePage::k866) {
  dbf::Table t;
  t.Open(path, cp, /*read_only=*/true);
  return RowsOf(t);
}

// The same, without taking or respecting the table's lock: what is on disk while a session
// of this process holds the table open.
inline Rows PeekTable(const std::string& path) {
  dbf::Table t;
  dbf::OpenOptions o;
  o.read_only = true;
  o.lock = false;
  t.Open(path, o);
  return RowsOf(t);
}

inline dbf::FieldDef CharField(const std::string& name, int length) {
  return {name, dbf::FieldType::kChar, length, 0, length};
}
inline dbf::FieldDef NumField(const std::string& name, int length) {
  return {name, dbf::FieldType::kNumeric, length, 0, length};
}

}  // namespace norvik::test
