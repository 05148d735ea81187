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
#include "cli/import_steps.h"
#include "cli/line_loop.h"
#include "match/match_index.h"

namespace norvik::cli {

namespace {

struct ImportArgs {
  std::string kladr_dir;
  std::string out;
  bool force = false;
};

void RunImport(CliEnv& env, const ImportArgs& a) {
  classifier::ImportOptions opt;
  opt.kladr_dir = a.kladr_dir;
  opt.out_path = a.out;
  opt.force = a.force;
  // The match engine's index is read from the rows while the database's indexes are built.
  std::shared_ptr<const match::MatchIndex> index;
  opt.after_load = [&index](const fb::ConnectParams& params) {
    fb::Connection conn;
    conn.Open(params);
    conn.StartReadTransaction();
    index = match::BuildMatchIndex(conn);
  };
  classifier::ImportCounts c = classifier::ImportKladr(opt, TerminalImportProgress(env));
  env.op.EndProgress();
  std::printf("%s\n", a.out.c_str());
  PrintLine(fmt::format("объектов {}, улиц {}, домов {}", c.objects, c.streets, c.houses));
  PrintLine(fmt::format("названий {}, слов {}, типов {}, сокращений {}, кодов ОКАТО {}", c.names,
                        c.NameWords(), c.types, c.abbreviations, c.okato));
  PrintLine(
      fmt::format("пропущено: исторических строк {}, повторных кодов {}, домов без "
                  "действующего объекта {}",
                  c.historical, c.duplicates, c.orphan_houses));
  PrintLine(fmt::format("прежних названий {}", c.former_names));
  SaveMatchCache(*index, a.out, c.content_checksum);
}

Registrar reg{
    "import", [](CLI::App& app, CliEnv& env) {
      auto args = std::make_shared<ImportArgs>();
      CLI::App* cmd = app.add_subcommand(
          "import", "Build the classifier database from KLADR DBF files (code page 866)");
      cmd->add_option("KLADR_DIR", args->kladr_dir,
                      "Folder with KLADR.DBF, STREET.DBF, SOCRBASE.DBF and optionally DOMA.DBF, "
                      "ALTNAMES.DBF")
          ->required();
      cmd->add_option("OUT", args->out, "Database file to create (e.g. cladr.fdb)")->required();
      cmd->add_flag("--force", args->force, "Replace OUT when it exists");
      cmd->callback([args, &env] { RunImport(env, *args); });
    }};

}  // namespace

}  // namespace norvik::cli
