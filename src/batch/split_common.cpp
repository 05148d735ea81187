/*
 * Finds and fills the optional fields that receive the parts of a split address. PartFields holds
 * the looked-up fields: Resolve has to run before Any or Write can tell which are there, and a
 * missing one stays an empty optional that Write passes over. When Any finds none, NoPartFields
 * can supply the error naming the fields that were looked for.
 */
#include "batch/split_common.h"

#include "text/text_routines.h"

namespace norvik::batch {

std::string DividePrompt(const FileSettings& f) {
  return "Начать разделение реквизитов адреса из поля " + Quoted(f.edtFAdres) + " таблицы " +
         f.fedtDBF + "?";
}

std::optional<dbf::Field> OptionalField(dbf::Table& t, const std::string& name) {
  if (name.empty()) return std::nullopt;
  return t.FindField(name);
}

void WriteIfPresent(std::optional<dbf::Field>& f, std::string_view text) {
  if (f) f->SetString(text);
}

// Every member is assigned, found or not, so resolving again for another table leaves no field of
// the previous one behind.
void PartFields::Resolve(dbf::Table& t, const FileSettings& f) {
  index = OptionalField(t, f.edtIDXCF);
  region = OptionalField(t, f.cbxFREGN);
  district = OptionalField(t, f.edtFDIST);
  town = OptionalField(t, f.edtFTOWN);
  locality = OptionalField(t, f.edtFPNKT);
  street = OptionalField(t, f.edtFSTRT);
  house = OptionalField(t, f.edtFHOUS);
  building = OptionalField(t, f.edtFCORP);
  flat = OptionalField(t, f.edtFFLAT);
}

// Tests whether the fields exist in the table, not whether they hold a value.
bool PartFields::Any() const {
  return index || region || district || town || locality || street || house || building || flat;
}

// Builds the error and leaves the throwing to the caller. Empty names are skipped without leaving
// a stray separator: "IDXNEW", "" and "FDIST" give "IDXNEW, FDIST".
dbf::Error NoPartFields(const dbf::Table& t, const FileSettings& f,
                        const std::vector<std::string>& more) {
  std::string names;
  for (const std::string* n : {&f.edtIDXCF, &f.cbxFREGN, &f.edtFDIST, &f.edtFTOWN, &f.edtFPNKT,
                               &f.edtFSTRT, &f.edtFHOUS, &f.edtFCORP, &f.edtFFLAT})
    if (!n->empty()) names += (names.empty() ? "" : ", ") + *n;
  for (const std::string& n : more)
    if (!n.empty()) names += (names.empty() ? "" : ", ") + n;
  return dbf::Error(f.fedtDBF + ": в таблице нет ни одного поля под результат деления (" + names + ")");
}

// p needs an entry at each position r names, including 0 for roles not found. If a value does not
// fit a numeric field, the throw leaves the earlier fields already set, so the caller has to
// cancel the record as a whole.
void PartFields::Write(const PartList& p, const PartRoles& r) {
  WriteIfPresent(index, p[r.PosIndex]);
  WriteIfPresent(region, p[r.PosRegion]);
  WriteIfPresent(district, p[r.PosDistrict]);
  WriteIfPresent(town, p[r.PosTown]);
  WriteIfPresent(locality, p[r.PosPunkt]);
  // The street alone may span several parts: with PosStreet 6 and m 7, parts 6 and 7 go into one
  // field.
  WriteIfPresent(street, JoinPartRange(p, r.PosStreet, r.m));
  WriteIfPresent(house, p[r.PosHouse]);
  WriteIfPresent(building, p[r.PosCorpus]);
  WriteIfPresent(flat, p[r.PosFlat]);
}

}  // namespace norvik::batch
