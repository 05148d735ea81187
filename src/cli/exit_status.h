// The exit statuses of the one-address commands (`correct TEXT`, `check TEXT`), which a
// script tells apart without reading the output:
//
//   0  sure: the address was found whole (mark 0, no error);
//   3  look at it: the result has a mark above 0 or the check found errors;
//   1  the command failed (a bad argument, no database, a fault).
//
//   norvik-cli correct "муром г, ленина ул 5" > out.txt || echo "look at it"
#pragma once

namespace norvik::cli {

inline constexpr int kSureStatus = 0;
inline constexpr int kLookAtItStatus = 3;

}  // namespace norvik::cli
