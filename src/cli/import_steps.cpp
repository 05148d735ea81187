/*
 * Shows an importer's stages on the terminal and leaves the match index beside the new database.
 * The index comes by one of two paths: built here over a connection of its own, or handed over
 * ready together with the content checksum. Both end by saving it and printing its path and size.
 */
#include "cli/import_steps.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "batch/plural.h"
#include "classifier/fb/connection.h"
#include "cli/cli_env.h"
#include "match/match_index.h"

namespace norvik::cli {

namespace {

// "индекс сопоставления FILE, N байт" (the path as the file system spells it).
void PrintMatchIndexLine(const std::string& path, std::size_t bytes) {
  std::printf("%s%s%s\n", ToUtf8("индекс сопоставления ").c_str(), path.c_str(),
              ToUtf8(", " + batch::Counted(int64_t(bytes), "байт", "байта", "байт")).c_str());
}

}  // namespace

classifier::ImportProgress TerminalImportProgress(CliEnv& env) {
  // Held by shared pointer so that copies of the callback agree on the current stage.
  auto last_stage = std::make_shared<std::string>();
  return [&env, last_stage](std::string_view stage, int64_t done, int64_t total) {
    // A new stage name closes the running bar before the next is drawn. The name is copied, since
    // the view may not outlive the call.
    if (stage != *last_stage) {
      env.op.EndProgress();
      last_stage->assign(stage);
    }
    // A total of 0 means the amount is unknown, and the stage name stands alone.
    env.op.Progress(total > 0 ? fmt::format("{} {}/{}", stage, done, total) : std::string(stage),
                    done, total);
  };
}

void WriteMatchCache(CliEnv& env, const std::string& db) {
  env.op.Progress("запись индекса сопоставления", 0, 0);
  fb::Connection conn;
  fb::ConnectParams params;
  params.database = db;
  params.user = "SYSDBA";
  conn.Open(params);
  conn.StartReadTransaction();
  // Asked while the connection is open; the index is used after Close, so it must not depend on
  // the connection.
  const std::string file = match::DatabaseFileOf(conn);
  auto index = match::BuildMatchIndex(conn);
  conn.Close();
  match::SaveMatchIndex(*index, file);
  env.op.EndProgress();
  PrintMatchIndexLine(match::MatchCachePath(file), index->Bytes());
}

void SaveMatchCache(const match::MatchIndex& index, const std::string& db,
                    const std::string& content_checksum) {
  std::error_code ec;
  const std::string file = std::filesystem::absolute(db, ec).string();
  match::SaveMatchIndex(index, file, content_checksum);
  PrintMatchIndexLine(match::MatchCachePath(file), index.Bytes());
}

}  // namespace norvik::cli
