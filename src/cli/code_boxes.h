// What the restoration commands share: the code boxes typed as one option.
#pragma once
#include <string>

#include "restore/restore_page.h"

namespace norvik::cli {

// --codes "R,D,T,P,S": the texts of the region, district, town, locality and street boxes,
// as typed (UTF-8); an empty or missing item leaves its box empty. Sets the boxes without
// running their handlers. Throws std::runtime_error for more than five items or a
// character without a cp1251 form.
void SetCodeBoxes(restore::TRestorePage& page, const std::string& codes);

// The five code boxes' texts joined by ",".
std::string CodeBoxesText(restore::TRestorePage& page);

}  // namespace norvik::cli
