// The common shape of every table run: confirmation, connection, counters, positioning,
// field resolution, the record loop with its progress text and stop test, the end message
// and the clean-up. A run supplies its shape (a RunShape) and its work (a RunBody).
//
// Invariants of ExecuteRun:
//   - Nothing happens unless the confirmation (when the shape has a prompt) is answered yes.
//   - Clean-up (memo lines, table close or rewind, CloseQueries) runs on every way out
//     once the run has started, also when it ends by an error.
//   - An exception escaping RunBody::Resolve or RunBody::Record ends the run: clean-up
//     runs, then the exception propagates to the caller (the front end shows it). Work
//     that must not end the run is wrapped in Guarded, which cancels the record's pending
//     edit and swallows the failure.
//   - The end message is shown (Operator::Message) only when the loop ran to its end or
//     was stopped; it is also returned in the outcome.
#pragma once
#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "dbf/dbf_table.h"

namespace norvik {
class Session;
}

namespace norvik::batch {

// n: records visited; e: errors; p: records processed; r: replacements.
struct RunCounters {
  int64_t n = 0, e = 0, p = 0, r = 0;
};

// Which counter is A of the progress text A/B (B is always n).
enum class ProgressCounter { kErrors, kProcessed, kReplacements, kVisitedOnly };

// What the clean-up does with the table.
enum class TableEnd { kClose, kFirstRecord, kStayOpen };

struct RunShape {
  std::string prompt;            // the confirmation; empty: none is asked
  bool uses_classifier = true;   // connects first and closes the lookup queries at the end
  bool honours_stop = true;      // FStop ends the loop before the next record
  int period = 2;                // progress text and pending input every period records
  bool count_first = false;      // the record is counted before the progress test ("after")
  ProgressCounter shown = ProgressCounter::kErrors;
  bool log_off = false;          // FLogEnabled := false (not restored)
  bool trace_off = false;        // FTraceToMemo := false (not restored)
  bool next_page = false;        // the window shows its next page
  bool show_record_count = false;
  bool end_message_to_memo = false;  // the end message also goes to the report memo
  bool timing_line = false;      // "  Затрачено hh.nn.ss:zzz" to the report memo
  bool busy_cursor = false;      // hourglass while the run lasts
  TableEnd table_end = TableEnd::kClose;
};

class RunBody {
 public:
  virtual ~RunBody() = default;
  // Reads the options the run uses (its step 2); called after the confirmation.
  virtual void Start(Session& s) {}
  // Looks up the fields, once the table is positioned on its first record. A required
  // field the table lacks throws the table layer's dbf::Error, which ends the run.
  virtual void Resolve(Session& s, dbf::Table& t) = 0;
  // The work on the current record; the frame has counted it in c.n already. Writing
  // work goes inside Guarded; anything else that throws ends the run.
  virtual void Record(Session& s, dbf::Table& t, RunCounters& c) = 0;
  // The end message from the final counters.
  virtual std::string EndMessage(const RunCounters& c) = 0;
};

struct RunOutcome {
  bool confirmed = false;  // false: the operator said no; nothing was done
  bool stopped = false;    // the loop ended on a stop request
  RunCounters counters;
  std::string end_message;
  int64_t elapsed_ms = 0;  // from positioning the table to the clean-up
};

// Runs body over the session's table (opening it from settings.fedtDBF when closed).
// Throws what ends the run (after the clean-up): dbf::Error, fb::Error, anything from
// Resolve or from Record outside Guarded.
RunOutcome ExecuteRun(Session& s, const RunShape& shape, RunBody& body);

// The per-record wrapper: runs work(); any failure cancels the table's pending edit and
// is swallowed. Returns true when work finished without a failure.
template <class Work>
bool Guarded(dbf::Table& t, Work&& work) {
  try {
    work();
    return true;
  } catch (...) {
    t.Cancel();
    return false;
  }
}

// A record's prepared text: the field's value as text through UpperCyr.
std::string PrepareText(const dbf::Field& f);

// The find-and-replace pre-edit: when replace is on and find is not empty, the first
// occurrence of find in text is replaced by repl.
std::string ApplyFindReplace(bool replace, const std::string& find, const std::string& repl,
                             std::string text);

// A non-empty result that does not begin with "," gets one in front.
std::string WithLeadingComma(std::string text);

// n, " записей с ", e, " ошибками": the end message of the correction and check runs.
std::string ErrorsEndMessage(const RunCounters& c);

// The error mark of a check: its error count capped at 9.
inline int64_t ErrorMark(int errors) { return std::min(errors, 9); }

// Writes the error mark when the run has a mark field (the record is being edited).
inline void WriteErrorMark(std::optional<dbf::Field>& mark, int errors) {
  if (mark) mark->SetInteger(ErrorMark(errors));
}

// "  Затрачено hh.nn.ss:zzz" for an elapsed time in milliseconds.
std::string TimingLine(int64_t elapsed_ms);

// The source field of the address runs: edtFAdres, or the table's first field when empty.
dbf::Field SourceField(dbf::Table& t, const std::string& name);
// The target field: edtFNewAdres, or the source field when empty.
dbf::Field TargetField(dbf::Table& t, const std::string& name, const dbf::Field& source);
// The error-mark field, or none when the name is empty. A name the table lacks throws.
std::optional<dbf::Field> MarkField(dbf::Table& t, const std::string& name);

}  // namespace norvik::batch
