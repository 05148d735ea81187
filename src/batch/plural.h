// Russian counts: the noun (or participle) form a number takes.
//
//   Plural(1, "запись", "записи", "записей")   -> "запись"    (1, 21, 101 ...)
//   Plural(3, "запись", "записи", "записей")   -> "записи"    (2-4, 22-24 ...)
//   Plural(11, "запись", "записи", "записей")  -> "записей"   (0, 5-20, 25-30 ...)
//   Counted(2, "запись", "записи", "записей")  -> "2 записи"
//
// Texts are cp1251 like every message.
#pragma once
#include <cstdint>
#include <string>

namespace norvik::batch {

inline const char* Plural(int64_t n, const char* one, const char* few, const char* many) {
  const int64_t k = (n < 0 ? -n : n) % 100;
  if (k >= 11 && k <= 14) return many;
  switch (k % 10) {
    case 1: return one;
    case 2:
    case 3:
    case 4: return few;
    default: return many;
  }
}

// The number, a space and its form.
inline std::string Counted(int64_t n, const char* one, const char* few, const char* many) {
  return std::to_string(n) + " " + Plural(n, one, few, many);
}

// "N запись/записи/записей".
inline std::string Records(int64_t n) { return Counted(n, "запись", "записи", "записей"); }

}  // namespace norvik::batch
