// "Correct POST" and "Correct POST2": classifier codes for a directory of post offices
// (directory_runs.h).
#include <filesystem>
#include <optional>
#include <string>

#include "batch/directory_runs.h"
#include "batch/post_office_names.h"
#include "correct/correct.h"
#include "session/session.h"
#include "text/text_routines.h"

namespace norvik::batch {

std::string CorrectPostAddressText(std::string_view index, std::string_view district,
                                   std::string_view office) {
  std::string text(index);
  text += ",,";
  // A district type word without its name would be read as a name of its own (the
  // context engine takes "Р-Н" for a word starting "Р" and holding "Н"): none is put in.
  if (!district.empty()) {
    text += district;
    text += " Р-Н";
  }
  text += ",,";
  text += office;
  text += ",,";
  return text;
}

std::string CorrectPost2AddressText(std::string_view index, std::string_view office) {
  std::string text(index);
  text += ",,,,";
  text += office;
  text += ",,";
  return text;
}

int DeepestCode(const TKladrCodes& codes) {
  for (int level = 4; level >= 0; --level)
    if (codes[level] > 0) return level;
  return -1;
}

namespace {

// What both post office runs share: the fixed fields, the cleaned names, the context
// from the row's codes and the writing of the codes found.
class PostBody : public RunBody {
 public:
  void Resolve(Session& s, dbf::Table& t) override {
    ResolveTarget(s, t);
    district_ = t.FieldByName("DISTRICT");
    name_ = t.FieldByName("NAME");
    codregn_ = t.FieldByName("CODREGN");
    coddist_ = t.FieldByName("CODDIST");
    codtown_ = t.FieldByName("CODTOWN");
    codpnkt_ = t.FieldByName("CODPNKT");
    // The fixed fields above guarantee a first field.
    first_ = t.FieldAt(0);
  }

  void Begin(Session& s, dbf::Table& t) override {
    s.Op().MemoLine(std::filesystem::path(s.file.fedtDBF).filename().string() + ": " +
                    std::to_string(t.RecordCount()));
  }

  std::string EndMessage(const RunCounters& c) override { return RecordsEndMessage(c); }

 protected:
  virtual void ResolveTarget(Session& s, dbf::Table& t) {}

  // The cleaned names and the context of the current row: region and district from the
  // row's codes; a district known by its code drops the district name.
  struct Row {
    std::string district, office;
    TParsedAddress context;
  };
  Row ReadRow() {
    Row row;
    row.district = NormalizeDistrictName(district_->AsString());
    row.office = NormalizePostOfficeName(name_->AsString());
    const int64_t region = codregn_->AsInteger();
    row.context.Codes.CODREG = region > 0 ? int32_t(region) : -1;
    const int64_t district = coddist_->AsInteger();
    if (district > 0) {
      row.context.Codes.CODDISTR = int32_t(district);
      row.district.clear();
    }
    return row;
  }

  // The codes found, down to the deepest level i (the edit is open).
  void WriteCodes(const TKladrCodes& k, int i) {
    codregn_->SetInteger(k.CODREG);
    if (i > 0) coddist_->SetInteger(k.CODDISTR);
    if (i > 1) codtown_->SetInteger(k.CODTOWN);
    if (i > 2) codpnkt_->SetInteger(k.CODPUNKT);
  }

  std::optional<dbf::Field> district_, name_, codregn_, coddist_, codtown_, codpnkt_, first_;
};

class CorrectPostBody : public PostBody {
 public:
  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    // Everything before the writing ends the run on a failure.
    Row row = ReadRow();
    const std::string text =
        CorrectPostAddressText(UpperCyr(first_->AsString()), row.district, row.office);
    CorrectAddressInContext(s, row.context, text);
    const int i = DeepestCode(row.context.Codes);
    if (s.Log().FErrorCount > 2 || i < 0) {
      ++c.e;
      return;
    }
    Guarded(t, c, [&] {
      t.Edit();
      WriteCodes(row.context.Codes, i);
      t.Post();
    });
  }
};

class CorrectPost2Body : public PostBody {
 public:
  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    // Everything before the writing ends the run on a failure.
    Row row = ReadRow();
    const TParsedAddress before = row.context;
    // Rows with region and district codes and no negative town or locality code are done.
    if (!(before.Codes.CODREG <= 0 || before.Codes.CODDISTR <= 0 || codtown_->AsInteger() < 0 ||
          codpnkt_->AsInteger() < 0))
      return;
    const std::string text = CorrectPost2AddressText(UpperCyr(first_->AsString()), row.office);
    CorrectAddressInContext(s, row.context, text);
    const int i = DeepestCode(row.context.Codes);
    // Placed in another region: not this directory's office.
    if (row.context.Codes.CODREG != before.Codes.CODREG) return;
    if (s.Log().FErrorCount > 2 || i < 2) {
      ++c.e;
      return;
    }
    Guarded(t, c, [&] {
      t.Edit();
      // The engine leaves its context in FAddress.
      const std::string address = s.Cls().GetAddressText(s.FAddress);
      WriteCodes(row.context.Codes, i);
      const bool whole = !target_ || SetWholeText(*target_, address);
      t.Post();
      if (!whole) ++c.cut;
    });
  }

 protected:
  void ResolveTarget(Session& s, dbf::Table& t) override {
    if (!s.file.edtFNewAdres.empty()) target_ = t.FieldByName(s.file.edtFNewAdres);
  }

 private:
  std::optional<dbf::Field> target_;
};

RunShape PostShape(int period, bool next_page) {
  RunShape sh;  // no confirmation
  sh.period = period;
  sh.count_first = false;
  sh.shown = ProgressCounter::kErrors;
  sh.next_page = next_page;
  sh.table_end = TableEnd::kClose;
  return sh;
}

}  // namespace

RunOutcome RunCorrectPost(Session& s) {
  CorrectPostBody body;
  return ExecuteRun(s, PostShape(10, /*next_page=*/false), body);
}

RunOutcome RunCorrectPost2(Session& s) {
  CorrectPost2Body body;
  return ExecuteRun(s, PostShape(2, /*next_page=*/true), body);
}

}  // namespace norvik::batch
