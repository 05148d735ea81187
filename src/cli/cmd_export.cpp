// norvik-cli export TABLE.dbf: the table as a fixed-width text file ("DBF to Text").
//
//   export TABLE.dbf [--out FILE] [--cp1251]
//     Asks "Вывести данные в файл?" (--yes answers it), writes FILE (default REPORT.TXT
//     beside the program) in code page 1251 with CR LF line ends: the field names, then one
//     line per record, each column at its width followed by a blank. The CREATE TABLE text
//     describing the columns (the report memo) goes to standard output, "OK" and the file
//     written to standard error. Exit status 1 when declined or on an error (the table
//     cannot be read, the file cannot be written).
#include <cstdio>
#include <memory>
#include <string>

#include "batch/plural.h"
#include "batch/run_dbf_to_text.h"
#include "cli/cli_env.h"

namespace norvik::cli {

namespace {

struct ExportArgs {
  std::string table;
  std::string out;
  bool cp1251 = false;
};

Registrar reg{
    "export", [](CLI::App& app, CliEnv& env) {
      auto a = std::make_shared<ExportArgs>();
      auto* cmd = app.add_subcommand("export", "Write a DBF table to a fixed-width text file");
      cmd->add_option("TABLE", a->table, "The DBF table")->required();
      cmd->add_option("--out", a->out, "The text file (default: REPORT.TXT beside the program)");
      cmd->add_flag("--cp1251", a->cp1251,
                    "Code page 1251 for a table whose language byte names none (default 866); "
                    "a table whose byte says 866 is refused");
      cmd->callback([&env, a] {
        Session& s = env.GetSession();
        s.file.fedtDBF = ToCp1251(a->table);
        s.file.chkCP1251 = a->cp1251;
        const std::string out = a->out.empty() ? batch::DefaultReportPath() : a->out;
        batch::RunOutcome r = batch::RunDBF2Txt(s, out);
        env.op.EndProgress();
        if (!r.confirmed) {
          std::fprintf(
              stderr, "%s\n",
              (ToUtf8("norvik-cli: ничего не сделано, файл ") + out + ToUtf8(" не записан"))
                  .c_str());
          ExitStatus() = 1;
          return;
        }
        std::fprintf(
            stderr, "%s\n",
            (ToUtf8("в файл ") + out +
             ToUtf8(" записано " + batch::Counted(r.counters.n, "запись", "записи", "записей")))
                .c_str());
      });
    }};

}  // namespace

}  // namespace norvik::cli
