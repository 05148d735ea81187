// Code texts of the restoration page: what the code boxes hold, read as integers.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace norvik::restore {

// A text that was to be an integer and is not. what() is a cp1251 message for the
// operator: the text in quotation marks and what is wrong with it.
class NotAnInteger : public std::runtime_error {
 public:
  explicit NotAnInteger(std::string_view text);
};

// The integer a text reads as: leading blanks, an optional sign, decimal digits and
// nothing after them, within 32 bits. nullopt otherwise (the empty text too).
std::optional<int32_t> TryCodeToInt(std::string_view text);

// The same; throws NotAnInteger for a text that does not read as an integer.
int32_t CodeToInt(std::string_view text);

// The code box's text, where an empty box counts as 0. Throws NotAnInteger.
int32_t CodeToIntOrZero(std::string_view text);

}  // namespace norvik::restore
