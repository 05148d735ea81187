#include "cli/line_loop.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "batch/plural.h"
#include "classifier/fb/error.h"
#include "cli/cli_env.h"
#include "jobs/in_order.h"
#include "jobs/session_pool.h"

namespace norvik::cli {

void PrintLine(std::string_view cp1251) { std::printf("%s\n", ToUtf8(cp1251).c_str()); }

namespace {

// Lines in work at once: batches of kLinesPerJob lines, kJobsPerWorker batches a worker,
// enough to keep every worker busy while the oldest batch, which is written next, takes
// its time (a line may take a hundred times as long as most).
constexpr std::size_t kLinesPerJob = 64;
constexpr std::size_t kJobsPerWorker = 4;

void ReportFailedLine(const std::string& what, long line_no, const char* why,
                      const FailedLineFn& failed_line) {
  std::printf("%s\n", failed_line ? failed_line(line_no, why).c_str() : kFailedLine);
  std::fprintf(
      stderr, "%s\n",
      ToUtf8("norvik-cli: строка " + std::to_string(line_no) + ": не " + what + "а: " + why)
          .c_str());
}

void ReportFailedCount(const std::string& what, long failed, long lines) {
  std::fflush(stdout);
  if (failed > 0) {
    // "1 из 3 строк ... не исправлена", "2 из 3 строк ... не исправлены"
    const char* ending = failed % 10 == 1 && failed % 100 != 11 ? "а" : "ы";
    std::fprintf(stderr, "%s\n",
                 ToUtf8("norvik-cli: " + std::to_string(failed) + " из " + std::to_string(lines) +
                        " " + batch::Plural(lines, "строки", "строк", "строк") +
                        " стандартного ввода не " + what + ending)
                     .c_str());
    ExitStatus() = 1;
  }
}

// Writes a line's output; false when the line failed (reported here).
bool Write(const std::string& what, long line_no, const LineOutput& o,
           const FailedLineFn& failed_line) {
  std::fputs(o.err.c_str(), stderr);
  if (!o.failure.empty()) {
    ReportFailedLine(what, line_no, o.failure.c_str(), failed_line);
    return false;
  }
  std::fputs(o.out.c_str(), stdout);
  return true;
}

}  // namespace

void ForEachInputLineInJobs(std::string_view verb, Session& s, int jobs, const LineWork& work,
                            bool connect, const FailedLineFn& failed_line) {
  const std::string what(verb);
  std::unique_ptr<jobs::SessionPool> pool;
  if (jobs > 1)
    pool = std::make_unique<jobs::SessionPool>(
        jobs::SessionSource::Like(s), jobs::PoolOptions{.workers = jobs, .connect = connect});
  long failed = 0, line_no = 0;
  struct InputLine {
    long no;
    std::string utf8;
  };
  jobs::InOrder<InputLine, LineOutput> lines(
      pool.get(), &s,
      [&work](Session& w, const InputLine& l) { return work(w, l.no, ToCp1251(l.utf8)); },
      [&](const InputLine& l, jobs::Outcome<LineOutput>& r) {
        try {
          if (!Write(what, l.no, r.Value(), failed_line)) ++failed;
        } catch (const fb::Fault& f) {
          // The attachment is gone: the command ends at the line in hand.
          std::fflush(stdout);
          throw fb::Fault(f.kind(), "строка " + std::to_string(l.no) + ": " + f.what(), f);
        } catch (const std::exception& e) {
          ++failed;
          ReportFailedLine(what, l.no, e.what(), failed_line);
        }
      },
      kLinesPerJob, pool ? std::size_t(jobs) * kJobsPerWorker : 1);
  std::string line;
  while (std::getline(std::cin, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.Add({line_no, std::move(line)});
  }
  lines.Finish();
  ReportFailedCount(what, failed, line_no);
}

}  // namespace norvik::cli
