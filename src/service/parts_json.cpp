// The parts of an address from the classifier.
#include "service/parts_json.h"

#include <cctype>
#include <string>

#include "classifier/lookup_rules.h"
#include "text/text_routines.h"
#include "text/utf8_cp1251.h"

namespace norvik::service {

namespace {

// The postal index: the address's own, else the first item of the classifier's text when
// it is six digits; 0 when neither.
int32_t IndexOf(const TParsedAddress& address, std::string_view text) {
  if (address.Index > 0) return address.Index;
  if (!text.empty() && text.front() == ',') text.remove_prefix(1);
  std::string_view first = text.substr(0, text.find(','));
  if (first.size() != 6) return 0;
  int32_t index = 0;
  for (char c : first) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    index = index * 10 + (c - '0');
  }
  return index;
}

}  // namespace

nlohmann::ordered_json PartsJson(Session& s, const TParsedAddress& address,
                                 std::string_view address_text) {
  nlohmann::ordered_json parts = nlohmann::ordered_json::object();
  const int32_t index = IndexOf(address, address_text);
  parts["index"] = index > 0 ? nlohmann::ordered_json(index) : nlohmann::ordered_json(nullptr);
  for (int level = 0; level < 5; ++level) {
    if (address.Codes[level] <= 0) {
      parts[kLevelNames[level]] = nullptr;
      continue;
    }
    TKladrCodes codes = address.Codes;
    for (int deeper = level + 1; deeper < 5; ++deeper) codes[deeper] = 0;
    for (int higher = 0; higher < level; ++higher)
      if (codes[higher] < 0) codes[higher] = 0;
    // "NAME SOCR": the type abbreviation is the last word (abbreviations have no blanks).
    const std::string text = s.Cls().GetObjectText(codes);
    const std::size_t blank = text.rfind(' ');
    const std::string name = blank == std::string::npos ? text : text.substr(0, blank);
    const std::string socr = blank == std::string::npos ? "" : text.substr(blank + 1);
    parts[kLevelNames[level]] = {{"code", FormatKladrCode(codes)},
                                 {"name", Cp1251ToUtf8(name)},
                                 {"socr", Cp1251ToUtf8(socr)},
                                 {"text", Cp1251ToUtf8(text)}};
  }
  std::string house = address.House, building = address.Corpus, flat = address.Flat;
  lookup::NormaliseHouseParts(house, building, flat);
  parts["house"] = Cp1251ToUtf8(house);
  parts["building"] = Cp1251ToUtf8(building);
  parts["flat"] = Cp1251ToUtf8(flat);
  return parts;
}

}  // namespace norvik::service
