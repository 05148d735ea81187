// Data-driven test cases: one text file (UTF-8) per behaviour under tests/cases, one case a
// line, fields separated by '|'. Fields are trimmed; a field written «like this» keeps its
// inner text exactly (spaces included). '#' starts a comment line; blank lines are skipped.
// Fields reach the test as cp1251, as the engines expect.
#pragma once
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/utf8_cp1251.h"

namespace norvik::test {

struct Case {
  std::string file;
  int line = 0;
  std::vector<std::string> f;  // cp1251 fields
  std::string where() const { return file + ":" + std::to_string(line); }
  const std::string& operator[](size_t i) const {
    if (i >= f.size()) throw std::runtime_error(where() + ": missing field " + std::to_string(i));
    return f[i];
  }
};

inline std::string TrimField(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::string t = s.substr(b, e - b + 1);
  static const std::string open = "\xC2\xAB", close = "\xC2\xBB";  // « » in UTF-8
  if (t.size() >= 4 && t.compare(0, 2, open) == 0 && t.compare(t.size() - 2, 2, close) == 0)
    return t.substr(2, t.size() - 4);
  return t;
}

// Reads tests/cases/<name>. Throws when the file is missing, holds no case, or a field is
// not valid UTF-8 with a cp1251 form.
inline std::vector<Case> LoadCases(const std::string& name) {
  std::string path = std::string(NORVIK_TEST_CASES) + "/" + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<Case> out;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string t = TrimField(line);
    if (t.empty() || t[0] == '#') continue;
    Case c;
    c.file = name;
    c.line = n;
    size_t start = 0;
    while (true) {
      size_t bar = line.find('|', start);
      std::string raw =
          line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      std::string bad;
      auto cp = Utf8ToCp1251(TrimField(raw), &bad);
      if (!cp) throw std::runtime_error(c.where() + ": " + bad);
      c.f.push_back(*cp);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    out.push_back(std::move(c));
  }
  // A table without a case would let its loop pass on nothing.
  if (out.empty()) throw std::runtime_error(path + " holds no case");
  return out;
}

}  // namespace norvik::test
