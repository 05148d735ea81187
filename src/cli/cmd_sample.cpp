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

Registrar reg{"sample-dbf", [](CLI::App& app, CliEnv&) {
  auto args = std::make_shared<SampleArgs>();
  CLI::App* cmd = app.add_subcommand(
      "sample-dbf", "Write the sample classifier's text files as KLADR DBF files");
  cmd->add_option("DATA_DIR", args->data_dir, "Folder with socrbase.txt, kladr.txt, street.txt, doma.txt")
      ->required();
  cmd->add_option("OUT_DIR", args->out_dir, "Folder for SOCRBASE.DBF, KLADR.DBF, STREET.DBF, DOMA.DBF, ALTNAMES.DBF")
      ->required();
  cmd->callback([args] {
    classifier::SampleCounts c = classifier::WriteSampleDbf(args->data_dir, args->out_dir);
    std::printf("%s: SOCRBASE %lld, KLADR %lld, STREET %lld, DOMA %lld, ALTNAMES %lld records\n",
                args->out_dir.c_str(), (long long)c.socrbase, (long long)c.kladr,
                (long long)c.street, (long long)c.doma, (long long)c.altnames);
  });
}};

}  // namespace

}  // namespace norvik::cli
