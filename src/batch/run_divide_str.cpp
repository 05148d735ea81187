// "Деление": split the texts the check still rejects, by position and by type words.
#include <cstdint>
#include <optional>
#include <string>

#include "batch/address_parts.h"
#include "batch/split_common.h"
#include "batch/split_runs.h"
#include "check/check_address.h"
#include "session/session.h"

namespace norvik::batch {

namespace {

// The mark of a record without a mark field: every record is worked.
constexpr int64_t kMarkWithoutField = 9;
// The mark of a record whose mark cannot be read as a number: it is worked.
constexpr int64_t kMarkUnreadable = 2;

class DivideStrBody : public RunBody {
 public:
  void Resolve(Session& s, dbf::Table& t) override {
    source_ = SourceField(t, s.file.edtFAdres);
    mark_ = MarkField(t, s.file.edtFErrCount);
    parts_.Resolve(t, s.file);
    // A run that would write nothing into any record is refused.
    if (!parts_.Any()) throw NoPartFields(t, s.file, {});
  }

  void Start(Session& s) override {
    find_ = s.file.edtFind;
    repl_ = s.file.edtReplace;
  }

  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    std::string text = PrepareText(*source_);
    int64_t mark = kMarkWithoutField;
    if (mark_) {
      try {
        mark = mark_->AsInteger();
      } catch (const std::exception&) { mark = kMarkUnreadable; }
    }
    if (text.empty() || mark <= 0) return;
    ++c.p;
    Guarded(t, c, [&] {
      text = ApplyFindReplace(s.file.chkReplace, find_, repl_, std::move(text));
      if (CheckAddress(s, text) == 0) return;
      text = WithLeadingComma(std::move(text));
      t.Edit();
      const PartList p = SplitAtCommas(text);
      const bool whole = parts_.Write(p, AssignPartRoles(p));
      t.Post();
      if (!whole) ++c.cut;
    });
  }

  std::string EndMessage(const RunCounters& c) override { return VisitedProcessedEndMessage(c); }

 private:
  std::string find_, repl_;
  std::optional<dbf::Field> source_, mark_;
  PartFields parts_;
};

}  // namespace

RunOutcome RunDivideStr(Session& s) {
  RunShape shape;
  shape.prompt = DividePrompt(s.file);
  shape.period = 2;
  shape.shown = ProgressCounter::kProcessed;
  shape.log_off = true;
  shape.next_page = true;
  shape.show_record_count = true;
  shape.table_end = TableEnd::kStayOpen;
  DivideStrBody body;
  return ExecuteRun(s, shape, body);
}

}  // namespace norvik::batch
