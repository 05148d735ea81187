// Type words: finding and normalising the type word of a span, and inserting a type
// abbreviation after a name that came without one.
#include <array>
#include <string>
#include <string_view>

#include "classifier/fb/query.h"
#include "classifier/type_word_table.h"
#include "correct/address_corrector.h"
#include "correct/text_bits.h"
#include "text/word_list.h"

namespace norvik::correct {

namespace {

constexpr std::size_t kMaxTypeWordLen = 10;

// The abbreviation a type word becomes, or "" when the word is none the correction engines
// rewrite (classifier/type_words.txt, column correct). The context engine knows the forms
// marked "free" as no type word.
std::string_view TableType(std::string_view w, bool context_engine) {
  using classifier::TypeWordRow;
  for (const TypeWordRow& row : classifier::TypeWordTable()) {
    if (row.correct == TypeWordRow::Correct::kNone || row.form != w) continue;
    if (context_engine && row.correct == TypeWordRow::Correct::kFreeOnly) return {};
    return row.types.front();
  }
  return {};
}

}  // namespace

bool AddressCorrector::FindTypeWord(int first, int last) {
  st_.TypePos = 0;
  st_.TypeOrigText.clear();
  if (first < 1) first = 1;
  for (int a = first; a <= last && st_.TypePos == 0; ++a) {
    std::string w = Text(a);
    if (w.empty() || w.size() > kMaxTypeWordLen || HasDigit(w)) continue;
    const std::string_view genitive = classifier::GenitiveTypeOf(w);
    if (genitive == "Р-Н") {
      // "СОБИНСКОГО РАЙОНА" -> "СОБИНСКИЙ Р-Н".
      w = "Р-Н";
      Item(a).SetText(w);
      if (a > 1) {
        std::string adj = Text(a - 1);
        if (adj.size() > 3 && EndsWith(adj, "ОГО")) {
          adj.resize(adj.size() - 3);
          adj += (!adj.empty() && adj.back() == 'К') ? "ИЙ" : "ЫЙ";
          Item(a - 1).SetText(adj);
        }
      }
    }
    if (genitive == "ОБЛ") {
      // "ВЛАДИМИРСКОЙ ОБЛАСТИ" -> "ВЛАДИМИРСКАЯ ОБЛ".
      w = "ОБЛ";
      Item(a).SetText(w);
      if (a > 1) {
        std::string adj = Text(a - 1);
        if (adj.size() > 3 && EndsWith(adj, "ОЙ")) {
          adj.resize(adj.size() - 2);
          adj += "АЯ";
          Item(a - 1).SetText(adj);
        }
      }
    }
    std::string_view abbr = TableType(w, ctx_);
    if (!abbr.empty()) {
      s_.Log().LogError(kErrorType, a, WordReplaced(w, abbr));
      st_.TypeOrigText = w;
      Item(a).SetText(abbr);
      w = abbr;
    }
    if (cls_.FindAbbr(w)) {
      st_.TypePos = a;
      st_.TypeIds = cls_.qABBR().Int(2);
      // A written variant of an abbreviation ("ПР", "БУЛ", "ХУТ") becomes the
      // abbreviation itself, as the words of the table do (a word of the table that this
      // engine leaves as it is, such as КВАРТ in the context engine, stays).
      if (TableType(w, false).empty() && cls_.FindSocrById(st_.TypeIds)) {
        const std::string socr = cls_.qSOCR().Str(1);
        if (!socr.empty() && socr != w) {
          s_.Log().LogError(kErrorType, a, WordReplaced(w, socr));
          if (st_.TypeOrigText.empty()) st_.TypeOrigText = w;
          Item(a).SetText(socr);
        }
      }
    }
  }
  return st_.TypePos > 0;
}

void AddressCorrector::InsertTypeWord(int32_t type_id, int at, fb::Query* row) {
  TParsedAddress& found = Found();
  // The type should belong to a row of the name in the region already known.
  if (found.Codes.CODREG > 0 && row != nullptr && row->Active() && !row->Eof()) {
    const int32_t idn = row->Int("IDN");
    if (row->Int("CODREG") == found.Codes.CODREG) {
      if (found.Codes.CODDISTR <= 0) found.Codes.CODDISTR = row->Int("CODDISTR");
    } else if (row == &cls_.qCLADR()) {
      // The rows of the name that follow, within the region only.
      if (cls_.FindCladrInRegionAfter(*row, found.Codes.CODREG)) {
        type_id = cls_.qCLADR().Int("IDS");
        if (found.Codes.CODDISTR <= 0) found.Codes.CODDISTR = cls_.qCLADR().Int("CODDISTR");
      }
    } else {
      for (row->Next(); !row->Eof() && row->Int("IDN") == idn; row->Next()) {
        if (row->Int("CODREG") == found.Codes.CODREG) {
          type_id = row->Int("IDS");
          if (found.Codes.CODDISTR <= 0) found.Codes.CODDISTR = row->Int("CODDISTR");
          break;
        }
      }
    }
  }
  std::string text = "?Г/УЛ?";
  if (cls_.FindSocrById(type_id)) text = cls_.qSOCR().Str(1).substr(0, kMaxWordLen);
  Error(kErrorType, " Вставка типа " + Quoted(text));
  if (st_.TypePos == 0) st_.TypePos = st_.NameEnd + 1;
  TWordList& w = s_.FWords;
  if (at > 1) w[at - 1].Sep = kSepSpace;
  TWordItem item;
  item.SetText(text);
  item.Kind = kKindTypeWord;
  item.Sep = kSepComma;
  InsertItem(w, item, at);
  ++st_.ScanEnd;
  ++st_.SegEnd;
  ++st_.PlaceLast;
}

}  // namespace norvik::correct
