// "Set NSP": classifier codes for a directory of settlements (directory_runs.h).
#include <optional>
#include <string>

#include "batch/directory_common.h"
#include "batch/directory_runs.h"
#include "batch/district_table.h"
#include "check/check_address.h"
#include "correct/correct.h"
#include "session/session.h"
#include "text/text_routines.h"

namespace norvik::batch {

// Gives each settlement record its classifier codes and a name built from them. The district
// prefix and the name form an address text, which is corrected and then checked; the codes are
// then taken from the session's FAddress, not from the returned text. A result with too many
// errors, or without a town or locality, is marked as not found and reported in the memo.
std::string SetNspAddressText(int64_t kodr, std::string_view name) {
  std::string text = DistrictPrefix(kodr);
  text += ',';
  text += name;
  text += ",,,";
  return text;
}

namespace {

class SetNspBody : public RunBody {
 public:
  // Runs after Resolve, so a run refused for a missing field leaves the memo as it was.
  void Start(Session& s) override {
    use_context_ = s.file.chkUseInfo;
    s.Op().ClearMemo();
    s.Op().MemoLine("Коррекция справочника адресов в файле " + s.file.fedtDBF);
  }

  void Resolve(Session& s, dbf::Table& t) override {
    mark_ = MarkField(t, s.file.edtFErrCount);
    kodr_ = t.FieldByName("KODR");
    name_ = t.FieldByName("NAME");
    codreg_ = t.FieldByName("CODREG");
    coddist_ = t.FieldByName("CODDIST");
    codtown_ = t.FieldByName("CODTOWN");
    codpnkt_ = t.FieldByName("CODPNKT");
    nname_ = t.FieldByName("NNAME");
    // The fixed fields above guarantee the two fields the error lines name.
    first_ = t.FieldAt(0);
    second_ = t.FieldAt(1);
  }

  void Begin(Session& s, dbf::Table& t) override {
    s.Op().MemoLine("VOCNSP: " + std::to_string(t.RecordCount()));
  }

  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    // Reading, correcting and checking end the run on a failure.
    const int64_t kodr = kodr_->AsInteger();
    const std::string text = SetNspAddressText(kodr, UpperCyr(name_->AsString()));
    ++c.p;
    TParsedAddress context;
    const std::string r =
        use_context_ ? CorrectAddressInContext(s, context, text) : CorrectAddress(s, text);
    const int b = CheckAddress(s, r);

    Guarded(t, c, [&] {
      t.Edit();
      // A reference, not a copy: the codes zeroed below change FAddress itself, so they are
      // written to the fields first.
      TKladrCodes& found = s.FAddress.Codes;
      bool whole = true;
      codreg_->SetInteger(found.CODREG);
      coddist_->SetInteger(found.CODDISTR);
      // One of the two codes is enough: town 0 with locality 12 passes, 0 with 0 does not. Up to
      // two check errors are accepted and stay visible in the mark. Region and district are kept
      // either way.
      if (b > 2 || int64_t(found.CODTOWN) + found.CODPUNKT <= 0) {
        ++c.e;
        s.Op().MemoLine("N " + first_->AsString() + ",K: " + second_->AsString() + ": " + r);
        codtown_->SetInteger(-1);
        codpnkt_->SetInteger(-1);
        nname_->SetString("");
      } else {
        codtown_->SetInteger(found.CODTOWN);
        codpnkt_->SetInteger(found.CODPUNKT);
        found.CODSTREET = 0;
        std::string name;
        if (found.CODTOWN > 0 && found.CODPUNKT > 0) {
          // Copied before the locality code is cleared, as both forms are needed: codes 3 and 7
          // give the text for town 3 alone, a comma, then the text for 3 with 7.
          const TKladrCodes locality = found;
          found.CODPUNKT = 0;
          name = s.Cls().GetObjectText(found);
          name += ',';
          name += s.Cls().GetObjectText(locality);
        } else {
          name = s.Cls().GetObjectText(found);
        }
        whole = SetWholeText(*nname_, name);
      }
      // A cut name overrides the check's count, so even a record with no errors gets mark 9.
      WriteErrorMark(mark_, whole ? b : kCutMark);
      t.Post();
      // Counted only once posted; a cut record whose write fails counts as failed, not cut.
      if (!whole) {
        ++c.cut;
        ++c.e;
      }
    });
  }

  std::string EndMessage(const RunCounters& c) override { return directory::ProcessedOfVisited(c); }

 private:
  bool use_context_ = true;
  std::optional<dbf::Field> mark_, kodr_, name_, codreg_, coddist_, codtown_, codpnkt_, nname_,
      first_, second_;
};

}  // namespace

RunOutcome RunSetNSP(Session& s) {
  SetNspBody body;
  return ExecuteRun(s, directory::SettlementRunShape(/*count_first=*/false), body);
}

}  // namespace norvik::batch
