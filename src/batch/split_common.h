// What the two splitting runs share: their prompt and their optional part fields.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/address_parts.h"
#include "dbf/dbf_table.h"
#include "session/file_settings.h"

namespace norvik::batch {

// A field that may be missing: none for an empty name or one the table does not have.
std::optional<dbf::Field> OptionalField(dbf::Table& t, const std::string& name);

// Writes text into f when the field exists (throws the table layer's dbf::Error when the
// value does not fit a numeric field).
bool WriteIfPresent(std::optional<dbf::Field>& f, std::string_view text);

// The refusal of a splitting run whose table has none of the part fields named in f (nor
// any of more), P the table's path as the page names it: "P: в таблице нет ни одного поля под
// результат деления (IDXNEW, FREGN,
// ...)".
dbf::Error NoPartFields(const dbf::Table& t, const FileSettings& f,
                        const std::vector<std::string>& more);

// "Начать разделение реквизитов адреса из поля "S" таблицы P?" for the source field S
// and the table path P of f.
std::string DividePrompt(const FileSettings& f);

// The fields receiving the parts of an address, each optional.
struct PartFields {
  std::optional<dbf::Field> index, region, district, town, locality, street, house, building, flat;
  // Looks up the fields named in f (edtIDXCF, cbxFREGN, edtFDIST ... edtFFLAT).
  void Resolve(dbf::Table& t, const FileSettings& f);
  // True when the table has at least one of them.
  bool Any() const;
  // Writes the parts r gives each field into the fields present; the street is parts
  // r.PosStreet to r.m joined by ",". Position 0 (a role not found) empties its field.
  // The record is being edited.
  // False when a part was cut to fit its field (SetWholeText).
  bool Write(const PartList& p, const PartRoles& r);
};

}  // namespace norvik::batch
