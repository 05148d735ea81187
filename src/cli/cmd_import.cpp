// norvik-cli import KLADR_DIR OUT.fdb [--force]: builds the classifier database from the
// KLADR distribution files (KLADR.DBF, STREET.DBF, SOCRBASE.DBF, DOMA.DBF and ALTNAMES.DBF
// when present), then the match engine's index beside it (OUT.fdb.match). Progress goes to
// standard error; the counts of what was loaded to standard output.
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "classifier/fb/connection.h"
#include "classifier/import/kladr_import.h"
#include "cli/cli_env.h"
#include "match/match_index.h"

namespace norvik::cli {

namespace {

struct ImportArgs {
  std::string kladr_dir;
  std::string out;
  bool force = false;
};

// Saves the match engine's index (built while the import made the database's indexes)
// beside the new database, so that its first query starts fast.
void WriteMatchCache(const std::shared_ptr<const match::MatchIndex>& index, const std::string& db,
                     const std::string& content_checksum) {
  std::error_code ec;
  const std::string file = std::filesystem::absolute(db, ec).string();
  match::SaveMatchIndex(*index, file, content_checksum);
  std::printf("match index %s, %zu bytes\n", match::MatchCachePath(file).c_str(), index->Bytes());
}

void RunImport(CliEnv& env, const ImportArgs& a) {
  classifier::ImportOptions opt;
  opt.kladr_dir = a.kladr_dir;
  opt.out_path = a.out;
  opt.force = a.force;
  std::string last_stage;
  auto progress = [&](std::string_view stage, int64_t done, int64_t total) {
    if (stage != last_stage) {
      env.op.EndProgress();
      last_stage = stage;
    }
    env.op.Progress(total > 0 ? fmt::format("{} {}/{}", stage, done, total) : std::string(stage),
                    done, total);
  };
  // The match engine's index is read from the rows while the database's indexes are built.
  std::shared_ptr<const match::MatchIndex> index;
  opt.after_load = [&index](const fb::ConnectParams& params) {
    fb::Connection conn;
    conn.Open(params);
    conn.StartReadTransaction();
    index = match::BuildMatchIndex(conn);
  };
  classifier::ImportCounts c = classifier::ImportKladr(opt, progress);
  env.op.EndProgress();
  std::printf("%s\n", a.out.c_str());
  std::printf("objects %lld, streets %lld, houses %lld\n", (long long)c.objects,
              (long long)c.streets, (long long)c.houses);
  std::printf("names %lld, words %lld, types %lld, abbreviations %lld, OKATO codes %lld\n",
              (long long)c.names, (long long)c.NameWords(), (long long)c.types,
              (long long)c.abbreviations, (long long)c.okato);
  std::printf("skipped: historical rows %lld, repeated codes %lld, houses under no actual "
              "object %lld\n",
              (long long)c.historical, (long long)c.duplicates, (long long)c.orphan_houses);
  std::printf("former names %lld\n", (long long)c.former_names);
  WriteMatchCache(index, a.out, c.content_checksum);
}

Registrar reg{"import", [](CLI::App& app, CliEnv& env) {
  auto args = std::make_shared<ImportArgs>();
  CLI::App* cmd = app.add_subcommand(
      "import", "Build the classifier database from KLADR DBF files (code page 866)");
  cmd->add_option("KLADR_DIR", args->kladr_dir,
                  "Folder with KLADR.DBF, STREET.DBF, SOCRBASE.DBF and optionally DOMA.DBF, ALTNAMES.DBF")
      ->required();
  cmd->add_option("OUT", args->out, "Database file to create (e.g. cladr.fdb)")->required();
  cmd->add_flag("--force", args->force, "Replace OUT when it exists");
  cmd->callback([args, &env] { RunImport(env, *args); });
}};

}  // namespace

}  // namespace norvik::cli
