// The text a workbook shows for a number cell with a date or time format: the cell's
// number format (a format code, or a built-in format's number) applied to the serial day
// number it stores. Only date and time formats are applied; a cell with any other format
// keeps its number as stored.
//
//   DateFormatCode(14)                          -> "dd.mm.yyyy" (the short date as a
//                                                  Russian office program shows it)
//   ShownDate(46083, "dd.mm.yyyy", false)       -> "02.03.2026"
//   ShownDate(46083.5, "yyyy-mm-dd hh:mm", false) -> "2026-03-02 12:00"
//   ShownDate(42, "0.00", false)                -> nullopt (not a date format)
//
// Format codes: the first section (before ";") is used; quoted text, backslash escapes and
// other characters are written as they are; [..] colours and conditions are skipped, [h]
// [m] [s] are elapsed hours, minutes and seconds; y yy yyyy, m mm (month, or minutes after
// an hour or before a second), mmm mmmm (Russian month names), d dd, ddd dddd (Russian day
// names), h hh, s ss, AM/PM. The 1900 date system counts day 1 as 1900-01-01 (its
// invented 1900-02-29 included); date1904 counts from 1904-01-01.
#pragma once
#include <optional>
#include <string>

namespace norvik::tabular {

// The code of a built-in date or time format (14 to 22, 45 to 47); empty for the others.
std::string DateFormatCode(int builtin_id);

// Whether code formats dates or times.
bool IsDateFormat(const std::string& code);

// The text shown for serial under code (UTF-8, like the cells' texts; code is UTF-8 too),
// when code is a date or time format and serial is a day the format can show (0 up to
// year 9999).
std::optional<std::string> ShownDate(double serial, const std::string& code, bool date1904);

}  // namespace norvik::tabular
