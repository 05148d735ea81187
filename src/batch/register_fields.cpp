/*
 * Finds the register ids for an address's codes and house, and writes them into whichever of the
 * two fields the table has. Resolve has to come before Begin, because Begin turns writing on only
 * if a field was resolved and the classifier offers the ids. Until then Write does nothing.
 */
#include "batch/register_fields.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "batch/split_common.h"
#include "classifier/gar/gar_lookup.h"
#include "classifier/lookup_rules.h"
#include "session/session.h"

namespace norvik::batch {

RegisterIds RegisterIdsOf(Session& s, const TKladrCodes& codes, std::string_view house,
                          std::string_view building) {
  std::array<int32_t, 5> c{};
  bool any = false;
  for (int k = 0; k < 5; ++k) {
    // Negative codes count as absent: {77, -1, 0, 5, 0} is looked up as {77, 0, 0, 5, 0}.
    c[size_t(k)] = std::max(codes[k], 0);
    any = any || c[size_t(k)] > 0;
  }
  if (!any) return {};
  // (The lookup's statements stay prepared in the connection's cache from call to call.)
  classifier::GarLookup gar(s.Cls().Connection());
  std::optional<classifier::GarIds> ids = gar.House(c, house, building);
  if (!ids) ids = gar.Object(c);
  if (!ids) return {};
  return {ids->guid, ids->oktmo};
}

RegisterIds RegisterIdsOf(Session& s, const TParsedAddress& address) {
  // Copies, since the parts are normalised in place and the address is const.
  std::string house = address.House, corpus = address.Corpus, flat = address.Flat;
  lookup::NormaliseHouseParts(house, corpus, flat);
  return RegisterIdsOf(s, address.Codes, house, corpus);
}

void RegisterFields::Resolve(dbf::Table& t, const FileSettings& f) {
  fias_ = OptionalField(t, f.edtFIAS);
  oktmo_ = OptionalField(t, f.edtOKTMO);
}

void RegisterFields::Begin(Session& s) {
  active_ = Named() && classifier::GarLookup(s.Cls().Connection()).Available();
}

void RegisterFields::Write(const RegisterIds& ids) {
  if (!active_) return;
  WriteIfPresent(fias_, ids.fias);
  WriteIfPresent(oktmo_, ids.oktmo);
}

}  // namespace norvik::batch
