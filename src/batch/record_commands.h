// The commands on the current record of the table (the grid of the page "Отладка"): F2
// corrects the source text into the result box, F3 checks the result box, F4 puts the
// result box into the target field, F5 copies the source text into the result box, and
// "Найти" moves to the next record whose source text holds the search text. The result and
// search boxes are the caller's (the window's edits); the table is the session's.
//
// Errors: dbf::Error when the table is closed or a field named by the page's settings is
// missing (nothing else changes then); fb::Error when the classifier cannot be reached.
// Every command that uses the classifier connects first and closes the lookup queries at
// its end, also on failure.
#pragma once
#include <string>

namespace norvik {
class Session;
}

namespace norvik::batch {

// The two text boxes the record commands share (cp1251).
struct RecordBoxes {
  std::string edtResult;  // the scratch line of the record commands
  std::string edtSearch = "edtSearch";  // the search text of "Найти"
};

// F2 ("Правка"): edtResult := the current record's source text (as stored, not
// upper-cased) corrected by the free-text engine, with a leading comma. Writes nothing.
void CorrectAdr1(Session& s, RecordBoxes& b);

// F3 ("Проверка"): checks edtResult (its count is not used) and replaces it by the
// classifier's text of the address found, with a leading comma. Needs no table.
void CheckAdr1(Session& s, RecordBoxes& b);

// F4 ("Замена"): when edtResult and the target field name (edtFNewAdres) both have text,
// puts the current record into edit state with the target field := edtResult. Nothing is
// posted: the change is written when the table moves off the record, and is lost when the
// edit is cancelled or the table closed. A second call overwrites the pending value.
void ReplaceAdr1(Session& s, const RecordBoxes& b);

// F5: edtResult := the current record's source text, as stored.
void CopySourceToResult(Session& s, RecordBoxes& b);

// "Найти": moves on from the current record to the first record whose source text
// (UpperCyr) holds UpperCyr(edtSearch); when none does, the table stays on its last record.
// An empty search text never matches. Moving posts a pending edit. Returns true when a
// record was found.
bool Find(Session& s, const RecordBoxes& b);

// The key handler of the window: F2..F5 (2..5) run their commands and return true (the
// key is consumed); any other key returns false. Modifier keys are the caller's to ignore.
bool RecordKey(Session& s, RecordBoxes& b, int function_key);

}  // namespace norvik::batch
