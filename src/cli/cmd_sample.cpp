// norvik-cli sample-dbf DATA_DIR OUT_DIR: writes the sample classifier's text files
// (socrbase.txt, kladr.txt, street.txt, doma.txt; UTF-8, "|"-separated) as the KLADR
// distribution's DBF files in code page 866, ready for "import".
#include <cstdio>
#include <memory>
#include <string>

#include "classifier/import/sample_dbf.h"
#include "cli/cli_env.h"

namespace norvik::cli {

namespace {

struct SampleArgs {
  std::string data_dir;
  std::string out_dir;
};

Registrar reg{
    "sample-dbf", [](CLI::App& app, CliEnv&) {
      auto args = std::make_shared<SampleArgs>();
      CLI::App* cmd = app.add_subcommand(
          "sample-dbf", "Write the sample classifier's text files as KLADR DBF files");
      cmd->add_option("DATA_DIR", args->data_dir,
                      "Folder with socrbase.txt, kladr.txt, street.txt, doma.txt")
          ->required();
      cmd->add_option("OUT_DIR", args->out_dir,
                      "Folder for SOCRBASE.DBF, KLADR.DBF, STREET.DBF, DOMA.DBF, ALTNAMES.DBF")
          ->required();
      cmd->callback([args] {
        classifier::SampleCounts c = classifier::WriteSampleDbf(args->data_dir, args->out_dir);
        std::printf(
            "%s%s\n", args->out_dir.c_str(),
            ToUtf8(": записей в SOCRBASE " + std::to_string(c.socrbase) + ", KLADR " +
                   std::to_string(c.kladr) + ", STREET " + std::to_string(c.street) + ", DOMA " +
                   std::to_string(c.doma) + ", ALTNAMES " + std::to_string(c.altnames))
                .c_str());
      });
    }};

}  // namespace

}  // namespace norvik::cli
