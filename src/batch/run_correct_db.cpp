// "Коррекция": free-text addresses of the source field turned into classifier form in the
// target field, with the check's error count (the match engine's mark) in the mark field.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "batch/address_runs.h"
#include "batch/records_ahead.h"
#include "batch/register_fields.h"
#include "jobs/engine.h"
#include "session/session.h"
#include "text/text_routines.h"

namespace norvik::batch {

namespace {

using jobs::Corrected;
using jobs::Engine;

// The engines of the run, as chosen when it starts (chkNew: for each record).
struct EngineChoice {
  const match::MatchIndex* index = nullptr;  // the match engine, when chosen
  bool use_context = true;
  bool use_new = false;
};

// One record's work on a prepared text. s is the run's session or a worker's; the match
// engine only reads its index, which every worker shares.
Corrected CorrectText(Session& s, const EngineChoice& e, const std::string& text) {
  if (e.index) return jobs::CorrectByMatch(*e.index, text);
  TParsedAddress context;  // all zeros: nothing carries over from the record before
  return jobs::Correct(s, jobs::EngineOfBoxes(false, e.use_context, e.use_new), text, context);
}

// The address register's ids of the address r found, read on s (the session that found it:
// the other engines leave the check's address in its FAddress).
RegisterIds IdsOf(Session& s, const Corrected& r) {
  if (!r.match) return RegisterIdsOf(s, s.FAddress);
  TKladrCodes codes;
  for (int k = 0; k < 5; ++k) codes[k] = r.match->codes[size_t(k)];
  return RegisterIdsOf(s, codes, r.match->house, r.match->building);
}

// A record worked on by a worker (jobs above 1).
struct AheadRecord {
  bool empty = false;  // nothing to do: the prepared text is empty
  Corrected r;
  RegisterIds ids;  // with register fields on an import-gar classifier
  std::exception_ptr failure;  // the engine failed (inside the per-record wrapper)
};

class CorrectDbBody : public RunBody {
 public:
  void Start(Session& s) override {
    use_match_ = s.file.chkMatch;
    use_context_ = s.file.chkUseInfo;
    find_ = s.file.edtFind;
    replace_ = s.file.edtReplace;
  }

  void Resolve(Session& s, dbf::Table& t) override {
    source_ = SourceField(t, s.file.edtFAdres);
    target_ = TargetField(t, s.file.edtFNewAdres, *source_);
    mark_ = MarkField(t, s.file.edtFErrCount);
    register_.Resolve(t, s.file);
  }

  void Begin(Session& s, dbf::Table& t) override {
    // The session's index, taken now that the run is connected.
    if (use_match_) index_ = jobs::SessionMatchIndex(s);
    register_.Begin(s);
    if (const int jobs = JobCount(s.file.jobs, t.RecordCount()); jobs > 1) StartWorkers(s, t, jobs);
  }

  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    if (ahead_) return RecordAhead(t, c);
    std::string text = PrepareText(*source_);
    if (text.empty()) return;
    Guarded(t, c, [&] {
      // chkReplace and chkNew are read for every record: a change takes effect at once.
      text = ApplyFindReplace(s.file.chkReplace, find_, replace_, std::move(text));
      const Corrected r = CorrectText(s, Engines(s), text);
      Write(t, c, r, register_.Active() ? IdsOf(s, r) : RegisterIds{});
    });
  }

  std::string EndMessage(const RunCounters& c) override { return ErrorsEndMessage(c); }

 private:
  EngineChoice Engines(Session& s) const { return {index_.get(), use_context_, s.file.chkNew}; }

  // A mark above 0 counts as an error; a result cut to fit the target is marked so.
  // ids go into the register fields (when Active).
  void Write(dbf::Table& t, RunCounters& c, const Corrected& r, const RegisterIds& ids) {
    t.Edit();
    const bool whole = SetWholeText(*target_, r.text);
    register_.Write(ids);
    const int k = whole ? r.mark : kCutMark;
    if (k != 0) ++c.e;
    WriteErrorMark(mark_, k);
    t.Post();
    if (!whole) ++c.cut;
  }

  // The texts are read and prepared ahead (chkReplace and chkNew as they are when the
  // record is read), corrected by the workers and written here in table order.
  void StartWorkers(Session& s, dbf::Table& t, int jobs) {
    pool_ = WorkersIfAny(s, jobs);
    if (!pool_) return;  // the run's own session does the work
    ahead_ =
        std::make_unique<RecordsAhead<AheadRecord>>(*pool_, t, std::size_t(jobs) * kWindowPerJob);
    ahead_source_ = ahead_->Ahead().FieldByName(source_->Name());
    ahead_->SetRead([this, &s](dbf::Table&) -> RecordsAhead<AheadRecord>::Work {
      std::string text = PrepareText(*ahead_source_);  // outside the wrapper, as above
      if (text.empty()) return [](Session&) { return AheadRecord{true, {}, {}, nullptr}; };
      text = ApplyFindReplace(s.file.chkReplace, find_, replace_, std::move(text));
      // Each worker reads the register's ids on its own session's connection.
      return [text = std::move(text), e = Engines(s), ids = register_.Active()](Session& w) {
        AheadRecord a;
        try {
          a.r = CorrectText(w, e, text);
          if (ids) a.ids = IdsOf(w, a.r);
        } catch (...) { a.failure = std::current_exception(); }
        return a;
      };
    });
  }

  void RecordAhead(dbf::Table& t, RunCounters& c) {
    const AheadRecord a = ahead_->Take(t);
    if (a.empty) return;
    Guarded(t, c, [&] {
      if (a.failure) std::rethrow_exception(a.failure);
      Write(t, c, a.r, a.ids);
    });
  }

  static constexpr int kWindowPerJob = 64;  // records read ahead per worker
  bool use_match_ = false;
  // With chkMatch: the session's index, from the run's start on.
  std::shared_ptr<const match::MatchIndex> index_;
  bool use_context_ = true;
  std::string find_, replace_;
  std::optional<dbf::Field> source_, target_, mark_, ahead_source_;
  RegisterFields register_;  // the address register's ids (import-gar classifiers)
  std::unique_ptr<WorkerPool> pool_;  // declared before ahead_: outlives its work
  std::unique_ptr<RecordsAhead<AheadRecord>> ahead_;
};

}  // namespace

RunOutcome RunCorrectDB(Session& s) {
  RunShape shape;
  shape.prompt = "Начать коррекцию адресов в поле " + Quoted(s.file.edtFAdres) + " таблицы " +
                 s.file.fedtDBF + "?";
  shape.period = 2;
  shape.shown = ProgressCounter::kErrors;
  shape.log_off = true;
  shape.trace_off = true;
  shape.next_page = true;
  shape.show_record_count = true;
  shape.end_message_to_memo = true;
  shape.timing_line = true;
  shape.table_end = TableEnd::kClose;
  CorrectDbBody body;
  return ExecuteRun(s, shape, body);
}

}  // namespace norvik::batch
