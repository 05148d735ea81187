// The parts of an address from the classifier.
#include "service/parts_json.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "classifier/lookup_rules.h"
#include "text/text_routines.h"
#include "text/utf8_cp1251.h"

namespace norvik::service {

namespace {

// The postal index: the address's own, else the first item of the classifier's text when
// it is six digits.
std::string IndexText(const TParsedAddress& address, std::string_view text) {
  if (address.Index > 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06d", address.Index);
    return buf;
  }
  if (!text.empty() && text.front() == ',') text.remove_prefix(1);
  std::string_view first = text.substr(0, text.find(','));
  if (first.size() != 6) return "";
  for (char c : first)
    if (!std::isdigit(static_cast<unsigned char>(c))) return "";
  return std::string(first);
}

}  // namespace

nlohmann::ordered_json PartsJson(Session& s, const TParsedAddress& address, std::string_view address_text) {
  nlohmann::ordered_json parts = nlohmann::ordered_json::object();
  parts["index"] = IndexText(address, address_text);
  for (int level = 0; level < 5; ++level) {
    if (address.Codes[level] <= 0) {
      parts[kLevelNames[level]] = nullptr;
      continue;
    }
    TKladrCodes codes = address.Codes;
    for (int deeper = level + 1; deeper < 5; ++deeper) codes[deeper] = 0;
    for (int higher = 0; higher < level; ++higher)
      if (codes[higher] < 0) codes[higher] = 0;
    parts[kLevelNames[level]] = {{"code", FormatKladrCode(codes)},
                                 {"text", Cp1251ToUtf8(s.Cls().GetObjectText(codes))}};
  }
  std::string house = address.House, building = address.Corpus, flat = address.Flat;
  lookup::NormaliseHouseParts(house, building, flat);
  parts["house"] = Cp1251ToUtf8(house);
  parts["building"] = Cp1251ToUtf8(building);
  parts["flat"] = Cp1251ToUtf8(flat);
  return parts;
}

}  // namespace norvik::service
