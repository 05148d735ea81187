// The queries of the postal-index reconciliation (sent through the scratch query qTMP).
// Every value is a bound parameter.
#pragma once

namespace norvik::correct::sql {

// The region of a postal index: ?IDX is the index as a number.
inline constexpr const char* kRegionOfIndex =
    "select CODREG from CLADR2 Where IDX<=?IDX AND ?IDX<=IDXMAX ";
// "NAME SOCR" of a district (?CODREG, ?CODDISTR).
inline constexpr const char* kDistrictText =
    "select * from GET_OBJECT(?CODREG, ?CODDISTR, 0, 0, 0)";
// "NAME SOCR" of a town directly under its region (?CODREG, ?CODTOWN).
inline constexpr const char* kTownText = "select * from GET_OBJECT(?CODREG, 0, ?CODTOWN, 0, 0)";
// "NAME SOCR" of a region (?CODREG).
inline constexpr const char* kRegionText = "select * from GET_OBJECT(?CODREG, 0, 0, 0, 0)";
// The index range of a district (?CODREG, ?CODDISTR), or of the region when ?CODDISTR is 0.
inline constexpr const char* kDistrictIndex =
    "select IDX, IDXMAX from CLADR2 Where CODREG=?CODREG AND CODDISTR=?CODDISTR AND "
    "CODTOWN=0 AND CODPUNKT=0";

}  // namespace norvik::correct::sql
