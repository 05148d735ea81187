// Code page translation for DBF text: cp866 (DOS Cyrillic, the default for tables) and
// cp1251 (Windows Cyrillic, what the program works with).
//
// Bytes 0x00..0x7F are the same in both code pages and pass unchanged. Of the upper 128
// bytes, 77 are the same character in both: the 66 Cyrillic letters (Ё/ё included:
// 866 0xF0/0xF1 <-> 1251 0xA8/0xB8) and Є є Ї ї Ў ў ° · № ¤ and the no-break space
// (№: 866 0xFC <-> 1251 0xB9). Those translate one to one, so they round-trip.
//
// The rule for the other 51 bytes each way: a byte whose character does not exist in the
// other code page becomes '?' (0x3F). Such a byte therefore does not survive a round trip;
// nothing else is lost. The bytes concerned are
//   866 -> 1251: 0xB0..0xDF (box drawing and shading), 0xF9 (∙), 0xFB (√), 0xFE (■);
//   1251 -> 866: 0x80..0x9F (Ђ Ѓ ‚ ѓ „ … † ‡ € ‰ Љ ‹ Њ Ќ Ћ Џ ђ ‘ ’ “ ” • – — 0x98 ™ љ › њ
//                ќ ћ џ), 0xA3 (Ј), 0xA5 (Ґ), 0xA6 (¦), 0xA7 (§), 0xA9 (©), 0xAB («),
//                0xAC (¬), 0xAD (soft hyphen), 0xAE (®), 0xB1 (±), 0xB2 (І), 0xB3 (і),
//                0xB4 (ґ), 0xB5 (µ), 0xB6 (¶), 0xBB (»), 0xBC (ј), 0xBD (Ѕ), 0xBE (ѕ).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/dbf_table.h"

namespace norvik::dbf {

// The byte that stands for an untranslatable one.
inline constexpr unsigned char kNoCounterpart = '?';

// The 256-entry translation tables (index: source byte).
const unsigned char* Cp866To1251Table();
const unsigned char* Cp1251To866Table();

// The language driver byte (offset 29 of the header) written for a code page.
inline constexpr uint8_t LanguageByte(CodePage cp) { return cp == CodePage::k1251 ? 0xC9 : 0x26; }

// Translates n bytes from src into dst (which may be src) with one of the tables above.
inline void TranslateBytes(const unsigned char* table, const char* src, char* dst, size_t n) {
  for (size_t i = 0; i < n; ++i)
    dst[i] = static_cast<char>(table[static_cast<unsigned char>(src[i])]);
}

}  // namespace norvik::dbf
