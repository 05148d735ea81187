// The independent DBF readers of the tests: Debian's python3-dbf (dBase III, FoxPro) and
// Perl's XBase (dBase IV memo files), run through the scripts of tests/dbf_python and
// tests/dbf_perl.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "file_bytes.h"

namespace norvik::test {

inline const char* kPython = "/usr/bin/python3";

// True when /usr/bin/python3 has the dbf module.
inline bool HavePythonDbf() {
  return std::system((std::string(kPython) + " -c 'import dbf' >/dev/null 2>&1").c_str()) == 0;
}
// True when Perl has the XBase module (Debian package libdbd-xbase-perl).
inline bool HavePerlXBase() { return std::system("perl -MXBase -e 1 >/dev/null 2>&1") == 0; }

// The "R" lines of a reader's listing of path: values joined by tabs, UTF-8.
inline std::vector<std::string> ReaderRecords(const std::string& command, const std::string& path) {
  const std::string out = path + ".reader.out", err = path + ".reader.err";
  const std::string cmd =
      command + " read " + ShellQuote(path) + " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
  int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << Slurp(err);
  std::vector<std::string> records;
  std::istringstream lines(Slurp(out));
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("R\t", 0) == 0) records.push_back(l.substr(2));
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return records;
}

// The records as python3-dbf sees them.
inline std::vector<std::string> PythonRecords(const std::string& path) {
  return ReaderRecords(
      std::string(kPython) + " " +
          ShellQuote(std::string(NORVIK_SOURCE_DIR) + "/tests/support/dbf_python/dbf_interop.py"),
      path);
}

// The records as Perl's XBase sees them.
inline std::vector<std::string> PerlRecords(const std::string& path) {
  return ReaderRecords("perl " + ShellQuote(std::string(NORVIK_SOURCE_DIR) +
                                            "/tests/support/dbf_perl/xbase_read.pl"),
                       path);
}

}  // namespace norvik::test
