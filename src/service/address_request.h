// The bodies of POST /v1/correct and POST /v1/check: one JSON object or an array of them.
//
//   {"address": "ул. Лесная 12, Ковров", "engine": "context", "codes": [33, 0, 3, null, 0]}
//
// "address" (a string, required) is UTF-8 and must have a cp1251 form of at most the
// engine's input width; "engine" (a string) names one of the engines; "codes" (an array of
// at most five integers or nulls) is the context of the engines that take one: a null or a
// missing trailing item is "not set" (-1; 0 for the street engine), as an empty code box.
// Other members are ignored. Everything wrong is a FieldError naming the value.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/kladr_types.h"

namespace norvik::service {

// The engines' input width: a longer address is refused rather than cut.
inline constexpr std::size_t kMaxAddressChars = 255;
// Items of one batch at most.
inline constexpr std::size_t kMaxBatch = 1000;

struct AddressRequest {
  std::string address;  // as sent (UTF-8)
  std::string text;  // the same in cp1251
  std::string engine;  // the engine asked for, or the default
  // The codes given (unset items -1); nullopt when "codes" is absent.
  std::optional<TKladrCodes> codes;
};

struct AddressBody {
  bool batch = false;  // the body was an array: answer with an array
  std::vector<AddressRequest> items;
};

// What a body may name. engines empty: the body takes no "engine" and no "codes" (check).
struct AddressBodyRules {
  std::vector<std::string> engines;  // the first is the default
  // Engines that take no codes.
  std::vector<std::string> engines_without_codes;
};

// Parses and validates a body. Throws FieldError.
AddressBody ParseAddressBody(std::string_view body, const AddressBodyRules& rules);

// A UTF-8 parameter or member converted to cp1251, at most max_chars characters. Throws
// FieldError naming field.
std::string Cp1251Field(std::string_view field, std::string_view utf8, std::size_t max_chars);

}  // namespace norvik::service
