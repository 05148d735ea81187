// The records of a table read ahead of a run's cursor and worked on by the pool of worker
// sessions (jobs/session_pool.h), their results taken back in table order.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include "dbf/dbf_table.h"
#include "jobs/session_pool.h"
#include "text/utf8_cp1251.h"

namespace norvik::batch {

using jobs::JobCount;
using jobs::WorkersIfAny;
using WorkerPool = jobs::SessionPool;

// The records of a table read ahead of the run's cursor and worked on by a pool, their
// results taken back in table order. A second, read-only handle of the table walks ahead
// of the run's own cursor (up to window records); for each record read(ahead) runs on the
// calling thread and returns the work for the record, which a worker does.
//
// Take gives the result of the run's current record: both handles walk the same records
// in the same order, which Take checks by record number. The run writes a record only
// after its text was read ahead, so a run writing its source field reads every source
// text as it was.
template <class Out>
class RecordsAhead {
 public:
  using Work = std::function<Out(Session&)>;
  using Read = std::function<Work(dbf::Table& ahead)>;

  // main: the run's table, open and locked by the run. The read-ahead handle takes no lock
  // of its own: it reads the file the run's handle holds, in this process.
  RecordsAhead(WorkerPool& pool, const dbf::Table& main, std::size_t window)
      : pool_(pool), window_(window) {
    dbf::OpenOptions o;
    o.read_only = true;
    o.code_page = main.TextCodePage();
    o.lock = false;
    ahead_.Open(main.Path(), o);
  }
  // The read-ahead handle, for resolving its fields before the first Take.
  dbf::Table& Ahead() { return ahead_; }
  void SetRead(Read read) { read_ = std::move(read); }

  // The result for the record under main's cursor; rethrows the failure of its read or
  // of its work. Throws dbf::Error when the two handles no longer walk the same records.
  Out Take(dbf::Table& main) {
    TopUp();
    if (queue_.empty() || queue_.front().first != main.RecNo())
      throw dbf::Error("table " + Utf8ToCp1251Lossy(main.Path()) +
                       " changed while the run read it ahead");
    std::future<Out> f = std::move(queue_.front().second);
    queue_.pop_front();
    TopUp();
    return f.get();
  }

 private:
  void TopUp() {
    while (queue_.size() < window_ && !ahead_.Eof()) {
      const int64_t recno = ahead_.RecNo();
      std::future<Out> f;
      try {
        f = pool_.Submit(read_(ahead_));
      } catch (...) {
        std::promise<Out> failed;
        failed.set_exception(std::current_exception());
        f = failed.get_future();
      }
      queue_.emplace_back(recno, std::move(f));
      ahead_.Next();
    }
  }

  WorkerPool& pool_;
  std::size_t window_;
  dbf::Table ahead_;
  Read read_;
  std::deque<std::pair<int64_t, std::future<Out>>> queue_;
};

}  // namespace norvik::batch
