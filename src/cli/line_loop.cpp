#include "cli/line_loop.h"

#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <exception>
#include <iostream>
#include <string>

#include "jobs/session_pool.h"
#include "cli/cli_env.h"

namespace norvik::cli {

void PrintLine(std::string_view cp1251) { std::printf("%s\n", ToUtf8(cp1251).c_str()); }

namespace {

void ReportFailedLine(const std::string& what, long line_no, const char* why) {
  std::printf("%s\n", kFailedLine);
  std::fprintf(stderr, "norvik-cli: line %ld: not %s: %s\n", line_no, what.c_str(),
               ToUtf8(why).c_str());
}

void ReportFailedCount(const std::string& what, long failed, long lines) {
  std::fflush(stdout);
  if (failed > 0) {
    std::fprintf(stderr, "norvik-cli: %ld of %ld lines not %s\n", failed, lines, what.c_str());
    ExitStatus() = 1;
  }
}

// Writes a line's output; false when the line failed (reported here).
bool Write(const std::string& what, long line_no, const LineOutput& o) {
  std::fputs(o.err.c_str(), stderr);
  if (!o.failure.empty()) {
    ReportFailedLine(what, line_no, o.failure.c_str());
    return false;
  }
  std::fputs(o.out.c_str(), stdout);
  return true;
}

}  // namespace

void ForEachInputLine(std::string_view verb,
                      const std::function<void(long, const std::string&)>& work) {
  const std::string what(verb);
  long failed = 0;
  long line_no = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      work(line_no, ToCp1251(line));
    } catch (const fb::Fault& f) {
      throw fb::Fault(f.kind(), "line " + std::to_string(line_no) + ": " + f.what(), f);
    } catch (const std::exception& e) {
      ++failed;
      ReportFailedLine(what, line_no, e.what());
    }
  }
  ReportFailedCount(what, failed, line_no);
}

void ForEachInputLineInJobs(std::string_view verb, Session& s, int jobs, const LineWork& work) {
  const std::string what(verb);
  std::unique_ptr<jobs::SessionPool> pool;
  if (jobs > 1) pool = std::make_unique<jobs::SessionPool>(s, jobs);
  std::deque<std::pair<long, std::future<LineOutput>>> pending;
  long failed = 0, line_no = 0;
  auto write_front = [&] {
    auto [no, f] = std::move(pending.front());
    pending.pop_front();
    try {
      if (!Write(what, no, f.get())) ++failed;
    } catch (const std::exception& e) {
      ++failed;
      ReportFailedLine(what, no, e.what());
    }
  };
  // Lines in work at once: enough to keep every worker busy while the oldest line, which
  // is written next, takes its time (some take a hundred times as long as most); 1
  // without workers.
  const std::size_t window = pool ? std::size_t(jobs) * 256 : 1;
  std::string line;
  while (std::getline(std::cin, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::promise<LineOutput> done;  // the line's result without workers, or its failure
    std::future<LineOutput> f;
    try {
      std::string text = ToCp1251(line);
      if (pool) {
        f = pool->Submit([&work, line_no, text = std::move(text)](Session& w) {
          return work(w, line_no, text);
        });
      } else {
        done.set_value(work(s, line_no, text));
      }
    } catch (...) {
      done.set_exception(std::current_exception());
    }
    if (!f.valid()) f = done.get_future();
    pending.emplace_back(line_no, std::move(f));
    if (pending.size() >= window) write_front();
  }
  while (!pending.empty()) write_front();
  ReportFailedCount(what, failed, line_no);
}

}  // namespace norvik::cli
