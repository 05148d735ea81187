// norvik-cli fill-codes TEXT: "Fill Codes" of the restoration page, the codes of a checked
// address put into the page.
//
//   fill-codes TEXT
//     TEXT is checked as it stands in the check line (as typed: the classifier's texts are
//     upper case).
//
//   Prints the page as the action leaves it:
//     codes: R,D,T,P,S          the five code boxes
//     nums: H,C,F               the box of house numbers
//     region: LINE              the line each list shows ("" when none matched the code)
//     district: LINE
//     town: LINE
//     locality: LINE
//     street: LINE
//   where a LINE is NAME " " SOCR TAB code. An empty TEXT ends the command with a message
//   and a non-zero status, printing nothing; when the check found errors, the page is
//   printed as it found it, then the error count goes to standard error and the status is
//   non-zero.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "batch/plural.h"
#include "cli/cli_env.h"
#include "cli/code_boxes.h"
#include "cli/line_loop.h"
#include "restore/restore_page.h"

namespace norvik::cli {

namespace {

void FillCodes(CliEnv& env, const std::string& text) {
  if (text.empty()) throw std::runtime_error("fill-codes: текст адреса пуст");
  restore::TRestorePage page;
  const int errors = restore::btnFillCodesClick(env.GetSession(), page, ToCp1251(text));
  PrintLine("codes: " + CodeBoxesText(page));
  PrintLine("nums: " + page.edtNums);
  for (int i = restore::kRegion; i <= restore::kStreet; ++i)
    PrintLine(std::string(LevelName(static_cast<restore::Level>(i))) + ": " +
              restore::CodeList(page, static_cast<restore::Level>(i)).Text);
  if (errors > 0) {
    std::fprintf(stderr, "%s\n",
                 ToUtf8("norvik-cli: проверка адреса нашла " +
                        batch::Counted(errors, "ошибку", "ошибки", "ошибок"))
                     .c_str());
    ExitStatus() = 1;
  }
}

Registrar reg{"fill-codes", [](CLI::App& app, CliEnv& env) {
                auto* cmd = app.add_subcommand(
                    "fill-codes", "The codes the restoration page takes from a checked address");
                auto text = std::make_shared<std::string>();
                cmd->add_option("TEXT", *text, "The address in the check line")->required();
                cmd->callback([&env, text] { FillCodes(env, *text); });
              }};

}  // namespace

}  // namespace norvik::cli
