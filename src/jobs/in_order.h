// Work on a stream of items done by a pool of worker sessions in batches, the results
// handed back in input order, with a bounded number of batches in flight.
//
// Example (one output line an input line, in order):
//   jobs::InOrder<std::string, std::string> lines(
//       pool.get(), own_session, [](Session& w, const std::string& text) { return Work(w, text); },
//       [](const std::string& text, jobs::Outcome<std::string>& r) { Print(r.Value()); });
//   while (std::getline(in, text)) lines.Add(text);
//   lines.Finish();
//
// Contract: work(session, item) runs on a worker's session (or, without a pool, on own,
// at once); an exception it throws is that item's outcome and ends nothing. deliver(item,
// outcome) runs on the thread that calls Add and Finish, once an item, in the order the
// items were added; an exception deliver throws leaves Add or Finish (the batches in
// flight are dropped or finished by the pool's destruction, never delivered). At most
// window batches of batch items each are in flight at once: memory stays bounded whatever
// the input's length. Not thread-safe: one thread adds and delivers.
#pragma once
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include "jobs/session_pool.h"
#include "session/session.h"

namespace norvik::jobs {

// An item's result, or the exception its work threw.
template <class Out>
struct Outcome {
  std::optional<Out> value;
  std::exception_ptr error;
  // The value; rethrows the error.
  Out& Value() {
    if (error) std::rethrow_exception(error);
    return *value;
  }
};

template <class In, class Out>
class InOrder {
 public:
  using Work = std::function<Out(Session&, const In&)>;
  using Deliver = std::function<void(const In&, Outcome<Out>&)>;

  // pool: the workers, or nullptr to work on own, item after item. batch: items a job;
  // window: batches in flight (both at least 1).
  InOrder(SessionPool* pool, Session* own, Work work, Deliver deliver, std::size_t batch = 64,
          std::size_t window = 16)
      : pool_(pool),
        own_(own),
        work_(std::move(work)),
        deliver_(std::move(deliver)),
        batch_(pool ? std::max<std::size_t>(batch, 1) : 1),
        window_(std::max<std::size_t>(window, 1)) {}
  // Waits for the batches in flight (they are never delivered).
  ~InOrder() {
    for (auto& f : flight_)
      if (f.valid()) f.wait();
  }
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;

  void Add(In item) {
    if (!pool_) {
      Batch b;
      b.items.push_back(std::move(item));
      b.outcomes.push_back(Run(work_, *own_, b.items.back()));
      DeliverBatch(b);
      return;
    }
    open_.push_back(std::move(item));
    if (open_.size() >= batch_) Send();
  }

  // Sends the last batch and delivers every outcome still due.
  void Finish() {
    if (!open_.empty()) Send();
    while (!flight_.empty()) DeliverFront();
  }

 private:
  struct Batch {
    std::vector<In> items;
    std::vector<Outcome<Out>> outcomes;
  };

  static Outcome<Out> Run(const Work& work, Session& s, const In& item) {
    Outcome<Out> o;
    try {
      o.value.emplace(work(s, item));
    } catch (...) { o.error = std::current_exception(); }
    return o;
  }

  void Send() {
    auto b = std::make_shared<Batch>();
    b->items = std::exchange(open_, {});
    flight_.push_back(pool_->Submit([work = work_, b](Session& w) {
      b->outcomes.reserve(b->items.size());
      for (const In& item : b->items) b->outcomes.push_back(Run(work, w, item));
      return b;
    }));
    while (flight_.size() >= window_) DeliverFront();
  }

  void DeliverFront() {
    std::future<std::shared_ptr<Batch>> f = std::move(flight_.front());
    flight_.pop_front();
    std::shared_ptr<Batch> b = f.get();
    DeliverBatch(*b);
  }

  void DeliverBatch(Batch& b) {
    for (std::size_t i = 0; i < b.items.size(); ++i) deliver_(b.items[i], b.outcomes[i]);
  }

  SessionPool* pool_;
  Session* own_;
  Work work_;
  Deliver deliver_;
  std::size_t batch_, window_;
  std::vector<In> open_;  // the batch being filled
  std::deque<std::future<std::shared_ptr<Batch>>> flight_;
};

}  // namespace norvik::jobs
