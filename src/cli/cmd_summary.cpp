// norvik-cli summary: what the classifier database holds (counts per level, names, words,
// type abbreviations) and the list of its regions. The database is the session's
// (settings DBName, or --db). With --verify, the classifier is checked first: the engine's
// validation and the content checksum the importer stored; a database that fails ends
// the command with status 1. The match engine's index beside a local database file is
// checked as well (its header, the checksum of every section and every record's
// references); a damaged one fails the check too.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "classifier/fb/lock_folder.h"
#include "classifier/fb/query.h"
#include "classifier/fb/validate.h"
#include "classifier/verify.h"
#include "cli/cli_env.h"
#include "cli/isolated_validation.h"
#include "cli/line_loop.h"
#include "match/match_index.h"
#include "session/connect_failure.h"
#include "text/utf8_cp1251.h"

namespace norvik::cli {

namespace {

int64_t Count(fb::Connection& conn, const std::string& sql) {
  fb::Query q(conn);
  q.SetSQL(sql);
  q.Execute();
  return q.Eof() ? 0 : q.Int64(1);
}

// Prints what the match engine's index beside a local database file is; false when it is
// damaged. An index out of date or missing is built by the first run that needs it.
bool VerifyMatchIndex(const std::string& file, const std::string& content_checksum) {
  if (file.empty()) return true;  // a server database: its index is the server's
  std::error_code ec;
  const std::string db = std::filesystem::absolute(file, ec).string();
  match::CacheState state;
  match::LoadMatchIndex(db, content_checksum, &state);
  const std::string label = "индекс сопоставления " + Utf8ToCp1251Lossy(match::MatchCachePath(db));
  std::string line;
  switch (state.kind) {
    case match::CacheState::kCurrent: line = label + ": цел, построен для этой базы"; break;
    case match::CacheState::kMissing: return true;  // the first run builds it
    case match::CacheState::kStale:
      line = label + ": устарел (" + state.detail + "), первый запуск построит его заново";
      break;
    case match::CacheState::kDamaged: line = label + ": повреждён (" + state.detail + ")"; break;
  }
  std::printf("%s\n", ToUtf8(line).c_str());
  return state.kind != match::CacheState::kDamaged;
}

// Prints the verification report; false when the classifier or its index failed it.
bool Verify(Session& s) {
  // Not through the session's connection: its start already reads the classifier.
  const std::string& name = s.settings.DBName;
  CheckDatabaseFile(name);
  fb::ConnectParams p;
  p.database = ToUtf8(name);
  p.user = s.preset.user;
  p.password = s.preset.password;
  classifier::VerifyReport r;
  try {
    r = classifier::VerifyClassifier(p,
                                     [](const std::string& file) { return ValidateInChild(file); });
  } catch (const fb::Fault&) { throw; } catch (const fb::Error& e) {
    throw fb::Error(DescribeConnectFailure(e, name).text, e.Codes(), e.OsErrno());
  }
  for (const std::string& line : r.Lines(s.settings.DBName))
    std::printf("%s\n", ToUtf8(line).c_str());
  const bool index_ok = VerifyMatchIndex(fb::LocalDatabaseFile(p.database), r.stored);
  std::fflush(stdout);
  return r.Ok() && index_ok;
}

// The engine's validation alone, in this process: its lines on standard output as they
// come; status 1 when it found errors. Run by --verify in a child of its own.
void ValidateOnly(Session& s) {
  const std::string file = fb::LocalDatabaseFile(ToUtf8(s.settings.DBName));
  if (file.empty())
    throw fb::Error("проверить можно только локальный файл базы данных, не " + s.settings.DBName);
  const fb::ValidationResult r = fb::ValidateDatabase(file, [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  ExitStatus() = r.ok ? 0 : 1;
}

void RunSummary(CliEnv& env, bool verify, bool validation_only) {
  Session& s = env.GetSession();
  if (validation_only) return ValidateOnly(s);
  if (verify && !Verify(s)) {
    ExitStatus() = 1;
    return;
  }
  s.ConnectDatabase();
  fb::Connection& conn = s.Cls().Connection();
  struct Level {
    const char* label;
    int lvl;
  };
  static const Level kLevels[] = {
      {"регионов", 1}, {"районов", 2}, {"городов", 3}, {"населенных пунктов", 4}, {"улиц", 5}};
  // A label padded in cp1251 (one byte a letter), the line written in UTF-8.
  auto print = [](const char* label, long long n) {
    char line[128];
    std::snprintf(line, sizeof line, "%-22s %lld", label, n);
    PrintLine(line);
  };
  PrintLine("классификатор " + s.settings.DBName);
  for (const Level& l : kLevels) {
    fb::Query q(conn);
    q.SetSQL("SELECT COUNT(*) FROM CLADR2 WHERE LVL = ?LVL");
    q.SetParam("LVL", int64_t{l.lvl});
    q.Execute();
    print(l.label, (long long)(q.Eof() ? 0 : q.Int64(1)));
  }
  print("названий", (long long)Count(conn, "SELECT COUNT(*) FROM CLNAME"));
  print("слов", (long long)Count(conn, "SELECT COUNT(*) FROM CLWORDS WHERE IDW > 24"));
  print("сокращений типов", (long long)Count(conn, "SELECT COUNT(*) FROM CLSOCR"));
  print("словоформ типов", (long long)Count(conn, "SELECT COUNT(*) FROM CLABBR"));
  print("кодов ОКАТО", (long long)Count(conn, "SELECT COUNT(*) FROM CLATD"));

  fb::Query q(conn);
  q.SetSQL(
      "SELECT A.CODREG, N.NAME, S.SOCR FROM CLADR2 A "
      "JOIN CLNAME N ON N.IDN = A.IDN JOIN CLSOCR S ON S.IDS = A.IDS "
      "WHERE A.LVL = 1 ORDER BY A.CODREG");
  q.Execute();
  PrintLine("регионы:");
  for (; !q.Eof(); q.Next())
    std::printf("  %02d %s\n", q.Int(1), ToUtf8(q.Str(2) + " " + q.Str(3)).c_str());
  s.CloseQueries();
}

Registrar reg{
    "summary", [](CLI::App& app, CliEnv& env) {
      CLI::App* cmd = app.add_subcommand("summary", "Show what the classifier database holds");
      static bool verify = false;
      cmd->add_flag("--verify", verify,
                    "Check the classifier first: the engine's validation of every page and the "
                    "content checksum the importer stored");
      static bool validation_only = false;
      cmd->add_flag("--validation-only", validation_only)->group("");  // --verify's child
      cmd->callback([&env] { RunSummary(env, verify, validation_only); });
    }};

}  // namespace

}  // namespace norvik::cli
