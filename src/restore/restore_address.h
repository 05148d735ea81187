// The pure parts of "Restore Obj": the house numbers typed in one box and the classifier
// code of the deepest level given.
#pragma once
#include <string>
#include <string_view>

#include "text/kladr_types.h"

namespace norvik::restore {

// Splits the box "house,building,flat" into address.House, Corpus and Flat:
//   no ","     the whole text is the house;
//   otherwise  the house is the text before the first ","; of the rest (at most 99
//              characters after that comma) the text before its first "," is the building
//              and at most 99 characters after that comma the flat; a rest without ","
//              is the building.
// Each part is cut to 15 characters; nothing is trimmed. Parts not named stay as they are.
void SplitNums(std::string_view nums, TParsedAddress& address);

// The classifier code down to the deepest level that is not 0, built from the street
// upwards: the street in 4 digits when above 0; then the locality, town and district in 3
// digits and the region in 2, each put in front when above 0 or when something deeper is
// already written. All codes 0 (or negative): "".
std::string RestoredKladrCode(const TKladrCodes& codes);

}  // namespace norvik::restore
