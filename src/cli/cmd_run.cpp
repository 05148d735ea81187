// norvik-cli run NAME FILE: one table run, as its button on the page "Файл" starts it, over
// a DBF table, a CSV file or an .xlsx workbook.
//
//   run NAME FILE [field roles] [options]
//     FILE ending in .csv or .txt is a CSV list, .xlsx a workbook (first sheet or --sheet),
//     anything else a DBF table. A list has a header row; the field roles name its columns;
//     the columns the run writes and the list lacks are added. The results go to --out
//     (default: FILE with ".norvik" before its extension) in the list's format; a DBF table
//     is changed in place unless --out is given (then the run works on a copy). The output
//     appears whole, at the end, or not at all. --jobs N: the correct and check runs do
//     their record work in N workers (default: one per core), written in table order.
//     The table is opened and its fields checked first (a table another program holds, a
//     code page named against the table's, a missing field: refused at once); then the
//     run's confirmation is asked on the terminal (--yes answers it); progress shows the
//     records done of the total, those with errors, records per second and the time left
//     (without a terminal, a plain line on standard error every few seconds); Ctrl-C asks
//     the run to stop (the record in hand is finished, the end message and the clean-up
//     still happen; a second Ctrl-C ends the process at once). The end message, with the
//     records written, failed and left, goes once to standard error, the report memo lines
//     to standard output. Exit status 0 when the run ended normally with every record
//     done, 2 when it ended but records failed (each kept what it had) or results were cut
//     to fit a field too short for them (each marked 9, "обрезано N"), 130 when it was
//     stopped (the records before the stop are written), 1 when it was refused, declined
//     or ended by an error (a full disk: the records after the one in hand are left).
//
// Field roles (defaults as on the page): --field-address ADRFACT (empty: the first field),
// --field-target ADRNEW (empty: the source field), --field-mark MARK (empty: none),
// --field-old-index IDX, --field-index-address ADDRESS, --field-new-index IDXNEW,
// --field-region FREGN, --field-district FDIST, --field-town FTOWN, --field-locality FPNKT,
// --field-street FSTRT, --field-house FHOUS, --field-building FCORP, --field-flat FFLAT,
// --field-kladr FKLADR, --field-okato FOKATO, --field-fias and --field-oktmo (empty: not
// written; the address register's ids on a classifier imported by import-gar).
// Options: --engine match|context|free|words (correct: the engine of the correction; match,
// our own engine, unless --context, --no-context or --new pick one of the others; the
// other runs refuse match: divide corrects with context or free),
// --context/--no-context (on), --new, --replace [FIND=REPL] (without a value the
// default " КВАРТАЛ," = "-Й КВАРТАЛ,"), --from-start, --okato, --cp1251 / --cp866 (the code
// page of a table whose language byte names none; default 866; a table whose byte names
// the other is refused).
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "batch/list_file_run.h"
#include "batch/plural.h"
#include "cli/cli_env.h"
#include "cli/list_args.h"
#include "cli/run_registry.h"
#include "jobs/engine.h"

namespace norvik::cli {

std::vector<RunEntry>& Runs() {
  static std::vector<RunEntry> runs;
  return runs;
}

RunRegistrar::RunRegistrar(std::string name, std::string help, RunFn fn, WritesFn writes) {
  Runs().push_back({std::move(name), std::move(help), std::move(fn), std::move(writes)});
}

namespace {

// Ctrl-C is a stop request while the run lasts.
struct StopHonoured {
  explicit StopHonoured(TerminalOperator& op) : op_(op) { op_.HonourStop(true); }
  ~StopHonoured() { op_.HonourStop(false); }
  TerminalOperator& op_;
};

// The shell's status of a command ended by Ctrl-C.
constexpr int kStoppedStatus = 130;
// A run that went to its end with records that failed.
constexpr int kFailedRecordsStatus = 2;

struct RunArgs {
  std::string name;
  std::string table;
  FileSettings f;  // UTF-8 texts until applied
  std::string replace;  // FIND=REPL
  bool replace_given = false;
  std::string engine;  // --engine; empty: match unless --context, --no-context, --new
  bool engine_flags = false;
  ListArgs list;
};

// A field-role option and the page text it sets.
struct RoleOption {
  const char* flag;
  std::string FileSettings::*text;
  const char* help;
};

constexpr RoleOption kRoles[] = {
    {"--field-address", &FileSettings::edtFAdres, "Source field (empty: the first field)"},
    {"--field-target", &FileSettings::edtFNewAdres, "Target field (empty: the source field)"},
    {"--field-mark", &FileSettings::edtFErrCount, "Error-mark field (empty: none)"},
    {"--field-old-index", &FileSettings::edtIDXF, "Old postal index field"},
    {"--field-index-address", &FileSettings::edtADRF,
     "Address field of the postal-index correction"},
    {"--field-new-index", &FileSettings::edtIDXCF, "New postal index field"},
    {"--field-region", &FileSettings::cbxFREGN, "Region part field"},
    {"--field-district", &FileSettings::edtFDIST, "District part field"},
    {"--field-town", &FileSettings::edtFTOWN, "Town part field"},
    {"--field-locality", &FileSettings::edtFPNKT, "Locality part field"},
    {"--field-street", &FileSettings::edtFSTRT, "Street part field"},
    {"--field-house", &FileSettings::edtFHOUS, "House part field"},
    {"--field-building", &FileSettings::edtFCORP, "Building part field"},
    {"--field-flat", &FileSettings::edtFFLAT, "Flat part field"},
    {"--field-kladr", &FileSettings::edtKLADR, "15-digit classifier code field"},
    {"--field-okato", &FileSettings::edtOKATO, "OKATO code field"},
    {"--field-fias", &FileSettings::edtFIAS,
     "FIAS id field (import-gar classifiers; the house's id, else the object's)"},
    {"--field-oktmo", &FileSettings::edtOKTMO, "OKTMO code field (import-gar classifiers)"},
};

// The page's texts are cp1251; the arguments arrive as UTF-8.
void ApplyTo(const RunArgs& a, FileSettings& f) {
  for (const RoleOption& r : kRoles) f.*r.text = ToCp1251(a.f.*r.text);
  // Page text like the field names: the prompts and memo lines show it; the table is
  // opened under its UTF-8 spelling.
  f.fedtDBF = ToCp1251(a.table);
  f.chkUseInfo = a.f.chkUseInfo;
  f.chkNew = a.f.chkNew;
  f.chkMatch = false;
  if (!a.engine.empty() || !a.engine_flags)
    jobs::SetBoxes(jobs::ParseEngine(a.engine).value_or(jobs::Engine::kMatch), f.chkMatch,
                   f.chkUseInfo, f.chkNew);
  f.chkFromStart = a.f.chkFromStart;
  f.chkUpdateOKATO = a.f.chkUpdateOKATO;
  f.chkCP1251 = a.f.chkCP1251;
  f.cp866_named = a.f.cp866_named;
  if (f.chkCP1251 && f.cp866_named)
    throw std::runtime_error("--cp1251 и --cp866 противоречат друг другу");
  f.jobs = a.f.jobs;
  f.chkReplace = a.replace_given;
  if (a.replace_given && !a.replace.empty()) {
    std::size_t eq = a.replace.find('=');
    if (eq == std::string::npos)
      throw std::runtime_error("--replace ждет FIND=REPL: " + ToCp1251(a.replace));
    f.edtFind = ToCp1251(a.replace.substr(0, eq));
    f.edtReplace = ToCp1251(a.replace.substr(eq + 1));
  }
}

std::string RunNames() {
  std::string names;
  for (const RunEntry& r : Runs()) names += (names.empty() ? "" : ", ") + r.name;
  return names;
}

Registrar reg{
    "run", [](CLI::App& app, CliEnv& env) {
      auto a = std::make_shared<RunArgs>();
      // Defaults shown in UTF-8: the page's defaults are cp1251 literals.
      a->f.edtFind = ToUtf8(a->f.edtFind);
      a->f.edtReplace = ToUtf8(a->f.edtReplace);
      auto* cmd = app.add_subcommand("run", "Run a table run over a DBF table");
      cmd->add_option("NAME", a->name, "The run")->required();
      cmd->add_option("FILE", a->table, "The DBF table, CSV file or .xlsx workbook")->required();
      for (const RoleOption& r : kRoles)
        cmd->add_option(r.flag, a->f.*r.text, r.help)->capture_default_str();
      cmd->add_option("--engine", a->engine, "correct: match (default), context, free or words")
          ->check(CLI::IsMember({"match", "context", "free", "words"}));
      auto* context = cmd->add_flag("--context,!--no-context", a->f.chkUseInfo,
                                    "Correct within the context found so far (default on)");
      auto* new_flag =
          cmd->add_flag("--new", a->f.chkNew, "The word-index engine (street engine in set-ulc)");
      cmd->add_option("--replace", a->replace,
                      "Replace the first FIND by REPL in each text before the run's work "
                      "(without a value: \"" +
                          a->f.edtFind + "\" by \"" + a->f.edtReplace + "\")")
          ->expected(0, 1);
      cmd->add_flag("--from-start", a->f.chkFromStart,
                    "Replace only: a match counts only at the start");
      cmd->add_flag("--okato", a->f.chkUpdateOKATO, "Also write the OKATO code when splitting");
      cmd->add_flag("--cp1251", a->f.chkCP1251,
                    "Code page 1251 for a table whose language byte names none (default 866); "
                    "a table whose byte says 866 is refused");
      cmd->add_flag("--cp866", a->f.cp866_named,
                    "Code page 866 for a table whose language byte names none; a table whose "
                    "byte says 1251 is refused");
      a->f.jobs = 0;
      cmd->add_option("--jobs", a->f.jobs,
                      "Workers of the correct and check runs, each with its own classifier "
                      "session (0: one per core)")
          ->capture_default_str()
          ->check(CLI::NonNegativeNumber);
      AddListOptions(*cmd, a->list);
      // The tool's own options (--yes, --db) may also follow the run's arguments.
      cmd->fallthrough();
      // Each run with its help (UTF-8 sources compiled to cp1251, shown as UTF-8).
      std::string runs = "Runs:";
      for (const RunEntry& r : Runs()) runs += "\n  " + r.name + "\n      " + ToUtf8(r.help);
      cmd->footer(runs);
      cmd->callback([&env, a, cmd, context, new_flag] {
        a->replace_given = cmd->count("--replace") > 0;
        a->engine_flags = context->count() > 0 || new_flag->count() > 0;
        if (!a->engine.empty() && a->engine_flags)
          throw std::runtime_error("--engine: не вместе с --context, --no-context или --new");
        const RunEntry* run = nullptr;
        for (const RunEntry& r : Runs())
          if (r.name == a->name) run = &r;
        if (!run)
          throw std::runtime_error("нет прогона " + ToCp1251(a->name) + " (прогоны: " + RunNames() +
                                   ")");
        // Only the correction has the match engine; the other runs would quietly use another.
        if (a->engine == "match" && a->name != "correct")
          throw std::runtime_error("--engine match: только для run correct; run " + a->name +
                                   " работает движками context (по умолчанию) и free");
        Session& s = env.GetSession();
        ApplyTo(*a, s.file);
        batch::RunOutcome out;
        {
          StopHonoured during(env.op);
          out = batch::RunOnListFile(
              s, run->fn, run->writes ? run->writes(s.file) : std::vector<batch::WrittenField>{},
              ListRunOptionsOf(a->table, a->list));
        }
        env.op.EndProgress();
        if (!out.confirmed) {
          std::fprintf(
              stderr, "%s\n",
              (ToUtf8("norvik-cli: ничего не сделано, ") + a->table + ToUtf8(" не изменен"))
                  .c_str());
          ExitStatus() = 1;
        } else if (out.stopped) {
          std::fprintf(stderr, "%s\n",
                       ("norvik-cli: " + a->table +
                        ToUtf8(": остановлено после " + std::to_string(out.counters.n) + " " +
                               batch::Plural(out.counters.n, "записи", "записей", "записей")))
                           .c_str());
          ExitStatus() = kStoppedStatus;
        } else if (!batch::AllWhole(out.counters) && ExitStatus() == 0) {
          ExitStatus() = kFailedRecordsStatus;
        }
      });
    }};

}  // namespace

}  // namespace norvik::cli
