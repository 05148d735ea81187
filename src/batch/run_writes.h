// The fields each table run writes, so that a list file lacking them gets them as new
// columns before the run (list_file_run.h). Names are the page's field-role texts (cp1251)
// or the runs' fixed names; a role left empty adds nothing.
#pragma once
#include <string>
#include <vector>

#include "session/file_settings.h"

namespace norvik::batch {

struct WrittenField {
  std::string name;  // cp1251
  int width = 254;  // characters the column must hold
  bool integer = false;  // written as an integer (a number cell in a workbook)
};

// "Коррекция" and "Check DBF": the target (the source when empty), the mark field and the
// address register's fields (edtFIAS, edtOKTMO) when named.
std::vector<WrittenField> AddressRunWrites(const FileSettings& f);
// "Correct IDX": the new index field.
std::vector<WrittenField> CorrectIdxWrites(const FileSettings& f);
// "Только замена": the source field.
std::vector<WrittenField> ReplaceOnlyWrites(const FileSettings& f);
// "Разбивка": the mark, the part fields, the classifier code and (when on) the OKATO code.
std::vector<WrittenField> DivideAdrWrites(const FileSettings& f);
// "Деление": the part fields.
std::vector<WrittenField> DivideStrWrites(const FileSettings& f);
// "Set NSP", "Set ULC": the codes, the new name, the index (ULC) and the mark.
std::vector<WrittenField> SetNspWrites(const FileSettings& f);
std::vector<WrittenField> SetUlcWrites(const FileSettings& f);
// "Correct POST", "Correct POST2": the codes and the target field.
std::vector<WrittenField> CorrectPostWrites(const FileSettings& f);

// Every field-role text of the page (the names a list's columns may be given by).
std::vector<std::string FileSettings::*> FieldRoles();

}  // namespace norvik::batch
