// The address check engine: a comma-separated address against the classifier.
//
// The text is split into tokens; the house parts are peeled off its end (flat, then
// building, then house), and what remains is cut at the commas into segments: the postal
// index, and one segment per object with its name followed by its type abbreviation.
// Each object is looked up below the objects recognised before it; its codes are merged
// into the result, and any level where they contradict an earlier object is an error.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/check_address.h"
#include "classifier/address_hints.h"
#include "classifier/fb/error.h"
#include "session/session.h"
#include "text/text_bits.h"
#include "text/text_routines.h"
#include "text/word_list.h"

namespace norvik {

int CountEqualCodes(const TKladrCodes& a, const TKladrCodes& b) {
  int n = 0;
  while (n < 5 && a[n] == b[n]) ++n;
  return n;
}

namespace {

constexpr std::size_t kMaxCheckedText = 255;
// Objects of one name and type weighed against the rest of the address, when there are
// no more than this many of them.
constexpr std::size_t kMaxLookAhead = 64;
// The objects of a later segment's name those are compared with, at most.
constexpr std::size_t kMaxObjectsAfter = 1024;

// «"name","type"»
std::string QuotedPair(std::string_view a, std::string_view b) {
  return Quoted(a) + "," + Quoted(b);
}

// The house prefix words in their short form; "" for any other word.
std::string NormalisePrefix(std::string_view w) {
  if (w == "ДОМ") return "Д";
  if (w == "КВ" || w == "КВАРТИРА" || w == "КОМ") return "К";
  if (w == "КОР" || w == "КОРПУС") return "КОРП";
  if (w == "СТРОЕНИЕ") return "СТР";
  if (w == "ВЛАДЕНИЕ") return "ВЛД";
  return std::string(w);
}

bool IsHousePrefix(std::string_view p) {
  return p == "Д" || p == "К" || p == "СТР" || p == "КОРП" || p == "ВЛД";
}

// A one-letter building suffix: 'А'..'Й'.
bool IsLetterSuffix(const TWordItem& item) {
  if (item.Kind != kKindWord || item.Len != 1) return false;
  unsigned char c = static_cast<unsigned char>(item.Text()[0]);
  return c >= 0xC0 && c <= 0xC9;
}

bool IsNumberKind(uint8_t kind) { return kind == kKindNumber || kind == kKindNumberTail; }

void MovePart(std::string& from, std::string& to) {
  SetHousePart(to, from);
  from.clear();
}

// One pass of the house-part phase over W[1..last]. Returns false when the pass consumed
// nothing (the phase ends); otherwise lowers last and stores the part.
bool HousePartPass(TWordList& w, int& last, int pass, std::string& part) {
  int i = last;
  std::string value = w[i].Str();
  std::string prefix;
  bool consumed = false;
  bool number = false;

  if (value.empty()) {
    --i;  // a bare comma: the part stays empty
  } else if (value == "Б/Н" && (i == 1 || w[i - 1].Sep == kSepComma)) {
    value = "Б/Н";  // «без номера» in a part of its own: the house as written
    --i;
  } else {
    if (IsLetterSuffix(w[i])) {
      --i;
      consumed = true;
    }
    if (i >= 1 && IsNumberKind(w[i].Kind)) {
      if (consumed) value = w[i].Str() + " " + value;  // «12 А»
      --i;
      consumed = true;
      number = true;
    }
    // The word before what was taken is examined as a prefix word unless it ends a
    // segment. With nothing taken, only the first pass looks at the last token itself.
    bool examine = i >= 1 && w[i].Sep != kSepComma && (consumed || pass == 1);
    if (examine) {
      prefix = NormalisePrefix(w[i].Text());
      if (IsHousePrefix(prefix)) {
        if (!consumed) {
          // The last token is the prefix word itself: the part is the prefix alone
          // (never «К КВ»). Without a comma before it, it is taken for the type word
          // of the segment it ends and the pass is undone.
          if (i > 1 && w[i - 1].Sep == kSepComma) {
            w[i].SetText(prefix);
            value = prefix;
            prefix.clear();
            --i;
          } else {
            prefix.clear();
          }
        } else {
          w[i].SetText(prefix);
          // In the comma form the prefix word opens its segment. In free text, where the
          // token before it ends with no comma (or there is none), the prefix word and
          // the number are still taken together as the part («УЛ ЛЕНИНА Д 16» gives
          // «Д 16»): the prefix word is a house word, not a name.
          --i;
        }
      } else if (prefix == "/" || prefix == "\\" || prefix == "_") {
        if (prefix == "\\") prefix = "/";
        --i;
        // Glue the tokens written before the slash: «45 / 12» gives «45/ 12».
        while (i >= 1 && !w[i].Text().empty() && (w[i].Sep == kSepNone || w[i].Sep == kSepSpace)) {
          prefix = w[i].Str() + prefix;
          --i;
        }
        if (!consumed) {  // a trailing slash with nothing after it
          value = prefix;
          prefix.clear();
        }
      } else {
        if (prefix != "ОБЩ" && prefix != "ОБЩЕЖИТИЕ" && !number) {
          i = last;  // a lone letter after a word is the word's type, not a suffix
          consumed = false;
        }
        prefix.clear();
      }
      if (i == last) prefix.clear();
    }
  }

  if (i >= last) return false;
  last = i;
  if (!prefix.empty()) value = prefix + " " + value;
  SetHousePart(part, value);
  return true;
}

}  // namespace

int CheckAddress(Session& s, std::string_view text) {
  OperatorLog& log = s.Log();
  Classifier& cls = s.Cls();
  log.ClearLog();
  s.FAddress = TParsedAddress{};
  TParsedAddress result;
  TKladrCodes index_codes;
  bool index_found = false;
  int32_t index_value = 0;
  int depth = 0;

  std::string upper = UpperCyr(text);
  if (upper.size() > kMaxCheckedText) upper.resize(kMaxCheckedText);
  TWordList w;
  SplitAddress(w, upper);
  int last = w.Count;

  // A postal index of the classifier written last, in a segment of its own, is the
  // postal index, not the flat: it is set aside before the house parts are read.
  int late_index = 0;
  int head = 1;
  while (head < last && w[head].Kind == kKindEmpty) ++head;
  const bool index_first = w[head].Kind == kKindNumber && w[head].Len == 6;
  if (!index_first && last >= 2 && w[last].Kind == kKindNumber && w[last].Len == 6 &&
      w[last - 1].Sep == kSepComma) {
    try {
      if (IsClassifierIndex(cls, std::stoi(w[last].Str()))) late_index = last--;
    } catch (const fb::Error&) {
      // Only a hint: left as written.
    }
  }

  // Phase 1: house parts, from the end.
  std::string* parts[3] = {&result.Flat, &result.Corpus, &result.House};
  for (int pass = 1; pass <= 3 && last >= 1; ++pass)
    if (!HousePartPass(w, last, pass, *parts[pass - 1])) break;
  if (result.House.empty() && !result.Corpus.empty()) MovePart(result.Corpus, result.House);
  if (!result.Flat.empty() && result.Corpus.empty() &&
      (StartsWith(result.Flat, "СТР") || StartsWith(result.Flat, "КОРП") ||
       StartsWith(result.Flat, "ВЛД")))
    MovePart(result.Flat, result.Corpus);

  log.AddLine("Разбор адреса в подстроке " + Quoted(JoinWords(w, 1, last)));

  // Phase 2: segments, numbered from 1 (skipped ones included).
  struct Segment {
    int L, from, end;
  };
  std::vector<Segment> segments;
  for (int first = 1, seg = 0; first <= last;) {
    int end = first;
    while (end < last && w[end].Sep != kSepComma) ++end;
    segments.push_back({++seg, first, end});
    first = end + 1;
  }
  auto name_of = [&](const Segment& g) { return JoinWords(w, g.from, g.end - 1); };
  // The name (CLNAME, also with a dot after it when one follows the name) and type
  // (CLSOCR) identifiers of a segment of several tokens, -1 when missing. Read once: by
  // the segment's own turn or by the look ahead of an earlier name with several objects.
  std::vector<std::pair<int32_t, int32_t>> ids_of(segments.size(), {0, 0});
  auto segment_ids = [&](std::size_t k) {
    if (ids_of[k].first != 0) return ids_of[k];
    const Segment& g = segments[k];
    int32_t idn = -1, ids = -1;
    if (cls.FindName(name_of(g)))
      idn = cls.qNAME().Int(2);
    else if ((w[g.end - 1].Sep == kSepDot || w[g.end - 1].Sep == kSepDotSpace) &&
             cls.FindName(name_of(g) + "."))
      idn = cls.qNAME().Int(2);
    if (cls.FindSocr(w[g.end].Text())) ids = cls.qSOCR().Int(2);
    ids_of[k] = {idn, ids};
    return ids_of[k];
  };
  // The object lookup by the depth reached: below the codes known so far.
  auto lookup = [&](int32_t idn, int32_t ids, const TKladrCodes& c, int d) {
    switch (d) {
      case 0: {
        bool found = false;
        if (index_found && index_codes.CODREG > 0)
          found = cls.FindCladrInRegion(idn, ids, index_codes.CODREG);
        return found || cls.FindCladrByNameType(idn, ids);
      }
      case 1: return cls.FindCladrInRegion(idn, ids, c.CODREG);
      case 2: return cls.FindCladrInDistrict(idn, ids, c.CODREG, c.CODDISTR);
      case 3: return cls.FindCladrInTown(idn, ids, c.CODREG, c.CODDISTR, c.CODTOWN);
      default: return cls.FindCladrInPunkt(idn, ids, c.CODREG, c.CODDISTR, c.CODTOWN, c.CODPUNKT);
    }
  };
  // The objects the segments after k name within the codes known so far (each segment's
  // objects of its name and type, at most kMaxObjectsAfter of them): one lookup a segment,
  // whatever the number of objects an earlier name is weighed for.
  auto objects_after = [&](std::size_t k) {
    std::vector<std::vector<TKladrCodes>> sets;
    for (std::size_t m = k + 1; m < segments.size(); ++m) {
      const Segment& g = segments[m];
      if (g.from == g.end || w[g.from].Kind == kKindEmpty) continue;
      auto [idn, ids] = segment_ids(m);
      if (idn <= 0 || ids <= 0 || !lookup(idn, ids, result.Codes, depth)) continue;
      std::vector<TKladrCodes> set;
      for (fb::Query& q = cls.qCLADR(); !q.Eof() && set.size() < kMaxObjectsAfter; q.Next()) {
        TKladrCodes obj;
        for (int j = 0; j < 5; ++j) obj[j] = q.Int(3 + j);
        set.push_back(obj);
      }
      sets.push_back(std::move(set));
    }
    return sets;
  };
  // How many of those segments name an object on row's line: row itself, one above it or
  // one below it (the shallower's codes, zeros included, begin the deeper's).
  auto found_below = [](const std::vector<std::vector<TKladrCodes>>& sets, const TKladrCodes& row) {
    auto level = [](const TKladrCodes& c) {
      int l = 0;
      for (int j = 0; j < 5; ++j)
        if (c[j] > 0) l = j + 1;
      return l;
    };
    auto related = [&](const TKladrCodes& a, const TKladrCodes& b) {
      const int upto = std::min(level(a), level(b));
      for (int j = 0; j < upto; ++j)
        if (a[j] != b[j]) return false;
      return true;
    };
    int n = 0;
    for (const auto& set : sets)
      for (const TKladrCodes& obj : set)
        if (related(obj, row)) {
          ++n;
          break;
        }
    return n;
  };

  // A six-digit segment: the postal index, when it is the first one.
  auto take_index = [&](const TWordItem& tok) {
    index_value = std::stoi(tok.Str());
    result.Index = index_value;
    try {
      bool covered = false;
      if (cls.FindCladrByIndex(index_value)) {
        fb::Query& q = cls.qCLADR();
        covered = q.Int("IDX") <= index_value && q.Int("IDXMAX") >= index_value;
        if (covered)
          for (int j = 0; j < 5; ++j) index_codes[j] = q.Int(3 + j);
      }
      if (covered)
        index_found = true;
      else
        log.AddLine("Отсутствует индекс " + Quoted(tok.Text()));
    } catch (const fb::Fault&) { throw; } catch (const fb::Error&) {
      // The index is a hint only: a fault looking it up leaves it unrecognised.
    }
  };
  // An index written last counts as one written first.
  if (late_index > 0) take_index(w[late_index]);

  bool opening = true;  // no segment of the address has been read yet
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& g = segments[k];
    const int L = g.L;
    const int from = g.from, end = g.end;
    if (w[from].Kind == kKindEmpty) continue;
    const bool first_segment = opening;
    opening = false;

    if (from == end) {
      const TWordItem& tok = w[from];
      if (tok.Kind == kKindNumber) {
        if (tok.Len == 6 && index_value == 0) take_index(tok);
      } else if (!(first_segment && IsCountryWord(tok.Text()))) {
        // The country at the start names no object and is no error.
        log.LogError(kErrorName, L, "Ошибка в адресе " + Quoted(tok.Text()));
      }
      continue;
    }

    const std::string name = name_of(g);
    const std::string type = w[end].Str();

    if (index_found && result.Codes.CODREG <= 0 && (type == "УЛ" || type == "ПР-КТ")) {
      result.Codes.CODREG = index_codes.CODREG;
      result.Codes.CODDISTR = index_codes.CODDISTR;
      result.Codes.CODTOWN = index_codes.CODTOWN;
    }

    const auto [idn, ids] = segment_ids(k);
    if (idn <= 0) log.LogError(kErrorName, L, "Не найдено имя " + Quoted(name));
    if (ids <= 0) log.LogError(kErrorType, L, "Не найден тип " + Quoted(name));

    if (idn <= 0 || ids <= 0) continue;

    log.AddLine("Коды " + std::to_string(idn) + " " + std::to_string(ids) + " для " +
                QuotedPair(name, type));

    if (!lookup(idn, ids, result.Codes, depth)) {
      log.LogError(kErrorObject, L, "Не найден объект " + QuotedPair(name, type));
      continue;
    }

    // The objects bearing this name and type below the codes known so far.
    struct Row {
      TKladrCodes codes;
      int32_t idx;
    };
    std::vector<Row> rows;
    // With a postal index all of them (each is weighed against it), else only those the
    // look ahead weighs: beyond them none could win over the first.
    const std::size_t wanted = index_found ? SIZE_MAX : kMaxLookAhead;
    for (fb::Query& q = cls.qCLADR(); !q.Eof() && rows.size() < wanted; q.Next()) {
      Row r;
      for (int j = 0; j < 5; ++j) r.codes[j] = q.Int(3 + j);
      r.idx = q.Int("IDX");
      rows.push_back(r);
    }
    // Several objects: the one under which the rest of the address is found (of the first
    // kMaxLookAhead), then the one that shares the most leading levels with the postal
    // index's object; the first of equals.
    std::size_t best = 0;
    if (rows.size() > 1) {
      const auto sets = objects_after(k);
      const int most_below = static_cast<int>(sets.size());
      int best_below = -1, best_index = -1;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const int by_index = index_found ? CountEqualCodes(index_codes, rows[r].codes) : 0;
        const int could = r < kMaxLookAhead ? most_below : 0;
        if (could < best_below || (could == best_below && by_index <= best_index)) continue;
        const int below = could > 0 ? found_below(sets, rows[r].codes) : 0;
        if (below > best_below || (below == best_below && by_index > best_index)) {
          best = r;
          best_below = below;
          best_index = by_index;
        }
      }
    }
    const TKladrCodes& obj = rows[best].codes;
    const int32_t obj_idx = rows[best].idx;

    for (int j = 0; j < 5; ++j) {
      if (result.Codes[j] == 0)
        result.Codes[j] = obj[j];
      else if (result.Codes[j] != obj[j])
        log.LogError(kErrorConflict, L, "Несоответствие объекта " + QuotedPair(name, type));
      if (result.Codes[j] > 0 && j >= depth) depth = j + 1;
    }

    if (!index_found) index_value = obj_idx;
  }

  // An address that names no object at all (nothing left, or only house parts) is no
  // address: one error, so that no run writes it as checked.
  bool named = false;
  for (int j = 0; j < 5; ++j) named = named || result.Codes[j] != 0;
  if (!named && log.FErrorCount == 0)
    log.LogError(kErrorName, 0, "Ошибка в адресе " + Quoted(JoinWords(w, 1, last)));

  s.FAddress = result;
  return log.FErrorCount;
}

}  // namespace norvik
