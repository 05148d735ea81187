// Builds the classifier database from the state address register (GAR) as it is
// published: XML files by region.
//
// Input: GAR_DIR with the dictionaries AS_ADDR_OBJ_TYPES_*, AS_OBJECT_LEVELS_*,
// AS_HOUSE_TYPES_* and AS_PARAM_TYPES_* at the top and a folder per region code (01..99)
// holding AS_ADDR_OBJ_*, AS_ADM_HIERARCHY_*, AS_ADDR_OBJ_PARAMS_* and, when the region
// has houses, AS_HOUSES_* and AS_HOUSES_PARAMS_* (AS_MUN_HIERARCHY_*, AS_APARTMENTS_*,
// AS_REESTR_OBJECTS_* and the rest are not needed and not read). GAR_DIR may also be a
// region folder itself, with the dictionaries one level up.
//
// What is taken: actual and active objects (ISACTUAL 1, ISACTIVE 1) of levels 1..8 and
// houses; the active items of the administrative hierarchy, which place every object and
// house under its parent; the parameters in force today: CODE (the KLADR code),
// OKATO, OKTMO and the postal index. Versions of an object that are no longer actual
// (ISACTUAL 0, ISACTIVE 1) under another name become its former names.
//
// Output: the same database the KLADR importer builds (the objects get the KLADR codes
// their CODE parameter gives; an object without one gets free codes under its parent),
// with the register's ids beside it in CLGAROBJ and CLGARHOUSE. The tables are built by
// the KLADR importer from KLADR-layout DBF files written in a folder beside OUT
// (OUT.gar-part, removed at the end), so both imports give the match engine the same
// index for the same objects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "classifier/import/kladr_import.h"

namespace norvik::classifier {

struct GarImportOptions {
  std::string gar_dir;
  std::string out_path;
  std::vector<std::string> regions;  // region folders to read ("33"); empty: all
  bool force = false;
};

struct GarImportCounts {
  int64_t regions = 0;
  int64_t objects = 0;  // actual objects placed in the tree (CLGAROBJ rows)
  int64_t objects_with_code = 0;  // of them, with a CODE parameter
  int64_t houses = 0;  // CLGARHOUSE rows
  int64_t not_actual = 0;  // object and house rows skipped: not actual or not active
  int64_t orphans = 0;  // actual objects and houses under no placed parent
  int64_t former_names = 0;  // old versions of actual objects under another name
  ImportCounts kladr;  // what the KLADR tables got
};

// Runs the import. Throws ImportError (Russian messages naming the file). The embedded
// engine must already be configured (fb::UsePrivateConfig).
GarImportCounts ImportGar(const GarImportOptions& options, const ImportProgress& progress = {});

}  // namespace norvik::classifier
