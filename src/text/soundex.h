// The phonetic key of a name. The database function SOUNDEXC computes the identical key
// (src/classifier/schema.sql); a test holds the two to that over the whole sample classifier.
#pragma once
#include <string>
#include <string_view>

namespace norvik {

// Key of a cp1251 text: its first byte unchanged, then one code letter per run of
// consonants of the same sound group (vowels and signs separate runs, other bytes are
// dropped, digits kept). "" for an empty text. Never longer than the text.
std::string SoundExC(std::string_view text);

}  // namespace norvik
