// The record check of a match index read from a file: every reference a record holds
// (an object's name, type, parent and ranges of streets and houses, a name's object and
// text, a key's name, the bucket directories) bounded by the section it points into, so
// that the engine never follows one out of the file, and no parent chain loops.
//
//   std::string fault = CheckIndexRecords(index);
//   if (!fault.empty()) ...  // refuse the index: fault says which record, in Russian
//
// The layout of the file (its sections and checksums) is checked before, by
// LoadMatchIndex; this check reads every record once (about 0.1 s on the national
// classifier).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "match/match_index.h"

namespace norvik::match {

// "" when every record's references lie inside the index, else the first fault found
// (cp1251, Russian).
std::string CheckIndexRecords(const MatchIndex& index);

// The bytes of a cache file checked as LoadMatchIndex checks a file (layout, checksums,
// records) and, when sound, an index over a copy of them; nullptr with the fault in
// *fault otherwise. For tests and the fuzz target.
std::shared_ptr<const MatchIndex> IndexFromBytes(std::string_view bytes, std::string* fault);

// Writes the checksums of the header and sections of a cache file's bytes anew, so that a
// test or the fuzz target reaches the record check with bytes it changed. Bytes shorter
// than the header, or with sections outside them, are left as they are.
void SealIndexBytes(std::string& bytes);

// Where each section of a cache file's bytes lies, as its header says (none when the bytes
// are shorter than the header). For tests.
struct SectionPlace {
  std::string name;
  uint64_t offset = 0, size = 0;
};
std::vector<SectionPlace> IndexSectionPlaces(std::string_view bytes);

}  // namespace norvik::match
