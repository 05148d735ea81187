// An address as the classifier names it, written as the JSON "parts" of an answer:
//
//   {"index": 602254,
//    "region":   {"code": "330000000000000", "name": "ВЛАДИМИРСКАЯ", "socr": "ОБЛ",
//                 "text": "ВЛАДИМИРСКАЯ ОБЛ"},
//    "district": null,
//    "town":     {"code": "330000050000000", "name": "МУРОМ", "socr": "Г", "text": "МУРОМ Г"},
//    "locality": null,
//    "street":   {"code": "330000050000023", ... "text": "СОВЕТСКАЯ УЛ"},
//    "house": "Д 5", "building": "", "flat": ""}
//
// The index is a number, null when there is none. Each level that has a code above 0 gives
// the object with the codes down to it (deeper codes 0): its 15-digit code, its name, its
// type and the classifier's "NAME SOCR" (empty when the classifier has no such object); a
// level without a code is null. The fields are those of the match engine's JSON. House, building
// and flat are normalised as the classifier's text writes them. Texts are UTF-8.
#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

#include "session/session.h"
#include "text/kladr_types.h"

namespace norvik::service {

// The level names of the parts, region to street.
inline constexpr const char* kLevelNames[5] = {"region", "district", "town", "locality", "street"};

// The parts of address. address_text: the classifier's text of it (GET_ADDRESS2), whose
// first item gives the index when address has none. Reads the classifier (s connected).
nlohmann::ordered_json PartsJson(Session& s, const TParsedAddress& address,
                                 std::string_view address_text);

}  // namespace norvik::service
