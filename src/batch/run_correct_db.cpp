// "Коррекция": free-text addresses of the source field turned into classifier form in the
// target field, with the check's error count in the mark field.
#include <memory>
#include <optional>
#include <string>

#include "batch/address_runs.h"
#include "batch/correct_commands.h"
#include "match/match.h"
#include "check/check_address.h"
#include "correct/correct.h"
#include "session/session.h"
#include "text/text_routines.h"
#include "wordindex/wordindex.h"

namespace norvik::batch {

namespace {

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
  }

  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    std::string text = PrepareText(*source_);
    if (text.empty()) return;
    // The session's index, taken at the first record (the run is connected by then).
    if (use_match_ && !index_) index_ = SessionMatchIndex(s);
    Guarded(t, c, [&] {
      // chkReplace and chkNew are read for every record: a change takes effect at once.
      text = ApplyFindReplace(s.file.chkReplace, find_, replace_, std::move(text));
      if (index_) {
        WriteMatch(t, match::MatchAddress(*index_, text), c);
        return;
      }
      std::string result = Correct(s, text);
      const int k = CheckAddress(s, result);
      if (k == 0)
        result = s.Cls().GetAddressText(s.FAddress);
      else
        ++c.e;
      result = WithLeadingComma(std::move(result));
      t.Edit();
      target_->SetString(result);
      WriteErrorMark(mark_, k);
      t.Post();
    });
  }

  std::string EndMessage(const RunCounters& c) override { return ErrorsEndMessage(c); }

 private:
  std::string Correct(Session& s, const std::string& text) {
    if (use_context_) {
      TParsedAddress context;  // all zeros: nothing carries over from the record before
      return CorrectAddressInContext(s, context, text);
    }
    if (s.file.chkNew) return CorrectByWordIndex(s, text);
    return CorrectAddress(s, text);
  }

  // The match engine's result: its text and mark (capped at 9); a mark above 0 counts.
  void WriteMatch(dbf::Table& t, const match::MatchResult& r, RunCounters& c) {
    if (r.mark != 0) ++c.e;
    t.Edit();
    target_->SetString(WithLeadingComma(r.text));
    WriteErrorMark(mark_, r.mark);
    t.Post();
  }

  bool use_match_ = false;
  // With chkMatch: the session's index, from the first record on.
  std::shared_ptr<const match::MatchIndex> index_;
  bool use_context_ = true;
  std::string find_, replace_;
  std::optional<dbf::Field> source_, target_, mark_;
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
