#include "match/type_forms.h"

#include <algorithm>
#include <array>

#include "classifier/type_word_table.h"

namespace norvik::match {

const std::vector<ExtraTypeForm>& ExtraTypeForms() {
  static const std::vector<ExtraTypeForm> forms = [] {
    std::vector<ExtraTypeForm> v;
    for (const classifier::TypeWordRow& row : classifier::TypeWordTable()) {
      if (!row.match) continue;
      ExtraTypeForm f{row.form, {}};
      for (const std::string& socr : row.types) f.socr.push_back(socr);
      v.push_back(std::move(f));
    }
    return v;
  }();
  return forms;
}

std::string_view ShortNameWords(std::string_view w) {
  if (w == "СПБ" || w == "СПБГ") return "САНКТ ПЕТЕРБУРГ";
  if (w == "МСК") return "МОСКВА";
  return {};
}

bool IsNoiseWord(std::string_view w) {
  static const std::array<std::string_view, 14> words = {
      "РОССИЯ", "РФ", "РОССИЙСКАЯ", "ФЕДЕРАЦИЯ", "ИНДЕКС", "В", "НА", "БЫВШ", "БЫВШИЙ",
      "БЫВШАЯ", "БЫВ", "RUSSIA", "ТЕЛ", "АДРЕС"};
  return std::find(words.begin(), words.end(), w) != words.end();
}

}  // namespace norvik::match
