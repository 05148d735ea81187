// The state one correction run keeps while it rebuilds an address in the session's word
// list. All positions are 1-based item positions of FWords; 0 means none.
#pragma once
#include <cstdint>
#include <string>

#include "text/kladr_types.h"

namespace norvik::correct {

struct RunState {
  // Codes of the objects confirmed so far. The free engine owns its own record (codes
  // start at -1); the context engine points this at the caller's context.
  TParsedAddress* Found = nullptr;
  // Codes of the classifier row the postal index lies in (free engine: start 0;
  // context engine: start -1, relaxed level by level by the single-word step).
  TParsedAddress IndexCodes;
  std::string IndexText;  // the postal index as written (at most 6 characters)
  int32_t IndexValue = 0;
  int IndexPos = 0;
  bool IndexFound = false;
  bool CommaForm = false;  // more than 5 commas: one field per comma
  int PlaceFirst = 1;  // first item of the place part
  int PlaceLast = 0;  // last item of the place part (before the house-number tail)
  bool RegionFound = false;
  bool TownFound = false;
  bool StreetFound = false;
  // Free engine: a district type word was met. Context engine: the context came with a
  // district code (never changed during the run).
  bool DistrictTypeSeen = false;
  int Pos = 0, SegEnd = 0, ScanEnd = 0;  // cursor of the segment loop
  int NameStart = 0, NameEnd = 0;  // last name found
  int32_t NameIdn = 0;
  int TypePos = 0;  // last type word found
  int32_t TypeIds = 0;
  std::string TypeOrigText;
  bool IsRegionType = false, IsDistrictType = false;
};

}  // namespace norvik::correct
