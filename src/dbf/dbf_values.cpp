/*
 * Converts between the text of DBF number fields and C++ numbers, trims field texts and checks
 * dates. Number texts are trimmed, then split into sign, integer digits and fraction digits.
 * ParseInteger and FormatNumber work on those digits directly, so plain decimals keep full
 * precision there, and only exponent notation goes through a double. Parsers store into out only
 * on kOk, and FormatNumber fills dst only once the result is known to fit.
 */
#include "dbf/dbf_values.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace norvik::dbf::detail {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number in plain decimal notation: [sign] digits [. digits], at least one digit.
struct Decimal {
  bool neg = false;
  std::string_view int_digits;
  std::string_view frac_digits;
};

// Succeeds only when the pattern covers all of t, so "1e3" gives false and callers fall back to
// ParseFloat. "5." and ".5" pass, a lone "-" does not. The views in d point into t.
bool SplitDecimal(std::string_view t, Decimal& d) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) d.neg = t[i++] == '-';
  size_t b = i;
  while (i < t.size() && IsDigit(t[i])) ++i;
  d.int_digits = t.substr(b, i - b);
  if (i < t.size() && t[i] == '.') {
    size_t f = ++i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    d.frac_digits = t.substr(f, i - f);
  }
  return i == t.size() && (!d.int_digits.empty() || !d.frac_digits.empty());
}

void Fill(char* dst, int len, std::string_view text) {
  std::memset(dst, ' ', static_cast<size_t>(len));
  std::memcpy(dst + (len - static_cast<int>(text.size())), text.data(), text.size());
}

}  // namespace

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

Parse ParseFloat(std::string_view text, double& out) {
  std::string_view t = TrimBlanks(text);
  if (t.empty()) return Parse::kBlank;
  if (t[0] == '+') t.remove_prefix(1);
  // from_chars also takes "inf" and "nan"; a DBF number is digits.
  size_t first = (!t.empty() && t[0] == '-') ? 1 : 0;
  if (first >= t.size() || !(IsDigit(t[first]) || t[first] == '.')) return Parse::kBad;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) return Parse::kOverflow;
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return Parse::kBad;
  out = v;
  return Parse::kOk;
}

Parse ParseInteger(std::string_view text, int64_t& out) {
  std::string_view t = TrimBlanks(text);
  if (t.empty()) return Parse::kBlank;
  Decimal d;
  if (!SplitDecimal(t, d)) {
    // Exponent notation (F fields).
    double v = 0;
    Parse r = ParseFloat(t, v);
    if (r != Parse::kOk) return r;
    // The bound lies just under 2^63 (about 9.223e18), so llround always gets a value that int64_t
    // can hold.
    if (!(std::fabs(v) < 9.2e18)) return Parse::kOverflow;
    out = std::llround(v);
    return Parse::kOk;
  }
  // The negative side reaches one further: 9223372036854775808 passes with a minus sign and
  // overflows without it.
  const uint64_t limit = d.neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t m = 0;
  for (char c : d.int_digits) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests m * 10 + digit > limit without computing the product, which could wrap.
    if (m > (limit - digit) / 10) return Parse::kOverflow;
    m = m * 10 + digit;
  }
  if (!d.frac_digits.empty() && d.frac_digits[0] >= '5') {
    if (m == limit) return Parse::kOverflow;
    ++m;
  }
  // Negating in unsigned arithmetic also covers m = 2^63, which has no positive int64_t form.
  out = d.neg ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
  return Parse::kOk;
}

Format FormatNumber(std::string_view text, int len, int dec, char* dst) {
  std::string_view t = TrimBlanks(text);
  if (t.empty()) {
    std::memset(dst, ' ', static_cast<size_t>(len));
    return Format::kOk;
  }
  Decimal d;
  if (!SplitDecimal(t, d)) {
    double v = 0;
    Parse r = ParseFloat(t, v);
    if (r == Parse::kOverflow) return Format::kTooWide;
    if (r != Parse::kOk) return Format::kBad;
    // Fixed notation with dec decimals passes SplitDecimal, so the recursion goes one level deep
    // and has nothing left to round.
    std::string plain = fmt::format("{:.{}f}", v, dec);
    return FormatNumber(plain, len, dec, dst);
  }
  std::string_view ip = d.int_digits;
  while (!ip.empty() && ip[0] == '0') ip.remove_prefix(1);
  std::string digits(ip);
  std::string_view fp = d.frac_digits;
  for (int i = 0; i < dec; ++i) digits += i < static_cast<int>(fp.size()) ? fp[i] : '0';
  // "9.996" with dec 2 gives digits "999" and a next digit of 6: the nines become "000", a 1 goes
  // in front, and "1000" is later cut into "10" and "00".
  if (static_cast<int>(fp.size()) > dec && fp[dec] >= '5') {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i >= 0)
      ++digits[i];
    else
      digits.insert(digits.begin(), '1');
  }
  bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string_view all(digits);
  std::string_view int_part = all.substr(0, all.size() - dec);
  std::string out;
  if (d.neg && !zero) out += '-';
  out += int_part.empty() ? std::string_view("0") : int_part;
  if (dec > 0) {
    out += '.';
    out += all.substr(all.size() - dec);
  }
  // A field too narrow for the leading zero of a pure fraction (N(3,2): ".50") drops it.
  if (static_cast<int>(out.size()) > len && int_part.empty() && dec > 0) {
    // The index skips a sign: "-0.50" with dec 2 has length 5, so index 1 goes and "-.50" remains.
    out.erase(out.size() - dec - 2, 1);
  }
  if (static_cast<int>(out.size()) > len) return Format::kTooWide;
  Fill(dst, len, out);
  return Format::kOk;
}

Format FormatInteger(int64_t v, int len, int dec, char* dst) {
  // An int64_t takes at most 20 characters with its sign, so the conversion cannot run out of
  // room.
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return FormatNumber(std::string_view(buf, static_cast<size_t>(p - buf)), len, dec, dst);
}

bool ValidDate(std::string_view s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  auto num = [&](size_t b, size_t n) {
    int v = 0;
    for (size_t i = b; i < b + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  int y = num(0, 4), m = num(4, 2), dd = num(6, 2);
  if (y < 1 || m < 1 || m > 12 || dd < 1) return false;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years need the 400 rule: "19000229" is refused, "20000229" is accepted.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int dim = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return dd <= dim;
}

}  // namespace norvik::dbf::detail
