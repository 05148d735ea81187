// "Set ULC": classifier codes for a directory of streets (directory_runs.h).
#include <optional>
#include <string>

#include "batch/directory_common.h"
#include "batch/directory_runs.h"
#include "check/check_address.h"
#include "correct/correct.h"
#include "session/session.h"
#include "text/text_routines.h"
#include "wordindex/wordindex.h"

namespace norvik::batch {

std::string SetUlcAddressText(std::string_view address, bool settlement_coded,
                              std::string_view nname, std::string_view street) {
  std::string text(address);
  if (!settlement_coded) {
    text += ',';
    text += nname;
    text += ',';
  }
  text += street;
  text += ",,,,";
  return text;
}

namespace {

// The source field is not named: the run ends after its field resolution, before any
// record, leaving the table open.
struct FieldsNotNamed {};

class SetUlcBody : public RunBody {
 public:
  explicit SetUlcBody(RunShape& shape) : shape_(shape) {}

  void Start(Session& s) override { use_context_ = s.file.chkUseInfo; }

  void Resolve(Session& s, dbf::Table& t) override {
    if (!s.file.edtFAdres.empty()) source_ = t.FieldByName(s.file.edtFAdres);
    if (!s.file.edtFNewAdres.empty())
      target_ = t.FieldByName(s.file.edtFNewAdres);
    else
      target_ = source_;
    mark_ = MarkField(t, s.file.edtFErrCount);
    if (!source_ || !target_) {
      // The frame reads the table's fate at its clean-up: this way out keeps it open.
      shape_.table_end = TableEnd::kStayOpen;
      throw FieldsNotNamed{};
    }
    codreg_ = t.FieldByName("CODREG");
    coddist_ = t.FieldByName("CODDIST");
    codtown_ = t.FieldByName("CODTOWN");
    codpnkt_ = t.FieldByName("CODPNKT");
    nname_ = t.FieldByName("NNAME");
    codstrt_ = t.FieldByName("CODSTRT");
    idx_ = t.FieldByName("IDX");
    // The fixed fields above guarantee the three fields the error lines name.
    first_ = t.FieldAt(0);
    second_ = t.FieldAt(1);
    third_ = t.FieldAt(2);
  }

  void Begin(Session& s, dbf::Table&) override {
    s.Op().ClearMemo();
    s.Op().MemoLine("Коррекция справочника адресов в " + s.file.fedtDBF);
  }

  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    // Everything before the writing ends the run on a failure.
    const std::string street = source_->AsString();
    TParsedAddress context;
    context.Codes.CODREG = int32_t(codreg_->AsInteger());
    context.Codes.CODDISTR = int32_t(coddist_->AsInteger());
    context.Codes.CODTOWN = int32_t(codtown_->AsInteger());
    context.Codes.CODPUNKT = int32_t(codpnkt_->AsInteger());
    context.Codes.CODSTREET = 0;
    const bool settlement_coded = int64_t(context.Codes.CODTOWN) + context.Codes.CODPUNKT > 0;
    const std::string text =
        SetUlcAddressText(s.Cls().GetAddressText(context), settlement_coded,
                          settlement_coded ? std::string() : UpperCyr(nname_->AsString()), street);
    ++c.p;
    std::string r;
    if (s.file.chkNew)
      r = CorrectStreet(s, context, text);
    else if (use_context_)
      r = CorrectAddressInContext(s, context, text);
    else
      r = CorrectAddress(s, text);
    const int k = CheckAddress(s, r);
    const TParsedAddress& found = s.FAddress;
    if (k > 2 || found.Codes.CODSTREET <= 0) {
      ++c.e;
      s.Op().MemoLine("E: " + first_->AsString() + ", " + second_->AsString() + "," +
                      third_->AsString() + ": " + r);
      return;
    }
    // A row coded before is left as it is.
    if (!codstrt_->IsNull() && codstrt_->AsInteger() > 0 && !target_->AsString().empty()) return;

    Guarded(t, c, [&] {
      t.Edit();
      codstrt_->SetInteger(found.Codes.CODSTREET);
      if (found.Index > 0) idx_->SetInteger(found.Index);
      const bool whole = SetWholeText(*target_, s.Cls().GetObjectText(found.Codes));
      WriteErrorMark(mark_, whole ? k : kCutMark);
      t.Post();
      if (!whole) {
        ++c.cut;
        ++c.e;
      }
    });
  }

  std::string EndMessage(const RunCounters& c) override { return directory::ProcessedOfVisited(c); }

 private:
  RunShape& shape_;
  bool use_context_ = true;
  std::optional<dbf::Field> source_, target_, mark_, codreg_, coddist_, codtown_, codpnkt_, nname_,
      codstrt_, idx_, first_, second_, third_;
};

}  // namespace

RunOutcome RunSetULC(Session& s) {
  RunShape shape = directory::SettlementRunShape(/*count_first=*/true);
  SetUlcBody body(shape);
  try {
    return ExecuteRun(s, shape, body);
  } catch (const FieldsNotNamed&) {
    // Confirmed, nothing done: no end message, the table open on its first record.
    s.Op().Message("Не заданы имена полей");
    RunOutcome out;
    out.confirmed = true;
    return out;
  }
}

}  // namespace norvik::batch
