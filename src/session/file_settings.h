// The field roles and processing options of the table runs: what the page "Файл" holds.
// Runs read them when they start (chkReplace and chkNew again for every record), so the
// operator may change them between runs. Texts are cp1251 field names of the open table.
#pragma once
#include <string>

#include "dbf/dbf_table.h"

namespace norvik {

struct FileSettings {
  std::string fedtDBF;  // full path of the table file, cp1251 like all page text
  std::string edtFAdres = "ADRFACT";  // source field; empty = the table's first field
  std::string edtFNewAdres = "ADRNEW";  // target field; empty = the source field
  std::string edtFErrCount = "MARK";  // error-mark field; empty = none
  std::string edtIDXF = "IDX";  // old postal index (postal-index correction)
  std::string edtADRF = "ADDRESS";  // address field of the postal-index correction
  std::string edtIDXCF = "IDXNEW";  // new postal index
  // Fields receiving the parts of a split address.
  std::string cbxFREGN = "FREGN";
  std::string edtFDIST = "FDIST";
  std::string edtFTOWN = "FTOWN";
  std::string edtFPNKT = "FPNKT";
  std::string edtFSTRT = "FSTRT";
  std::string edtFHOUS = "FHOUS";
  std::string edtFCORP = "FCORP";
  std::string edtFFLAT = "FFLAT";
  std::string edtKLADR = "FKLADR";  // 15-digit classifier code
  std::string edtOKATO = "FOKATO";  // OKATO code
  // The address register's FIAS id (the house's, else the deepest object's) and OKTMO code,
  // written by "Разбивка" on a classifier imported by import-gar; empty: not written.
  std::string edtFIAS;
  std::string edtOKTMO;

  // Processing options.
  bool chkReplace = false;  // find-and-replace pre-edit
  std::string edtFind = " КВАРТАЛ,";  // text to find (used as typed)
  std::string edtReplace = "-Й КВАРТАЛ,";
  bool chkFromStart = false;  // replace only: a match counts only at the start
  bool chkNew = false;  // word-index engine / street engine
  bool chkUseInfo = true;  // context correction engine
  bool chkMatch = false;  // "Коррекция" with the match engine (before the above)
  bool chkUpdateOKATO = false;
  bool chkCP1251 = false;  // tables opened afterwards are read as 1251
  // 866 named explicitly (the command line's --cp866; the page has no such box).
  bool cp866_named = false;
  // Workers doing the record work of the correcting and checking runs, each with a
  // classifier session of its own; 1: the run's own session only; 0: one per core.
  int jobs = 1;

  // The code page tables are opened and created with (the "windows cp" switch).
  // It applies to tables whose language byte names no code page.
  dbf::CodePage DefaultCodePage() const {
    return chkCP1251 ? dbf::CodePage::k1251 : dbf::CodePage::k866;
  }
  // A code page was named (not the default): a table whose byte names the other is refused.
  bool CodePageNamed() const { return chkCP1251 || cp866_named; }
};

}  // namespace norvik
