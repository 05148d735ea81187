// The address runs of the page "Файл": correction, check, postal-index correction and the
// replace-only run. Each is one call on the session's table with the field roles and
// options of s.file, built on ExecuteRun (run_frame.h): confirmation, progress, stop,
// per-record wrapper, end message and clean-up as there.
//
// Errors (each thrown after the run's clean-up): dbf::Error when the table cannot be
// opened or a required field is missing; fb::Error when the classifier cannot be reached;
// anything a step outside the per-record wrapper throws (named per run below). A failure
// inside the wrapper cancels that record only; when any record was cancelled so, the
// operator is told how many and the first failure (see guarded_failures.h).
#pragma once
#include "batch/run_frame.h"

namespace norvik {
class Session;
}

namespace norvik::batch {

// "Коррекция": each non-empty source text (UpperCyr, the find-and-replace pre-edit when
// chkReplace) is matched by the match engine when chkMatch (its text and mark are written;
// the index is opened once, at the first record), else corrected by the context engine (chkUseInfo,
// read once, with a cleared context per record), else the word-index engine (chkNew, read per
// record), else the free-text engine; then checked. With no check error the classifier's own text
// of the address replaces it. The target field gets the text with a leading comma, the mark field
// (when named) the check's error count capped at 9. Switches the operator log and the
// engine trace off. Writes only the target and mark fields.
RunOutcome RunCorrectDB(Session& s);

// "Check DBF": each non-empty source text (UpperCyr) is checked. A count above 0 is an
// error. With a count of 0 or 1 the target field gets the classifier's text of the address
// (no leading comma) and the mark field the count; with 2 or more the record is left as it
// was. The check itself lies outside the wrapper: a failure in it ends the run.
RunOutcome RunCheckDB(Session& s);

// "Correct IDX": from the old index (edtIDXF, integer) and the address (edtADRF), all three
// fields required, rebuilds "index,address" with the free-text engine, checks it, and
// writes the six-digit index that starts the classifier's text of the result into the new
// index field (edtIDXCF). Only that field is written. Reading the old index as an integer
// lies outside the wrapper: a value that is not a number ends the run.
RunOutcome RunCorrectIDX(Session& s);

// The postal-index prefix of an old index: its first six decimal digits when above
// 100000, else empty.
std::string OldIndexPrefix(int64_t old_index);

// The new index of a rebuilt address text: the six characters before its first comma when
// that comma is the seventh character and the text starts with a digit 1..9; nullopt when
// the text has no such shape. Throws std::invalid_argument when the six are not all digits.
std::optional<int64_t> NewIndexOf(const std::string& text);

// "Только замена": in each non-empty source field (edtFAdres, required by name) the first
// occurrence of UpperCyr(edtFind) in the upper-cased text (only at the first character with
// chkFromStart) is replaced by edtReplace; the field is rewritten upper-cased. No classifier
// access. The table stays open on its first record.
RunOutcome RunReplaceOnly(Session& s);

}  // namespace norvik::batch
