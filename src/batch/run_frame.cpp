#include "batch/run_frame.h"

#include <chrono>

#include <fmt/format.h>

#include "batch/open_table.h"
#include "session/session.h"
#include "text/text_routines.h"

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

// The progress point of one record: the text, then pending input, which may ask to stop.
void ProgressPoint(Session& s, const RunShape& shape, const RunCounters& c, int64_t total) {
  s.Op().Progress(ProgressText(shape, c), c.n, total);
  if (s.Op().ProcessPendingInput()) s.FStop = true;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

RunOutcome ExecuteRun(Session& s, const RunShape& shape, RunBody& body) {
  RunOutcome out;
  if (!shape.prompt.empty() && !s.Op().Confirm(shape.prompt)) return out;
  out.confirmed = true;
  body.Start(s);
  if (shape.busy_cursor) s.Op().BusyCursor(true);
  const int64_t period = shape.period > 0 ? shape.period : 1;
  int64_t started = 0;
  bool timing = false;
  // Clean-up on every way out once the run has started.
  auto clean_up = [&] {
    if (timing) {
      out.elapsed_ms = NowMs() - started;
      if (shape.end_message_to_memo && !out.end_message.empty())
        s.Op().MemoLine(out.end_message);
      if (shape.timing_line) s.Op().MemoLine(TimingLine(out.elapsed_ms));
    }
    switch (shape.table_end) {
      case TableEnd::kClose: s.tblDBF.Close(); break;
      case TableEnd::kFirstRecord:
        try {
          if (s.tblDBF.IsOpen()) s.tblDBF.First();
        } catch (...) {
        }
        break;
      case TableEnd::kStayOpen:
        // A pending edit left by a failure outside the wrapper is dropped, never half-posted.
        s.tblDBF.Cancel();
        break;
    }
    if (shape.uses_classifier) s.CloseQueries();
    if (shape.busy_cursor) s.Op().BusyCursor(false);
  };
  try {
    if (shape.uses_classifier) s.ConnectDatabase();
    s.FStop = false;
    if (shape.log_off) s.Log().FLogEnabled = false;
    if (shape.trace_off) s.FTraceToMemo = false;
    if (shape.next_page) s.Op().ShowNextPage();
    started = NowMs();
    timing = true;
    if (s.tblDBF.IsOpen())
      s.tblDBF.First();
    else
      OpenDbf(s);
    dbf::Table& t = s.tblDBF;
    body.Resolve(s, t);
    const int64_t total = t.RecordCount();
    if (shape.show_record_count) s.Op().RecordCount(total);
    RunCounters& c = out.counters;
    while (!t.Eof()) {
      if (shape.honours_stop && s.FStop) {
        out.stopped = true;
        break;
      }
      if (shape.count_first) {
        ++c.n;
        if (c.n % period == 0) ProgressPoint(s, shape, c, total);
      } else {
        if (c.n % period == 0) ProgressPoint(s, shape, c, total);
        ++c.n;
      }
      body.Record(s, t, c);
      // Whatever the body left pending (a guarded edit is posted or cancelled already).
      if (t.Editing()) t.Cancel();
      t.Next();
    }
    s.Op().Progress(ProgressText(shape, c), c.n, total);
    out.end_message = body.EndMessage(c);
    s.Op().Message(out.end_message);
  } catch (...) {
    clean_up();
    throw;
  }
  clean_up();
  return out;
}

std::string PrepareText(const dbf::Field& f) { return UpperCyr(f.AsString()); }

std::string ApplyFindReplace(bool replace, const std::string& find, const std::string& repl,
                             std::string text) {
  if (!replace || find.empty()) return text;
  std::size_t pos = text.find(find);
  if (pos != std::string::npos) text.replace(pos, find.size(), repl);
  return text;
}

std::string WithLeadingComma(std::string text) {
  if (!text.empty() && text[0] != ',') text.insert(text.begin(), ',');
  return text;
}

std::string ErrorsEndMessage(const RunCounters& c) {
  return std::to_string(c.n) + " записей с " + std::to_string(c.e) + " ошибками";
}

std::string TimingLine(int64_t ms) {
  if (ms < 0) ms = 0;
  int64_t h = ms / 3600000, m = ms / 60000 % 60, sec = ms / 1000 % 60, z = ms % 1000;
  return fmt::format("  Затрачено {:02}.{:02}.{:02}:{:03}", h, m, sec, z);
}

dbf::Field SourceField(dbf::Table& t, const std::string& name) {
  if (name.empty()) {
    if (t.FieldCount() == 0) throw dbf::Error("table " + t.Path() + " has no fields");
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
