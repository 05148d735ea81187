#include "tabular/lossy_cp1251.h"

#include "text/utf8_cp1251.h"

namespace norvik::tabular {

namespace {

// Length of the UTF-8 sequence starting with lead (1 for an invalid lead byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

std::string Utf8ToCp1251Lossy(std::string_view utf8) {
  if (auto whole = Utf8ToCp1251(utf8)) return *whole;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = SequenceLength(static_cast<unsigned char>(utf8[i]));
    if (i + n > utf8.size()) n = 1;
    auto one = Utf8ToCp1251(utf8.substr(i, n));
    out += one && one->size() == 1 ? *one : std::string("?");
    i += n;
  }
  return out;
}

}  // namespace norvik::tabular
