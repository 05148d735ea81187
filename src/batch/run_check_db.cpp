// "Check DBF": addresses of the source field checked against the classifier; those with at
// most one error are rewritten in the classifier's own form, with the count as their mark.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "batch/address_runs.h"
#include "batch/records_ahead.h"
#include "batch/register_fields.h"
#include "check/check_address.h"
#include "session/session.h"
#include "text/text_routines.h"

namespace norvik::batch {

namespace {

// Records with fewer check errors than this are rewritten.
constexpr int kRewriteBelow = 2;

// A record checked by a worker (jobs above 1).
struct AheadRecord {
  bool empty = false;  // nothing to do: the prepared text is empty
  int a = 0;  // the check's count (a failing check is the future's failure)
  std::string text;  // the classifier's text, when a is below kRewriteBelow
  RegisterIds ids;  // with it, with register fields on an import-gar classifier
  std::exception_ptr failure;  // reading that text failed (inside the per-record wrapper)
};

class CheckDbBody : public RunBody {
 public:
  void Resolve(Session& s, dbf::Table& t) override {
    source_ = SourceField(t, s.file.edtFAdres);
    target_ = TargetField(t, s.file.edtFNewAdres, *source_);
    mark_ = MarkField(t, s.file.edtFErrCount);
    register_.Resolve(t, s.file);
  }

  void Begin(Session& s, dbf::Table& t) override {
    register_.Begin(s);
    if (const int jobs = JobCount(s.file.jobs, t.RecordCount()); jobs > 1) StartWorkers(s, t, jobs);
  }

  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    if (ahead_) return RecordAhead(t, c);
    const std::string text = PrepareText(*source_);
    if (text.empty()) return;
    // Outside the wrapper: a failing check ends the run.
    const int a = CheckAddress(s, text);
    if (a > 0) ++c.e;
    if (a >= kRewriteBelow) return;
    Guarded(t, c, [&] {
      const std::string result = s.Cls().GetAddressText(s.FAddress);
      Write(t, c, result, a, register_.Active() ? IdsOf(s) : RegisterIds{});
    });
  }

  std::string EndMessage(const RunCounters& c) override { return ErrorsEndMessage(c); }

 private:
  // The address register's ids of the address s's check found.
  static RegisterIds IdsOf(Session& s) { return RegisterIdsOf(s, s.FAddress); }

  // a was counted already; a result cut to fit the target is marked so and counted; ids go
  // into the register fields (when Active).
  void Write(dbf::Table& t, RunCounters& c, const std::string& result, int a,
             const RegisterIds& ids) {
    t.Edit();
    const bool whole = SetWholeText(*target_, result);
    register_.Write(ids);
    WriteErrorMark(mark_, whole ? a : kCutMark);  // below 2: the count itself
    t.Post();
    if (!whole) {
      ++c.cut;
      if (a == 0) ++c.e;
    }
  }

  // The texts are read ahead, checked by the workers and written here in table order.
  void StartWorkers(Session& s, dbf::Table& t, int jobs) {
    pool_ = WorkersIfAny(s, jobs);
    if (!pool_) return;  // the run's own session does the work
    ahead_ =
        std::make_unique<RecordsAhead<AheadRecord>>(*pool_, t, std::size_t(jobs) * kWindowPerJob);
    ahead_source_ = ahead_->Ahead().FieldByName(source_->Name());
    ahead_->SetRead([this](dbf::Table&) -> RecordsAhead<AheadRecord>::Work {
      std::string text = PrepareText(*ahead_source_);
      if (text.empty()) return [](Session&) { return AheadRecord{true, 0, {}, {}, nullptr}; };
      // Each worker reads the register's ids on its own session's connection.
      return [text = std::move(text), ids = register_.Active()](Session& w) {
        AheadRecord r;
        r.a = CheckAddress(w, text);  // a failure here ends the run when its record comes
        if (r.a < kRewriteBelow) {
          try {
            r.text = w.Cls().GetAddressText(w.FAddress);
            if (ids) r.ids = IdsOf(w);
          } catch (...) { r.failure = std::current_exception(); }
        }
        return r;
      };
    });
  }

  void RecordAhead(dbf::Table& t, RunCounters& c) {
    const AheadRecord r = ahead_->Take(t);
    if (r.empty) return;
    if (r.a > 0) ++c.e;
    if (r.a >= kRewriteBelow) return;
    Guarded(t, c, [&] {
      if (r.failure) std::rethrow_exception(r.failure);
      Write(t, c, r.text, r.a, r.ids);
    });
  }

  static constexpr int kWindowPerJob = 64;  // records read ahead per worker
  std::optional<dbf::Field> source_, target_, mark_, ahead_source_;
  RegisterFields register_;  // the address register's ids (import-gar classifiers)
  std::unique_ptr<WorkerPool> pool_;  // declared before ahead_: outlives its work
  std::unique_ptr<RecordsAhead<AheadRecord>> ahead_;
};

}  // namespace

RunOutcome RunCheckDB(Session& s) {
  RunShape shape;
  shape.prompt = "Начать проверку адресов в таблице " + s.file.fedtDBF + "?";
  shape.period = 2;
  shape.shown = ProgressCounter::kErrors;
  shape.log_off = true;
  shape.show_record_count = true;
  shape.table_end = TableEnd::kClose;
  CheckDbBody body;
  return ExecuteRun(s, shape, body);
}

}  // namespace norvik::batch
