// Message pieces and a byte test of the correction engine's own (cp1251 bytes); the
// general byte tests live in text/text_bits.h.
#pragma once
#include <string>
#include <string_view>

#include "text/text_bits.h"
#include "text/text_routines.h"

namespace norvik::correct {

// A letter in the engine's sense: a byte above '9' (cp1251 byte order).
inline bool AboveNine(std::string_view s) {
  return !s.empty() && static_cast<unsigned char>(s[0]) > static_cast<unsigned char>('9');
}

// "Замена слова "old"  на "new"" (two spaces before на).
inline std::string WordReplaced(std::string_view old_text, std::string_view new_text) {
  return "Замена слова " + Quoted(old_text) + "  на " + Quoted(new_text);
}

}  // namespace norvik::correct
