// How the core talks to the operator: implemented by the window, the command-line tool
// and the tests. Texts are cp1251; the front end converts them for display.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvik {

// A table run's progress in numbers, beside the label the window shows.
struct RunProgress {
  int64_t done = 0;  // records visited
  int64_t total = 0;  // records in the table
  int64_t errors = 0;  // records whose address the run counted as an error
  int64_t failed = 0;  // records whose work failed and that were left as they were
};

class Operator {
 public:
  virtual ~Operator() = default;
  // A yes/no question; true only for yes.
  virtual bool Confirm(std::string_view question) = 0;
  // A message box (errors, end-of-run summaries, "Ошибка при подключении к ").
  virtual void Message(std::string_view text) = 0;
  // Progress text of a run (the "A/B" label), with the records done and the total.
  virtual void Progress(std::string_view text, int64_t done, int64_t total) {}
  // A run's progress point: the label and the numbers. By default the label goes to
  // Progress.
  virtual void RunProgress(std::string_view label, const norvik::RunProgress& p) {
    Progress(label, p.done, p.total);
  }
  // A run's end message, shown once; also_to_memo: the run leaves it in the report memo
  // as well. By default a message box and, when asked, the memo line.
  virtual void RunEnded(std::string_view end_message, bool also_to_memo) {
    Message(end_message);
    if (also_to_memo) MemoLine(end_message);
  }
  // Lets pending input through; returns true when the operator asked to stop.
  virtual bool ProcessPendingInput() { return false; }
  // A line for the report memo.
  virtual void MemoLine(std::string_view text) {}
  // Empties the report memo (commands that start it afresh). A front end that cannot take
  // lines back (a terminal) does nothing.
  virtual void ClearMemo() {}
  // A table was opened: its record count and field names in table order (the window
  // shows the count and offers the names in its field boxes).
  virtual void TableOpened(int64_t record_count, const std::vector<std::string>& field_names) {}
  // A run shows the table's record count.
  virtual void RecordCount(int64_t record_count) {}
  // A run asks the window to show its next page.
  virtual void ShowNextPage() {}
  // The hourglass while a run lasts (true), the normal cursor again (false).
  virtual void BusyCursor(bool busy) {}
  // Asks for the password of user for database; nullopt when the operator cancels.
  // Never echo, log or store the answer.
  virtual std::optional<std::string> AskPassword(std::string_view database, std::string_view user) {
    return std::nullopt;
  }
};

// An operator that passes everything on to another one: the base of a wrapper that
// changes a few of the calls for one action. A new call of Operator is passed on here too.
class ForwardingOperator : public Operator {
 public:
  explicit ForwardingOperator(Operator& inner) : inner_(inner) {}
  bool Confirm(std::string_view q) override { return inner_.Confirm(q); }
  void Message(std::string_view t) override { inner_.Message(t); }
  void Progress(std::string_view t, int64_t done, int64_t total) override {
    inner_.Progress(t, done, total);
  }
  void RunProgress(std::string_view label, const norvik::RunProgress& p) override {
    inner_.RunProgress(label, p);
  }
  void RunEnded(std::string_view m, bool also_to_memo) override {
    inner_.RunEnded(m, also_to_memo);
  }
  bool ProcessPendingInput() override { return inner_.ProcessPendingInput(); }
  void MemoLine(std::string_view t) override { inner_.MemoLine(t); }
  void ClearMemo() override { inner_.ClearMemo(); }
  void TableOpened(int64_t n, const std::vector<std::string>& names) override {
    inner_.TableOpened(n, names);
  }
  void RecordCount(int64_t n) override { inner_.RecordCount(n); }
  void ShowNextPage() override { inner_.ShowNextPage(); }
  void BusyCursor(bool busy) override { inner_.BusyCursor(busy); }
  std::optional<std::string> AskPassword(std::string_view db, std::string_view user) override {
    return inner_.AskPassword(db, user);
  }

 protected:
  Operator& Inner() { return inner_; }

 private:
  Operator& inner_;
};

// An operator that says yes, shows nothing and never gives a password.
class SilentOperator : public Operator {
 public:
  bool Confirm(std::string_view) override { return true; }
  void Message(std::string_view) override {}
};

}  // namespace norvik
