// The address register's ids of an answer, read from the classifier's CLGAROBJ and
// CLGARHOUSE (filled by import-gar; empty in a classifier imported from KLADR).
//
// Example:
//   GarLookup gar(conn);
//   if (gar.Available()) line = gar.AddToJson(line);  // a correct --json line
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"

namespace norvik::classifier {

// The register's ids and parameters of one object or house (cp1251 texts).
struct GarIds {
  int64_t objectid = 0;
  std::string guid;  // OBJECTGUID, the FIAS id
  std::string kladr_code;  // objects only; "" when the register gives none
  std::string okato, oktmo;
  int32_t postal_index = 0;
};

// Prepared lookups on one connection; not shared between threads (one per connection).
class GarLookup {
 public:
  explicit GarLookup(fb::Connection& conn);
  ~GarLookup();
  // The classifier has register ids (imported by import-gar).
  bool Available() const { return available_; }
  // The object with exactly these codes; nullopt when it has none.
  std::optional<GarIds> Object(const std::array<int32_t, 5>& codes);
  // The house `house` (and building) on the street or object with these codes.
  std::optional<GarIds> House(const std::array<int32_t, 5>& codes, std::string_view house,
                              std::string_view building);
  // An answer's JSON line (correct --json, /v1/correct) with the register's ids added: a
  // "fias_id" in each part of "parts" that has a "code", and in "parts" the house's
  // "house_fias_id" and "house_index", and "oktmo" and "okato" (the house's, else the
  // deepest object's); null where the register has none. The line is given back as it
  // is when the classifier has no register ids or the line has no parts.
  std::string AddToJson(const std::string& json_line);

 private:
  bool available_ = false;
  std::unique_ptr<fb::Query> object_, house_;
};

}  // namespace norvik::classifier
