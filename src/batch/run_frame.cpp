#include "batch/run_frame.h"

#include <chrono>

#include <fmt/format.h>

#include "batch/open_table.h"
#include "batch/plural.h"
#include "session/session.h"
#include "text/text_routines.h"
#include "text/utf8_cp1251.h"

namespace norvik::batch {

namespace {

int64_t Shown(const RunShape& shape, const RunCounters& c) {
  switch (shape.shown) {
    case ProgressCounter::kErrors: return c.e;
    case ProgressCounter::kProcessed: return c.p;
    case ProgressCounter::kReplacements: return c.r;
    case ProgressCounter::kVisitedOnly: return c.n;
  }
  return c.e;
}

std::string ProgressText(const RunShape& shape, const RunCounters& c) {
  if (shape.shown == ProgressCounter::kVisitedOnly) return fmt::format("{}", c.n);
  return fmt::format("{}/{}", Shown(shape, c), c.n);
}

// The progress label and numbers.
void ShowProgress(Session& s, const RunShape& shape, const RunCounters& c, int64_t total) {
  RunProgress p;
  p.done = c.n;
  p.total = total;
  p.errors = c.e;
  p.failed = c.failed;
  s.Op().RunProgress(ProgressText(shape, c), p);
}

// The progress point of one record: the progress, then pending input, which may ask to
// stop.
void ProgressPoint(Session& s, const RunShape& shape, const RunCounters& c, int64_t total) {
  ShowProgress(s, shape, c, total);
  if (s.Op().ProcessPendingInput()) s.FStop = true;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// What the clean-up does with the table, also for a run refused before it started.
void EndWithTable(Session& s, const RunShape& shape) {
  switch (shape.table_end) {
    case TableEnd::kClose: s.tblDBF.Close(); break;
    case TableEnd::kFirstRecord:
      try {
        if (s.tblDBF.IsOpen()) s.tblDBF.First();
      } catch (...) {}
      break;
    case TableEnd::kStayOpen:
      // A pending edit left by a failure outside the wrapper is dropped, never half-posted.
      s.tblDBF.Cancel();
      break;
  }
}

// Opens the table as the run needs it; true when it was opened here.
bool PositionTable(Session& s, const RunShape& shape) {
  dbf::Table& t = s.tblDBF;
  if (shape.reopen || !t.IsOpen() || (shape.writes && t.ReadOnly())) {
    OpenDbf(s, shape.writes ? OpenFor::kWriting : OpenFor::kReading);
    return true;
  }
  t.First();
  return false;
}

}  // namespace

RunOutcome ExecuteRun(Session& s, const RunShape& shape, RunBody& body) {
  RunOutcome out;
  dbf::Table& t = s.tblDBF;
  // The table and its fields first: a run that cannot work asks nothing.
  bool opened_here = false;
  try {
    opened_here = PositionTable(s, shape);
    body.Resolve(s, t);
  } catch (...) {
    EndWithTable(s, shape);
    throw;
  }
  if (!shape.prompt.empty() && !s.Op().Confirm(shape.prompt)) {
    if (opened_here) t.Close();
    return out;
  }
  out.confirmed = true;
  const int64_t period = shape.period > 0 ? shape.period : 1;
  const int64_t started = NowMs();
  const int64_t posts_before = t.Posts();
  RunCounters& c = out.counters;
  bool looping = false;  // the first record may come: an end message is due
  int64_t last_recno = 0;  // the record in hand (physical number)
  // Clean-up on every way out once the run has started; ended_by_error: no timing line.
  auto clean_up = [&](bool ended_by_error) {
    out.elapsed_ms = NowMs() - started;
    if (shape.timing_line && !ended_by_error) s.Op().MemoLine(TimingLine(out.elapsed_ms));
    EndWithTable(s, shape);
    if (shape.uses_classifier) s.CloseQueries();
    if (shape.busy_cursor) s.Op().BusyCursor(false);
  };
  // The end message with its counts, and the failed records after it.
  auto end_message = [&] {
    if (t.IsOpen()) c.written += t.Posts() - posts_before;
    out.end_message = body.EndMessage(c) + CountsSuffix(c);
    s.Op().RunEnded(out.end_message, shape.end_message_to_memo);
    if (c.failed > 0) s.Op().Message(FailuresText(c));
  };
  try {
    body.Start(s);
    if (shape.busy_cursor) s.Op().BusyCursor(true);
    if (shape.uses_classifier) s.ConnectDatabase();
    s.FStop = false;
    if (shape.log_off) s.Log().FLogEnabled = false;
    if (shape.trace_off) s.FTraceToMemo = false;
    if (shape.next_page) s.Op().ShowNextPage();
    const int64_t total = t.RecordCount();
    if (shape.show_record_count) s.Op().RecordCount(total);
    body.Begin(s, t);
    looping = true;
    while (!t.Eof()) {
      if (shape.honours_stop && s.FStop) {
        out.stopped = true;
        c.left = total - last_recno;
        break;
      }
      if (shape.count_first) {
        ++c.n;
        if (c.n % period == 0) ProgressPoint(s, shape, c, total);
      } else {
        if (c.n % period == 0) ProgressPoint(s, shape, c, total);
        ++c.n;
      }
      last_recno = t.RecNo();
      body.Record(s, t, c);
      // Whatever the body left pending (a guarded edit is posted or cancelled already).
      if (t.Editing()) t.Cancel();
      t.Next();
    }
    ShowProgress(s, shape, c, total);
    looping = false;  // a failing end message (the export's file) is not shown twice
    end_message();
  } catch (...) {
    // An error inside the loop: the record in hand and those after it are left; the
    // operator learns how far the run got before the error itself.
    if (looping) {
      try {
        c.left = std::max<int64_t>(0, t.RecordCount() - last_recno + (last_recno > 0 ? 1 : 0));
        end_message();
      } catch (...) {}
    }
    clean_up(/*ended_by_error=*/true);
    throw;
  }
  clean_up(/*ended_by_error=*/false);
  return out;
}

void NoteFailure(RunCounters& c, const char* what) {
  if (c.failed++ == 0) c.first_failure = what;
}

std::string CountsSuffix(const RunCounters& c) {
  if (c.cut > 0)
    return fmt::format(" (записано {}, сбоев {}, обрезано {}, осталось {})", c.written, c.failed,
                       c.cut, c.left);
  return fmt::format(" (записано {}, сбоев {}, осталось {})", c.written, c.failed, c.left);
}

bool SetWholeText(dbf::Field& f, std::string_view text) {
  f.SetString(text);
  const dbf::FieldDef& d = f.Def();
  if (d.type != dbf::FieldType::kChar) return true;
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return end <= std::size_t(d.length);
}

std::string FailuresText(const RunCounters& c) {
  if (c.failed == 0) return {};
  return fmt::format("Из-за сбоя не обработано записей: {} (первый сбой: {})", c.failed,
                     c.first_failure);
}

std::string PrepareText(const dbf::Field& f) { return UpperCyr(f.AsString()); }

std::string ApplyFindReplace(bool replace, const std::string& find, const std::string& repl,
                             std::string text) {
  if (!replace || find.empty()) return text;
  std::size_t pos = text.find(find);
  if (pos != std::string::npos) text.replace(pos, find.size(), repl);
  return text;
}

std::string ErrorsEndMessage(const RunCounters& c) {
  return Records(c.n) + " с " + Counted(c.e, "ошибкой", "ошибками", "ошибками");
}

std::string ReplacementsEndMessage(const RunCounters& c) {
  return Counted(c.r, "замена", "замены", "замен");
}

std::string VisitedProcessedEndMessage(const RunCounters& c) {
  return std::string(Plural(c.n, "Просмотрена ", "Просмотрены ", "Просмотрено ")) + Records(c.n) +
         Plural(c.p, ", обработана ", ", обработаны ", ", обработано ") + Records(c.p);
}

std::string RecordsEndMessage(const RunCounters& c) { return Records(c.n); }

std::string TimingLine(int64_t ms) {
  if (ms < 0) ms = 0;
  int64_t h = ms / 3600000, m = ms / 60000 % 60, sec = ms / 1000 % 60, z = ms % 1000;
  return fmt::format("  Затрачено {:02}.{:02}.{:02}:{:03}", h, m, sec, z);
}

dbf::Field SourceField(dbf::Table& t, const std::string& name) {
  if (name.empty()) {
    if (t.FieldCount() == 0)
      throw dbf::Error(Utf8ToCp1251Lossy(t.Path()) + ": в таблице нет полей");
    return t.FieldAt(0);
  }
  return t.FieldByName(name);
}

dbf::Field TargetField(dbf::Table& t, const std::string& name, const dbf::Field& source) {
  return name.empty() ? source : t.FieldByName(name);
}

std::optional<dbf::Field> MarkField(dbf::Table& t, const std::string& name) {
  if (name.empty()) return std::nullopt;
  return t.FieldByName(name);
}

}  // namespace norvik::batch
