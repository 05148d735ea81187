// Records the per-record wrapper cancelled during a run, so that the operator learns of
// them: a record whose write failed (disk full, a value the field cannot hold) or whose
// engine failed keeps what it had, and the run's own counters do not show it.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "batch/run_frame.h"

namespace norvik {
class Operator;
}

namespace norvik::batch {

class GuardedFailures {
 public:
  // Guarded(t, work) that also counts a failure and keeps the first one's text.
  template <class Work>
  bool Run(dbf::Table& t, Work&& work) {
    return Guarded(t, [&] {
      try {
        work();
      } catch (const std::exception& e) {
        Note(e.what());
        throw;
      } catch (...) {
        Note("unknown failure");
        throw;
      }
    });
  }
  int64_t Count() const { return count_; }
  const std::string& First() const { return first_; }
  // The operator's message when records were cancelled; empty when none was.
  std::string Text() const;
  // Shows Text() as a message when it is not empty. Never throws.
  void Report(Operator& op) const noexcept;

 private:
  void Note(const char* what) {
    if (count_++ == 0) first_ = what;
  }
  int64_t count_ = 0;
  std::string first_;
};

// Reports the failures when the run call ends, by its end or by an error.
class ReportFailuresAtEnd {
 public:
  ReportFailuresAtEnd(const GuardedFailures& f, Operator& op) : f_(f), op_(op) {}
  ~ReportFailuresAtEnd() { f_.Report(op_); }
  ReportFailuresAtEnd(const ReportFailuresAtEnd&) = delete;
  ReportFailuresAtEnd& operator=(const ReportFailuresAtEnd&) = delete;

 private:
  const GuardedFailures& f_;
  Operator& op_;
};

}  // namespace norvik::batch
