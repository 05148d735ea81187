/*
 * Turns address codes, typed id lists and house parts into what the classifier lookups send: a
 * depth, SQL text and bound parameters. A lookup works out one depth, picks its filter line with
 * it and passes the same depth to BindContext, so the placeholders and the bound names agree. Word
 * ids follow the same pattern: the number parsed sets the number of placeholders. Only
 * BestTypePick keeps state between calls.
 */
#include "classifier/lookup_rules.h"

#include <charconv>
#include <limits>

#include "classifier/fb/query.h"
#include "text/text_bits.h"

namespace norvik::lookup {

int ContextDepth(const TKladrCodes& context) {
  // Codes 77, 0, 5, 0 stop at level 2 and give 3, so the district's 0 is compared too.
  for (int level = 3; level >= 0; --level)
    if (context[level] > 0) return level + 1;
  return 0;
}

int LikeContextDepth(const TKladrCodes& context) {
  // CODTOWN 3 with CODPUNKT 0 gives 4 here, where ContextDepth gives 3. The sum is widened so that
  // it cannot overflow.
  if (int64_t{context.CODTOWN} + context.CODPUNKT >= 1) return 4;
  if (context.CODDISTR > 0) return 2;
  if (context.CODREG > 0) return 1;
  return 0;
}

std::string JoinSql(std::string_view head, const LineFamily& lines, int depth,
                    std::string_view tail) {
  std::string sql(head);
  const char* line = (depth >= 0 && depth < int(lines.size())) ? lines[depth] : nullptr;
  if (line && *line) {
    sql += '\n';
    sql += line;
  }
  if (!tail.empty()) {
    sql += '\n';
    sql += tail;
  }
  return sql;
}

void BindContext(fb::Query& q, const TKladrCodes& context, int depth) {
  static const char* const kNames[4] = {"CODREG", "CODDISTR", "CODTOWN", "CODPUNKT"};
  // The cap at 4 keeps level inside kNames.
  for (int level = 0; level < depth && level < 4; ++level)
    q.SetParam(kNames[level], context[level]);
}

std::optional<std::vector<int32_t>> ParseIdList(std::string_view list) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::vector<int32_t> ids;
  size_t b = 0, e = list.size();
  while (b < e && blank(list[b])) ++b;
  while (e > b && blank(list[e - 1])) --e;
  if (b == e) return ids;
  list = list.substr(b, e - b);
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    std::string_view item = list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!item.empty() && blank(item.front())) item.remove_prefix(1);
    while (!item.empty() && blank(item.back())) item.remove_suffix(1);
    // Also catches a trailing comma: in "1," the second item starts at the end of the list and is
    // empty.
    if (item.empty()) return std::nullopt;
    std::string_view digits = item;
    if (digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
      if (c < '0' || c > '9') return std::nullopt;
    int64_t v = 0;
    // Parsing into 64 bits lets 2147483648 reach the range test below; longer numbers come back as
    // an error in ec.
    auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    if (ec != std::errc() || p != item.data() + item.size() ||
        v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      return std::nullopt;
    ids.push_back(int32_t(v));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return ids;
}

std::string IdListParam(std::size_t i) { return "W" + std::to_string(i); }

std::string IdListPlaceholders(std::size_t n) {
  std::string s;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i > 1) s += ',';
    s += '?';
    s += IdListParam(i);
  }
  return s;
}

namespace {

void Move(std::string& from, std::string& to) {
  SetHousePart(to, from);
  from.clear();
}

}  // namespace

void NormaliseHouseParts(std::string& house, std::string& corpus, std::string& flat) {
  for (std::string* part : {&house, &corpus, &flat})
    if (part->size() > kHousePartWidth) part->resize(kHousePartWidth);
  if (house.empty() && corpus.empty() && flat.empty()) return;
  if (!corpus.empty()) {
    // House "5" and corpus "12" become house "5" and flat "12".
    if (!house.empty() && flat.empty() && !StartsWith(corpus, "СТР") && !StartsWith(corpus, "КОРП"))
      Move(corpus, flat);
    else if (house.empty() && !flat.empty())
      Move(corpus, house);
  }
  // Must come after the corpus step, which may have filled house. A lone flat "7" becomes house
  // "7".
  if (house.empty() && corpus.empty()) Move(flat, house);
}

void BestTypePick::Offer(int32_t ids, int32_t codtown, int32_t codpunkt) {
  int64_t score = int64_t{codtown} * 1000 + codpunkt;
  // any_ lets a first row with score 0 win, although best_ also starts at 0.
  if (!any_ || score > best_) {
    any_ = true;
    best_ = score;
    ids_ = ids;
  }
}

BestTypeSql BestTypeSqlFor(const TKladrCodes& codes) {
  if (codes.CODREG <= 0) return {"select * from CLADR2 WHERE IDN=?IDN", 0};
  // A town with CODDISTR 0 takes this branch too, so only rows with district 0 match.
  if (codes.CODDISTR > 0 || codes.CODTOWN > 0)
    return {"select * from CLADR2 WHERE IDN=?IDN and CODREG=?CODREG and CODDISTR=?CODDISTR", 2};
  return {"select * from CLADR2 WHERE IDN=?IDN and CODREG=?CODREG", 1};
}

BestTypeSql BestTypeFirstSqlFor(const TKladrCodes& codes) {
  if (codes.CODREG <= 0)
    return {
        "select first 1 IDS from CLADR2 WHERE IDN=?IDN\n"
        "PLAN (CLADR2 ORDER CLADR2_BEST_NAME)\n"
        "ORDER BY IDN DESC, CODTOWN DESC, CODPUNKT DESC",
        0};
  // Keep these conditions in step with BestTypeSqlFor. Columns fixed by WHERE lead the ORDER BY
  // without changing the result, so that the sort can follow the index named in PLAN.
  if (codes.CODDISTR > 0 || codes.CODTOWN > 0)
    return {
        "select first 1 IDS from CLADR2 WHERE IDN=?IDN and CODREG=?CODREG and "
        "CODDISTR=?CODDISTR\n"
        "PLAN (CLADR2 ORDER CLADR2_BEST_DISTRICT)\n"
        "ORDER BY IDN DESC, CODREG DESC, CODDISTR DESC, CODTOWN DESC, CODPUNKT DESC",
        2};
  return {
      "select first 1 IDS from CLADR2 WHERE IDN=?IDN and CODREG=?CODREG\n"
      "PLAN (CLADR2 ORDER CLADR2_BEST_REGION)\n"
      "ORDER BY IDN DESC, CODREG DESC, CODTOWN DESC, CODPUNKT DESC",
      1};
}

}  // namespace norvik::lookup
