// The fields of the address register's ids (the roles edtFIAS and edtOKTMO): what the
// table runs "Разбивка", "Коррекция" and "Check DBF" write into them for the address found.
// Only a classifier imported by import-gar has the ids; on one imported from KLADR, and
// when neither role names a field of the table, nothing is written.
//
// Example (a run working on several sessions):
//   RegisterFields reg;
//   reg.Resolve(t, s.file);                 // the fields, when the table has them
//   reg.Begin(s);                           // the classifier has the ids?
//   if (reg.Active()) ids = RegisterIdsOf(w, codes, house, building);  // on worker w
//   reg.Write(ids);                         // on the run's thread, with the record
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "dbf/dbf_table.h"
#include "session/file_settings.h"
#include "text/kladr_types.h"

namespace norvik {
class Session;
}

namespace norvik::batch {

// The FIAS id (the house's when the register has it, else the deepest object's) and the
// OKTMO code of an address; empty texts when the register has none.
struct RegisterIds {
  std::string fias, oktmo;
};

// The ids of the address with these codes and house (and building) as the classifier's or
// the engine's text gives them, read on s's own connection (a lookup made for this call:
// each worker reads on its own session, never on another's).
RegisterIds RegisterIdsOf(Session& s, const TKladrCodes& codes, std::string_view house,
                          std::string_view building);

// The ids of an address the check parsed: its house parts taken as the classifier's text
// takes them (a lone house number may lie in the flat part).
RegisterIds RegisterIdsOf(Session& s, const TParsedAddress& address);

class RegisterFields {
 public:
  // The fields named by f.edtFIAS and f.edtOKTMO that the table has.
  void Resolve(dbf::Table& t, const FileSettings& f);
  // True when the table has either field.
  bool Named() const { return fias_.has_value() || oktmo_.has_value(); }
  // On the run's connected session: whether the classifier has the register's ids.
  void Begin(Session& s);
  // Named, and the classifier has the ids: the run looks them up and writes them.
  bool Active() const { return active_; }
  // Writes ids into the fields present (the record in edit); nothing unless Active.
  void Write(const RegisterIds& ids);

 private:
  std::optional<dbf::Field> fias_, oktmo_;
  bool active_ = false;
};

}  // namespace norvik::batch
