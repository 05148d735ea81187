/*
 * Matches an answer's object codes and house number to rows of CLGAROBJ and CLGARHOUSE and writes
 * the ids found into the answer's JSON. The constructor probes for register rows and only then
 * prepares the two queries, so each lookup tests available_ before touching them. AddToJson drives
 * the rest: it looks up the object of each part, then the house under the deepest coded one.
 * Database texts are cp1251 and JSON is UTF-8, so texts are converted on the way in and out.
 */
#include "classifier/gar/gar_lookup.h"

#include <nlohmann/json.hpp>

#include "classifier/gar/kladr_code.h"
#include "classifier/import/type_words.h"
#include "text/utf8_cp1251.h"

namespace norvik::classifier {

namespace {

// Ordered from the outermost level to the deepest; AddToJson relies on this, as the last level
// with a readable code wins.
constexpr const char* kLevels[5] = {"region", "district", "town", "locality", "street"};

// Columns follow the two SELECT lists: with KLADRCODE at 3, OKATO, OKTMO and POSTINDEX are 4, 5
// and 6, without it 3, 4 and 5. A changed list must be matched here.
GarIds Read(fb::Query& q, bool with_code) {
  GarIds g;
  g.objectid = q.Int64(1);
  g.guid = q.Str(2);
  int col = 3;
  if (with_code) {
    g.kladr_code = q.IsNull(col) ? std::string() : q.Str(col);
    ++col;
  }
  g.okato = q.IsNull(col) ? std::string() : q.Str(col);
  g.oktmo = q.IsNull(col + 1) ? std::string() : q.Str(col + 1);
  g.postal_index = q.IsNull(col + 2) ? 0 : q.Int(col + 2);
  return g;
}

// The number as the register writes it: upper case, without a type word in front
// ("Д 5", "ДОМ 5", "Д.5" -> "5"; "КОРП 2", "К.2" -> "2").
std::string BareNumber(std::string_view text, std::initializer_list<std::string_view> words) {
  std::string s = NormalizeName(text);
  for (std::string_view w : words) {
    // A word counts only when a space or dot follows it, so a number that merely begins with the
    // same letter stays whole. At most one word is removed.
    if (s.size() > w.size() && s.compare(0, w.size(), w) == 0 &&
        (s[w.size()] == ' ' || s[w.size()] == '.')) {
      s.erase(0, w.size());
      while (!s.empty() && (s.front() == ' ' || s.front() == '.')) s.erase(0, 1);
      break;
    }
  }
  return s;
}

}  // namespace

GarLookup::GarLookup(fb::Connection& conn) {
  try {
    // One row is enough to tell a filled table from an empty one. A Fault is passed on, so it is
    // not mistaken for a missing table.
    fb::Query probe(conn);
    probe.SetSQL("select first 1 OBJECTID from CLGAROBJ");
    probe.Execute();
    available_ = !probe.Eof();
  } catch (const fb::Fault&) { throw; } catch (const fb::Error&) {
    available_ = false;  // a classifier built before the register's tables
  }
  if (!available_) return;
  object_ = std::make_unique<fb::Query>(conn);
  object_->SetSQL(
      "select OBJECTID, OBJECTGUID, KLADRCODE, OKATO, OKTMO, POSTINDEX from CLGAROBJ where "
      "CODREG = ? and CODDISTR = ? and CODTOWN = ? and CODPUNKT = ? and CODSTREET = ?");
  house_ = std::make_unique<fb::Query>(conn);
  house_->SetSQL(
      "select OBJECTID, OBJECTGUID, OKATO, OKTMO, POSTINDEX from CLGARHOUSE where "
      "CODREG = ? and CODDISTR = ? and CODTOWN = ? and CODPUNKT = ? and CODSTREET = ? and "
      "HOUSENUM = ? and KORP = ?");
}

GarLookup::~GarLookup() = default;

std::optional<GarIds> GarLookup::Object(const std::array<int32_t, 5>& codes) {
  if (!available_) return std::nullopt;
  // Parameters count from 1. A negative code is bound as 0, the value of a level that is not set.
  for (int k = 0; k < 5; ++k) object_->SetParam(1 + k, int64_t{std::max(codes[size_t(k)], 0)});
  object_->Execute();
  std::optional<GarIds> out;
  if (!object_->Eof()) out = Read(*object_, true);
  object_->Close();
  return out;
}

std::optional<GarIds> GarLookup::House(const std::array<int32_t, 5>& codes, std::string_view house,
                                       std::string_view building) {
  if (!available_ || house.empty()) return std::nullopt;
  const std::string num = BareNumber(house, {"ДОМ", "Д"});
  const std::string korp = BareNumber(building, {"КОРПУС", "КОРП", "К"});
  // Longer texts are answered as not found without running the query.
  if (num.size() > 40 || korp.size() > 10) return std::nullopt;
  for (int k = 0; k < 5; ++k) house_->SetParam(1 + k, int64_t{std::max(codes[size_t(k)], 0)});
  house_->SetParam(6, num);
  house_->SetParam(7, korp);
  house_->Execute();
  std::optional<GarIds> out;
  if (!house_->Eof()) out = Read(*house_, false);
  house_->Close();
  return out;
}

std::string GarLookup::AddToJson(const std::string& json_line) {
  using nlohmann::ordered_json;
  if (!available_) return json_line;
  ordered_json j = ordered_json::parse(json_line, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object() || !j.contains("parts") || !j["parts"].is_object())
    return json_line;
  ordered_json& parts = j["parts"];
  auto text = [](const std::string& cp1251) {
    return cp1251.empty() ? ordered_json(nullptr) : ordered_json(Cp1251ToUtf8(cp1251));
  };
  std::optional<std::array<int32_t, 5>> deepest;
  std::optional<GarIds> deepest_ids;
  for (const char* level : kLevels) {
    if (!parts.contains(level) || !parts[level].is_object()) continue;
    ordered_json& part = parts[level];
    std::optional<std::array<int32_t, 5>> codes;
    if (part.contains("code") && part["code"].is_string())
      codes = ParseKladrCode(part["code"].get<std::string>());
    std::optional<GarIds> ids = codes ? Object(*codes) : std::nullopt;
    part["fias_id"] = ids ? text(ids->guid) : ordered_json(nullptr);
    // A deeper code replaces both values even when its lookup found nothing, so a street without a
    // row leaves deepest_ids empty rather than keeping its town's.
    if (codes) {
      deepest = codes;
      deepest_ids = ids;
    }
  }
  auto str = [&](const char* key) {
    return parts.contains(key) && parts[key].is_string()
               ? Utf8ToCp1251Lossy(parts[key].get<std::string>())
               : std::string();
  };
  std::optional<GarIds> house;
  if (deepest) house = House(*deepest, str("house"), str("building"));
  // All parameters come from one source: a house found without OKTMO gives null, not the street's
  // value.
  const GarIds* params = house ? &*house : deepest_ids ? &*deepest_ids : nullptr;
  parts["house_fias_id"] = house ? text(house->guid) : ordered_json(nullptr);
  parts["house_index"] =
      house && house->postal_index > 0 ? ordered_json(house->postal_index) : ordered_json(nullptr);
  parts["oktmo"] = params ? text(params->oktmo) : ordered_json(nullptr);
  parts["okato"] = params ? text(params->okato) : ordered_json(nullptr);
  // Indent -1 keeps the result on one line; invalid UTF-8 is replaced instead of throwing.
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace norvik::classifier
