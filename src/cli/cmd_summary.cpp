// norvik-cli summary: what the classifier database holds (counts per level, names, words,
// type abbreviations) and the list of its regions. The database is the session's
// (settings DBName, or --db).
#include <cstdio>
#include <string>

#include "classifier/fb/query.h"
#include "cli/cli_env.h"

namespace norvik::cli {

namespace {

int64_t Count(fb::Connection& conn, const std::string& sql) {
  fb::Query q(conn);
  q.SetSQL(sql);
  q.Execute();
  return q.Eof() ? 0 : q.Int64(1);
}

void RunSummary(CliEnv& env) {
  Session& s = env.GetSession();
  s.ConnectDatabase();
  fb::Connection& conn = s.Cls().Connection();
  struct Level {
    const char* label;
    int lvl;
  };
  static const Level kLevels[] = {
      {"regions", 1}, {"districts", 2}, {"towns", 3}, {"localities", 4}, {"streets", 5}};
  std::printf("classifier %s\n", ToUtf8(s.settings.DBName).c_str());
  for (const Level& l : kLevels) {
    fb::Query q(conn);
    q.SetSQL("SELECT COUNT(*) FROM CLADR2 WHERE LVL = ?LVL");
    q.SetParam("LVL", int64_t{l.lvl});
    q.Execute();
    std::printf("%-22s %lld\n", l.label, (long long)(q.Eof() ? 0 : q.Int64(1)));
  }
  std::printf("%-22s %lld\n", "names", (long long)Count(conn, "SELECT COUNT(*) FROM CLNAME"));
  std::printf("%-22s %lld\n", "words",
              (long long)Count(conn, "SELECT COUNT(*) FROM CLWORDS WHERE IDW > 24"));
  std::printf("%-22s %lld\n", "type abbreviations",
              (long long)Count(conn, "SELECT COUNT(*) FROM CLSOCR"));
  std::printf("%-22s %lld\n", "type word forms",
              (long long)Count(conn, "SELECT COUNT(*) FROM CLABBR"));
  std::printf("%-22s %lld\n", "OKATO codes", (long long)Count(conn, "SELECT COUNT(*) FROM CLATD"));

  fb::Query q(conn);
  q.SetSQL(
      "SELECT A.CODREG, N.NAME, S.SOCR FROM CLADR2 A "
      "JOIN CLNAME N ON N.IDN = A.IDN JOIN CLSOCR S ON S.IDS = A.IDS "
      "WHERE A.LVL = 1 ORDER BY A.CODREG");
  q.Execute();
  std::printf("regions:\n");
  for (; !q.Eof(); q.Next())
    std::printf("  %02d %s\n", q.Int(1), ToUtf8(q.Str(2) + " " + q.Str(3)).c_str());
  s.CloseQueries();
}

Registrar reg{"summary", [](CLI::App& app, CliEnv& env) {
  CLI::App* cmd = app.add_subcommand("summary", "Show what the classifier database holds");
  cmd->callback([&env] { RunSummary(env); });
}};

}  // namespace

}  // namespace norvik::cli
