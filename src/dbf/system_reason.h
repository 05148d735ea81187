// The operator's words for a system error number: the reason a file could not be opened,
// read or written, in Russian (cp1251), as the program's messages give it.
//
//   throw Error(path + ": не записан: " + SystemReason(errno));
//
// A full disk (ENOSPC), a quota (EDQUOT) and a size limit (EFBIG: `ulimit -f`) are all
// "no room to write"; each is named as what it is. Numbers without a text of their own
// give the system's text after "ошибка N".
#pragma once
#include <string>

namespace norvik::dbf {

std::string SystemReason(int err);

// True for the errors that mean no byte more can be written: ENOSPC, EDQUOT, EFBIG.
bool IsNoRoom(int err);

}  // namespace norvik::dbf
