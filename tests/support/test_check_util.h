// Helpers of the check tests: codes from a case field, log lines against expected ones.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "classifier/fb/connection.h"
#include "text/kladr_types.h"
#include "text/utf8_cp1251.h"

namespace norvik::test {

// cp1251 -> UTF-8, for comparisons whose failures should be readable.
inline std::string U(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

// "33 0 3 0 12" -> the five codes.
inline TKladrCodes ParseCodes(const std::string& s) {
  std::istringstream in(s);
  TKladrCodes k;
  for (int j = 0; j < 5; ++j) in >> k[j];
  return k;
}

// '*' in the pattern stands for any run of characters.
inline bool GlobMatch(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (pi < p.size() && p[pi] == s[si]) {
      ++pi;
      ++si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Expected lines are written in one field separated by '¦' (cp1251 0xA6); each may hold
// '*' and is trimmed of spaces. The lines must match one for one.
inline std::vector<std::string> SplitExpected(const std::string& field) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t bar = field.find('\xA6', start);
    std::string part = field.substr(start, bar == std::string::npos ? bar : bar - start);
    size_t b = part.find_first_not_of(' '), e = part.find_last_not_of(' ');
    part = b == std::string::npos ? std::string() : part.substr(b, e - b + 1);
    out.push_back(part);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

inline void ExpectLines(const std::vector<std::string>& lines, const std::string& expected) {
  std::vector<std::string> want = SplitExpected(expected);
  std::string got_text;
  for (const std::string& l : lines) got_text += "\n    " + U(l);
  ASSERT_EQ(lines.size(), want.size()) << "lines:" << got_text;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(GlobMatch(want[i], lines[i]))
        << "line " << i + 1 << ": <" << U(lines[i]) << "> does not match <" << U(want[i]) << ">";
}

// Creates at path a classifier that holds the name МУРОМ (IDN 7) and the type Г (IDS 5)
// but no object table and no procedures: a session connects to it, and the check fails
// at its first object lookup, after the name and type lookups have left their rows open.
inline void MakeClassifierWithoutObjects(const std::string& path) {
  fb::Connection conn;
  fb::ConnectParams p;
  p.database = path;
  p.user = "SYSDBA";
  conn.CreateDatabase(p);
  conn.ExecuteImmediate(
      "CREATE TABLE CLNAME (NAME VARCHAR(40) CHARACTER SET WIN1251, IDN INTEGER)");
  conn.ExecuteImmediate(
      "CREATE TABLE CLSOCR (SOCR VARCHAR(10) CHARACTER SET WIN1251, IDS INTEGER)");
  conn.ExecuteImmediate("INSERT INTO CLNAME VALUES ('МУРОМ', 7)");
  conn.ExecuteImmediate("INSERT INTO CLSOCR VALUES ('Г', 5)");
  conn.Close();
}

}  // namespace norvik::test
