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

#include "classifier/gar/gar_import.h"
#include "cli/cli_env.h"
#include "cli/import_steps.h"
#include "cli/line_loop.h"

namespace norvik::cli {

namespace {

struct ImportGarArgs {
  std::string gar_dir;
  std::string out;
  std::vector<std::string> regions;
  bool force = false;
};

void RunImportGar(CliEnv& env, const ImportGarArgs& a) {
  classifier::GarImportOptions opt;
  opt.gar_dir = a.gar_dir;
  opt.out_path = a.out;
  opt.regions = a.regions;
  opt.force = a.force;
  const classifier::GarImportCounts c = classifier::ImportGar(opt, TerminalImportProgress(env));
  env.op.EndProgress();
  std::printf("%s\n", a.out.c_str());
  PrintLine(fmt::format("регионов {}, объектов {} (с кодом КЛАДР {}), домов {}", c.regions,
                        c.objects, c.objects_with_code, c.houses));
  PrintLine(
      fmt::format("пропущено: неактуальных или недействующих строк {}, без размещенного "
                  "объекта {}",
                  c.not_actual, c.orphans));
  PrintLine(fmt::format("прежних названий {}", c.kladr.former_names));
  PrintLine(
      fmt::format("таблицы КЛАДР: объектов {}, улиц {}, списков домов {}, названий {}, "
                  "типов {}, кодов ОКАТО {}",
                  c.kladr.objects, c.kladr.streets, c.kladr.houses, c.kladr.names, c.kladr.types,
                  c.kladr.okato));
  WriteMatchCache(env, a.out);
}

Registrar reg{
    "import-gar", [](CLI::App& app, CliEnv& env) {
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
