// Classifier codes and the parsed address: plain value records, copied whole.
#pragma once
#include <cstdint>
#include <string>

namespace norvik {

// The five-level classifier code of an object. 0 means "no object at that level";
// the correction engines use -1 for "not set yet".
struct TKladrCodes {
  int32_t CODREG = 0;  // region, two digits
  int32_t CODDISTR = 0;  // district, three digits
  int32_t CODTOWN = 0;  // town, three digits
  int32_t CODPUNKT = 0;  // locality, three digits
  int32_t CODSTREET = 0;  // street, four digits

  // Level access 0..4 (CODREG..CODSTREET). Precondition: 0 <= level <= 4; any other
  // level is taken as the street.
  int32_t& operator[](int level) {
    switch (level) {
      case 0: return CODREG;
      case 1: return CODDISTR;
      case 2: return CODTOWN;
      case 3: return CODPUNKT;
      default: return CODSTREET;
    }
  }
  int32_t operator[](int level) const { return const_cast<TKladrCodes&>(*this)[level]; }
  void Fill(int32_t v) { CODREG = CODDISTR = CODTOWN = CODPUNKT = CODSTREET = v; }
  bool operator==(const TKladrCodes&) const = default;
};

// Width of the house, building and flat texts; longer values are cut.
inline constexpr std::size_t kHousePartWidth = 15;

// A parsed address. House, Corpus and Flat hold at most kHousePartWidth bytes (cp1251);
// use SetHousePart to keep that invariant.
struct TParsedAddress {
  TKladrCodes Codes;
  int32_t Index = 0;  // postal index, 0 = none
  std::string House;
  std::string Corpus;  // building
  std::string Flat;
  bool operator==(const TParsedAddress&) const = default;
};

// Assigns at most kHousePartWidth bytes of value to part.
inline void SetHousePart(std::string& part, std::string_view value) {
  part.assign(value.substr(0, kHousePartWidth));
}

}  // namespace norvik
