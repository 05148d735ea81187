// "Correct IDX": the postal index of a record rebuilt from its old index and its address:
// the classifier's text of the corrected address starts with the index it gives.
#include <optional>
#include <stdexcept>
#include <string>

#include "batch/address_runs.h"
#include "check/check_address.h"
#include "correct/correct.h"
#include "session/session.h"
#include "text/text_routines.h"

namespace norvik::batch {

namespace {

constexpr int64_t kNoPrefixUpTo = 100000;
constexpr std::size_t kIndexDigits = 6;

class CorrectIdxBody : public RunBody {
 public:
  void Resolve(Session& s, dbf::Table& t) override {
    old_ = t.FieldByName(s.file.edtIDXF);
    address_ = t.FieldByName(s.file.edtADRF);
    new_ = t.FieldByName(s.file.edtIDXCF);
  }

  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    // Outside the wrapper: an old index that is not a number ends the run.
    const int64_t old = old_->AsInteger();
    const std::string address = PrepareText(*address_);
    if (address.empty()) return;
    Guarded(t, c, [&] {
      // The comma stays even without an index, so the address keeps its position: 101000 gives
      // "101000,address", 0 gives ",address".
      const std::string text = OldIndexPrefix(old) + "," + address;
      std::string result = CorrectAddress(s, text);
      // The check has to precede GetAddressText, which reads the address from s.FAddress.
      const int a = CheckAddress(s, result);
      result = s.Cls().GetAddressText(s.FAddress);
      if (a > 0) ++c.e;
      // Parsed before Edit, so a malformed index throws while the record is still untouched.
      const std::optional<int64_t> index = NewIndexOf(result);
      // The error count above stands even when the record is left unwritten here.
      if (!index) return;
      t.Edit();
      new_->SetInteger(*index);
      t.Post();
    });
  }

  std::string EndMessage(const RunCounters& c) override { return ErrorsEndMessage(c); }

 private:
  std::optional<dbf::Field> old_, address_, new_;
};

}  // namespace

std::string OldIndexPrefix(int64_t old_index) {
  // The bound itself gives no prefix: 100000 yields an empty text, 100001 yields "100001".
  if (old_index <= kNoPrefixUpTo) return {};
  // Longer numbers keep their leading digits: 1234567 becomes "123456".
  return std::to_string(old_index).substr(0, kIndexDigits);
}

std::optional<int64_t> NewIndexOf(const std::string& text) {
  // The first comma must sit at offset 6, which also guarantees that text[0] and the six
  // characters read below exist. An empty text, ",address" and "012345,address" all give no index
  // rather than an error.
  if (text.find(',') != kIndexDigits || text[0] < '1' || text[0] > '9') return std::nullopt;
  int64_t v = 0;
  for (std::size_t i = 0; i < kIndexDigits; ++i) {
    const char ch = text[i];
    // Reached only by a text that looks like an index, such as "12a456,address"; this throws
    // instead of returning nullopt.
    if (ch < '0' || ch > '9')
      throw std::invalid_argument("\"" + text.substr(0, kIndexDigits) + "\" - не почтовый индекс");
    // Six digits reach at most 999999, so v cannot overflow.
    v = v * 10 + (ch - '0');
  }
  return v;
}

RunOutcome RunCorrectIDX(Session& s) {
  RunShape shape;
  shape.prompt = "Начать коррекцию адреса из полей " + Quoted(s.file.edtIDXF) + " и " +
                 Quoted(s.file.edtADRF) + " с результатом в поле " + Quoted(s.file.edtIDXCF) + " ?";
  shape.period = 10;
  shape.shown = ProgressCounter::kErrors;
  shape.log_off = true;
  shape.show_record_count = true;
  shape.table_end = TableEnd::kClose;
  CorrectIdxBody body;
  return ExecuteRun(s, shape, body);
}

}  // namespace norvik::batch
