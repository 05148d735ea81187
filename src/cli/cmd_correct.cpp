// norvik-cli correct TEXT: the correction engines on one address, or on one address a line
// from standard input.
//
//   correct [--engine match|free|context|words|street] [--codes R,D,T,P,S] [--log] [--trace]
//           [--json] TEXT
//     --engine  match (default): our own engine over the in-memory index of the classifier
//               (correct_match.h; takes no codes, --log prints its doubts and alternatives,
//               --json on "-" writes one JSON object a line); free: the free-text engine;
//               context: the engine that works within
//               known codes, as the batch correction with "контекст" checked; words: the
//               word-index engine, as the batch correction with "New" checked; street: the
//               street engine within the codes of --codes.
//     --codes   the five codes of the context (an empty item is -1, as an empty code box;
//               missing trailing items are -1 too; for street both are 0, as the code
//               boxes the street button reads). Without it the context is all zeros.
//               With it the codes the engine found are printed as well (free: the codes
//               of its own run, which takes no context; context: those it left in the
//               context). For street the codes are only the context to look in
//               (CODSTREET is not used) and none are printed: the engine gives none back.
//               The words engine takes no codes.
//     --log     the operator log lines of the engine.
//     --trace   (words, street) the engine's trace lines for the report memo; without it
//               the engine runs with its trace off, as in the batch runs. The result is
//               the same either way.
//
//   correct TEXT  match: the line `correct -` writes for it (mark, code, text), then with
//                 --log the doubts and alternatives. The other engines: the engine's own
//                 text (what it hands to the check); with --codes a line "codes: R,D,T,P,S"
//                 (a negative code is an empty item); with --trace the trace lines; with
//                 --log the log lines. Exit status 0 when sure (mark 0; the other engines:
//                 the check of their text finds no error), 3 when the result wants a look
//                 (exit_status.h).
//   correct -     for each input line, one output line:
//                   <error count> TAB <15-digit code> TAB <text>
//                 as the batch correction writes it: the error count of the check of the
//                 engine's result, the classifier code the check found, and the
//                 classifier's own address text when the check found no error, else the
//                 engine's text (both with a leading comma). With --codes (free, context)
//                 a fourth column holds the codes the engine left in the context; with
//                 --trace and --log the engine's trace and log lines go to standard error,
//                 each after "N: " (N the input line). An empty line gives an empty output
//                 line. A line that cannot be corrected (a character with no cp1251 form, a
//                 database fault) gives "-1<TAB><TAB>" and a message naming the line on
//                 standard error; the run goes on and ends with a non-zero status. A lost
//                 connection (a fault after which the attachment is unusable) ends the
//                 command at the line in hand with one message and status 1.
//                 --jobs N: N workers correct lines at once, in batches of lines
//                 (default: one per core; one with --trace; the match engine's workers
//                 share its one index); the output keeps the input's order and is the
//                 same for any N.
//
// Input is upper-cased (UpperCyr) before correcting.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/check_address.h"
#include "classifier/fb/error.h"
#include "cli/cli_env.h"
#include "cli/code_boxes.h"
#include "cli/correct_match.h"
#include "cli/exit_status.h"
#include "cli/line_loop.h"
#include "jobs/engine.h"
#include "jobs/session_pool.h"
#include "text/text_routines.h"

namespace norvik::cli {

namespace {

struct CorrectOptions {
  std::string engine = "match";
  bool json = false;
  std::string codes;
  bool codes_given = false;  // --codes was given (an empty list is five empty codes)
  bool log = false;
  bool trace = false;
  int jobs = 0;  // correct -: workers (0: one per core)
  std::string text;
  bool has_codes() const { return codes_given; }
  jobs::Engine Engine() const { return *jobs::ParseEngine(engine); }
  // The engine hands back the codes of its context (free and context engines).
  bool shows_codes() const { return codes_given && jobs::GivesCodes(Engine()); }
};

// "R,D,T,P,S": an empty item and missing trailing items take unset (-1, as an empty code
// box of the check tab; 0 for the street engine, as its code boxes on the restoration tab).
TKladrCodes ParseCodes(const std::string& text, int32_t unset = -1) {
  TKladrCodes codes;
  codes.Fill(unset);
  const std::vector<std::string> items = SplitCodeItems(text);
  if (items.size() > 5)
    throw std::runtime_error("--codes: больше пяти кодов (R,D,T,P,S): " + ToCp1251(text));
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string item = items[i];
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (item.empty()) continue;
    std::size_t used = 0;
    long v = 0;
    try {
      v = std::stol(item, &used);
    } catch (const std::exception&) { used = 0; }
    if (used != item.size() || v < INT32_MIN || v > INT32_MAX)
      throw std::runtime_error(std::string("--codes R,D,T,P,S: код ") +
                               LevelOfName(static_cast<restore::Level>(i)) + " \"" +
                               ToCp1251(item) + "\" - не целое число");
    codes[static_cast<int>(i)] = static_cast<int32_t>(v);
  }
  return codes;
}

// The codes as the code boxes show them: a negative code is an empty item.
std::string ShowCodes(const TKladrCodes& codes) {
  std::string r;
  for (int l = 0; l < 5; ++l) {
    if (l > 0) r += ',';
    if (codes[l] >= 0) r += std::to_string(codes[l]);
  }
  return r;
}

// The context a run starts from: the given codes, or all zeros.
TParsedAddress StartContext(const CorrectOptions& o) {
  TParsedAddress context;
  if (o.has_codes())
    context.Codes = ParseCodes(o.codes, o.Engine() == jobs::Engine::kStreet ? 0 : -1);
  return context;
}

// Keeps the memo lines of the engine runs for as long as it lives.
struct MemoCapture {
  TerminalOperator& op;
  std::vector<std::string> lines;
  explicit MemoCapture(TerminalOperator& o) : op(o) {
    op.memo_sink = [this](std::string_view l) { lines.emplace_back(l); };
  }
  ~MemoCapture() { op.memo_sink = nullptr; }
  MemoCapture(const MemoCapture&) = delete;
  MemoCapture& operator=(const MemoCapture&) = delete;
};

void CorrectOne(CliEnv& env, const CorrectOptions& o) {
  TParsedAddress context = StartContext(o);
  std::string text = UpperCyr(ToCp1251(o.text));
  Session& s = env.GetSession();
  s.ConnectDatabase();
  QueryCloser closer{s};
  s.Log().FLogEnabled = true;
  s.FTraceToMemo = o.trace;
  MemoCapture memo(env.op);
  auto print_lines = [&] {
    for (const std::string& line : memo.lines) PrintLine(line);
    if (o.log)
      for (const std::string& line : s.Log().FLog) PrintLine(line);
  };
  std::string result;
  try {
    result = jobs::RunEngine(s, o.Engine(), text, context);
  } catch (...) {
    print_lines();
    std::fflush(stdout);
    throw;
  }
  PrintLine(result);
  if (o.shows_codes()) std::printf("codes: %s\n", ShowCodes(context.Codes).c_str());
  print_lines();
  // Sure or not, as `correct -` tells it: by the check of the engine's text.
  if (CheckAddress(s, result) != 0) ExitStatus() = kLookAtItStatus;
}

void CorrectLines(CliEnv& env, const CorrectOptions& o) {
  const TParsedAddress start = StartContext(o);
  Session& s = env.GetSession();
  s.ConnectDatabase();
  QueryCloser closer{s};
  // As in the batch runs: errors are counted, their lines are kept only when asked for.
  s.Log().FLogEnabled = o.log;
  s.FTraceToMemo = o.trace;
  MemoCapture memo(env.op);
  // The trace reaches this terminal only from the tool's own session: with --trace the
  // lines are corrected one after another.
  const int workers = o.trace ? 1 : jobs::JobCount(o.jobs);
  ForEachInputLineInJobs(
      "исправлен", s, workers, [&](Session& w, long line_no, const std::string& line) {
        LineOutput out;
        std::string text = UpperCyr(line);
        if (text.empty()) {
          out.out = o.shows_codes() ? "\t\t\t\n" : "\t\t\n";
          return out;
        }
        if (&w == &s) memo.lines.clear();
        TParsedAddress context = start;  // no context carries over from line to line
        // The engine's trace and log go to standard error, also when it fails.
        jobs::EngineLog log;
        auto copy_lines = [&] {
          auto add = [&](const std::string& l) {
            out.err += std::to_string(line_no) + ": " + ToUtf8(l) + "\n";
          };
          if (&w == &s)
            for (const std::string& l : memo.lines) add(l);
          if (o.log)
            for (const std::string& l : log.taken ? log.lines : w.Log().FLog) add(l);
        };
        try {
          const jobs::Corrected c = jobs::Correct(w, o.Engine(), text, context, &log);
          copy_lines();
          out.out = std::to_string(c.mark) + "\t" + c.code + "\t" + ToUtf8(c.text);
          if (o.shows_codes()) out.out += "\t" + ShowCodes(context.Codes);
          out.out += "\n";
        } catch (const fb::Fault&) {
          throw;  // the attachment is gone: the command ends here
        } catch (const std::exception& e) {
          copy_lines();
          out.failure = e.what();
        }
        return out;
      });
}

Registrar reg{
    "correct", [](CLI::App& app, CliEnv& env) {
      auto* cmd = app.add_subcommand(
          "correct",
          "Correct a free-text address against the classifier (TEXT '-': one address a line from "
          "stdin)");
      auto o = std::make_shared<CorrectOptions>();
      cmd->add_option("--engine", o->engine,
                      "match (default): our own engine; free; context: within known codes; words: "
                      "by the word index; street: the street engine within --codes")
          ->check(CLI::IsMember(jobs::EngineNames()));
      cmd->add_flag("--json", o->json,
                    "With TEXT '-' and the match engine: one JSON object a line");
      auto* codes = cmd->add_option(
          "--codes", o->codes,
          "The context's codes R,D,T,P,S (an empty item is -1); also prints the codes "
          "the engine left");
      cmd->add_flag("--log", o->log, "Print the engine's operator log");
      cmd->add_flag("--trace", o->trace, "Print the trace lines of the words and street engines");
      cmd->add_option("--jobs", o->jobs,
                      "With -: lines corrected by this many workers at once, each with its own "
                      "classifier session, written in input order (0: one per core; --trace: 1)")
          ->capture_default_str()
          ->check(CLI::NonNegativeNumber);
      cmd->add_option("TEXT", o->text, "The address as typed, or - for standard input")->required();
      cmd->callback([&env, o, codes] {
        o->codes_given = codes->count() > 0;
        if (o->Engine() == jobs::Engine::kMatch) {
          if (o->has_codes()) throw std::runtime_error("--codes: движок match кодов не принимает");
          if (o->json && o->text != "-")
            throw std::runtime_error("--json: только с TEXT '-' (адреса со стандартного ввода)");
          if (o->text == "-")
            CorrectLinesByMatch(env, o->json, jobs::JobCount(o->jobs));
          else
            CorrectOneByMatch(env, o->text, o->log);
          return;
        }
        if (o->json) throw std::runtime_error("--json: только с движком match");
        if (o->has_codes() && o->Engine() == jobs::Engine::kWords)
          throw std::runtime_error("--codes: движок words кодов не принимает");
        if (o->has_codes()) ParseCodes(o->codes);  // a bad list stops before any work
        if (o->text == "-")
          CorrectLines(env, *o);
        else
          CorrectOne(env, *o);
      });
    }};

}  // namespace

}  // namespace norvik::cli
