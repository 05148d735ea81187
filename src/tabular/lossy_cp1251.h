// UTF-8 to cp1251 for list files whose text may hold characters cp1251 lacks.
#pragma once
#include <string>
#include <string_view>

namespace norvik::tabular {

// UTF-8 to cp1251, every character without a cp1251 form (and every invalid byte) as "?".
std::string Utf8ToCp1251Lossy(std::string_view utf8);

}  // namespace norvik::tabular
