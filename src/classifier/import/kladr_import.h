// Builds the classifier database from the KLADR distribution files.
//
// Input: a folder with KLADR.DBF, STREET.DBF and SOCRBASE.DBF, and DOMA.DBF and
// ALTNAMES.DBF when present
// (code page 866; names are matched without regard to case). Output: a new embedded
// Firebird database with the schema of src/classifier/schema.sql and the data:
//   CLSOCR   one row per distinct upper-case SCNAME;
//   CLABBR   every SCNAME, its full name and the usual variants (TypeVariants), each with
//            the IDS of its type;
//   CLNAME   one row per distinct name (upper case, Ё written Е, otherwise as written);
//   CLWORDS, WLIST  the words of the names (letter and digit tokens of SplitWords) and
//            the reserved ids 1..24 (type_words.h);
//   CLADR2   every actual object (actuality digits 00) and street, with postal index
//            ranges, STATUS, LVL and the own-or-inherited index INDX;
//   CLATD    the OKATO code of every object and street that has one;
//   CLALTNAME the former names of renamed or moved objects: historical rows followed
//            through ALTNAMES.DBF (when present) or renamed in place (actuality 01);
//   CLHOUSE  the house lists of DOMA.DBF with their postal indexes.
//
// The input is read and checked in full before the database is created; the database is
// built as OUT.part and renamed to OUT at the end, so a failure never leaves a database
// behind and never touches an existing OUT. The tables load at once in groups, each on a
// connection of its own; then the indexes, the content checksum and the caller's
// after_load job run at once. The result is the same whatever the threads' timing: the
// rows of each table go in one order, and the checksum reads them in the order of their
// columns.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "classifier/fb/connection.h"
#include "classifier/import/type_words.h"

namespace norvik::classifier {

// A failure of the import: a missing or malformed input file (the message names the file
// and, where there is one, the record), an existing output without force, or a database
// error while building.
class ImportError : public std::runtime_error {
 public:
  explicit ImportError(const std::string& what) : std::runtime_error(what) {}
};

struct ImportOptions {
  std::string kladr_dir;  // folder of the DBF files
  std::string out_path;  // database file to create
  bool force = false;  // replace out_path when it exists
  int page_size = 16384;
  int commit_every = 50000;  // rows between CommitRetaining calls
  // Called once the KLADR rows are committed, in a write transaction of its own, before the
  // indexes and the content checksum are built: an importer built on this one (the address
  // register's) adds its own rows.
  std::function<void(fb::Connection&, fb::Transaction&)> extra_rows;
  // Run, when given, on a thread of its own as soon as every row is committed, while the
  // indexes and the content checksum are built; it may open the database params names
  // (the half-built OUT.part) and read the rows (not the indexes, not CLINFO). The import
  // waits for it before it finishes; what it throws fails the import.
  std::function<void(const fb::ConnectParams& params)> after_load;
};

struct ImportCounts {
  int64_t objects = 0;  // CLADR2 rows of levels 1..4
  int64_t streets = 0;  // CLADR2 rows of level 5
  int64_t houses = 0;  // DOMA rows whose indexes went into the ranges
  int64_t names = 0;  // CLNAME rows
  int64_t words = 0;  // CLWORDS rows, reserved ones included
  // The words of the names: CLWORDS rows without the reserved ids (what `summary` counts).
  int64_t NameWords() const { return words - (kFirstNameWordId - 1); }
  int64_t types = 0;  // CLSOCR rows
  int64_t abbreviations = 0;  // CLABBR rows
  int64_t okato = 0;  // CLATD rows
  int64_t historical = 0;  // KLADR and STREET rows skipped: actuality not 00
  int64_t duplicates = 0;  // actual rows skipped: their codes came earlier
  int64_t orphan_houses = 0;  // DOMA rows under no actual object or street
  int64_t former_names = 0;  // CLALTNAME rows: historical names of actual objects
  std::string content_checksum;  // the one stored in CLINFO
};

// Progress of a stage (text cp1251): done of total units (total 0: unknown).
using ImportProgress = std::function<void(std::string_view stage, int64_t done, int64_t total)>;

// Runs the import. Throws ImportError. The embedded engine must already be configured
// (fb::UsePrivateConfig).
ImportCounts ImportKladr(const ImportOptions& options, const ImportProgress& progress = {});

// The path of a file in dir whose name equals name without regard to case; "" when none.
std::string FindFileNoCase(const std::string& dir, std::string_view name);

}  // namespace norvik::classifier
