// norvik-cli correct TEXT: the correction engines on one address, or on one address a line
// from standard input.
//
//   correct [--engine free|context] [--codes R,D,T,P,S] [--log] TEXT
//     --engine  free: the free-text engine; context (default): the engine that works within
//               known codes, as the batch correction with "контекст" checked.
//     --codes   the five codes of the context (an empty item is -1, as an empty code box;
//               missing trailing items are -1 too). Without it the context is all zeros.
//               With it the codes the engine left in the context are printed as well.
//     --log     the operator log lines of the engine.
//
//   correct TEXT  the corrected text; with --codes a line "codes: R,D,T,P,S" (a negative
//                 code is an empty item); with --log the log lines.
//   correct -     for each input line, one output line:
//                   <error count> TAB <15-digit code> TAB <text>
//                 as the batch correction writes it: the error count of the check of the
//                 engine's result, the classifier code the check found, and the
//                 classifier's own address text when the check found no error, else the
//                 engine's text (both with a leading comma). With --codes a fourth column
//                 holds the codes the engine left in the context; with --log the engine's
//                 log lines go to standard error. An empty line gives an empty output line.
//                 A line that cannot be corrected (a character with no cp1251 form, a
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

#include "cli/cli_env.h"
#include "cli/line_loop.h"
#include "text/text_routines.h"

namespace norvik::cli {

namespace {

struct CorrectOptions {
  std::string engine = "context";
  std::string codes;
  bool codes_given = false;  // --codes was given (an empty list is five empty codes)
  bool log = false;
  std::string text;
  bool has_codes() const { return codes_given; }
};

// "R,D,T,P,S": an empty item is -1; missing trailing items are -1.
TKladrCodes ParseCodes(const std::string& text) {
  TKladrCodes codes;
  codes.Fill(-1);
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                   : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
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
  if (o.has_codes()) context.Codes = ParseCodes(o.codes);
  return context;
}

std::string RunEngine(Session& s, const CorrectOptions& o, TParsedAddress& context,
                      const std::string& text) {
  if (o.engine == "free") return s.CorrectAddress(text);
  return s.CorrectAddressInContext(context, text);
}

void CorrectOne(CliEnv& env, const CorrectOptions& o) {
  TParsedAddress context = StartContext(o);
  std::string text = UpperCyr(ToCp1251(o.text));
  Session& s = env.GetSession();
  s.ConnectDatabase();
  QueryCloser closer{s};
  s.Log().FLogEnabled = true;
  std::string result;
  try {
    result = RunEngine(s, o, context, text);
  } catch (...) {
    if (o.log)
      for (const std::string& line : s.Log().FLog) PrintLine(line);
    std::fflush(stdout);
    throw;
  }
  PrintLine(result);
  if (o.has_codes()) std::printf("codes: %s\n", ShowCodes(context.Codes).c_str());
  if (o.log)
    for (const std::string& line : s.Log().FLog) PrintLine(line);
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
  ForEachInputLine("corrected", [&](long line_no, const std::string& line) {
    std::string text = UpperCyr(line);
    if (text.empty()) {
      std::printf("\t\t%s\n", o.has_codes() ? "\t" : "");
      return;
    }
    TParsedAddress context = start;  // no context carries over from line to line
    struct LogCopy {  // the engine's log goes to standard error, also when it fails
      const CorrectOptions& o;
      Session& s;
      long line_no;
      std::vector<std::string> lines;
      ~LogCopy() {
        if (o.log)
          for (const std::string& l : lines) std::fprintf(stderr, "%ld: %s\n", line_no, ToUtf8(l).c_str());
      }
    } log_copy{o, s, line_no, {}};
    std::string result;
    try {
      result = RunEngine(s, o, context, text);
    } catch (...) {
      log_copy.lines = s.Log().FLog;
      throw;
    }
    log_copy.lines = s.Log().FLog;
    int errors = s.CheckAddress(result);
    std::string code = FormatKladrCode(s.FAddress.Codes);
    if (errors == 0) result = s.Cls().GetAddressText(s.FAddress);
    result = WithLeadingComma(result);
    std::printf("%d\t%s\t%s", errors, code.c_str(), ToUtf8(result).c_str());
    if (o.has_codes()) std::printf("\t%s", ShowCodes(context.Codes).c_str());
    std::printf("\n");
  });
}

Registrar reg{"correct", [](CLI::App& app, CliEnv& env) {
  auto* cmd = app.add_subcommand(
      "correct",
      "Correct a free-text address against the classifier (TEXT '-': one address a line from "
      "stdin)");
  auto o = std::make_shared<CorrectOptions>();
  cmd->add_option("--engine", o->engine, "free, or context (default): within known codes")
      ->check(CLI::IsMember({"free", "context"}));
  auto* codes = cmd->add_option("--codes", o->codes,
                  "The context's codes R,D,T,P,S (an empty item is -1); also prints the codes "
                  "the engine left");
  cmd->add_flag("--log", o->log, "Print the engine's operator log");
  cmd->add_option("TEXT", o->text, "The address as typed, or - for standard input")->required();
  cmd->callback([&env, o, codes] {
    o->codes_given = codes->count() > 0;
    if (o->has_codes()) ParseCodes(o->codes);  // a bad list stops before any work
    if (o->text == "-")
      CorrectLines(env, *o);
    else
      CorrectOne(env, *o);
  });
}};

}  // namespace

}  // namespace norvik::cli
