/*
 * Maps the part-field names of the settings onto the columns a table really has, and writes a
 * split address into them. PartFields::Resolve has to run first; Any then tells whether there is
 * anything to write to, and NoPartFields builds the error for when there is not. Write sends each
 * part through WriteIfPresent, which skips absent columns.
 */
#include "batch/split_common.h"

#include "batch/run_frame.h"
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

bool WriteIfPresent(std::optional<dbf::Field>& f, std::string_view text) {
  // An absent field counts as written whole, so only a real cut gives false.
  return !f || SetWholeText(*f, text);
}

// Assigns every member, so resolving again for another table leaves no field of the earlier one
// behind.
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

bool PartFields::Any() const {
  return index || region || district || town || locality || street || house || building || flat;
}

dbf::Error NoPartFields(const dbf::Table& t, const FileSettings& f,
                        const std::vector<std::string>& more) {
  std::string names;
  // These are the nine roles Resolve looks up; a role added there must be added here for the
  // message to name it.
  for (const std::string* n : {&f.edtIDXCF, &f.cbxFREGN, &f.edtFDIST, &f.edtFTOWN, &f.edtFPNKT,
                               &f.edtFSTRT, &f.edtFHOUS, &f.edtFCORP, &f.edtFFLAT})
    if (!n->empty()) names += (names.empty() ? "" : ", ") + *n;
  for (const std::string& n : more)
    if (!n.empty()) names += (names.empty() ? "" : ", ") + n;
  return dbf::Error(f.fedtDBF + ": в таблице нет ни одного поля под результат деления (" + names +
                    ")");
}

bool PartFields::Write(const PartList& p, const PartRoles& r) {
  bool whole = WriteIfPresent(index, p[r.PosIndex]);
  // Unlike &&, &= evaluates its right side even when whole is already false, so a cut region does
  // not stop the later parts from being written.
  whole &= WriteIfPresent(region, p[r.PosRegion]);
  whole &= WriteIfPresent(district, p[r.PosDistrict]);
  whole &= WriteIfPresent(town, p[r.PosTown]);
  whole &= WriteIfPresent(locality, p[r.PosPunkt]);
  // Only the street may span several parts: with PosStreet 6 and m 7, parts 6 and 7 go into one
  // field.
  whole &= WriteIfPresent(street, JoinPartRange(p, r.PosStreet, r.m));
  whole &= WriteIfPresent(house, p[r.PosHouse]);
  whole &= WriteIfPresent(building, p[r.PosCorpus]);
  whole &= WriteIfPresent(flat, p[r.PosFlat]);
  return whole;
}

}  // namespace norvik::batch
