// The sample classifier: pipe-separated UTF-8 text files (data/*.txt) turned into the
// KLADR distribution's DBF files, so that a sample database is built the way a user
// builds one from the real distribution (sample-dbf, then import).
//
// Text files: one record a line, fields in the DBF's order separated by "|", lines
// starting with "#" and blank lines ignored. socrbase.txt, kladr.txt and street.txt are
// required, doma.txt is optional. Output: SOCRBASE.DBF, KLADR.DBF, STREET.DBF (and
// DOMA.DBF) in code page 866 with the official layouts (all character fields); existing
// files are replaced.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"

namespace norvik::classifier {

// A malformed text file: the message names the file and the line.
class SampleError : public std::runtime_error {
 public:
  explicit SampleError(const std::string& what) : std::runtime_error(what) {}
};

struct KladrTableLayout {
  std::string text_file;  // e.g. "kladr.txt"
  std::string dbf_file;  // e.g. "KLADR.DBF"
  bool required;
  std::vector<dbf::FieldDef> fields;
};

// SOCRBASE, KLADR, STREET, DOMA, ALTNAMES.
const std::vector<KladrTableLayout>& KladrLayouts();

struct SampleCounts {
  int64_t socrbase = 0, kladr = 0, street = 0, doma = 0, altnames = 0;
};

// Converts data_dir/*.txt into out_dir/*.DBF (out_dir is created when missing). Throws
// SampleError, or dbf::Error when a file cannot be written.
SampleCounts WriteSampleDbf(const std::string& data_dir, const std::string& out_dir);

}  // namespace norvik::classifier
