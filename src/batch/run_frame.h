// The common shape of every table run: the table opened and its fields checked, the
// confirmation, connection, counters, the record loop with its progress and stop test, the
// end message and the clean-up. A run supplies its shape (a RunShape) and its work (a
// RunBody).
//
// Invariants of ExecuteRun:
//   - The table is opened (with its lock: exclusive for a run that writes, shared for one
//     that only reads; read only then) and its fields resolved before anything is asked:
//     a table in use, a code page named against the table's, a missing field or a run
//     with nothing to write is refused (the error propagates) before the confirmation
//     and before the first record, with nothing written.
//   - Nothing else happens unless the confirmation (when the shape has a prompt) is
//     answered yes; a declined run closes the table again if it opened it.
//   - Clean-up (memo lines, table close or rewind, CloseQueries) runs on every way out
//     once the run has started, also when it ends by an error.
//   - A record whose work fails inside Guarded is cancelled whole (it keeps what it had),
//     counted in RunCounters::failed with the first failure's text, and the run goes on.
//     A dbf::WriteError (the file cannot be written: a full disk) and a fault of the
//     database (fb::Fault: damaged, engine failure, lost server) are not swallowed: like
//     any exception escaping RunBody::Record they end the run.
//   - The end message is shown once (Operator::RunEnded), when the loop ran to its end,
//     was stopped or was ended by an error inside it: the run's own text, then
//     " (записано W, сбоев F, осталось L)" (", обрезано C" before "осталось" when results
//     were cut). After it, when records failed, the message
//     "Из-за сбоя не обработано записей: F (первый сбой: ...)". A run ended by an error
//     then propagates the error after its clean-up; it has no timing line.
#pragma once
#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "classifier/fb/error.h"
#include "dbf/dbf_table.h"
#include "jobs/engine.h"

namespace norvik {
class Session;
}

namespace norvik::batch {

// n: records visited; e: errors; p: records processed; r: replacements. written: records
// written (Posts of the table; export: lines); failed: records cancelled by a failure in
// Guarded; left: records the run did not reach (a stop, or an error ending the run: the
// record in hand and those after it).
// cut: records written with a result cut to fit a field too short for it (each counted as
// an error too, its mark kCutMark where the run writes one).
struct RunCounters {
  int64_t n = 0, e = 0, p = 0, r = 0;
  int64_t written = 0, failed = 0, left = 0;
  int64_t cut = 0;
  std::string first_failure;  // the text of the first failed record's failure
};

// Which counter is A of the progress text A/B (B is always n).
enum class ProgressCounter { kErrors, kProcessed, kReplacements, kVisitedOnly };

// What the clean-up does with the table.
enum class TableEnd { kClose, kFirstRecord, kStayOpen };

struct RunShape {
  std::string prompt;  // the confirmation; empty: none is asked
  bool writes = true;  // false: the table is opened read only, with a shared lock
  bool reopen = false;  // the table is opened afresh even when it is open
  bool uses_classifier = true;  // connects first and closes the lookup queries at the end
  bool honours_stop = true;  // FStop ends the loop before the next record
  int period = 2;  // progress text and pending input every period records
  bool count_first = false;  // the record is counted before the progress test ("after")
  ProgressCounter shown = ProgressCounter::kErrors;
  bool log_off = false;  // FLogEnabled := false (not restored)
  bool trace_off = false;  // FTraceToMemo := false (not restored)
  bool next_page = false;  // the window shows its next page
  bool show_record_count = false;
  bool end_message_to_memo = false;  // the end message also goes to the report memo
  bool timing_line = false;  // "  Затрачено hh.nn.ss:zzz" to the report memo
  bool busy_cursor = false;  // hourglass while the run lasts
  TableEnd table_end = TableEnd::kClose;
};

class RunBody {
 public:
  virtual ~RunBody() = default;
  // Looks up the fields, once the table is open on its first record and before the
  // confirmation: it must change nothing (no memo lines, no files). A required field the
  // table lacks throws the table layer's dbf::Error, which refuses the run.
  virtual void Resolve(Session& s, dbf::Table& t) = 0;
  // Reads the options the run uses; called after the confirmation.
  virtual void Start(Session& s) {}
  // What the run does once before its first record (memo lines, an output file), after
  // the connection. Throwing ends the run (clean-up runs).
  virtual void Begin(Session& s, dbf::Table& t) {}
  // The work on the current record; the frame has counted it in c.n already. Writing
  // work goes inside Guarded; anything else that throws ends the run.
  virtual void Record(Session& s, dbf::Table& t, RunCounters& c) = 0;
  // The end message from the final counters (the frame adds the written, failed and
  // left counts).
  virtual std::string EndMessage(const RunCounters& c) = 0;
};

struct RunOutcome {
  bool confirmed = false;  // false: the operator said no; nothing was done
  bool stopped = false;  // the loop ended on a stop request
  RunCounters counters;
  std::string end_message;  // as shown, with the counts
  int64_t elapsed_ms = 0;  // from the confirmation to the clean-up
};

// Runs body over the session's table (opening it from settings.fedtDBF when closed, or
// open read only for a run that writes, or when the shape says reopen). Throws what
// refuses or ends the run (after the clean-up): dbf::TableBusy, dbf::Error, fb::Error,
// anything from Resolve or Begin or from Record outside Guarded.
RunOutcome ExecuteRun(Session& s, const RunShape& shape, RunBody& body);

// Counts a failed record in c (its text when it is the first).
void NoteFailure(RunCounters& c, const char* what);

// The per-record wrapper: runs work(); a failure cancels the table's pending edit, is
// counted in c.failed and swallowed, except dbf::WriteError and fb::Fault, which are
// passed on and end the run. Returns true when work finished without a failure.
template <class Work>
bool Guarded(dbf::Table& t, RunCounters& c, Work&& work) {
  try {
    work();
    return true;
  } catch (const dbf::WriteError&) {
    t.Cancel();
    throw;
  } catch (const fb::Fault&) {
    t.Cancel();
    throw;
  } catch (const std::exception& e) {
    t.Cancel();
    NoteFailure(c, e.what());
  } catch (...) {
    t.Cancel();
    NoteFailure(c, "неизвестный сбой");
  }
  return false;
}

// " (записано W, сбоев F, осталось L)": what the frame adds to every end message; with
// cut results " (записано W, сбоев F, обрезано C, осталось L)".
std::string CountsSuffix(const RunCounters& c);

// "Из-за сбоя не обработано записей: F (первый сбой: ...)"; empty when none failed.
std::string FailuresText(const RunCounters& c);

// A record's prepared text: the field's value as text through UpperCyr.
std::string PrepareText(const dbf::Field& f);

// The find-and-replace pre-edit: when replace is on and find is not empty, the first
// occurrence of find in text is replaced by repl.
std::string ApplyFindReplace(bool replace, const std::string& find, const std::string& repl,
                             std::string text);

// A non-empty result that does not begin with "," gets one in front (jobs/engine.h).
using jobs::WithLeadingComma;

// n, " записей с ", e, " ошибками" with the forms the numbers take ("1 запись с 1 ошибкой",
// "2 записи с 0 ошибками"): the end message of the correction and check runs.
std::string ErrorsEndMessage(const RunCounters& c);
// r, " замен" ("1 замена", "3 замены"): "Только замена".
std::string ReplacementsEndMessage(const RunCounters& c);
// "Просмотрено ", n, " записей, обработано ", p, " записей" with the numbers' forms:
// "Деление".
std::string VisitedProcessedEndMessage(const RunCounters& c);
// n, " записей" ("1 запись"): the post office runs.
std::string RecordsEndMessage(const RunCounters& c);

// The mark of a record whose result was cut to fit its field: the highest, "look at it".
inline constexpr int kCutMark = 9;

// Writes a result text into f (its record being edited). False when f is a character
// field too short for the text (trailing blanks aside): the field then holds the text cut
// to its length, and the caller counts the record in RunCounters::cut and marks it.
bool SetWholeText(dbf::Field& f, std::string_view text);

// Whether the run's records all went through whole: none failed, none was cut.
inline bool AllWhole(const RunCounters& c) { return c.failed == 0 && c.cut == 0; }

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
