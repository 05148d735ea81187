// Step 1: the address text becomes tokens.
#include <algorithm>
#include <array>

#include "match/internal/steps.h"
#include "match/internal/words.h"
#include "match/type_forms.h"

namespace norvik::match {

namespace {

// Latin letters that look like Cyrillic ones, as people type them inside Cyrillic words.
char CyrillicLookAlike(char c) {
  switch (c) {
    case 'A': return '\xC0';  // А
    case 'B': return '\xC2';  // В
    case 'C': return '\xD1';  // С
    case 'E': return '\xC5';  // Е
    case 'H': return '\xCD';  // Н
    case 'K': return '\xCA';  // К
    case 'M': return '\xCC';  // М
    case 'O': return '\xCE';  // О
    case 'P': return '\xD0';  // Р
    case 'T': return '\xD2';  // Т
    case 'X': return '\xD5';  // Х
    case 'Y': return '\xD3';  // У
    default: return 0;
  }
}

bool IsLetterChar(char c) { return IsCyr(c) || IsLat(c) || c == '\xA8' || c == '\xB8'; }

struct RawToken {
  std::string text;
  bool number;
  size_t begin, end;  // byte positions in the text
  int group;
  bool dot = false;
  char joiner = 0;  // '-' or '/' written between this token and the next, no blanks
  bool remark = false;  // inside brackets
};

// Words (letters, with '-' or '/' between letters) and numbers; remarks in brackets left
// out; commas and semicolons start a new group.
std::vector<RawToken> Split(std::string_view s, bool& had_remark) {
  std::vector<RawToken> out;
  int group = 0;
  bool in_remark = false;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i] == '\\' ? '/' : s[i];  // "47\1", "б\н" as "47/1", "б/н"
    // A letter in quotes after a number is the house's letter: "12\"а\"", "12«а»".
    if ((c == '"' || c == '\'' || c == '\xAB' || c == '\xBB') && !out.empty() &&
        out.back().number && out.back().end == i && i + 1 < s.size() && IsLetterChar(s[i + 1])) {
      out.back().joiner = '-';
      ++i;
      continue;
    }
    if (c == '(' || c == '[' || c == '{' || c == ')' || c == ']' || c == '}') {
      // A remark in brackets is a part of its own: its words may name an object
      // ("(Учалинский р-н)"), but those that name none are no fault of the address.
      in_remark = c == '(' || c == '[' || c == '{';
      had_remark = had_remark || in_remark;
      ++group;
      ++i;
      continue;
    }
    if (IsLetterChar(c)) {
      size_t b = i;
      std::string w;
      while (i < s.size()) {
        if (IsLetterChar(s[i])) {
          w += FoldLetter(s[i++]);
        } else if ((s[i] == '-' || s[i] == '/' || s[i] == '\\') && i + 1 < s.size() &&
                   IsLetterChar(s[i + 1]) && !w.empty()) {
          w += s[i] == '\\' ? '/' : s[i];
          ++i;
        } else {
          break;
        }
      }
      bool cyr = std::any_of(w.begin(), w.end(), [](char x) { return IsCyr(x); });
      if (cyr)
        for (char& x : w)
          if (char y = CyrillicLookAlike(x)) x = y;
      out.push_back(RawToken{w, false, b, i, group});
      out.back().remark = in_remark;
      continue;
    }
    if (IsDigitChar(c)) {
      size_t b = i;
      while (i < s.size() && IsDigitChar(s[i])) ++i;
      out.push_back(RawToken{std::string(s.substr(b, i - b)), true, b, i, group});
      out.back().remark = in_remark;
      continue;
    }
    if (c == ',' || c == ';') {
      ++group;
    } else if (c == '.' && !out.empty() && out.back().end == i) {
      out.back().dot = true;
    } else if ((c == '-' || c == '/') && !out.empty() && out.back().end == i && i + 1 < s.size() &&
               (IsDigitChar(s[i + 1]) || IsLetterChar(s[i + 1]) ||
                (s[i + 1] == '"' && out.back().number))) {
      out.back().joiner = c;
    }
    ++i;
  }
  return out;
}

bool IsAny(std::string_view w, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

enum class HousePart { kNone, kHouse, kBuilding, kStructure, kPlot, kLetter, kFlat };

HousePart MarkerOf(std::string_view w) {
  if (IsAny(w, {"Д", "ДОМ", "ВЛД", "ВЛАД", "ВЛАДЕНИЕ", "ДОМОВЛАДЕНИЕ", "ДВЛД", "Н", "N", "№"}))
    return HousePart::kHouse;
  if (IsAny(w, {"К", "КОРП", "КОРПУС", "КОР", "КРП"})) return HousePart::kBuilding;
  if (IsAny(w, {"СТР", "СТРОЕНИЕ", "СТРОЕН", "СООР", "СООРУЖЕНИЕ"})) return HousePart::kStructure;
  if (IsAny(w, {"ВЛ", "УЧ", "УЧАСТОК"})) return HousePart::kPlot;
  if (IsAny(w, {"ЛИТ", "ЛИТЕР", "ЛИТЕРА"})) return HousePart::kLetter;
  if (IsAny(w, {"КВ", "КВАРТИРА", "КВАРТ", "ОФ", "ОФИС", "ПОМ", "ПОМЕЩЕНИЕ", "КОМ", "КОМН",
                "КОМНАТА"}))
    return HousePart::kFlat;
  return HousePart::kNone;
}

// The word an office or a room keeps in the flat's place ("ОФ", "ПОМ", "КОМ"); "" for a
// flat's own markers.
std::string_view RoomWord(std::string_view marker) {
  if (IsAny(marker, {"ОФ", "ОФИС"})) return "ОФ";
  if (IsAny(marker, {"ПОМ", "ПОМЕЩЕНИЕ"})) return "ПОМ";
  if (IsAny(marker, {"КОМ", "КОМН", "КОМНАТА"})) return "КОМ";
  return {};
}

// True when token j, after a house number, is the house's letter: one letter written on
// ("12А", "12-А", "12\"А\""), or apart ("12 А", "д 35 Б") when the part ends with it or a
// house part follows. A letter that also marks a part ("К", "Д", "С") is the letter unless
// a number follows it ("12к" letter К, "12к2" building 2).
bool HouseLetterAt(const std::vector<Token>& tk, size_t j) {
  if (j == 0 || j >= tk.size()) return false;
  const Token& k = tk[j];
  const Token& before = tk[j - 1];
  if (k.number || k.text.size() != 1 || !IsCyr(k.text[0]) || k.group != before.group) return false;
  if (k.role != TokenRole::kName && k.role != TokenRole::kNoise) return false;
  const bool last = j + 1 >= tk.size() || tk[j + 1].group != k.group;
  const bool number_follows = !last && tk[j + 1].number;
  // A letter with a number right after it is a marker ("к2"), unless written on to the
  // house number and joined to the flat's by a hyphen ("1В-4").
  if (number_follows && !(before.glued && k.joiner == '-')) return false;
  if (before.glued || before.joiner == '-') return true;
  if (k.dot) return false;  // "12 г. Муром": a type word
  return last || MarkerOf(tk[j + 1].text) != HousePart::kNone;
}

// A house number starting at token i: digits, a letter written on ("12А", "12-А"), a
// second number after '/' ("5/2"). Returns the text and moves i past it; a '-' before a
// second number is left for the caller (house-flat "15-3").
std::string ReadHouseNumber(std::vector<Token>& tk, const std::vector<char>& joiner, size_t& i) {
  std::string v = tk[i].text;
  tk[i].role = TokenRole::kHouse;
  ++i;
  auto letter_follows = [&](size_t j) { return HouseLetterAt(tk, j); };
  if (letter_follows(i)) {
    v += tk[i].text;
    tk[i++].role = TokenRole::kHouse;
  }
  if (i < tk.size() && joiner[i - 1] == '/' && tk[i].number) {
    v += "/" + tk[i].text;
    tk[i++].role = TokenRole::kHouse;
    if (letter_follows(i)) {
      v += tk[i].text;
      tk[i++].role = TokenRole::kHouse;
    }
  }
  return v;
}

// The value of an ordinal written as a word in any case and gender, 0 when it is none.
int OrdinalWordValue(std::string_view w) {
  static const std::array<std::pair<std::string_view, int>, 20> stems = {
      {{"ПЕРВ", 1},       {"ВТОР", 2},         {"ТРЕТ", 3},         {"ЧЕТВЕРТ", 4},
       {"ПЯТ", 5},        {"ШЕСТ", 6},         {"СЕДЬМ", 7},        {"ВОСЬМ", 8},
       {"ДЕВЯТ", 9},      {"ДЕСЯТ", 10},       {"ОДИННАДЦАТ", 11},  {"ДВЕНАДЦАТ", 12},
       {"ТРИНАДЦАТ", 13}, {"ЧЕТЫРНАДЦАТ", 14}, {"ПЯТНАДЦАТ", 15},   {"ШЕСТНАДЦАТ", 16},
       {"СЕМНАДЦАТ", 17}, {"ВОСЕМНАДЦАТ", 18}, {"ДЕВЯТНАДЦАТ", 19}, {"ДВАДЦАТ", 20}}};
  static const std::array<std::string_view, 16> endings = {"ЫЙ", "АЯ",  "ОЕ",   "ОЙ",  "ИЙ", "ЬЯ",
                                                           "ЬЕ", "ЬЕЙ", "ЬЕГО", "ОГО", "ЫЕ", "УЮ",
                                                           "ЬЮ", "ОМ",  "ЬИ",   "ЫХ"};
  int best = 0;
  size_t best_len = 0;
  for (const auto& [stem, value] : stems) {
    if (w.size() <= stem.size() || w.substr(0, stem.size()) != stem || stem.size() < best_len)
      continue;
    std::string_view rest = w.substr(stem.size());
    if (std::find(endings.begin(), endings.end(), rest) != endings.end()) {
      best = value;
      best_len = stem.size();
    }
  }
  return best;
}

bool EndsWithAny(std::string_view w, std::initializer_list<std::string_view> ends) {
  for (std::string_view e : ends)
    if (w.size() > e.size() + 2 && w.substr(w.size() - e.size()) == e) return true;
  return false;
}

// Remarks that name no place: a person ("Петрова И.Р.", "Петров Дмитрий Дмитриевич"), a
// telephone ("т. 89004245740", "тел. 2-57-81", "моб. 8 977 931 90 82"), "для", "кому".
void MarkRemarks(const MatchIndex& index, std::vector<Token>& tk, std::string& box) {
  auto noise = [&](size_t i) { tk[i].role = TokenRole::kNoise; };
  for (size_t i = 0; i < tk.size(); ++i) {
    Token& k = tk[i];
    if (k.role != TokenRole::kName) continue;
    if (k.number && k.text.size() >= 7) noise(i);
    if (k.number) continue;
    if (IsAny(k.text, {"ТЕЛ", "ТЕЛЕФОН", "МОБ", "Т", "ФАКС", "СОТ"}) && i + 1 < tk.size() &&
        (tk[i + 1].number || k.text != "Т")) {
      // The numbers that follow, also in brackets ("+7 (4244) 21-31-03").
      noise(i);
      for (size_t j = i + 1; j < tk.size() && tk[j].number; ++j) noise(j);
      continue;
    }
    // A post-office box ("а/я 242", "абонентский ящик 7") or a military unit ("в/ч
    // 12345"): no part of the place, kept beside it.
    const bool post_box =
        i + 1 < tk.size() && ((k.text == "А" && tk[i + 1].text == "Я" && k.glued) ||
                              (k.text == "АБОНЕНТСКИЙ" && tk[i + 1].text == "ЯЩИК"));
    const bool unit = i + 1 < tk.size() && k.text == "В" && tk[i + 1].text == "Ч" && k.glued;
    if (post_box || unit) {
      noise(i);
      noise(i + 1);
      std::string kept = post_box ? "А/Я" : "В/Ч";
      if (i + 2 < tk.size() && tk[i + 2].number) {
        noise(i + 2);
        kept += " " + tk[i + 2].text;
      }
      if (box.empty()) box = kept;
      continue;
    }
    // A floor or an entrance with its number ("эт. 2", "2 этаж", "подъезд 3"): no part
    // of the address the classifier knows.
    // ("под." with a number is the entrance; "под" alone a preposition.)
    const bool entrance_short = k.text == "ПОД" && k.dot && i + 1 < tk.size() && tk[i + 1].number;
    if (entrance_short || IsAny(k.text, {"ЭТ", "ЭТАЖ", "ПОДЪЕЗД", "ПОДЬЕЗД", "ПОД-Д"})) {
      noise(i);
      if (i + 1 < tk.size() && tk[i + 1].number && tk[i + 1].group == k.group)
        noise(i + 1);
      else if (i > 0 && tk[i - 1].number && tk[i - 1].group == k.group &&
               tk[i - 1].role == TokenRole::kName)
        noise(i - 1);
      continue;
    }
    if (IsAny(k.text, {"ДЛЯ", "КОМУ", "ПОЛУЧАТЕЛЬ", "ПОЛУЧАТЕЛЮ", "ТОВ", "ГР"})) {
      noise(i);
      continue;
    }
    // A surname with two initials after it; not a district's name with its type and a
    // settlement's type after it ("Ковровский р. д Бутылицы").
    auto of_kind = [&](size_t j, uint8_t kind) {
      const std::vector<uint16_t>* types = index.TypesOfForm(tk[j].text);
      return types && std::any_of(types->begin(), types->end(),
                                  [&](uint16_t ty) { return index.types[ty].kind == kind; });
    };
    const bool district_then_place =
        i + 2 < tk.size() && of_kind(i + 1, kKindDistrict) && of_kind(i + 2, kKindSettlement);
    if (!district_then_place && k.text.size() >= 3 && i + 2 < tk.size() &&
        tk[i + 1].text.size() == 1 && tk[i + 1].dot && tk[i + 2].text.size() == 1 &&
        !tk[i + 1].number && !tk[i + 2].number && tk[i + 1].group == k.group &&
        tk[i + 2].group == k.group &&
        // A letter before a number is a house marker, not an initial ("ул Центральная В.
        // д.84": the name's shortened word, then the house).
        !(i + 3 < tk.size() && tk[i + 3].number && tk[i + 3].group == k.group)) {
      noise(i);
      noise(i + 1);
      noise(i + 2);
      continue;
    }
    // Surname, name and patronymic: "ПЕТРОВ ДМИТРИЙ ДМИТРИЕВИЧ", "ЕГОРОВА ЕЛЕНА ПЕТРОВНА".
    auto plain_word = [&](size_t j) {
      return tk[j].group == k.group && !tk[j].number && tk[j].text.size() >= 3 && !tk[j].dot &&
             !index.TypesOfForm(tk[j].text);
    };
    if (EndsWithAny(k.text, {"ОВИЧ", "ЕВИЧ", "ОВНА", "ЕВНА", "ИЧНА", "ЬИЧ"}) && i >= 2 &&
        plain_word(i - 1) && plain_word(i - 2)) {
      noise(i);
      noise(i - 1);
      noise(i - 2);
    }
  }
}

}  // namespace

Tokens Tokenize(const MatchIndex& index, std::string_view text) {
  Tokens t;
  std::vector<RawToken> raw = Split(text, t.had_remark);
  // Hyphenated words that are no type word ("ГУСЬ-ХРУСТАЛЬНЫЙ") become their parts.
  std::vector<Token>& tk = t.items;
  std::vector<char> joiner;
  for (size_t r = 0; r < raw.size(); ++r) {
    const RawToken& w = raw[r];
    const bool glued = r + 1 < raw.size() && raw[r + 1].begin == w.end;
    const bool joined = w.joiner != 0;
    std::vector<std::string> parts;
    if (w.text == "Б/Н") {
      // "б/н": a house without a number, kept as written.
      Token k;
      k.text = w.text;
      k.group = w.group;
      k.role = TokenRole::kHouse;
      k.remark = w.remark;
      if (t.house.empty() && !w.remark) t.house = w.text;
      tk.push_back(std::move(k));
      joiner.push_back(w.joiner);
      continue;
    }
    const auto [region_name, region_other] =
        w.number ? std::pair<int, int>{} : RegionsOfName(w.text);
    if (region_name == 0 && !w.number && w.text.find_first_of("-/") != std::string::npos &&
        !index.TypesOfForm(w.text) && MarkerOf(w.text) == HousePart::kNone) {
      std::string cur;
      for (char c : w.text) {
        if (c == '-' || c == '/') {
          if (!cur.empty()) parts.push_back(cur);
          cur.clear();
        } else {
          cur += c;
        }
      }
      if (!cur.empty()) parts.push_back(cur);
    } else if (w.text.size() == 2 && w.text[0] == '\xCA' && IsCyr(w.text[1]) && !tk.empty() &&
               tk.back().number && tk.back().group == w.group && tk.size() >= 2 &&
               MarkerOf(tk[tk.size() - 2].text) == HousePart::kHouse &&
               MarkerOf(w.text) == HousePart::kNone && !index.TypesOfForm(w.text)) {
      // "д 2 кА": the building's word glued to its letter, after the house number ("6 км"
      // after a number that is no house's stays a word).
      parts.push_back(w.text.substr(0, 1));
      parts.push_back(w.text.substr(1));
    } else {
      parts.push_back(w.text);
    }
    for (size_t p = 0; p < parts.size(); ++p) {
      Token k;
      k.text = parts[p];
      k.number = w.number;
      k.group = w.group;
      const bool last = p + 1 == parts.size();
      k.dot = last && w.dot;
      k.glued = !last || glued || joined;
      k.remark = w.remark;
      k.region_name = region_name;
      k.region_other = region_other;
      tk.push_back(std::move(k));
      joiner.push_back(last ? w.joiner : '-');
    }
  }

  // Ordinal words ("ВТОРАЯ", "ПЯТЫЙ", "ЧЕТЫРНАДЦАТАЯ") are their numbers.
  for (Token& k : tk) {
    if (k.number) continue;
    if (int n = OrdinalWordValue(k.text)) {
      k.original = k.text;
      k.text = std::to_string(n);
      k.number = true;
      k.ordinal = true;
    }
  }

  // Ordinals: a number with its ending ("2-Я", "2Я", "3-ГО") is the number.
  for (size_t i = 0; i + 1 < tk.size(); ++i) {
    if (tk[i].number && tk[i].glued && !tk[i + 1].number && IsOrdinalEnding(tk[i + 1].text) &&
        tk[i + 1].text.size() <= 3) {
      tk[i].glued = tk[i + 1].glued;
      tk[i].dot = tk[i + 1].dot;
      tk[i].ordinal = true;
      joiner[i] = joiner[i + 1];
      tk.erase(tk.begin() + long(i) + 1);
      joiner.erase(joiner.begin() + long(i) + 1);
    }
  }

  for (size_t i = 0; i < tk.size(); ++i) tk[i].joiner = joiner[i];

  // The postal index: the first number of six digits standing alone.
  for (size_t i = 0; i < tk.size(); ++i) {
    if (tk[i].number && !tk[i].ordinal && tk[i].text.size() == 6 && joiner[i] == 0 &&
        (i == 0 || joiner[i - 1] == 0) && tk[i].text[0] != '0') {
      tk[i].role = TokenRole::kIndex;
      t.postal_index = std::stoi(tk[i].text);
      break;
    }
  }

  MarkRemarks(index, tk, t.post_box);

  // House parts with a marker: "Д 5", "д.5", "дом3", "корп. 2", "стр 3", "лит. А", "кв.7".
  const bool directory =
      !text.empty() && text[0] == ',' && std::count(text.begin(), text.end(), ',') >= 7;
  int house_group = -1;
  for (size_t i = 0; i < tk.size(); ++i) {
    if (tk[i].role != TokenRole::kName || tk[i].number) continue;
    HousePart part = MarkerOf(tk[i].text);
    // "С" right after a house number and before a number is the structure ("5 с1", "5с1").
    if (tk[i].text == "С" && i > 0 && i + 1 < tk.size() && tk[i + 1].number &&
        tk[i - 1].group == tk[i].group && (tk[i - 1].number || tk[i - 1].role == TokenRole::kHouse))
      part = HousePart::kStructure;
    // "Н." right after a name's word is rather a shortened word of it ("НОВАЯ Н.") than "№".
    if (part == HousePart::kHouse && tk[i].text == "Н" && tk[i].dot && i > 0 &&
        tk[i - 1].group == tk[i].group && !tk[i - 1].number && tk[i - 1].role == TokenRole::kName &&
        tk[i - 1].type_span == 0)
      part = HousePart::kNone;
    if (part == HousePart::kNone || i + 1 >= tk.size()) continue;
    Token& next = tk[i + 1];
    if (part == HousePart::kHouse && next.role == TokenRole::kHouse && next.text == "Б/Н") {
      tk[i].role = TokenRole::kHouse;  // "д. б/н"
      continue;
    }
    if (next.role != TokenRole::kName || next.group != tk[i].group) continue;
    if (part == HousePart::kLetter) {
      if (next.number || next.text.size() > 2) continue;
      if (t.house.empty()) {
        // "12 лит. А": the number before the letter is the house.
        Token& before = tk[i > 0 ? i - 1 : i];
        if (i == 0 || !before.number || before.role != TokenRole::kName ||
            before.group != tk[i].group || before.ordinal)
          continue;
        before.role = TokenRole::kHouse;
        t.house = before.text;
      }
      tk[i].role = next.role = TokenRole::kHouse;
      t.house += next.text;
      continue;
    }
    // "К" stands for a building once a house is known or right after a number ("54к4",
    // "1А к3"); the building may be a letter ("д 2 кА").
    const bool after_number = i > 0 && tk[i - 1].group == tk[i].group &&
                              (tk[i - 1].number || (i > 1 && tk[i - 2].number && tk[i - 2].glued &&
                                                    tk[i - 1].text.size() == 1));
    if (part == HousePart::kBuilding && tk[i].text == "К" && t.house.empty() && !after_number)
      continue;
    if (!next.number) {
      if (part != HousePart::kBuilding || next.text.size() != 1 ||
          (t.house.empty() && !after_number))
        continue;
      tk[i].role = next.role = TokenRole::kHouse;
      t.building = next.text;
      continue;
    }
    // The directory form keeps house, building and flat in three parts of their own:
    // "Д 1,,К 2" is house 1 and flat 2.
    if (part == HousePart::kBuilding && directory && house_group >= 0 &&
        tk[i].group == house_group + 2)
      part = HousePart::kFlat;
    tk[i].role = TokenRole::kHouse;
    size_t j = i + 1;
    std::string v = ReadHouseNumber(tk, joiner, j);
    switch (part) {
      case HousePart::kHouse:
        if (!t.house.empty()) break;
        t.house = v;
        house_group = tk[i].group;
        if (j < tk.size() && joiner[j - 1] == '-' && tk[j].number && t.flat.empty()) {
          t.flat = tk[j].text;  // "д. 15-3": house 15, flat 3
          tk[j++].role = TokenRole::kHouse;
        }
        break;
      case HousePart::kBuilding: t.building = v; break;
      case HousePart::kStructure: t.building = "СТР " + v; break;
      case HousePart::kPlot: t.building = tk[i].text + " " + v; break;
      case HousePart::kFlat:
        if (j < tk.size() && joiner[j - 1] == '-' && tk[j].number) {
          v += "-" + tk[j].text;  // "кв. 1-30": a range of flats
          tk[j++].role = TokenRole::kHouse;
        }
        // An office or a room keeps its word in the flat's place ("ОФ 12"): no flat number.
        t.flat = RoomWord(tk[i].text).empty() ? v : std::string(RoomWord(tk[i].text)) + " " + v;
        break;
      default: break;
    }
    i = j - 1;
  }
  // A building glued to a bare house number: "54к4", "4стр2".
  for (size_t i = 0; i + 2 < tk.size(); ++i) {
    if (tk[i].role == TokenRole::kName && tk[i].number && tk[i].glued &&
        tk[i + 1].role == TokenRole::kHouse && t.house.empty()) {
      tk[i].role = TokenRole::kHouse;
      t.house = tk[i].text;
    }
  }

  // Noise and type words.
  for (size_t i = 0; i < tk.size(); ++i) {
    Token& k = tk[i];
    if (k.role != TokenRole::kName || k.number) continue;
    // "В" after a number may be the house's letter ("12 в"): no preposition there.
    const bool letter_after_number = k.text == "В" && HouseLetterAt(tk, i) && tk[i - 1].number;
    if ((IsNoiseWord(k.text) && !(k.text == "В" && k.dot) && !letter_after_number) ||
        IsJoiningWord(k.text)) {
      k.role = TokenRole::kNoise;
      continue;
    }
    std::string form;
    for (int n = 0; n < index.MaxFormWords() && i + size_t(n) < tk.size(); ++n) {
      const Token& w = tk[i + size_t(n)];
      if (w.number || w.role != TokenRole::kName || w.group != k.group) break;
      if (n > 0) form += ' ';
      form += w.text;
      if (const std::vector<uint16_t>* types = index.TypesOfForm(form)) {
        k.types = *types;
        k.type_span = n + 1;
      }
    }
    if (k.type_span > 1) {
      // The words of a longer type word ("Р П", "РАБОЧИЙ ПОСЕЛОК") are no type words of
      // their own.
      for (int n = 1; n < k.type_span; ++n) {
        Token& w = tk[i + size_t(n)];
        w.types.clear();
        w.type_span = 0;
        w.type_only = true;
      }
    }
    if (k.type_span > 0) {
      // A type word that is no plausible name word: abbreviations, hyphenated forms.
      k.type_only =
          k.type_span > 1 || k.text.size() <= 3 || k.dot || k.text.find('-') != std::string::npos ||
          IsAny(k.text, {"УЛИЦА",      "ОБЛАСТЬ", "РАЙОН",   "ГОРОД",      "ПЕРЕУЛОК", "ПРОСПЕКТ",
                         "РЕСПУБЛИКА", "ПОСЕЛОК", "ДЕРЕВНЯ", "МИКРОРАЙОН", "БУЛЬВАР",  "КРАЙ",
                         "КРАЯ",       "ОБЛАСТИ", "РАЙОНА",  "РЕСПУБЛИКИ", "ГОРОДА",   "ПОСЕЛКА",
                         "ПРОЕЗД",     "ШОССЕ",   "ТУПИК",   "ПЛОЩАДЬ"});
      i += size_t(k.type_span - 1);
    }
  }
  return t;
}

void TakeBareHouse(Tokens& t, const std::vector<bool>& used) {
  std::vector<Token>& tk = t.items;
  for (size_t i = 0; i < tk.size(); ++i) {
    Token& k = tk[i];
    if (!k.number || k.ordinal || k.remark || k.role != TokenRole::kName || used[i]) continue;
    // With house and flat taken, a number left is no house part: it stays a word that
    // names nothing, and raises the mark.
    if (!t.house.empty() && !t.flat.empty()) continue;
    std::string v = k.text;
    k.role = TokenRole::kHouse;
    size_t j = i + 1;
    auto take = [&](size_t at) { tk[at].role = TokenRole::kHouse; };
    if (HouseLetterAt(tk, j) && !used[j]) {
      v += tk[j].text;  // "12А", "12 а", "12-а"
      take(j++);
    }
    const bool joined = j < tk.size() && tk[j].number && tk[j].role == TokenRole::kName &&
                        tk[j].group == k.group && tk[j - 1].joiner != 0;
    if (joined && tk[j - 1].joiner == '/') {  // "5/2" is one house number
      v += "/" + tk[j].text;
      take(j++);
    }
    const bool house_flat =
        j < tk.size() && tk[j].number && tk[j].role == TokenRole::kName && tk[j - 1].joiner == '-';
    if (t.house.empty()) {
      t.house = v;
      if (house_flat && t.flat.empty()) {  // "15-3": house 15, flat 3
        t.flat = tk[j].text;
        take(j);
      }
    } else if (t.flat.empty()) {
      t.flat = v;
    }
  }
}

}  // namespace norvik::match
