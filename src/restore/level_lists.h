// The queries that fill the restoration page's pick lists, level by level.
#pragma once
#include "classifier/fb/query.h"
#include "text/kladr_types.h"

namespace norvik::restore {

// Pick-list levels: the code box and the list of each.
enum Level { kRegion = 0, kDistrict = 1, kTown = 2, kPunkt = 3, kStreet = 4 };

// Runs on q the query of the objects of one level below the given codes, each row
// NAME, SOCR, then the level's code and the codes below it (FillCodeList reads the
// first three columns):
//   kRegion    every region (codes unused);
//   kDistrict  the districts of region CODREG;
//   kTown      the towns of CODREG, CODDISTR (district 0: towns directly under the region);
//   kPunkt     the localities of CODREG, CODDISTR, CODTOWN, by name, type and code;
//   kStreet    the streets of CODREG..CODPUNKT, by name, type and code.
// Codes are bound as integer parameters. Leaves q on its first row. Throws fb::Error.
void OpenLevelList(fb::Query& q, Level level, const TKladrCodes& codes);

}  // namespace norvik::restore
