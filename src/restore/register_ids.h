// The address register's ids of what the restoration page shows, on a classifier imported
// by import-gar (norvik-cli restore's third line, the page's "ФИАС" box).
//
// Example:
//   std::string line = restore::RegisterIdsLine(s, page);  // "" on a KLADR classifier
#pragma once
#include <string>

#include "restore/restore_page.h"
#include "session/session.h"

namespace norvik::restore {

// "ФИАС <id>, дом <id>, ОКТМО <code>, ОКАТО <code>, индекс дома <index>" (cp1251) of the
// object of the page's code boxes (each read by its leading digits; none: 0) and of the
// house and building of edtNums ("house,building,flat"); "-" where the register has none.
// OKTMO and OKATO are the house's when the register has the house, else the object's. ""
// when the classifier has no register ids. Database faults propagate.
std::string RegisterIdsLine(Session& s, const TRestorePage& page);

}  // namespace norvik::restore
