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
//   correct TEXT  the corrected text; with --codes a line "codes: R,D,T,P,S" (a negative
//                 code is an empty item); with --trace the trace lines; with --log the log
//                 lines.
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
//                 standard error; the run goes on and ends with a non-zero status.
//
// Input is upper-cased (UpperCyr) before correcting.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/check_address.h"
#include "cli/cli_env.h"
#include "cli/code_boxes.h"
#include "cli/correct_match.h"
#include "cli/line_loop.h"
#include "correct/correct.h"
#include "text/text_routines.h"
#include "wordindex/wordindex.h"

namespace norvik::cli {

namespace {

struct CorrectOptions {
  std::string engine = "match";
  bool json = false;
  std::string codes;
  bool codes_given = false;  // --codes was given (an empty list is five empty codes)
  bool log = false;
  bool trace = false;
  std::string text;
  bool has_codes() const { return codes_given; }
  // The engine hands back the codes of its context (free and context engines).
  bool shows_codes() const { return codes_given && (engine == "free" || engine == "context"); }
};

// "R,D,T,P,S": an empty item and missing trailing items take unset (-1, as an empty code
// box of the check tab; 0 for the street engine, as its code boxes on the restoration tab).
TKladrCodes ParseCodes(const std::string& text, int32_t unset = -1) {
  TKladrCodes codes;
  codes.Fill(unset);
  const std::vector<std::string> items = SplitCodeItems(text);
  if (items.size() > 5)
    throw std::runtime_error("--codes takes at most five codes: " + text);
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string item = items[i];
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (item.empty()) continue;
    std::size_t used = 0;
    long v = 0;
    try {
      v = std::stol(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != item.size() || v < INT32_MIN || v > INT32_MAX)
      throw std::runtime_error("--codes: \"" + item + "\" is not an integer");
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
  if (o.has_codes()) context.Codes = ParseCodes(o.codes, o.engine == "street" ? 0 : -1);
  return context;
}

std::string RunEngine(Session& s, const CorrectOptions& o, TParsedAddress& context,
                      const std::string& text) {
  if (o.engine == "free") {
    // The free engine takes no codes; the codes it found are those of FAddress.
    std::string result = CorrectAddress(s, text);
    context.Codes = s.FAddress.Codes;
    return result;
  }
  if (o.engine == "words") return CorrectByWordIndex(s, text);
  if (o.engine == "street") return CorrectStreet(s, context, text);
  return CorrectAddressInContext(s, context, text);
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
    result = RunEngine(s, o, context, text);
  } catch (...) {
    print_lines();
    std::fflush(stdout);
    throw;
  }
  PrintLine(result);
  if (o.shows_codes()) std::printf("codes: %s\n", ShowCodes(context.Codes).c_str());
  print_lines();
}

// A non-empty text that does not begin with a comma gets one in front.
std::string WithLeadingComma(std::string text) {
  if (!text.empty() && text[0] != ',') text.insert(text.begin(), ',');
  return text;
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
  ForEachInputLine("corrected", [&](long line_no, const std::string& line) {
    std::string text = UpperCyr(line);
    if (text.empty()) {
      std::printf("\t\t%s\n", o.shows_codes() ? "\t" : "");
      return;
    }
    memo.lines.clear();
    TParsedAddress context = start;  // no context carries over from line to line
    struct LogCopy {  // the engine's log goes to standard error, also when it fails
      const CorrectOptions& o;
      Session& s;
      long line_no;
      std::vector<std::string> lines;
      MemoCapture& memo;
      ~LogCopy() {
        for (const std::string& l : memo.lines)
          std::fprintf(stderr, "%ld: %s\n", line_no, ToUtf8(l).c_str());
        if (o.log)
          for (const std::string& l : lines) std::fprintf(stderr, "%ld: %s\n", line_no, ToUtf8(l).c_str());
      }
    } log_copy{o, s, line_no, {}, memo};
    std::string result;
    try {
      result = RunEngine(s, o, context, text);
    } catch (...) {
      log_copy.lines = s.Log().FLog;
      throw;
    }
    log_copy.lines = s.Log().FLog;
    int errors = CheckAddress(s, result);
    std::string code = FormatKladrCode(s.FAddress.Codes);
    if (errors == 0) result = s.Cls().GetAddressText(s.FAddress);
    result = WithLeadingComma(result);
    std::printf("%d\t%s\t%s", errors, code.c_str(), ToUtf8(result).c_str());
    if (o.shows_codes()) std::printf("\t%s", ShowCodes(context.Codes).c_str());
    std::printf("\n");
  });
}

Registrar reg{"correct", [](CLI::App& app, CliEnv& env) {
  auto* cmd = app.add_subcommand(
      "correct",
      "Correct a free-text address against the classifier (TEXT '-': one address a line from "
      "stdin)");
  auto o = std::make_shared<CorrectOptions>();
  cmd->add_option("--engine", o->engine,
                  "match (default): our own engine; free; context: within known codes; words: "
                  "by the word index; street: the street engine within --codes")
      ->check(CLI::IsMember({"match", "free", "context", "words", "street"}));
  cmd->add_flag("--json", o->json, "With TEXT '-' and the match engine: one JSON object a line");
  auto* codes = cmd->add_option("--codes", o->codes,
                  "The context's codes R,D,T,P,S (an empty item is -1); also prints the codes "
                  "the engine left");
  cmd->add_flag("--log", o->log, "Print the engine's operator log");
  cmd->add_flag("--trace", o->trace, "Print the trace lines of the words and street engines");
  cmd->add_option("TEXT", o->text, "The address as typed, or - for standard input")->required();
  cmd->callback([&env, o, codes] {
    o->codes_given = codes->count() > 0;
    if (o->engine == "match") {
      if (o->has_codes()) throw std::runtime_error("--codes: the match engine takes no codes");
      if (o->json && o->text != "-") throw std::runtime_error("--json: only with TEXT '-'");
      if (o->text == "-")
        CorrectLinesByMatch(env, o->json);
      else
        CorrectOneByMatch(env, o->text, o->log);
      return;
    }
    if (o->json) throw std::runtime_error("--json: only with the match engine");
    if (o->has_codes() && o->engine == "words")
      throw std::runtime_error("--codes: the words engine takes no codes");
    if (o->has_codes()) ParseCodes(o->codes);  // a bad list stops before any work
    if (o->text == "-")
      CorrectLines(env, *o);
    else
      CorrectOne(env, *o);
  });
}};

}  // namespace

}  // namespace norvik::cli
