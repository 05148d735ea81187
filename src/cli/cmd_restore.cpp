// norvik-cli restore: "Restore Obj" of the restoration page, an address from codes.
//
//   restore --codes R,D,T,P,S [--nums TEXT] [--comma]
//     --codes  the texts of the region, district, town, locality and street code boxes;
//              an empty or missing item is an empty box, read as 0.
//     --nums   the box of house numbers: house, building and flat separated by ",".
//     --comma  the check box "с запятой": a "," is put before the address text
//              (also spelt --comma-first).
//
//   Prints two lines: the classifier's address text of the codes with those numbers and
//   the classifier code down to the deepest level given; on a classifier imported from the
//   address register (import-gar) a third: the register's ids and parameters
//   (restore::RegisterIdsLine). Ends with a message and a
//   non-zero status, printing nothing, when an item of --codes is not a whole number, when
//   every code is 0, or when the classifier has no object with these codes.
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/cli_env.h"
#include "cli/code_boxes.h"
#include "cli/line_loop.h"
#include "restore/register_ids.h"
#include "restore/restore_page.h"

namespace norvik::cli {

namespace {

struct RestoreOptions {
  std::string codes;
  std::string nums;
  bool comma_first = false;
};

void Restore(CliEnv& env, const RestoreOptions& o) {
  restore::TRestorePage page;
  SetCodeBoxes(page, o.codes);
  page.edtNums = ToCp1251(o.nums);
  page.chkCommaFirst = o.comma_first;
  std::string result;
  restore::btnRestoreClick(env.GetSession(), page, result);
  // The code is empty only when every code is 0; the text (less the comma put in front)
  // only when the classifier has no object with the codes.
  if (page.edtCKLADR.empty())
    throw std::runtime_error("--codes не задает объекта: все коды 0 или пусты");
  if (result.empty() || (o.comma_first && result == ","))
    throw std::runtime_error("в классификаторе " + env.GetSession().settings.DBName +
                             " нет объекта с кодами " + CodeBoxesText(page));
  PrintLine(result);
  PrintLine(page.edtCKLADR);
  const std::string ids = restore::RegisterIdsLine(env.GetSession(), page);
  if (!ids.empty()) PrintLine(ids);
}

Registrar reg{"restore", [](CLI::App& app, CliEnv& env) {
                auto* cmd = app.add_subcommand("restore", "Build an address from classifier codes");
                auto o = std::make_shared<RestoreOptions>();
                cmd->add_option("--codes", o->codes,
                                "Region, district, town, locality, street codes: R,D,T,P,S")
                    ->required();
                cmd->add_option("--nums", o->nums, "House, building and flat: \"5,2,7\"");
                cmd->add_flag("--comma,--comma-first", o->comma_first,
                              "Put a comma before the address text");
                cmd->callback([&env, o] { Restore(env, *o); });
              }};

}  // namespace

}  // namespace norvik::cli
