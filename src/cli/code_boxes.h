// What the commands that take codes share: the code boxes typed as one option, and the check
// that the codes name a classifier object.
#pragma once
#include <string>
#include <vector>

#include "restore/restore_page.h"
#include "session/session.h"

namespace norvik::cli {

// The items of a list separated by ",": one more than there are commas, empty ones
// included ("" gives one empty item).
std::vector<std::string> SplitCodeItems(const std::string& codes);

// --codes "R,D,T,P,S": the texts of the region, district, town, locality and street boxes,
// as typed (UTF-8); an empty or missing item leaves its box empty. Sets the boxes without
// running their handlers. Throws std::runtime_error, naming the item and its level, for
// more than five items, an item that is not a whole number from 0 to 2147483647 (a sign
// or a blank in it included), or a character without a cp1251 form.
void SetCodeBoxes(restore::TRestorePage& page, const std::string& codes);

// The five code boxes' texts joined by ",".
std::string CodeBoxesText(restore::TRestorePage& page);

// The level's name as the commands spell it: region, district, town, locality, street.
const char* LevelName(restore::Level level);

// The level's name in the genitive, for messages (cp1251): "региона", "района", "города",
// "населенного пункта", "улицы".
const char* LevelOfName(restore::Level level);

// True when the classifier has an object with exactly these codes (its address text is
// not empty). Connects; closes the lookup queries. Database faults propagate.
bool ObjectExists(Session& s, const TKladrCodes& codes);

// "R,D,T,P,S" of codes, for messages.
std::string CodesText(const TKladrCodes& codes);

}  // namespace norvik::cli
