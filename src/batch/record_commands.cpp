#include "batch/record_commands.h"

#include "batch/run_frame.h"
#include "check/check_address.h"
#include "correct/correct.h"
#include "session/session.h"
#include "text/text_routines.h"

namespace norvik::batch {

namespace {

// Connects for one command and closes the lookup queries when it ends, also on failure.
class ClassifierCommand {
 public:
  explicit ClassifierCommand(Session& s) : s_(s) { s_.ConnectDatabase(); }
  ~ClassifierCommand() { s_.CloseQueries(); }
  ClassifierCommand(const ClassifierCommand&) = delete;
  ClassifierCommand& operator=(const ClassifierCommand&) = delete;

 private:
  Session& s_;
};

dbf::Table& OpenTable(Session& s) {
  if (!s.tblDBF.IsOpen()) throw dbf::Error("таблица DBF не открыта");
  return s.tblDBF;
}

dbf::Field Source(Session& s) { return SourceField(OpenTable(s), s.file.edtFAdres); }

// Back to the record numbered recno (RecNo) after a walk ran past the last record.
void MoveTo(dbf::Table& t, int64_t recno) {
  for (t.First(); !t.Eof() && t.RecNo() != recno; t.Next()) {}
}

}  // namespace

void CorrectAdr1(Session& s, RecordBoxes& b) {
  ClassifierCommand command(s);
  const std::string text = Source(s).AsString();
  b.edtResult = WithLeadingComma(CorrectAddress(s, text));
}

void CheckAdr1(Session& s, RecordBoxes& b) {
  ClassifierCommand command(s);
  CheckAddress(s, b.edtResult);
  b.edtResult = WithLeadingComma(s.Cls().GetAddressText(s.FAddress));
}

void ReplaceAdr1(Session& s, const RecordBoxes& b) {
  ClassifierCommand command(s);
  if (b.edtResult.empty() || s.file.edtFNewAdres.empty()) return;
  dbf::Table& t = OpenTable(s);
  // The field first: a missing name leaves the record as it was, not in edit state.
  dbf::Field target = t.FieldByName(s.file.edtFNewAdres);
  t.Edit();
  target.SetString(b.edtResult);
}

void CopySourceToResult(Session& s, RecordBoxes& b) { b.edtResult = Source(s).AsString(); }

bool Find(Session& s, const RecordBoxes& b) {
  dbf::Field source = Source(s);
  dbf::Table& t = s.tblDBF;
  if (t.Eof()) return false;
  const std::string wanted = UpperCyr(b.edtSearch);
  while (true) {
    const int64_t here = t.RecNo();
    t.Next();
    if (t.Eof()) {
      MoveTo(t, here);
      return false;
    }
    if (!wanted.empty() && UpperCyr(source.AsString()).find(wanted) != std::string::npos)
      return true;
  }
}

bool RecordKey(Session& s, RecordBoxes& b, int function_key) {
  switch (function_key) {
    case 2: CorrectAdr1(s, b); return true;
    case 3: CheckAdr1(s, b); return true;
    case 4: ReplaceAdr1(s, b); return true;
    case 5: CopySourceToResult(s, b); return true;
    default: return false;
  }
}

}  // namespace norvik::batch
