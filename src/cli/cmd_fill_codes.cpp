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
//   where a LINE is NAME " " SOCR TAB code.
#include <memory>
#include <string>

#include "cli/cli_env.h"
#include "cli/code_boxes.h"
#include "cli/line_loop.h"
#include "restore/restore_page.h"

namespace norvik::cli {

namespace {

void FillCodes(CliEnv& env, const std::string& text) {
  restore::TRestorePage page;
  restore::btnFillCodesClick(env.GetSession(), page, ToCp1251(text));
  PrintLine("codes: " + CodeBoxesText(page));
  PrintLine("nums: " + page.edtNums);
  static const char* kNames[] = {"region", "district", "town", "locality", "street"};
  for (int i = restore::kRegion; i <= restore::kStreet; ++i)
    PrintLine(std::string(kNames[i]) + ": " +
              restore::CodeList(page, static_cast<restore::Level>(i)).Text);
}

Registrar reg{"fill-codes", [](CLI::App& app, CliEnv& env) {
  auto* cmd = app.add_subcommand("fill-codes", "The codes the restoration page takes from a checked address");
  auto text = std::make_shared<std::string>();
  cmd->add_option("TEXT", *text, "The address in the check line")->required();
  cmd->callback([&env, text] { FillCodes(env, *text); });
}};

}  // namespace

}  // namespace norvik::cli
