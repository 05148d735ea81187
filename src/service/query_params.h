// The query parameters of the GET endpoints, read into engine values. Everything wrong is a
// FieldError naming the parameter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/kladr_types.h"

namespace norvik::service {

// "R,D,T,P,S": at most max_items integers 0 .. 2147483647; an empty or missing item is 0.
TKladrCodes ReadCodeList(std::string_view param, std::string_view text, int max_items);

// A whole number 0 .. 2147483647.
int32_t ReadCode(std::string_view param, std::string_view text);

// region, district, town, locality, street: 0 .. 4.
int ReadLevel(std::string_view param, std::string_view text);

}  // namespace norvik::service
