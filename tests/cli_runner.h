// Runs the built norvik-cli as a user would, with a database, arguments and standard input.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "sample_db.h"

namespace norvik::test {

// Builds one shell command from quoted arguments, runs it with the three standard streams
// redirected to files in the temporary directory, then reads those files back into a CliRun and
// deletes them. Their names differ between processes only by the process id, so runs within one
// process must follow one another.
struct CliRun {
  std::vector<std::string> out;  // stdout lines (UTF-8)
  std::string err;
  int status = -1;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // A quote closes the string, adds \' and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// norvik-cli --db db ARGS < input; args and input are UTF-8.
inline CliRun RunCli(const std::vector<std::string>& args, const std::string& input,
                     const std::string& db = SampleDbPath()) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path();
  const std::string tag = "norvik-cli-run-" + std::to_string(getpid());
  const fs::path in = dir / (tag + ".in"), out = dir / (tag + ".out"), err = dir / (tag + ".err");
  // The unnamed stream closes at the end of this statement, so the input is written out before the
  // shell opens it.
  std::ofstream(in, std::ios::binary) << input;
  std::string cmd = ShellQuote(NORVIK_CLI) + " --db " + ShellQuote(db);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  cmd += " <" + ShellQuote(in.string()) + " >" + ShellQuote(out.string()) + " 2>" +
         ShellQuote(err.string());
  int rc = std::system(cmd.c_str());
  CliRun r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::istringstream lines(Slurp(out));
  for (std::string l; std::getline(lines, l);) r.out.push_back(l);
  r.err = Slurp(err);
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return r;
}

}  // namespace norvik::test
