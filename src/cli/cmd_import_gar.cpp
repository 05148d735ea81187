// norvik-cli import-gar GAR_DIR OUT.fdb [--region NN]... [--force]: builds the classifier
// database from the state address register's XML (a folder per region with the
// dictionaries at the top, or one region folder), with the register's ids, OKATO, OKTMO
// and postal indexes beside the KLADR tables, then the match engine's index beside it
// (OUT.fdb.match). Progress goes to standard error; the counts to standard output.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "classifier/fb/connection.h"
#include "classifier/gar/gar_import.h"
#include "cli/cli_env.h"
#include "match/match_index.h"

namespace norvik::cli {

namespace {

struct ImportGarArgs {
  std::string gar_dir;
  std::string out;
  std::vector<std::string> regions;
  bool force = false;
};

void WriteMatchCache(CliEnv& env, const std::string& db) {
  env.op.Progress("writing the match index", 0, 0);
  fb::Connection conn;
  fb::ConnectParams params;
  params.database = db;
  params.user = "SYSDBA";
  conn.Open(params);
  conn.StartReadTransaction();
  const std::string file = match::DatabaseFileOf(conn);
  auto index = match::BuildMatchIndex(conn);
  conn.Close();
  match::SaveMatchIndex(*index, file);
  env.op.EndProgress();
  std::printf("match index %s, %zu bytes\n", match::MatchCachePath(file).c_str(), index->Bytes());
}

void RunImportGar(CliEnv& env, const ImportGarArgs& a) {
  classifier::GarImportOptions opt;
  opt.gar_dir = a.gar_dir;
  opt.out_path = a.out;
  opt.regions = a.regions;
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
  const classifier::GarImportCounts c = classifier::ImportGar(opt, progress);
  env.op.EndProgress();
  std::printf("%s\n", a.out.c_str());
  std::printf("regions %lld, objects %lld (with a KLADR code %lld), houses %lld\n",
              (long long)c.regions, (long long)c.objects, (long long)c.objects_with_code,
              (long long)c.houses);
  std::printf("skipped: rows not actual or not active %lld, under no placed object %lld\n",
              (long long)c.not_actual, (long long)c.orphans);
  std::printf("former names %lld\n", (long long)c.kladr.former_names);
  std::printf("KLADR tables: objects %lld, streets %lld, house lists %lld, names %lld, "
              "types %lld, OKATO codes %lld\n",
              (long long)c.kladr.objects, (long long)c.kladr.streets, (long long)c.kladr.houses,
              (long long)c.kladr.names, (long long)c.kladr.types, (long long)c.kladr.okato);
  WriteMatchCache(env, a.out);
}

Registrar reg{"import-gar", [](CLI::App& app, CliEnv& env) {
  auto args = std::make_shared<ImportGarArgs>();
  CLI::App* cmd = app.add_subcommand(
      "import-gar", "Build the classifier database from the address register's XML (GAR)");
  cmd->add_option("GAR_DIR", args->gar_dir,
                  "Folder of the register: dictionaries AS_*_TYPES_*, AS_OBJECT_LEVELS_* and a "
                  "folder per region code (or one region folder)")
      ->required();
  cmd->add_option("OUT", args->out, "Database file to create (e.g. cladr.fdb)")->required();
  cmd->add_option("--region", args->regions, "Read only this region's folder (repeatable)");
  cmd->add_flag("--force", args->force, "Replace OUT when it exists");
  cmd->callback([args, &env] { RunImportGar(env, *args); });
}};

}  // namespace

}  // namespace norvik::cli
