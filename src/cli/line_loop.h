// What the commands that read one address a line from standard input share.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "session/session.h"

namespace norvik::cli {

// Writes a cp1251 text as a UTF-8 line on standard output.
void PrintLine(std::string_view cp1251);

// Closes the session's lookup queries at the end of a command, also on failure.
struct QueryCloser {
  Session& s;
  ~QueryCloser() {
    if (s.Connected()) s.CloseQueries();
  }
};

// The output line of an input line that could not be processed.
inline constexpr const char* kFailedLine = "-1\t\t";

// What one line's work gives: its standard output and standard error texts (UTF-8, whole
// lines), written one after the other in input order. A work that failed after writing
// some of err sets failure (the cause, cp1251): err is written, then the failed line. A
// work that throws is a failed line too.
struct LineOutput {
  std::string out, err;
  std::string failure;
};
using LineWork = std::function<LineOutput(Session& s, long line_no, const std::string& text)>;

// Calls work(session, line number, text) for every line of standard input, the text
// converted to cp1251 with a trailing CR dropped, on `jobs` sessions at once (a pool of
// sessions like s, connected unless connect is false, working on batches of lines; 1: s
// itself, line after line), and writes each line's output in input order as soon as it
// and the lines before it are done; a bounded number of lines is in work at once. A line
// with a character that has no cp1251 form, or whose work fails, gives kFailedLine and
// the message "norvik-cli: строка N: не <verb>а: ..." on standard error; the loop goes on.
// At the end, when any line failed, "norvik-cli: F из N строк стандартного ввода не
// <verb>ы" (а for one) and exit status 1. verb is the participle's stem in cp1251
// ("исправлен", "проверен"). A database fault that leaves the attachment unusable (a lost
// connection, fb::Fault) ends the loop at the line in hand: the lines before it are written, the
// fault leaves with "строка N: " before its message. failed_line, when given, makes a failed line's
// output from the line number and the cause (cp1251) in place of kFailedLine (a JSON object for a
// JSON output).
using FailedLineFn = std::function<std::string(long line_no, const std::string& why)>;
void ForEachInputLineInJobs(std::string_view verb, Session& s, int jobs, const LineWork& work,
                            bool connect = true, const FailedLineFn& failed_line = nullptr);

}  // namespace norvik::cli
