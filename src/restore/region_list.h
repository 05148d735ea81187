// The region list the restoration page starts with, before any database is read.
#pragma once
#include <string>
#include <vector>

namespace norvik::restore {

// The 94 preset lines of the region list: the blank line (a space, TAB, "0"), then the
// 93 regions in alphabetical order, each "NAME SOCR" TAB code. Three codes occur
// twice (52, 78, 86), under an old and a new name.
std::vector<std::string> PresetRegionList();

}  // namespace norvik::restore
