// Step 5: the address text, the code and the JSON line of a result.
#include <nlohmann/json.hpp>

#include "classifier/lookup_rules.h"
#include "match/internal/steps.h"
#include "text/utf8_cp1251.h"
#include "text/word_list.h"

namespace norvik::match {

// The codes are looked up as one object. A negative result means no object has them, and the text
// is then empty.
std::string ObjectText(const MatchIndex& index, const std::array<int32_t, 5>& codes) {
  const int32_t o = index.ObjectByCodes(codes.data());
  if (o < 0) return {};
  const ObjectRec& r = index.objects[size_t(o)];
  return std::string(index.NameText(r.name)) + " " + std::string(index.TypeText(r.type));
}

// Each level is looked up as an object of its own, with the codes cut off after that level. For
// codes 77, 0, 5, 0, 12 the lookups are 77,0,0,0,0, then 77,0,5,0,0, then the full set; the two
// zero levels are skipped.
void DescribeObject(const MatchIndex& index, uint32_t object, MatchResult& r) {
  const ObjectRec& o = index.objects[object];
  r.found = true;
  for (int l = 0; l < 5; ++l) r.codes[size_t(l)] = o.code[l];
  for (int l = 0; l < 5; ++l) {
    MatchLevel& level = r.levels[size_t(l)];
    // Reset before the skips below, so a level without a code or an object keeps nothing from an
    // earlier description of the same result.
    level = MatchLevel{};
    if (o.code[l] == 0) continue;
    std::array<int32_t, 5> c{};
    for (int k = 0; k <= l; ++k) c[size_t(k)] = o.code[k];
    const int32_t id = index.ObjectByCodes(c.data());
    if (id < 0) continue;
    const ObjectRec& x = index.objects[size_t(id)];
    level.codes = c;
    level.name = std::string(index.NameText(x.name));
    level.socr = std::string(index.TypeText(x.type));
  }
  // An index already in the result wins; the object's own index only fills a zero.
  if (r.postal_index == 0) r.postal_index = o.index;
}

namespace {

// The house, building and flat as the address check writes them back from the directory
// form, so a text of this engine is checked as it stands: a house letter after its number
// ("25 А"), a building with its word ("КОРП 2", "ВЛД 2"; a structure is "СТР 1" already),
// then the moves the classifier's address text makes (a building without "КОРП" or "СТР"
// beside a house goes to the flat's place). Parts longer than the classifier's fields
// stay as they are, whole.
struct DirectoryParts {
  std::string house, building, flat;
};

DirectoryParts DirectoryForm(const MatchResult& r) {
  DirectoryParts p{r.house, r.building, r.flat};
  const size_t digits = p.house.find_first_not_of("0123456789");
  if (digits != std::string::npos && digits > 0 && digits + 1 == p.house.size() &&
      IsCyrLetter(p.house.back()))
    p.house.insert(digits, " ");
  // A building written without its word is a корпус: a number, a letter ("корп. А").
  if (!p.building.empty() && p.building.find(' ') == std::string::npos)
    p.building = "КОРП " + p.building;
  else if (p.building.starts_with("ВЛ "))
    p.building = "ВЛД " + p.building.substr(3);
  if (p.house.size() <= kHousePartWidth && p.building.size() <= kHousePartWidth &&
      p.flat.size() <= kHousePartWidth)
    lookup::NormaliseHouseParts(p.house, p.building, p.flat);
  return p;
}

}  // namespace

std::string AddressText(const MatchIndex& index, const MatchResult& r) {
  std::string text;
  if (r.postal_index > 0) {
    std::string digits = std::to_string(r.postal_index);
    text = std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
  }
  for (const MatchLevel& l : r.levels) {
    text += ',';
    if (l.present()) text += l.name + " " + l.socr;
  }
  const DirectoryParts p = DirectoryForm(r);
  text += "," + p.house + "," + p.building + "," + p.flat;
  return text;
}

std::string MatchCode(const MatchResult& r) {
  char buf[32];
  // The widths 2+3+3+3+4 make 15 digits: 77, 0, 5, 0, 12 gives "770000050000012". The widths are
  // minimums, so the cut below holds the length at 15 for larger numbers.
  std::snprintf(buf, sizeof buf, "%02d%03d%03d%03d%04d", r.codes[0], r.codes[1], r.codes[2],
                r.codes[3], r.codes[4]);
  return std::string(buf).substr(0, 15);
}

namespace {

// MatchCode reads nothing but the codes, so an otherwise empty result is enough to format a level
// or an alternative.
std::string Code15(const std::array<int32_t, 5>& c) {
  MatchResult r;
  r.codes = c;
  return MatchCode(r);
}

}  // namespace

std::string WriteMatchJson(const MatchResult& r) {
  using nlohmann::json;
  auto u = [](std::string_view s) { return Cp1251ToUtf8(s); };
  json parts = json::object();
  parts["index"] = r.postal_index > 0 ? json(r.postal_index) : json(nullptr);
  static const char* const kLevels[5] = {"region", "district", "town", "locality", "street"};
  for (int l = 0; l < 5; ++l) {
    const MatchLevel& level = r.levels[size_t(l)];
    parts[kLevels[l]] = level.present() ? json{{"code", Code15(level.codes)},
                                               {"name", u(level.name)},
                                               {"socr", u(level.socr)},
                                               {"text", u(level.name + " " + level.socr)}}
                                        : json(nullptr);
  }
  parts["house"] = u(r.house);
  parts["building"] = u(r.building);
  parts["flat"] = u(r.flat);
  parts["box"] = r.post_box.empty() ? json(nullptr) : json(u(r.post_box));
  json alternatives = json::array();
  for (const MatchAlternative& a : r.alternatives)
    alternatives.push_back({{"code", Code15(a.codes)}, {"text", u(a.text)}, {"score", a.score}});
  json errors = json::array();
  for (const std::string& e : r.errors) errors.push_back(u(e));
  json j = {{"found", r.found},
            {"code", MatchCode(r)},
            {"text", u(r.text)},
            {"parts", parts},
            {"mark", r.mark},
            {"errors", errors},
            {"confidence", r.confidence},
            {"alternatives", alternatives}};
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace norvik::match
