/*
 * Turns a serial day number and a spreadsheet format code into the date or time text, with Russian
 * month and day names. The code is first reduced to its format letters to decide whether it shows
 * a date at all. The number then becomes a calendar date with a time of day, the code is split
 * into tokens, and each token prints one part of the date or copies text. Only the code's first
 * section, up to ";", is used. A number that can't be shown as a date gives nullopt, and nothing
 * is thrown for it here.
 */
#include "tabular/xlsx_number_format.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

namespace norvik::tabular {

namespace {

// The part of a format code that is format, not text: letters outside quotes, escapes
// and brackets, lower-cased, with [h] [m] [s] kept as h m s.
std::string FormatLetters(const std::string& code) {
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    // The sections after the first are formats for other kinds of value.
    if (c == ';') break;
    if (c == '"') {
      // Quoted text has to go, or the s in 0 "pcs" would make a plain number look like a date.
      while (++i < code.size() && code[i] != '"') {}
    } else if (c == '\\' || c == '_' || c == '*') {
      // The character after these is text or padding, so it is skipped with them.
      ++i;
    } else if (c == '[') {
      const std::size_t end = code.find(']', i);
      // [Red] adds nothing, so its d does not count as a day. With no closing bracket inside stays
      // empty and the scan ends.
      const std::string inside = code.substr(i + 1, end == std::string::npos ? 0 : end - i - 1);
      if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' ||
                              inside[0] == 'M' || inside[0] == 's' || inside[0] == 'S'))
        out += char(std::tolower(static_cast<unsigned char>(inside[0])));
      if (end == std::string::npos) break;
      i = end;
    } else {
      out += char(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// month and day count from 1; weekday is an index into kDaysShort and kDays.
struct Civil {
  int64_t year;
  int month, day, hour, minute, second, weekday;  // weekday: 0 Monday
};

// Days since 1970-01-01 to the civil date (Howard Hinnant's algorithm).
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  // Moves day 0 to 1 March of year 0. With years starting in March the leap day is the last day of
  // the year, and month lengths follow one rule. For z = 0 this gives 719468.
  z += 719468;
  // An era is 400 years, or 146097 days. 719468 falls in era 4 with doe 135080, which leads to yoe
  // 369 and y 1969.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March, five of them making 153 days. For 1970-01-01 doy is 306, so mp is
  // 10, d is 1 and m is 1.
  const int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next calendar year:
  // 1969 becomes 1970.
  if (m <= 2) ++y;
}

std::optional<Civil> CivilOf(double serial, bool date1904) {
  // Checked before the cast, since converting NaN, infinity or a huge double to an integer is
  // undefined.
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return std::nullopt;
  int64_t days = int64_t(std::floor(serial));
  int64_t secs = std::llround((serial - double(days)) * 86400.0);
  // Rounding to whole seconds can reach a full day: a fraction of .999999 is 86399.9 seconds and
  // rounds to 86400, which is 00:00:00 of the next day.
  if (secs >= 86400) {
    ++days;
    secs -= 86400;
  }
  Civil c{};
  if (!date1904 && days == 60) {  // the 1900 system's 29 February 1900
    c.year = 1900;
    c.month = 2;
    c.day = 29;
    // Wednesday, the day before Thursday 1 March 1900, which is day 61.
    c.weekday = 2;
  } else {
    // 1900 system: day 1 is 1900-01-01, and days after the invented leap day count one
    // more; 1904 system: day 0 is 1904-01-01.
    const int64_t unix_days = date1904 ? days - 24107 : days - (days > 60 ? 25569 : 25568);
    int64_t y;
    // Serial 46083 in the 1900 system is 46083 - 25569 = 20514 days after 1970-01-01, that is 2
    // March 2026.
    CivilFromDays(unix_days, y, c.month, c.day);
    c.year = y;
    // % keeps the sign of a negative day number, so 7 is added first; the 3 is Thursday's index.
    // Day 20514 leaves 4, and (4 + 7 + 3) % 7 is 0, Monday.
    c.weekday = int(((unix_days % 7) + 7 + 3) % 7);  // 1970-01-01 was a Thursday
  }
  c.hour = int(secs / 3600);
  c.minute = int(secs / 60 % 60);
  c.second = int(secs % 60);
  return c;
}

// Month and day names as the cells hold text: UTF-8 bytes, spelled out so that the file
// means the same whatever code page its literals are compiled in (янв, фев, ... вс).
const char* const kMonthsShort[] = {
    "\xd1\x8f\xd0\xbd\xd0\xb2", "\xd1\x84\xd0\xb5\xd0\xb2", "\xd0\xbc\xd0\xb0\xd1\x80",
    "\xd0\xb0\xd0\xbf\xd1\x80", "\xd0\xbc\xd0\xb0\xd0\xb9", "\xd0\xb8\xd1\x8e\xd0\xbd",
    "\xd0\xb8\xd1\x8e\xd0\xbb", "\xd0\xb0\xd0\xb2\xd0\xb3", "\xd1\x81\xd0\xb5\xd0\xbd",
    "\xd0\xbe\xd0\xba\xd1\x82", "\xd0\xbd\xd0\xbe\xd1\x8f", "\xd0\xb4\xd0\xb5\xd0\xba"};
const char* const kMonths[] = {"\xd1\x8f\xd0\xbd\xd0\xb2\xd0\xb0\xd1\x80\xd1\x8c",
                               "\xd1\x84\xd0\xb5\xd0\xb2\xd1\x80\xd0\xb0\xd0\xbb\xd1\x8c",
                               "\xd0\xbc\xd0\xb0\xd1\x80\xd1\x82",
                               "\xd0\xb0\xd0\xbf\xd1\x80\xd0\xb5\xd0\xbb\xd1\x8c",
                               "\xd0\xbc\xd0\xb0\xd0\xb9",
                               "\xd0\xb8\xd1\x8e\xd0\xbd\xd1\x8c",
                               "\xd0\xb8\xd1\x8e\xd0\xbb\xd1\x8c",
                               "\xd0\xb0\xd0\xb2\xd0\xb3\xd1\x83\xd1\x81\xd1\x82",
                               "\xd1\x81\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8f\xd0\xb1\xd1\x80\xd1\x8c",
                               "\xd0\xbe\xd0\xba\xd1\x82\xd1\x8f\xd0\xb1\xd1\x80\xd1\x8c",
                               "\xd0\xbd\xd0\xbe\xd1\x8f\xd0\xb1\xd1\x80\xd1\x8c",
                               "\xd0\xb4\xd0\xb5\xd0\xba\xd0\xb0\xd0\xb1\xd1\x80\xd1\x8c"};
const char* const kDaysShort[] = {"\xd0\xbf\xd0\xbd", "\xd0\xb2\xd1\x82", "\xd1\x81\xd1\x80",
                                  "\xd1\x87\xd1\x82", "\xd0\xbf\xd1\x82", "\xd1\x81\xd0\xb1",
                                  "\xd0\xb2\xd1\x81"};
const char* const kDays[] = {
    "\xd0\xbf\xd0\xbe\xd0\xbd\xd0\xb5\xd0\xb4\xd0\xb5\xd0\xbb\xd1\x8c\xd0\xbd\xd0\xb8\xd0\xba",
    "\xd0\xb2\xd1\x82\xd0\xbe\xd1\x80\xd0\xbd\xd0\xb8\xd0\xba",
    "\xd1\x81\xd1\x80\xd0\xb5\xd0\xb4\xd0\xb0",
    "\xd1\x87\xd0\xb5\xd1\x82\xd0\xb2\xd0\xb5\xd1\x80\xd0\xb3",
    "\xd0\xbf\xd1\x8f\xd1\x82\xd0\xbd\xd0\xb8\xd1\x86\xd0\xb0",
    "\xd1\x81\xd1\x83\xd0\xb1\xd0\xb1\xd0\xbe\xd1\x82\xd0\xb0",
    "\xd0\xb2\xd0\xbe\xd1\x81\xd0\xba\xd1\x80\xd0\xb5\xd1\x81\xd0\xb5\xd0\xbd\xd1\x8c\xd0\xb5"};

// A run of one format letter, whose length picks the printed form, or literal text to copy.
struct Token {
  char kind;  // 'y' 'M' (month) 'n' (minute) 'd' 'h' 'H' (elapsed hours) 's' 'a' (AM/PM),
              // 0 for literal text
  int len = 0;
  std::string text;
};

// Works in two passes: the first splits the code and takes each m outside brackets for a month,
// the second turns some of them into minutes by their neighbours.
std::vector<Token> Tokens(const std::string& code) {
  std::vector<Token> t;
  auto literal = [&](const std::string& s) {
    // Adjacent pieces of text join into one token, so a "." before the zeros of a fraction is
    // found at the end of the last one.
    if (!t.empty() && t.back().kind == 0)
      t.back().text += s;
    else
      t.push_back({0, 0, s});
  };
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    const char l = char(std::tolower(static_cast<unsigned char>(c)));
    if (c == ';') break;
    if (c == '"') {
      std::string s;
      while (++i < code.size() && code[i] != '"') s += code[i];
      literal(s);
    } else if (c == '\\') {
      // A backslash at the very end has nothing to escape and is dropped.
      if (i + 1 < code.size()) literal(std::string(1, code[++i]));
    } else if (c == '_' || c == '*') {
      ++i;  // a padding character: nothing shown
    } else if (c == '[') {
      const std::size_t end = code.find(']', i);
      if (end == std::string::npos) break;
      const std::string inside = code.substr(i + 1, end - i - 1);
      // Only the first character in the brackets decides. Tags such as [$-419] or [Red] produce no
      // token.
      const char k = inside.empty() ? 0 : char(std::tolower(static_cast<unsigned char>(inside[0])));
      if (k == 'h') t.push_back({'H', int(inside.size()), {}});  // elapsed hours
      if (k == 's') t.push_back({k, int(inside.size()), {}});
      // Minutes at once, so the second pass leaves it alone.
      if (k == 'm') t.push_back({'n', int(inside.size()), {}});
      i = end;
    } else if (code.compare(i, 5, "AM/PM") == 0 || code.compare(i, 5, "am/pm") == 0) {
      // Tested before the single letters, or the M in "AM/PM" would become a month. Adding 4 here
      // and 1 in the loop passes its five characters.
      t.push_back({'a', 5, {}});
      i += 4;
    } else if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
      // Takes the whole run in either case: "yyyy" is one token of length 4.
      std::size_t j = i;
      while (j < code.size() && std::tolower(static_cast<unsigned char>(code[j])) == l) ++j;
      t.push_back({l == 'm' ? 'M' : l, int(j - i), {}});
      i = j - 1;
    } else if (l == '0' && !t.empty() && t.back().kind == 0 && !t.back().text.empty() &&
               t.back().text.back() == '.') {
      // In "ss.00" the "." already ends a literal when the first 0 comes; it is taken back and the
      // remaining zeros are skipped.
      t.back().text.pop_back();  // fractions of a second are not shown
      while (i + 1 < code.size() && code[i + 1] == '0') ++i;
    } else if (c != '@') {
      literal(std::string(1, c));
    }
  }
  // m is minutes after an hour or before a second (literal text between them aside).
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Three or more m's are a month name, so only "m" and "mm" can mean minutes.
    if (t[i].kind != 'M' || t[i].len > 2) continue;
    // Looks only at the nearest token that is not text. In "dd.mm.yyyy h:mm" the first mm follows
    // d and stays a month, while the second follows h and becomes minutes.
    for (std::size_t j = i; j-- > 0;) {
      if (t[j].kind == 0) continue;
      if (t[j].kind == 'h' || t[j].kind == 'H') t[i].kind = 'n';
      break;
    }
    // Runs only while m is still a month: in "mm:ss" nothing stands before it, and the s after it
    // makes it minutes.
    for (std::size_t j = i + 1; j < t.size() && t[i].kind == 'M'; ++j) {
      if (t[j].kind == 0) continue;
      if (t[j].kind == 's') t[i].kind = 'n';
      break;
    }
  }
  return t;
}

}  // namespace

// A workbook refers to its built-in formats by id without spelling out their codes. The empty
// string for other ids is no date to IsDateFormat.
std::string DateFormatCode(int id) {
  switch (id) {
    case 14: return "dd.mm.yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "dd.mm.yyyy h:mm";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    default: return {};
  }
}

bool IsDateFormat(const std::string& code) {
  const std::string letters = FormatLetters(code);
  if (letters == "general") return false;
  // One such letter is enough: "h:mm" is a date format, "#,##0.00" is not.
  return letters.find_first_of("dmyhs") != std::string::npos;
}

// For example 46083.5 with "dd.mm.yyyy h:mm" in the 1900 system gives "02.03.2026 12:00".
std::optional<std::string> ShownDate(double serial, const std::string& code, bool date1904) {
  if (!IsDateFormat(code)) return std::nullopt;
  const std::optional<Civil> c = CivilOf(serial, date1904);
  // The range check in CivilOf still lets through a few serials that land in year 10000 or later,
  // above all in the 1904 system.
  if (!c || c->year > 9999) return std::nullopt;
  const std::vector<Token> tokens = Tokens(code);
  bool twelve = false;
  // Looked up before printing, because AM/PM usually stands after the hour whose form it changes.
  for (const Token& t : tokens) twelve = twelve || t.kind == 'a';
  std::string out;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case 0: out += t.text; break;
      case 'y':
        // One or two y's give 26 for 2026, three or more the full year.
        out += t.len <= 2 ? fmt::format("{:02}", c->year % 100) : fmt::format("{:04}", c->year);
        break;
      case 'M':
        if (t.len == 1)
          out += std::to_string(c->month);
        else if (t.len == 2)
          out += fmt::format("{:02}", c->month);
        else if (t.len == 3)
          out += kMonthsShort[c->month - 1];
        else
          out += kMonths[c->month - 1];
        break;
      case 'n':
        out += t.len == 1 ? std::to_string(c->minute) : fmt::format("{:02}", c->minute);
        break;
      case 'd':
        if (t.len == 1)
          out += std::to_string(c->day);
        else if (t.len == 2)
          out += fmt::format("{:02}", c->day);
        else if (t.len == 3)
          out += kDaysShort[c->weekday];
        else
          out += kDays[c->weekday];
        break;
      case 'h': {
        int h = c->hour;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        if (twelve) h = h % 12 == 0 ? 12 : h % 12;
        out += t.len == 1 ? std::to_string(h) : fmt::format("{:02}", h);
        break;
      }
      case 'H': out += std::to_string(int64_t(std::floor(serial)) * 24 + c->hour); break;
      case 's':
        out += t.len == 1 ? std::to_string(c->second) : fmt::format("{:02}", c->second);
        break;
      // Uses the 24-hour value, which the 'h' case leaves unchanged.
      case 'a': out += c->hour < 12 ? "AM" : "PM"; break;
    }
  }
  return out;
}

}  // namespace norvik::tabular
