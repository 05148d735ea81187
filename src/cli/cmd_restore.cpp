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
//   address register (import-gar) a third: the register's ids and parameters (GarLine). Ends with a message and a
//   non-zero status, printing nothing, when an item of --codes is not a whole number, when
//   every code is 0, or when the classifier has no object with these codes.
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "classifier/gar/gar_lookup.h"
#include "cli/cli_env.h"
#include "cli/code_boxes.h"
#include "cli/line_loop.h"
#include "restore/restore_page.h"

namespace norvik::cli {

namespace {

struct RestoreOptions {
  std::string codes;
  std::string nums;
  bool comma_first = false;
};

// "ФИАС <id>, дом <id>, ОКТМО <code>, ОКАТО <code>, индекс дома <index>" of the object
// with these codes and the house of nums ("-" where the register has none).
std::string GarLine(classifier::GarLookup& gar, const std::string& codes_text,
                    const std::string& nums_cp1251) {
  std::array<int32_t, 5> codes{};
  size_t from = 0;
  for (int k = 0; k < 5 && from <= codes_text.size(); ++k) {
    const size_t comma = codes_text.find(',', from);
    const std::string item = codes_text.substr(from, comma == std::string::npos ? comma : comma - from);
    try {
      codes[size_t(k)] = item.empty() ? 0 : std::stoi(item);
    } catch (const std::exception&) {
      codes[size_t(k)] = 0;
    }
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  const size_t comma = nums_cp1251.find(',');
  const std::string house = nums_cp1251.substr(0, comma);
  std::string building;
  if (comma != std::string::npos) building = nums_cp1251.substr(comma + 1, nums_cp1251.find(',', comma + 1) - comma - 1);
  const std::optional<classifier::GarIds> object = gar.Object(codes);
  const std::optional<classifier::GarIds> h = gar.House(codes, house, building);
  const classifier::GarIds* params = h ? &*h : object ? &*object : nullptr;
  auto or_dash = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
  return "ФИАС " + (object ? object->guid : "-") + ", дом " + (h ? h->guid : "-") + ", ОКТМО " +
         or_dash(params ? params->oktmo : "") + ", ОКАТО " + or_dash(params ? params->okato : "") +
         ", индекс дома " + (h && h->postal_index > 0 ? std::to_string(h->postal_index) : "-");
}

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
    throw std::runtime_error("--codes gives no object: every code is 0 or empty");
  if (result.empty() || (o.comma_first && result == ","))
    throw std::runtime_error("the classifier has no object with the codes " + CodeBoxesText(page));
  PrintLine(result);
  PrintLine(page.edtCKLADR);
  classifier::GarLookup gar(env.GetSession().Cls().Connection());
  if (gar.Available()) PrintLine(GarLine(gar, o.codes, page.edtNums));
}

Registrar reg{"restore", [](CLI::App& app, CliEnv& env) {
  auto* cmd = app.add_subcommand("restore", "Build an address from classifier codes");
  auto o = std::make_shared<RestoreOptions>();
  cmd->add_option("--codes", o->codes, "Region, district, town, locality, street codes: R,D,T,P,S")
      ->required();
  cmd->add_option("--nums", o->nums, "House, building and flat: \"5,2,7\"");
  cmd->add_flag("--comma,--comma-first", o->comma_first, "Put a comma before the address text");
  cmd->callback([&env, o] { Restore(env, *o); });
}};

}  // namespace

}  // namespace norvik::cli
