// norvik-cli list: the pick lists of the restoration page, as the page fills them.
//
//   list region [--preset]
//     the regions of the classifier (the list the page reloads when it holds no regions);
//     with --preset the list the page starts with instead.
//   list district|town|locality|street --codes R[,D[,T[,P]]] [--filter TEXT]
//     the objects of that level below the codes, as the change of the code box above the
//     level fills the list: that box's own code is its first five characters (empty or
//     missing: 0), the boxes above it are read whole; the region code is required, and an
//     empty or missing box between the region and the level's parent is taken as 0. Items
//     past the level's parent are ignored.
//     --filter (street only): "Отбор" with TEXT typed into the street list: the lines that
//     contain TEXT upper-cased; an empty TEXT keeps none.
//
//   Prints one line an item, as the list holds it, sorted by name: NAME " " SOCR TAB code.
//   The page's blank first item (" " TAB "0", "no choice") is not printed: a level with
//   nothing below its parent prints nothing. Ends with a message and a non-zero status when an item
//   of
//   --codes is not a whole number, when the region code is missing, or when the list is
//   empty because the classifier has no object with the parent's codes.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/cli_env.h"
#include "cli/code_boxes.h"
#include "cli/line_loop.h"
#include "restore/restore_page.h"

namespace norvik::cli {

namespace {

struct ListOptions {
  std::string level;
  std::string codes;
  std::string filter;
  bool filter_given = false;
  bool preset = false;
};

restore::Level LevelOf(const std::string& name) {
  for (int i = restore::kRegion; i <= restore::kStreet; ++i)
    if (name == LevelName(static_cast<restore::Level>(i))) return static_cast<restore::Level>(i);
  throw std::runtime_error("неизвестный уровень: " + ToCp1251(name) +
                           " (уровни: region, district, town, locality, street)");
}

void List(CliEnv& env, const ListOptions& o) {
  const restore::Level level = LevelOf(o.level);
  if (o.filter_given && level != restore::kStreet)
    throw std::runtime_error("--filter - только для списка улиц (list street)");
  if (o.preset && level != restore::kRegion)
    throw std::runtime_error("--preset - только для списка регионов (list region)");
  restore::TRestorePage page;
  SetCodeBoxes(page, o.codes);
  page.HandlersDetached = true;  // fill this one list only
  Session& s = env.GetSession();
  restore::TCodeList& list = restore::CodeList(page, level);
  if (level == restore::kRegion) {
    if (!o.preset) {
      list.Items.clear();
      restore::cbxREGNListChange(s, page);
    }
  } else {
    const auto parent = static_cast<restore::Level>(level - 1);
    if (page.edtCREGN.empty())
      throw std::runtime_error(std::string("list ") + LevelName(level) +
                               ": нужен код региона: --codes R[,D[,T[,P]]]");
    for (int above = restore::kDistrict; above < parent; ++above) {
      std::string& box = restore::CodeBox(page, static_cast<restore::Level>(above));
      if (box.empty()) box = "0";
    }
    restore::CodeBoxChange(s, page, parent);
    if (list.Items.size() <= 1) {
      // Nothing below: say so when the parent itself is not in the classifier.
      const TKladrCodes codes = restore::ListParentCodes(page, parent);
      if (!ObjectExists(s, codes))
        throw std::runtime_error("в классификаторе " + s.settings.DBName +
                                 " нет объекта с кодами " + CodesText(codes));
    }
  }
  if (o.filter_given) {
    list.Text = ToCp1251(o.filter);
    restore::btnSelectStreetClick(page);
  }
  // By name, without the page's blank item: the page lists of the upper levels come in
  // the classifier's order.
  std::vector<std::string> items = list.Items;
  std::erase_if(items, [](const std::string& line) { return line.rfind(" \t", 0) == 0; });
  std::stable_sort(items.begin(), items.end());
  for (const std::string& line : items) PrintLine(line);
}

Registrar reg{
    "list", [](CLI::App& app, CliEnv& env) {
      auto* cmd = app.add_subcommand("list", "The pick list of one level of the restoration page");
      auto o = std::make_shared<ListOptions>();
      cmd->add_option("LEVEL", o->level, "region, district, town, locality or street")
          ->required()
          ->check(CLI::IsMember({"region", "district", "town", "locality", "street"}));
      cmd->add_option("--codes", o->codes, "The code boxes above the level: R,D,T,P");
      cmd->add_option("--filter", o->filter, "Keep the street lines containing this text");
      cmd->add_flag("--preset", o->preset, "The preset region list");
      cmd->callback([&env, o, cmd] {
        o->filter_given = cmd->count("--filter") > 0;
        List(env, *o);
      });
    }};

}  // namespace

}  // namespace norvik::cli
