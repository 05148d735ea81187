/*
 * Turns the session's field roles into lists of columns, each with the width and kind a run needs
 * before it writes. Every run's function fills a fresh list through Add, which drops roles left
 * empty, so settings can be passed in unchecked. Groups that several runs share sit in small
 * helpers. No table is consulted, and a name given to two roles is listed twice.
 */
#include "batch/run_writes.h"

namespace norvik::batch {

namespace {

constexpr int kText = 254;  // an address text
constexpr int kPart = 80;  // one part of a split address
// Ten characters hold the largest int32_t, 2147483647.
constexpr int kCode = 10;  // a classifier code level

void Add(std::vector<WrittenField>& w, const std::string& name, int width, bool integer = false) {
  if (!name.empty()) w.push_back({name, width, integer});
}

void AddParts(std::vector<WrittenField>& w, const FileSettings& f) {
  for (const std::string* p : {&f.cbxFREGN, &f.edtFDIST, &f.edtFTOWN, &f.edtFPNKT, &f.edtFSTRT,
                               &f.edtFHOUS, &f.edtFCORP, &f.edtFFLAT})
    Add(w, *p, kPart);
  // The index stays out of the loop above because it is an integer of width 6, not text of width
  // kPart.
  Add(w, f.edtIDXCF, 6, true);
}

void AddCodes(std::vector<WrittenField>& w, std::initializer_list<const char*> names) {
  for (const char* n : names) Add(w, n, kCode, true);
}

// The address register's FIAS id and OKTMO code (import-gar classifiers).
void AddRegisterIds(std::vector<WrittenField>& w, const FileSettings& f) {
  Add(w, f.edtFIAS, 36);
  Add(w, f.edtOKTMO, 11);
}

}  // namespace

std::vector<WrittenField> AddressRunWrites(const FileSettings& f) {
  std::vector<WrittenField> w;
  // With edtFNewAdres empty the run overwrites its source, so that field must hold a full address
  // text; with both named, only the target is listed.
  Add(w, f.edtFNewAdres.empty() ? f.edtFAdres : f.edtFNewAdres, kText);
  Add(w, f.edtFErrCount, 1, true);
  AddRegisterIds(w, f);
  return w;
}

std::vector<WrittenField> CorrectIdxWrites(const FileSettings& f) {
  std::vector<WrittenField> w;
  Add(w, f.edtIDXCF, 6, true);
  return w;
}

std::vector<WrittenField> ReplaceOnlyWrites(const FileSettings& f) {
  std::vector<WrittenField> w;
  Add(w, f.edtFAdres, kText);
  return w;
}

std::vector<WrittenField> DivideAdrWrites(const FileSettings& f) {
  std::vector<WrittenField> w;
  Add(w, f.edtFErrCount, 1, true);
  AddParts(w, f);
  Add(w, f.edtKLADR, 15);
  // Naming the field is not enough: with updating off, no column is requested that the run would
  // leave unfilled.
  if (f.chkUpdateOKATO) Add(w, f.edtOKATO, 11);
  AddRegisterIds(w, f);
  return w;
}

std::vector<WrittenField> DivideStrWrites(const FileSettings& f) {
  std::vector<WrittenField> w;
  AddParts(w, f);
  return w;
}

std::vector<WrittenField> SetNspWrites(const FileSettings& f) {
  std::vector<WrittenField> w;
  AddCodes(w, {"CODREG", "CODDIST", "CODTOWN", "CODPNKT"});
  Add(w, "NNAME", kText);
  Add(w, f.edtFErrCount, 1, true);
  return w;
}

std::vector<WrittenField> SetUlcWrites(const FileSettings& f) {
  // Starts from the settlement list, so a column added to SetNspWrites is requested here too.
  std::vector<WrittenField> w = SetNspWrites(f);
  AddCodes(w, {"CODSTRT"});
  Add(w, "IDX", 6, true);
  if (!f.edtFNewAdres.empty()) Add(w, f.edtFNewAdres, kText);
  return w;
}

std::vector<WrittenField> CorrectPostWrites(const FileSettings& f) {
  std::vector<WrittenField> w;
  // The first name differs from the CODREG of SetNspWrites, so the two code lists are not
  // interchangeable.
  AddCodes(w, {"CODREGN", "CODDIST", "CODTOWN", "CODPNKT"});
  Add(w, f.edtFNewAdres, kText);
  return w;
}

// Member pointers let a caller read each role from whichever FileSettings it holds, as f.*role. A
// role added to FileSettings has to be added here by hand.
std::vector<std::string FileSettings::*> FieldRoles() {
  return {&FileSettings::edtFAdres, &FileSettings::edtFNewAdres, &FileSettings::edtFErrCount,
          &FileSettings::edtIDXF,   &FileSettings::edtADRF,      &FileSettings::edtIDXCF,
          &FileSettings::cbxFREGN,  &FileSettings::edtFDIST,     &FileSettings::edtFTOWN,
          &FileSettings::edtFPNKT,  &FileSettings::edtFSTRT,     &FileSettings::edtFHOUS,
          &FileSettings::edtFCORP,  &FileSettings::edtFFLAT,     &FileSettings::edtKLADR,
          &FileSettings::edtOKATO,  &FileSettings::edtFIAS,      &FileSettings::edtOKTMO};
}

}  // namespace norvik::batch
