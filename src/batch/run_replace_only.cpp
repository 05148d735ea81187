// "Только замена": one text replaced by another in the source field of every record,
// without the classifier.
#include <optional>
#include <string>

#include "batch/address_runs.h"
#include "session/session.h"
#include "text/text_routines.h"

namespace norvik::batch {

namespace {

// Replaces the first match of a search text in one field and edits only the records that hold a
// match. ExecuteRun has the field resolved before Start reads the texts, then passes the records
// in one by one. The classifier is never connected.
class ReplaceOnlyBody : public RunBody {
 public:
  void Start(Session& s) override {
    // PrepareText puts the field through UpperCyr, so the search text needs the same form to
    // match; the replacement goes in as typed.
    find_ = UpperCyr(s.file.edtFind);
    replace_ = s.file.edtReplace;
    from_start_ = s.file.chkFromStart;
  }

  void Resolve(Session& s, dbf::Table& t) override { field_ = t.FieldByName(s.file.edtFAdres); }

  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    const std::string text = PrepareText(*field_);
    if (text.empty() || find_.empty()) return;
    const std::size_t pos = text.find(find_);
    if (pos == std::string::npos || (from_start_ && pos != 0)) return;
    Guarded(t, c, [&] {
      t.Edit();
      // "ABAB" with "B" replaced by "x" becomes "AxAB"; the text around the match is stored in its
      // UpperCyr form.
      const bool whole =
          SetWholeText(*field_, text.substr(0, pos) + replace_ + text.substr(pos + find_.size()));
      t.Post();
      // Counted after Post, so a failed write is no replacement.
      ++c.r;
      if (!whole) ++c.cut;
    });
  }

  std::string EndMessage(const RunCounters& c) override { return ReplacementsEndMessage(c); }

 private:
  std::string find_, replace_;
  bool from_start_ = false;
  std::optional<dbf::Field> field_;
};

}  // namespace

RunOutcome RunReplaceOnly(Session& s) {
  RunShape shape;
  shape.prompt = "Начать замену строки " + Quoted(UpperCyr(s.file.edtFind)) + " на строку " +
                 Quoted(s.file.edtReplace) + " в поле " + Quoted(s.file.edtFAdres) + " таблицы " +
                 s.file.fedtDBF + "?";
  shape.uses_classifier = false;
  shape.period = 10;
  // Progress shows after records 10, 20 and so on, not before the first.
  shape.count_first = true;
  shape.shown = ProgressCounter::kReplacements;
  shape.table_end = TableEnd::kFirstRecord;
  ReplaceOnlyBody body;
  return ExecuteRun(s, shape, body);
}

}  // namespace norvik::batch
