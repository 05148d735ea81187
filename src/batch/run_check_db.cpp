// "Check DBF": addresses of the source field checked against the classifier; those with at
// most one error are rewritten in the classifier's own form, with the count as their mark.
#include <optional>
#include <string>

#include "batch/address_runs.h"
#include "check/check_address.h"
#include "session/session.h"
#include "text/text_routines.h"

namespace norvik::batch {

namespace {

// Records with fewer check errors than this are rewritten.
constexpr int kRewriteBelow = 2;

class CheckDbBody : public RunBody {
 public:
  void Resolve(Session& s, dbf::Table& t) override {
    source_ = SourceField(t, s.file.edtFAdres);
    target_ = TargetField(t, s.file.edtFNewAdres, *source_);
    mark_ = MarkField(t, s.file.edtFErrCount);
  }

  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    const std::string text = PrepareText(*source_);
    if (text.empty()) return;
    // Outside the wrapper: a failing check ends the run.
    const int a = CheckAddress(s, text);
    if (a > 0) ++c.e;
    if (a >= kRewriteBelow) return;
    Guarded(t, c, [&] {
      const std::string result = s.Cls().GetAddressText(s.FAddress);
      t.Edit();
      target_->SetString(result);
      WriteErrorMark(mark_, a);  // below 2: the count itself
      t.Post();
    });
  }

  std::string EndMessage(const RunCounters& c) override { return ErrorsEndMessage(c); }

 private:
  std::optional<dbf::Field> source_, target_, mark_;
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
