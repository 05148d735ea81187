// "Разбивка": correct, check and split each address into the part fields.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "batch/address_parts.h"
#include "batch/register_fields.h"
#include "batch/split_common.h"
#include "batch/split_runs.h"
#include "check/check_address.h"
#include "correct/correct.h"
#include "session/session.h"
#include "text/text_routines.h"

namespace norvik::batch {

namespace {

// At this many check errors the engine's own text is split instead of the classifier's.
constexpr int kErrorsKeepEngineText = 6;
// The split always reads this many positions (missing ones write empty texts).
constexpr int kLayoutParts = 10;

// The roles of the classifier's comma layout: empty, index, region, district, town,
// locality, the street up to three parts before the last, then house, building, flat.
PartRoles LayoutRoles(const PartList& p) {
  const int m = std::max(p.Count(), kLayoutParts);
  PartRoles r;
  r.PosIndex = 2;
  r.PosRegion = 3;
  r.PosDistrict = 4;
  r.PosTown = 5;
  r.PosPunkt = 6;
  r.PosStreet = 7;
  r.m = m - 3;
  r.PosHouse = m - 2;
  r.PosCorpus = m - 1;
  r.PosFlat = m;
  return r;
}

class DivideAdrBody : public RunBody {
 public:
  void Resolve(Session& s, dbf::Table& t) override {
    source_ = SourceField(t, s.file.edtFAdres);
    mark_ = OptionalField(t, s.file.edtFErrCount);
    parts_.Resolve(t, s.file);
    kladr_ = OptionalField(t, s.file.edtKLADR);
    okato_ = s.file.chkUpdateOKATO ? OptionalField(t, s.file.edtOKATO) : std::nullopt;
    register_.Resolve(t, s.file);
    // A run that would write nothing into any record is refused.
    if (!parts_.Any() && !kladr_ && !okato_ && !register_.Named())
      throw NoPartFields(t, s.file, {s.file.edtKLADR});
  }

  void Start(Session& s) override {
    find_ = s.file.edtFind;
    repl_ = s.file.edtReplace;
    use_info_ = s.file.chkUseInfo;
  }

  void Begin(Session& s, dbf::Table&) override {
    // OKATO updating needs a lookup that works; one that fails turns it off unannounced.
    if (okato_) {
      try {
        s.Cls().GetCatd(s.FAddress.Codes);
      } catch (const fb::Fault&) { throw; } catch (const std::exception&) {
        okato_.reset();
      }
    }
    // The address register's ids: only a classifier imported by import-gar has them.
    register_.Begin(s);
  }

  void Record(Session& s, dbf::Table& t, RunCounters& c) override {
    std::string text = PrepareText(*source_);
    if (text.empty()) return;
    Guarded(t, c, [&] {
      text = ApplyFindReplace(s.file.chkReplace, find_, repl_, std::move(text));
      std::string r;
      if (use_info_) {
        TParsedAddress context;
        r = CorrectAddressInContext(s, context, text);
      } else {
        r = CorrectAddress(s, text);
      }
      const int g = CheckAddress(s, r);
      if (g > 0) ++c.e;
      if (g < kErrorsKeepEngineText) {
        // The classifier's text always starts with the index position, empty or not; the
        // comma in front of it keeps the layout when the index is empty.
        r = s.Cls().GetAddressText(s.FAddress);
        if (!r.empty()) r.insert(r.begin(), ',');
      } else {
        r = WithLeadingComma(std::move(r));
      }
      t.Edit();
      const PartList p = SplitAtCommas(r);
      bool whole = parts_.Write(p, LayoutRoles(p));
      whole &= WriteIfPresent(kladr_, FormatKladrCode(s.FAddress.Codes));
      if (okato_) okato_->SetString(s.Cls().GetCatd(s.FAddress.Codes));
      if (register_.Active()) {
        // House and building as the classifier's text gives them.
        const PartRoles roles = LayoutRoles(p);
        register_.Write(RegisterIdsOf(s, s.FAddress.Codes, p[roles.PosHouse], p[roles.PosCorpus]));
      }
      WriteErrorMark(mark_, whole ? g : kCutMark);
      t.Post();
      if (!whole) {
        ++c.cut;
        if (g == 0) ++c.e;
      }
    });
  }

  std::string EndMessage(const RunCounters& c) override { return ErrorsEndMessage(c); }

 private:
  RegisterFields register_;  // the address register's ids (import-gar classifiers)
  std::string find_, repl_;
  bool use_info_ = true;
  std::optional<dbf::Field> source_, mark_, kladr_, okato_;
  PartFields parts_;
};

}  // namespace

RunOutcome RunDivideAdr(Session& s) {
  RunShape shape;
  shape.prompt = DividePrompt(s.file);
  shape.period = 2;
  shape.shown = ProgressCounter::kErrors;
  shape.log_off = true;
  shape.next_page = true;
  shape.show_record_count = true;
  shape.timing_line = true;
  shape.table_end = TableEnd::kClose;
  DivideAdrBody body;
  return ExecuteRun(s, shape, body);
}

}  // namespace norvik::batch
