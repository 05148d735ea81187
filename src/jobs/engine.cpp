/*
 * Chooses a correction engine by name or check boxes, runs it on one address and gathers text,
 * mark, code and doubts into one result. The match engine answers from an index shared by the
 * whole process. The others run on the session, whose FAddress and log carry data from the engine
 * and the check into the result, so the steps in Correct depend on their order.
 */
#include "jobs/engine.h"

#include <sys/stat.h>
#include <map>
#include <mutex>

#include "check/check_address.h"
#include "classifier/fb/lock_folder.h"
#include "correct/correct.h"
#include "match/match_index.h"
#include "text/text_routines.h"
#include "wordindex/wordindex.h"

namespace norvik::jobs {

const std::vector<std::string>& EngineNames() {
  // The names stand in the order of the Engine values, as the index is cast to Engine and back.
  static const std::vector<std::string> names{"match", "context", "free", "words", "street"};
  return names;
}

std::string_view EngineName(Engine e) { return EngineNames()[int(e)]; }

std::optional<Engine> ParseEngine(std::string_view name) {
  const std::vector<std::string>& names = EngineNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return Engine(i);
  return std::nullopt;
}

bool TakesCodes(Engine e) { return e == Engine::kContext || e == Engine::kStreet; }
bool GivesCodes(Engine e) { return e == Engine::kContext || e == Engine::kFree; }
bool AcceptsCodes(Engine e) { return TakesCodes(e) || GivesCodes(e); }

Engine EngineOfBoxes(bool chkMatch, bool chkUseInfo, bool chkNew) {
  if (chkMatch) return Engine::kMatch;
  if (chkUseInfo) return Engine::kContext;
  return chkNew ? Engine::kWords : Engine::kFree;
}

void SetBoxes(Engine e, bool& chkMatch, bool& chkUseInfo, bool& chkNew) {
  chkMatch = e == Engine::kMatch;
  // For match and street the other two boxes keep their state. EngineOfBoxes never yields street,
  // so that choice cannot be read back from the boxes.
  if (e == Engine::kContext || e == Engine::kFree || e == Engine::kWords) {
    chkUseInfo = e == Engine::kContext;
    chkNew = e == Engine::kWords;
  }
}

namespace {

// The indexes opened in this process, by the database name the connection reports, with
// the database file's size and time when it was opened: a file changed since (imported
// again) gets its index opened again. (guarded by g_indexes_mu)
struct OpenIndex {
  std::shared_ptr<const match::MatchIndex> index;
  bool stamped = false;
  off_t size = 0;
  int64_t mtime_ns = 0;
};
std::mutex g_indexes_mu;
std::map<std::string, OpenIndex> g_indexes;

bool Stamp(const std::string& db, off_t& size, int64_t& mtime_ns) {
  const std::string file = fb::LocalDatabaseFile(db);
  struct stat st {};
  // On failure the outputs stay untouched, at zero for the caller below. Two such stamps compare
  // equal, so an index without a local file to look at is kept and not reopened.
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return false;
  size = st.st_size;
  mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

}  // namespace

std::shared_ptr<const match::MatchIndex> SessionMatchIndex(Session& s) {
  s.ConnectDatabase();
  const std::string& db = s.Cls().Connection().DatabaseName();
  OpenIndex now;
  // Taken before the index is opened, so a file that changes during the opening differs from this
  // stamp at the next call and is opened again.
  now.stamped = Stamp(db, now.size, now.mtime_ns);
  std::lock_guard lk(g_indexes_mu);  // one opens, the others wait for it and share it
  OpenIndex& held = g_indexes[db];
  if (!held.index || held.stamped != now.stamped || held.size != now.size ||
      held.mtime_ns != now.mtime_ns) {
    // If this throws, the map entry stays as it was and the next call tries again.
    now.index = match::OpenMatchIndex(s.Cls().Connection());
    // Callers still using the replaced index keep it alive through their own shared_ptr.
    held = std::move(now);
  }
  return held.index;
}

std::string WithLeadingComma(std::string text) {
  // "a,b" becomes ",a,b", while ",a" and an empty text stay as they are.
  if (!text.empty() && text.front() != ',') text.insert(text.begin(), ',');
  return text;
}

Corrected CorrectByMatch(const match::MatchIndex& index, std::string_view text) {
  Corrected c;
  match::MatchResult r = match::MatchAddress(index, text);
  c.text = WithLeadingComma(r.text);
  c.mark = r.mark;
  c.code = match::MatchCode(r);
  c.doubts = r.errors;
  // Moved last, because the lines above still read from r.
  c.match = std::move(r);
  return c;
}

std::string RunEngine(Session& s, Engine e, const std::string& text, TParsedAddress& context) {
  switch (e) {
    case Engine::kFree: {
      // The free engine takes no codes; the codes it found are those of FAddress.
      std::string result = CorrectAddress(s, text);
      context.Codes = s.FAddress.Codes;
      return result;
    }
    case Engine::kWords: return CorrectByWordIndex(s, text);
    case Engine::kStreet: return CorrectStreet(s, context, text);
    default: return CorrectAddressInContext(s, context, text);
  }
}

Corrected Correct(Session& s, Engine e, const std::string& text, TParsedAddress& context,
                  EngineLog* log) {
  if (e == Engine::kMatch) return CorrectByMatch(*SessionMatchIndex(s), text);
  std::string result = RunEngine(s, e, text, context);
  // The copy shows the log as the engine left it, before CheckAddress runs. With logging off,
  // taken is still set but lines is not filled.
  if (log) {
    log->taken = true;
    if (s.Log().FLogEnabled) log->lines = s.Log().FLog;
  }
  Corrected c;
  // The code and the classifier's text below are read from FAddress after this call, so the check
  // has to stay ahead of them.
  c.mark = CheckAddress(s, result);
  c.code = FormatKladrCode(s.FAddress.Codes);
  // Mark 0 replaces the engine's wording with the classifier's own text for the address; any other
  // mark keeps the engine's result.
  if (c.mark == 0) {
    c.classifier_text = s.Cls().GetAddressText(s.FAddress);
    result = c.classifier_text;
  }
  c.text = WithLeadingComma(std::move(result));
  // Doubts are the log lines starting with "E ", so with logging off none are collected here.
  if (s.Log().FLogEnabled)
    for (const std::string& line : s.Log().FLog)
      if (line.starts_with("E ")) c.doubts.push_back(line);
  return c;
}

}  // namespace norvik::jobs
