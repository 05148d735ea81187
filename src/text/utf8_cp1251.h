// Conversion between UTF-8 (terminal, files) and code page 1251 (the engines' text).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace norvik {

// UTF-8 to cp1251. Returns nullopt when the text is not valid UTF-8 or holds a character
// that has no cp1251 form; *bad (when given) then receives a description of the first one.
std::optional<std::string> Utf8ToCp1251(std::string_view utf8, std::string* bad = nullptr);
// UTF-8 to cp1251, every character without a cp1251 form (and every invalid byte) as "?":
// for texts that must go through whatever they hold (list cells, file names in messages).
std::string Utf8ToCp1251Lossy(std::string_view utf8);
// cp1251 to UTF-8; every byte has a form (0x98, unassigned, becomes U+FFFD).
std::string Cp1251ToUtf8(std::string_view cp1251);

}  // namespace norvik
