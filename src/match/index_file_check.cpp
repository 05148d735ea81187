/*
 * Bounds the references held in a loaded index's records by the size of the table or text pool
 * they point into, and reports the first one that falls outside. CheckIndexRecords walks the
 * sections in a fixed order and returns at the first fault, so an empty string means that every
 * test passed. It compares offsets and numbers with sizes and follows none of them, so a bad value
 * cannot cause a stray read here. The key tables come last, each with its bucket directory.
 */
#include "match/index_file_check.h"

#include <fmt/format.h>

namespace norvik::match {

namespace {

// A text of the pool: offset and length inside it.
bool InPool(const MatchIndex& x, uint64_t offset, uint64_t len) {
  // The length is compared with what is left after the offset, since offset + len could wrap past
  // 64 bits and look small. In a pool of 100 bytes, offset 90 takes a length of 10 but not 11, and
  // offset 100 only an empty text.
  return offset <= x.PoolBytes() && len <= x.PoolBytes() - offset;
}

// A range first..first+count inside a section of size n.
bool InRange(uint64_t first, uint64_t count, uint64_t n) {
  return first <= n && count <= n - first;
}

std::string Fault(const char* section, size_t record, const char* what) {
  return fmt::format("раздел {}, запись {}: {}", section, record, what);
}

// The bucket directory of a key table: 2^bits + 1 entries, rising, the last the table's end.
std::string CheckDirectory(const char* section, std::span<const uint32_t> dir, size_t keys) {
  // A table without keys passes whatever its directory holds.
  if (keys == 0) return {};
  // Five entries make 4 buckets, and 4 & 3 is 0, so they pass; six make 5, and 5 & 4 is 4, so they
  // are refused. Fewer than two entries count as no bucket, which also keeps dir.back() below off
  // an empty span.
  const size_t buckets = dir.size() < 2 ? 0 : dir.size() - 1;
  if (buckets == 0 || (buckets & (buckets - 1)) != 0)
    return fmt::format("раздел {}: {} записей, а не степень двух и одна", section, dir.size());
  for (size_t i = 0; i < dir.size(); ++i) {
    // Equal neighbours are allowed: they mark an empty bucket.
    if (dir[i] > keys || (i > 0 && dir[i] < dir[i - 1]))
      return Fault(section, i, "начало корзины вне таблицы ключей");
  }
  if (dir.back() != keys)
    return Fault(section, dir.size() - 1, "конец не совпадает с таблицей ключей");
  return {};
}

std::string CheckKeys(const char* section, std::span<const KeyRec> keys, size_t names) {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i].name >= names) return Fault(section, i, "ссылка на имя вне таблицы имён");
  return {};
}

}  // namespace

std::string CheckIndexRecords(const MatchIndex& x) {
  const size_t n_objects = x.objects.size(), n_names = x.names.size(), n_types = x.types.size();
  for (size_t i = 0; i < n_types; ++i)
    if (!InPool(x, x.types[i].text, x.types[i].len)) return Fault("types", i, "текст вне словаря");
  for (size_t i = 0; i < n_objects; ++i) {
    const ObjectRec& o = x.objects[i];
    if (o.level < 1 || o.level > 5) return Fault("objects", i, "уровень не от 1 до 5");
    if (o.type >= n_types) return Fault("objects", i, "ссылка на тип вне таблицы типов");
    if (o.name >= n_names) return Fault("objects", i, "ссылка на имя вне таблицы имён");
    // Objects lie in code order, a parent before its children: no chain can loop.
    if (o.parent < -1 || (o.parent >= 0 && size_t(o.parent) >= i))
      return Fault("objects", i, "родитель не предшествует объекту");
    // The range covers positions in street_names, whose entries are name numbers in their turn,
    // bounded in a loop of their own below.
    if (!InRange(o.streets_first, o.streets_count, x.street_names.size()))
      return Fault("objects", i, "улицы вне списка улиц");
    if (!InRange(o.houses_first, o.houses_count, x.houses.size()))
      return Fault("objects", i, "дома вне списка домов");
  }
  for (size_t i = 0; i < n_names; ++i) {
    const NameRec& r = x.names[i];
    if (r.object >= n_objects) return Fault("names", i, "ссылка на объект вне таблицы объектов");
    if (r.type >= n_types) return Fault("names", i, "ссылка на тип вне таблицы типов");
    if (!InPool(x, r.text, r.len)) return Fault("names", i, "текст вне словаря");
  }
  for (size_t i = 0; i < x.type_forms.size(); ++i) {
    const TypeFormRec& f = x.type_forms[i];
    if (f.type >= n_types) return Fault("type_forms", i, "ссылка на тип вне таблицы типов");
    if (!InPool(x, f.text, f.len)) return Fault("type_forms", i, "текст вне словаря");
  }
  for (size_t i = 0; i < x.houses.size(); ++i) {
    const HouseRec& h = x.houses[i];
    if (!InPool(x, h.text, h.len) || !InPool(x, h.korp, h.korp_len))
      return Fault("houses", i, "текст вне словаря");
  }
  for (size_t i = 0; i < x.street_names.size(); ++i)
    if (x.street_names[i] >= n_names)
      return Fault("street_names", i, "ссылка на имя вне таблицы имён");
  for (size_t i = 0; i < x.places.size(); ++i)
    if (x.places[i] >= n_objects)
      return Fault("places", i, "ссылка на объект вне таблицы объектов");
  if (x.by_code_.size() != n_objects)
    return fmt::format("раздел by_code: {} записей на {} объектов", x.by_code_.size(), n_objects);
  for (size_t i = 0; i < n_objects; ++i)
    if (x.by_code_[i] >= n_objects)
      return Fault("by_code", i, "ссылка на объект вне таблицы объектов");
  // These three arrays and x.dir_ run in parallel, so a table must keep the same position in all
  // of them.
  const std::span<const KeyRec> tables[3] = {x.word_keys, x.street_keys, x.fuzzy_keys};
  static const char* const kKeys[3] = {"word_keys", "street_keys", "fuzzy_keys"};
  static const char* const kDirs[3] = {"word_dir", "street_dir", "fuzzy_dir"};
  for (int t = 0; t < 3; ++t) {
    std::string fault = CheckKeys(kKeys[t], tables[t], n_names);
    if (fault.empty()) fault = CheckDirectory(kDirs[t], x.dir_[t], tables[t].size());
    if (!fault.empty()) return fault;
  }
  return {};
}

}  // namespace norvik::match
