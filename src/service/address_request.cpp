// Parsing and validating the address bodies.
#include "service/address_request.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "service/field_error.h"
#include "text/utf8_cp1251.h"

namespace norvik::service {

namespace {

using json = nlohmann::ordered_json;

std::string TypeName(const json& v) { return v.type_name(); }

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string NameList(const std::vector<std::string>& names) {
  std::string r;
  for (const std::string& n : names) r += (r.empty() ? "" : ", ") + n;
  return r;
}

// Starts from -1 in all places, so a null or a missing trailing item stays apart from a given 0:
// [33, 0, 3, null, 0] becomes 33, 0, 3, -1, 0, and [33] becomes 33 followed by four -1.
TKladrCodes ReadCodes(const std::string& field, const json& v) {
  if (!v.is_array())
    throw FieldError(field, "must be an array of at most 5 integers, not " + TypeName(v));
  // Checked before the loop, which uses the item's position as the index into the five codes.
  if (v.size() > 5)
    throw FieldError(field, "holds " + std::to_string(v.size()) + " items; at most 5");
  TKladrCodes codes;
  codes.Fill(-1);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const json& item = v[i];
    const std::string item_field = field + "[" + std::to_string(i) + "]";
    if (item.is_null()) continue;
    // The test goes by how the number was written: 33 passes, 33.0 is a float and is refused.
    if (!item.is_number_integer())
      throw FieldError(item_field, "must be an integer or null, not " + TypeName(item));
    // The parser stores non-negative integers as unsigned, and these are compared as such: read as
    // int64_t, 18446744073709551615 would turn into -1 and pass for "not set". The signed branch
    // lets -1 through and refuses -2.
    if (item.is_number_unsigned() ? item.get<uint64_t>() > INT32_MAX
                                  : item.get<int64_t>() < -1 || item.get<int64_t>() > INT32_MAX)
      throw FieldError(item_field, "out of range (-1 .. 2147483647)");
    codes[static_cast<int>(i)] = static_cast<int32_t>(item.get<int64_t>());
  }
  return codes;
}

AddressRequest ReadItem(const std::string& prefix, const json& v, const AddressBodyRules& rules) {
  const std::string where = prefix.empty() ? "body" : prefix;
  if (!v.is_object()) throw FieldError(where, "must be an object, not " + TypeName(v));
  AddressRequest r;
  // Builds the name reported in errors: "address" for a single object, "[3].address" for the
  // fourth item of a batch.
  auto member = [&](const char* name) { return prefix + (prefix.empty() ? "" : ".") + name; };
  auto address = v.find("address");
  if (address == v.end()) throw FieldError(member("address"), "missing");
  if (!address->is_string())
    throw FieldError(member("address"), "must be a string, not " + TypeName(*address));
  r.address = address->get<std::string>();
  r.text = Cp1251Field(member("address"), r.address, kMaxAddressChars);
  // Also true for an empty string, where there is nothing to find.
  if (r.text.find_first_not_of(" \t\r\n") == std::string::npos)
    throw FieldError(member("address"), "empty");
  // Without engines the other two members are not even looked at, so a wrongly typed "codes" is no
  // error here.
  if (rules.engines.empty()) return r;
  // The default stands when "engine" is absent or null.
  r.engine = rules.engines.front();
  if (auto engine = v.find("engine"); engine != v.end() && !engine->is_null()) {
    if (!engine->is_string())
      throw FieldError(member("engine"), "must be a string, not " + TypeName(*engine));
    r.engine = engine->get<std::string>();
    if (!Contains(rules.engines, r.engine))
      throw FieldError(member("engine"), "unknown engine; one of " + NameList(rules.engines));
  }
  // Comes after the engine is settled, since the engine decides whether codes are allowed. A null
  // counts as absent, but [] does not: it is refused for an engine without codes and otherwise
  // gives five unset codes.
  if (auto codes = v.find("codes"); codes != v.end() && !codes->is_null()) {
    if (Contains(rules.engines_without_codes, r.engine))
      throw FieldError(member("codes"), "the " + r.engine + " engine takes no codes");
    r.codes = ReadCodes(member("codes"), *codes);
  }
  return r;
}

}  // namespace

std::string Cp1251Field(std::string_view field, std::string_view utf8, std::size_t max_chars) {
  std::string bad;
  std::optional<std::string> text = Utf8ToCp1251(utf8, &bad);
  if (!text) throw FieldError(std::string(field), "not representable in cp1251: " + bad);
  // cp1251 has one byte per character, so size() counts characters: three Cyrillic letters are 6
  // bytes in UTF-8 and 3 here.
  if (text->size() > max_chars)
    throw FieldError(std::string(field), "longer than " + std::to_string(max_chars) +
                                             " characters (" + std::to_string(text->size()) + ")");
  return *text;
}

AddressBody ParseAddressBody(std::string_view body, const AddressBodyRules& rules) {
  json doc;
  try {
    doc = json::parse(body.begin(), body.end());
  } catch (const json::parse_error& e) {
    throw FieldError("body", std::string("not JSON: ") + e.what());
  }
  AddressBody r;
  // Anything but an array is taken as a single item, so a bare number or string is refused by
  // ReadItem under the name "body".
  if (!doc.is_array()) {
    r.items.push_back(ReadItem("", doc, rules));
    return r;
  }
  r.batch = true;
  // Refused before the items are looked at. An empty array passes and gives a batch without items.
  if (doc.size() > kMaxBatch)
    throw FieldError("body", "a batch of " + std::to_string(doc.size()) + " items; at most " +
                                 std::to_string(kMaxBatch));
  r.items.reserve(doc.size());
  // The first bad item throws and with it the whole batch is refused; no partly read body is
  // returned.
  for (std::size_t i = 0; i < doc.size(); ++i)
    r.items.push_back(ReadItem("[" + std::to_string(i) + "]", doc[i], rules));
  return r;
}

}  // namespace norvik::service
