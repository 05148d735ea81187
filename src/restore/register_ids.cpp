/*
 * Builds one line of register ids from the text of the page's boxes. The codes are read as numbers
 * and the house and building cut out of edtNums, then GarLookup is asked for the object and the
 * house separately, so either may be missing and show as "-".
 */
#include "restore/register_ids.h"

#include <array>
#include <optional>

#include "classifier/gar/gar_lookup.h"

namespace norvik::restore {

namespace {

// Example: "33a" gives 33; an empty text, or one starting with a blank or a sign, gives 0. A
// number above 99999 gives 0 too, not its first digits.
int32_t LeadingNumber(const std::string& text) {
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    if (v > 99999) return 0;
  }
  return int32_t(v);
}

}  // namespace

std::string RegisterIdsLine(Session& s, const TRestorePage& page) {
  classifier::GarLookup gar(s.Cls().Connection());
  if (!gar.Available()) return {};
  const std::array<int32_t, 5> codes = {LeadingNumber(page.edtCREGN), LeadingNumber(page.edtCDIST),
                                        LeadingNumber(page.edtCTOWN), LeadingNumber(page.edtCPNKT),
                                        LeadingNumber(page.edtCSTRT)};
  const std::string& nums = page.edtNums;
  const size_t comma = nums.find(',');
  const std::string house = nums.substr(0, comma);
  std::string building;
  if (comma != std::string::npos) {
    const size_t next = nums.find(',', comma + 1);
    // "5,2,14" gives house "5" and building "2"; without a second comma the building is all the
    // rest.
    building = nums.substr(comma + 1, next == std::string::npos ? next : next - comma - 1);
  }
  const std::optional<classifier::GarIds> object = gar.Object(codes);
  const std::optional<classifier::GarIds> h = gar.House(codes, house, building);
  // Chosen as a whole: a house found without an OKTMO shows "-", not the object's code.
  const classifier::GarIds* params = h ? &*h : object ? &*object : nullptr;
  auto or_dash = [](const std::string& v) { return v.empty() ? std::string("-") : v; };
  return "ФИАС " + (object ? object->guid : "-") + ", дом " + (h ? h->guid : "-") + ", ОКТМО " +
         or_dash(params ? params->oktmo : "") + ", ОКАТО " + or_dash(params ? params->okato : "") +
         ", индекс дома " + (h && h->postal_index > 0 ? std::to_string(h->postal_index) : "-");
}

}  // namespace norvik::restore
