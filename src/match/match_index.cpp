/*
 * Builds, stores and reopens the search index over the classifier: flat arrays of records, a text
 * pool and sorted key tables, all in one block that is used as it lies in memory. A build runs
 * from database rows through Builder to Serialise, which packs everything behind a Header, and
 * Attach then points the index's spans into that block. SaveMatchIndex writes the block beside the
 * database, and LoadMatchIndex maps it back after checking its layout, stamp and records.
 * OpenMatchIndex ties these together: it reuses an index this process still holds, else loads the
 * file, else builds and tries to save. Lookups rest on the order the build leaves behind, objects
 * by code and keys by hash and region, so a change to a sort or a record must be matched on the
 * reading side and in kVersion.
 */
#include "match/match_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "classifier/content_checksum.h"
#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
#include "match/index_file_check.h"
#include "match/internal/words.h"
#include "match/type_forms.h"
#include "text/utf8_cp1251.h"

namespace norvik::match {

namespace {

constexpr char kMagic[8] = {'N', 'V', 'K', 'M', 'A', 'T', 'C', 'H'};
// 6: the type forms of classifier/type_words.txt with "Р"; 7: sections with checksums and
// the content stamp.
constexpr uint32_t kVersion = 7;
// Must equal the number of entries in enum Section, kSectionNames and kRecord in CheckLayout,
// which all follow one order.
constexpr int kSections = 15;
// A checksum of the full length fills the field with no closing zero, so readers must bound its
// length with strnlen.
constexpr size_t kContentLen = 16;

// The head of the block: where each section lies, its checksum, and which database state
// it mirrors. The stamp is the content checksum of the database (CLINFO), which a copy of
// the file keeps; size and time stand in for it for a database without one.
struct Header {
  // The first three fields are read before any checksum is compared, to tell an older format from
  // damage, so they must keep their place in later formats.
  char magic[8];
  uint32_t version;
  uint32_t sections;
  uint64_t db_size;
  int64_t db_mtime_ns;
  char content[kContentLen];  // hex digits; all zero when the database has none
  uint64_t offset[kSections];
  uint64_t size[kSections];  // bytes
  uint64_t sum[kSections];  // XXH3-64 of each section's bytes
  uint64_t header_sum;  // XXH3-64 of the header up to this field
};
// The first section starts right after the header, and Put aligns sections to 8 bytes counted from
// the start of the block.
static_assert(sizeof(Header) % 8 == 0);

constexpr const char* kSectionNames[kSections] = {
    "objects",      "names",     "types",       "type_forms", "houses",
    "street_names", "word_keys", "street_keys", "fuzzy_keys", "pool",
    "by_code",      "places",    "word_dir",    "street_dir", "fuzzy_dir"};

// The sum stops short of its own field. Whoever changes any other field of a header must compute
// it again, as SaveMatchIndex does after writing the stamp.
uint64_t HeaderSum(const Header& h) { return XXH3_64bits(&h, offsetof(Header, header_sum)); }

// The values index the header's arrays. The three directories must stay together in the order of
// MatchIndex::Keys, because Attach reaches them as kWordDir + k, and kFuzzyDir must be the last
// section in the block, because Attach takes its end as the end of the block.
enum Section {
  kObjects,
  kNames,
  kTypes,
  kTypeForms,
  kHouses,
  kStreetNames,
  kWordKeys,
  kStreetKeys,
  kFuzzyKeys,
  kPool,
  kByCode,
  kPlaces,
  kWordDir,
  kStreetDir,
  kFuzzyDir
};

}  // namespace

// The memory under an index, held in one of two ways: a mapped file when map is set, else the
// vector. The spans of MatchIndex point into it, so it has to live as long as they are used.
struct MatchIndex::Storage {
  std::vector<char> owned;  // the block built in memory (operator new aligns it for any record)
  void* map = nullptr;
  size_t map_size = 0;
  const char* data() const { return map ? static_cast<const char*>(map) : owned.data(); }
  ~Storage() {
    if (map) ::munmap(map, map_size);
  }
};

// Gives each index made in this process its own serial, 1 for the first; the atomic counter keeps
// them distinct when several threads make indexes at once.
MatchIndex::MatchIndex() {
  static std::atomic<uint64_t> made{0};
  serial_ = ++made;
}
MatchIndex::~MatchIndex() = default;

// Takes over the block and sets the spans into it without copying a record. Returns "" or the
// fault found by the record check. The header's offsets are followed as they stand, so bytes from
// a file must have passed CheckLayout first.
std::string MatchIndex::Attach(std::shared_ptr<Storage> storage, bool check) {
  storage_ = std::move(storage);
  const char* base = storage_->data();
  const Header& h = *reinterpret_cast<const Header*>(base);
  // Reads a section in place as an array of T. This needs the 8-byte alignment of the offsets and
  // a size that is a whole number of records.
  auto sec = [&]<typename T>(std::span<const T>& out, int s) {
    out = std::span<const T>(reinterpret_cast<const T*>(base + h.offset[s]), h.size[s] / sizeof(T));
  };
  sec(objects, kObjects);
  sec(names, kNames);
  sec(types, kTypes);
  sec(type_forms, kTypeForms);
  sec(houses, kHouses);
  sec(street_names, kStreetNames);
  sec(word_keys, kWordKeys);
  sec(street_keys, kStreetKeys);
  sec(fuzzy_keys, kFuzzyKeys);
  sec(by_code_, kByCode);
  sec(places, kPlaces);
  // A directory has 2^bits + 1 entries, so its size gives back the number of key bits it was built
  // with: 9 entries mean 3 bits and a shift of 61, 2 entries mean 0 bits and a shift of 64, which
  // Find handles apart.
  for (int k = 0; k < 3; ++k) {
    sec(dir_[k], kWordDir + k);
    int bits = 0;
    while ((size_t(1) << bits) + 1 < dir_[k].size()) ++bits;
    dir_shift_[k] = 64 - bits;
  }
  pool_ = base + h.offset[kPool];
  pool_bytes_ = h.size[kPool];
  block_ = base;
  bytes_ = h.offset[kFuzzyDir] + h.size[kFuzzyDir];
  // The check reads through the index itself, so it comes after the spans are set, and before
  // ReadForms, which already follows text offsets out of the records.
  if (check) {
    std::string fault = CheckIndexRecords(*this);
    if (!fault.empty()) return fault;
  }
  ReadForms();
  // When by_code_ is just 0, 1, 2 and so on, ObjectByCodes may search the objects directly.
  // ReadObjects produces that order; a block with another order still works through by_code_.
  objects_in_code_order_ = by_code_.size() == objects.size();
  for (size_t i = 0; i < by_code_.size() && objects_in_code_order_; ++i)
    objects_in_code_order_ = by_code_[i] == i;
  return {};
}

// Gathers the types of each written form, without repeats, and the word count of the longest form,
// taken as blanks plus one: a form with one blank counts as 2 words.
void MatchIndex::ReadForms() {
  forms_.clear();
  for (const TypeFormRec& f : type_forms) {
    std::string text(Text(f.text, f.len));
    max_form_words_ = std::max(max_form_words_, int(std::count(text.begin(), text.end(), ' ')) + 1);
    auto& v = forms_[text];
    if (std::find(v.begin(), v.end(), f.type) == v.end()) v.push_back(f.type);
  }
}

// Null when no type is written this way. The form must match the stored text byte for byte, and
// the pointer holds until the forms are read again.
const std::vector<uint16_t>* MatchIndex::TypesOfForm(std::string_view form) const {
  auto it = forms_.find(std::string(form));
  return it == forms_.end() ? nullptr : &it->second;
}

// The entries with this key, limited to one region unless region is 0. The directory narrows the
// search to one bucket, a binary search finds the key in it, and a second one finds the region
// among the equal keys.
std::span<const KeyRec> MatchIndex::Find(Keys table, uint64_t key, int32_t region) const {
  const int t = int(table);
  const std::span<const KeyRec> keys = table == Keys::kWord     ? word_keys
                                       : table == Keys::kStreet ? street_keys
                                                                : fuzzy_keys;
  if (keys.empty()) return {};
  // The top bits of the key choose the bucket: with a shift of 61 they give 0 to 7. A shift by 64
  // is undefined in C++, so a directory of a single bucket is answered with 0.
  const uint64_t bucket = dir_shift_[t] >= 64 ? 0 : key >> dir_shift_[t];
  const KeyRec* first = keys.data() + dir_[t][bucket];
  const KeyRec* last = keys.data() + dir_[t][bucket + 1];
  auto lo =
      std::lower_bound(first, last, key, [](const KeyRec& r, uint64_t k) { return r.key < k; });
  auto hi = lo;
  while (hi != last && hi->key == key) ++hi;
  // BuildKeys sorts by region within equal keys, which is what allows a binary search here.
  if (region != 0) {
    auto by_region = [](const KeyRec& r, int32_t g) { return int32_t(r.region) < g; };
    lo = std::lower_bound(lo, hi, region, by_region);
    hi = lo;
    while (hi != last && hi->key == key && hi->region == region) ++hi;
  }
  return std::span<const KeyRec>(lo, size_t(hi - lo));
}

// Warms the cache for a later Find and changes no result. Stage 0 asks for the directory entry;
// any other stage reads that entry and asks for the bucket's first record, so it gains most when
// stage 0 ran a little earlier for the same key.
void MatchIndex::Prefetch(Keys table, uint64_t key, int stage) const {
  const int t = int(table);
  if (dir_[t].empty()) return;
  const uint64_t bucket = dir_shift_[t] >= 64 ? 0 : key >> dir_shift_[t];
  if (stage == 0) {
    __builtin_prefetch(&dir_[t][bucket]);
    return;
  }
  const std::span<const KeyRec> keys = table == Keys::kWord     ? word_keys
                                       : table == Keys::kStreet ? street_keys
                                                                : fuzzy_keys;
  const uint32_t first = dir_[t][bucket];
  // An empty bucket at the end of the table starts at keys.size(), where there is no record to
  // fetch.
  if (first < keys.size()) __builtin_prefetch(&keys[first]);
}

namespace {

// Compares region first and street last. With 0 at the levels an object does not use, a place
// sorts before everything beneath it.
bool CodesLess(const int32_t* a, const int32_t* b) {
  return std::lexicographical_compare(a, a + 5, b, b + 5);
}

}  // namespace

// The places below an object, as a run of the places section without the object itself. For codes
// 5,3,0,0,0 at level 2 the run takes in 5,3,1,0,0 and ends before 5,4,0,0,0.
std::span<const uint32_t> MatchIndex::PlacesUnder(uint32_t object) const {
  const ObjectRec& o = objects[object];
  // Objects are in code order, so the places under o follow it with o's leading codes.
  auto begin = std::upper_bound(places.begin(), places.end(), object);
  auto end = begin;
  auto under = [&](uint32_t p) {
    for (int l = 0; l < o.level; ++l)
      if (objects[p].code[l] != o.code[l]) return false;
    return true;
  };
  // Past the object, the places that share its leading codes come first and the others after them,
  // so the end of the run can be found by bisection.
  auto last = std::partition_point(begin, places.end(), under);
  end = last;
  return std::span<const uint32_t>(&*places.begin() + (begin - places.begin()),
                                   size_t(end - begin));
}

// The index of the object with exactly these five codes, or -1. Both branches give the same
// answer; they differ only in going through by_code_ or not.
int32_t MatchIndex::ObjectByCodes(const int32_t code[5]) const {
  if (objects_in_code_order_) {  // one record read a step instead of two
    auto it =
        std::lower_bound(objects.begin(), objects.end(), code,
                         [](const ObjectRec& o, const int32_t* c) { return CodesLess(o.code, c); });
    if (it == objects.end() || !std::equal(code, code + 5, it->code)) return -1;
    return int32_t(it - objects.begin());
  }
  auto it =
      std::lower_bound(by_code_.begin(), by_code_.end(), code,
                       [&](uint32_t o, const int32_t* c) { return CodesLess(objects[o].code, c); });
  if (it == by_code_.end() || !std::equal(code, code + 5, objects[*it].code)) return -1;
  return int32_t(*it);
}

namespace {

// The index while it is being built, in plain vectors.
struct Builder {
  std::vector<ObjectRec> objects;
  std::vector<NameRec> names;
  std::vector<TypeRec> types;
  std::vector<TypeFormRec> type_forms;
  std::vector<HouseRec> houses;
  std::vector<uint32_t> street_names;
  std::vector<KeyRec> word_keys, street_keys, fuzzy_keys;
  // Bucket directories of word_keys, street_keys and fuzzy_keys, in that order.
  std::vector<uint32_t> dirs[3];
  std::string pool;
  std::vector<uint32_t> by_code;
  // SOCR text to its place in types.
  std::unordered_map<std::string, uint16_t> type_ids;
  // Text to its offset in pool; needed only while texts are being added, and emptied before the
  // keys are built.
  std::unordered_map<std::string, uint32_t> pooled;

  // Stores a text once and returns its offset, the same offset for the same text. The pool has no
  // separators, so the record that keeps the offset must keep the length too.
  uint32_t Pool(std::string_view s) {
    auto [it, added] = pooled.try_emplace(std::string(s), uint32_t(pool.size()));
    if (added) pool.append(s);
    return it->second;
  }
  // The number of a type, which is added on first sight. Its levels start at 0 and its kind at
  // kKindOther; ReadObjects and ClassifyTypes fill them in later.
  uint16_t Type(const std::string& socr) {
    auto [it, added] = type_ids.try_emplace(socr, uint16_t(types.size()));
    if (added) types.push_back(TypeRec{Pool(socr), uint16_t(socr.size()), 0, kKindOther});
    return it->second;
  }
  // The index of the object with these codes, or -1. Works only once ReadObjects has sorted the
  // objects and filled by_code.
  int32_t ByCodes(const int32_t c[5]) const {
    auto it = std::lower_bound(
        by_code.begin(), by_code.end(), c,
        [&](uint32_t o, const int32_t* k) { return CodesLess(objects[o].code, k); });
    if (it == by_code.end() || !std::equal(c, c + 5, objects[*it].code)) return -1;
    return int32_t(*it);
  }
  uint32_t AddName(uint32_t object, std::string_view text, uint16_t type, bool former) {
    names.push_back(
        NameRec{object, Pool(text), uint16_t(text.size()), type, uint8_t(former ? 1 : 0), {}});
    return uint32_t(names.size() - 1);
  }
};

// Reads the objects with their names and types, sorts them by code and links each to its parent.
// The other readers look objects up by code or use the types numbered here, so this has to run
// first.
void ReadObjects(fb::Connection& conn, Builder& b) {
  // The names and types are few: read once, then joined to the objects here (the rows come
  // in the table's order, as a join by the engine gives them, and ten times faster).
  struct Name {
    std::string text;
    size_t position;  // in the table's order
  };
  std::unordered_map<int32_t, Name> name_of;
  {
    fb::Query q(conn);
    q.SetSQL("SELECT IDN, NAME FROM CLNAME");
    // The size is taken before the insertion, so the first name gets position 0. Of rows with the
    // same IDN the first one stays.
    for (q.Execute(); !q.Eof(); q.Next()) name_of.emplace(q.Int(1), Name{q.Str(2), name_of.size()});
  }
  std::vector<std::pair<int32_t, std::string>> socrs;  // in the table's order
  {
    fb::Query q(conn);
    q.SetSQL("SELECT IDS, SOCR FROM CLSOCR");
    for (q.Execute(); !q.Eof(); q.Next()) socrs.emplace_back(q.Int(1), q.Str(2));
  }
  // IDS -> where the type is first met: the rows by name (in the order of CLNAME), then in
  // the table's order; types are numbered in that order.
  std::unordered_map<int32_t, std::pair<size_t, size_t>> first_met;
  // Runs parallel to b.objects, as does names, until the objects without a type are dropped below.
  std::vector<int32_t> ids_of;
  fb::Query q(conn);
  q.SetSQL(
      "SELECT CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET, IDN, IDS, STATUS, LVL, INDX, "
      "IDX, IDXMAX FROM CLADR2");
  // Points into name_of, whose elements stay where they are in memory; the map must live until the
  // names are added at the end.
  std::vector<const std::string*> names;
  for (q.Execute(); !q.Eof(); q.Next()) {
    const auto name = name_of.find(q.Int(6));
    // An object whose name is not in CLNAME is left out, as an inner join would leave it out.
    if (name == name_of.end()) continue;
    ObjectRec o{};
    for (int k = 0; k < 5; ++k) o.code[k] = q.Int(k + 1);
    names.push_back(&name->second.text);
    ids_of.push_back(q.Int(7));
    // Compared as a pair: the name's position decides, and the row among the objects breaks a tie.
    // The smallest pair of each IDS is kept.
    const std::pair<size_t, size_t> met(name->second.position, b.objects.size());
    auto [it, added] = first_met.try_emplace(ids_of.back(), met);
    if (!added && met < it->second) it->second = met;
    o.status = uint8_t(q.Int(8));
    o.level = uint8_t(q.Int(9));
    o.index = q.Int(10);
    o.idx_min = q.Int(11);
    o.idx_max = q.Int(12);
    o.parent = -1;
    b.objects.push_back(o);
  }
  // Types that no object uses are left out here and so get no number from this function.
  std::vector<std::pair<std::pair<size_t, size_t>, const std::string*>> order_met;
  for (const auto& [ids, socr] : socrs) {
    auto it = first_met.find(ids);
    if (it != first_met.end()) order_met.emplace_back(it->second, &socr);
  }
  std::sort(order_met.begin(), order_met.end());
  // Several IDS may carry the same SOCR; they end up sharing one TypeRec.
  std::unordered_map<std::string, uint16_t> by_socr;
  for (const auto& m : order_met) by_socr.emplace(*m.second, b.Type(*m.second));
  std::unordered_map<int32_t, uint16_t> type_of;  // IDS -> TypeRec index
  for (const auto& [ids, socr] : socrs)
    if (first_met.count(ids)) type_of.emplace(ids, by_socr.at(socr));
  {
    // Closes the gaps in place. kept never passes i, so no entry is overwritten before it is read;
    // ids_of is not compacted and is therefore still read at i.
    size_t kept = 0;
    for (size_t i = 0; i < b.objects.size(); ++i) {
      const auto t = type_of.find(ids_of[i]);
      if (t == type_of.end()) continue;  // no such type: no object, as a join leaves it
      ObjectRec o = b.objects[i];
      o.type = t->second;
      // One bit per level the type occurs at, so a street type gets 1 << 5 = 32. ClassifyTypes
      // decides from these bits.
      b.types[o.type].levels |= uint8_t(1u << o.level);
      names[kept] = names[i];
      b.objects[kept++] = o;
    }
    b.objects.resize(kept);
    names.resize(kept);
  }
  // Objects in code order: a parent comes before its children.
  std::vector<uint32_t> order(b.objects.size());
  // Keeps, for each sorted place, the row the object came from, since names stays in the old order
  // and is read through order below.
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    return CodesLess(b.objects[x].code, b.objects[y].code);
  });
  std::vector<ObjectRec> sorted;
  sorted.reserve(order.size());
  for (uint32_t i : order) sorted.push_back(b.objects[i]);
  b.objects.swap(sorted);
  b.by_code.resize(b.objects.size());
  for (size_t i = 0; i < b.by_code.size(); ++i) b.by_code[i] = uint32_t(i);
  for (size_t i = 0; i < b.objects.size(); ++i) {
    ObjectRec& o = b.objects[i];
    // The names are still empty when this loop starts, so the current name of object i becomes
    // NameRec i; former names are added behind them.
    o.name = b.AddName(uint32_t(i), *names[order[i]], o.type, false);
    // The parent is the nearest level above that has a code and an object of its own. For a street
    // 5,0,2,0,7 level 4 is skipped as 0, and 5,0,2,0,0 is looked up next; if that is absent, the
    // search goes on to 5,0,0,0,0. A region keeps -1.
    for (int l = o.level - 1; l >= 1 && o.parent < 0; --l) {
      if (o.code[l - 1] == 0) continue;
      int32_t c[5] = {0, 0, 0, 0, 0};
      for (int k = 0; k < l; ++k) c[k] = o.code[k];
      o.parent = b.ByCodes(c);
    }
  }
}

// Collects the written forms of each type from three sources: its own SOCR, the table CLABBR and
// the built-in ExtraTypeForms. A form may belong to several types, but each pair of form and type
// is stored once.
void ReadTypeForms(fb::Connection& conn, Builder& b) {
  std::unordered_map<std::string, uint16_t> seen;
  auto add = [&](const std::string& form, uint16_t type) {
    // The separator keeps pairs apart that would otherwise read alike: form "А1" with type 2 and
    // form "А" with type 12 would both give "А12".
    std::string key = form + '\x01' + std::to_string(type);
    if (!seen.emplace(key, type).second) return;
    b.type_forms.push_back(TypeFormRec{b.Pool(form), uint16_t(form.size()), type});
  };
  for (size_t t = 0; t < b.types.size(); ++t)
    add(std::string(b.pool.data() + b.types[t].text, b.types[t].len), uint16_t(t));
  fb::Query q(conn);
  q.SetSQL("SELECT A.SOCR, S.SOCR FROM CLABBR A JOIN CLSOCR S ON S.IDS = A.IDS");
  for (q.Execute(); !q.Eof(); q.Next()) {
    // Only types already numbered from objects or former names get forms; rows for other types are
    // passed over.
    auto it = b.type_ids.find(q.Str(2));
    if (it != b.type_ids.end()) add(q.Str(1), it->second);
  }
  for (const ExtraTypeForm& f : ExtraTypeForms()) {
    for (std::string_view socr : f.socr) {
      auto it = b.type_ids.find(std::string(socr));
      if (it != b.type_ids.end()) add(std::string(f.text), it->second);
    }
  }
}

// Former names and house lists: tables of newer imports; a database without them has none.
void ReadFormerNames(fb::Connection& conn, Builder& b) {
  fb::Query q(conn);
  try {
    q.SetSQL("SELECT NAME, SOCR, CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET FROM CLALTNAME");
    q.Execute();
  } catch (const std::exception&) { return; }
  for (; !q.Eof(); q.Next()) {
    int32_t c[5];
    for (int k = 0; k < 5; ++k) c[k] = q.Int(k + 3);
    int32_t o = b.ByCodes(c);
    if (o < 0) continue;
    // A former type that no object uses today is numbered here. It has no level bits, so it stays
    // kKindOther unless it is "Г".
    b.AddName(uint32_t(o), q.Str(1), b.Type(q.Str(2)), true);
  }
}

void ReadHouses(fb::Connection& conn, Builder& b) {
  fb::Query q(conn);
  try {
    // The order by codes brings the rows of one object together, because ObjectRec can describe
    // only one unbroken run of houses.
    q.SetSQL(
        "SELECT CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET, NAME, KORP, INDX FROM CLHOUSE "
        "ORDER BY CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET");
    q.Execute();
  } catch (const std::exception&) { return; }
  for (; !q.Eof(); q.Next()) {
    int32_t c[5];
    for (int k = 0; k < 5; ++k) c[k] = q.Int(k + 1);
    int32_t o = b.ByCodes(c);
    if (o < 0) continue;
    ObjectRec& obj = b.objects[size_t(o)];
    if (obj.houses_count == 0) obj.houses_first = uint32_t(b.houses.size());
    // The row may be added only if the object's run ends where houses ends: with first 10 and
    // count 3, houses must hold 13 rows. If rows of another object came in between, the row is
    // skipped rather than counted into a run that is not its own.
    if (obj.houses_first + obj.houses_count != b.houses.size()) continue;  // not in order
    std::string name = q.Str(6), korp = q.Str(7);
    b.houses.push_back(HouseRec{b.Pool(name), uint16_t(name.size()), uint16_t(korp.size()),
                                b.Pool(korp), q.Int(8)});
    ++obj.houses_count;
  }
}

// Type kinds, from the levels a type is used at and its text.
void ClassifyTypes(Builder& b) {
  // The first case that fits wins, so a type used for both localities and streets counts as a
  // street type, and one used for both regions and districts as a region type.
  for (TypeRec& t : b.types) {
    std::string_view s(b.pool.data() + t.text, t.len);
    if (t.levels & (1u << 5))
      t.kind = kKindStreet;
    else if (t.levels & (1u << 1))
      t.kind = kKindRegion;
    else if (t.levels & (1u << 2))
      t.kind = kKindDistrict;
    else if (s == "Г")
      t.kind = kKindCity;
    else if (t.levels & ((1u << 3) | (1u << 4)))
      t.kind = kKindSettlement;
  }
  // "Г" is a city type whatever its levels are. If it also occurs at level 1, the loop above has
  // made it a region type, and this puts it right.
  for (TypeRec& t : b.types)
    if (std::string_view(b.pool.data() + t.text, t.len) == "Г") t.kind = kKindCity;
}

// Builds the three key tables, the street lists of the parents and the bucket directories. Places
// get word keys and fuzzy keys, while streets get only keys scoped to their parent, so that
// streets of one name in different places do not fall under one key.
void BuildKeys(Builder& b) {
  // Streets of each parent, current and former names, grouped.
  std::vector<std::pair<uint32_t, uint32_t>> by_parent;  // (parent, name)
  for (uint32_t n = 0; n < b.names.size(); ++n) {
    const NameRec& nr = b.names[n];
    const ObjectRec& o = b.objects[nr.object];
    std::vector<std::string> words = NameWords(b.pool.substr(nr.text, nr.len));
    const uint16_t region = uint16_t(o.code[0]);
    if (o.level == 5) {
      // Without a parent there is nothing to scope the key to, so such a street enters neither the
      // keys nor the street lists.
      if (o.parent < 0) continue;
      by_parent.emplace_back(uint32_t(o.parent), n);
      // The word field packs two numbers: the word's position in the low byte and the level above
      // it. The second word of a street name gives 1 | (5 << 8) = 1281.
      for (uint32_t w = 0; w < words.size(); ++w)
        for (const std::string& s : WordStems(words[w]))
          b.street_keys.push_back(
              KeyRec{ScopedKey(uint32_t(o.parent), s), n, uint16_t(w | (o.level << 8)), region});
      continue;
    }
    for (uint32_t w = 0; w < words.size(); ++w) {
      for (const std::string& s : WordStems(words[w]))
        b.word_keys.push_back(KeyRec{TextKey(s), n, uint16_t(w | (o.level << 8)), region});
      const std::string& word = words[w];
      // Short words and words that begin with a digit get no fuzzy keys: one letter less would
      // make them agree with too many others.
      if (word.size() < 4 || IsDigitChar(word[0])) continue;
      // Stores the whole word and each form of it with one letter left out. "ОМСК" gives itself,
      // "МСК", "ОСК", "ОМК" and "ОМС". Two words one wrong, missing, extra or swapped letter apart
      // then share at least one such form.
      b.fuzzy_keys.push_back(KeyRec{TextKey(word), n, uint16_t(w | (o.level << 8)), region});
      for (size_t i = 0; i < word.size(); ++i) {
        // Leaving out either letter of a double gives the same text: "АННА" yields "ННА", "АНА"
        // and "АНН", not "АНА" twice.
        if (i > 0 && word[i] == word[i - 1]) continue;  // the same deletion
        std::string d = word.substr(0, i) + word.substr(i + 1);
        b.fuzzy_keys.push_back(KeyRec{TextKey(d), n, uint16_t(w | (o.level << 8)), region});
      }
    }
  }
  // A stable sort keeps the names of one parent in their order of adding: current names in code
  // order, then former ones.
  std::stable_sort(by_parent.begin(), by_parent.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (size_t i = 0; i < by_parent.size(); ++i) {
    ObjectRec& p = b.objects[by_parent[i].first];
    // The names of one parent are adjacent now, so the first one met marks the start of its run
    // and the count gives the length.
    if (p.streets_count == 0) p.streets_first = uint32_t(b.street_names.size());
    b.street_names.push_back(by_parent[i].second);
    ++p.streets_count;
  }
  // Find depends on key first and region second; name and word only make the order complete.
  auto by_key = [](const KeyRec& x, const KeyRec& y) {
    if (x.key != y.key) return x.key < y.key;
    if (x.region != y.region) return x.region < y.region;
    return x.name != y.name ? x.name < y.name : x.word < y.word;
  };
  // The three tables are sorted at once (the order is total: the same whatever the timing).
  auto sort_table = [&](std::vector<KeyRec>* t) {
    std::sort(t->begin(), t->end(), by_key);
    // The region need not be compared, since entries of one name come from one object. Stems or
    // shortened forms that give the same key for the same word leave a single entry.
    t->erase(std::unique(t->begin(), t->end(),
                         [](const KeyRec& x, const KeyRec& y) {
                           return x.key == y.key && x.name == y.name && x.word == y.word;
                         }),
             t->end());
  };
  {
    // Each thread works on a vector of its own, so no lock is needed. Both must be joined before
    // the directories read the tables.
    std::thread words(sort_table, &b.word_keys), streets(sort_table, &b.street_keys);
    sort_table(&b.fuzzy_keys);
    words.join();
    streets.join();
  }
  // Bucket directories: about one bucket per entry, by the keys' top bits.
  int k = 0;
  // bits is the smallest power that covers the table, at most 30: 1000 entries give 10 bits and
  // 1024 buckets. The order of the tables must match that of dirs.
  for (auto* t : {&b.word_keys, &b.street_keys, &b.fuzzy_keys}) {
    int bits = 0;
    while ((size_t(1) << bits) < t->size() && bits < 30) ++bits;
    std::vector<uint32_t>& dir = b.dirs[k++];
    // The extra last entry holds the table's size, so that bucket + 1 can be read for the last
    // bucket too.
    dir.assign((size_t(1) << bits) + 1, uint32_t(t->size()));
    size_t pos = 0;
    // The keys are sorted, so pos only moves forward and one pass fills all buckets. A bucket
    // without entries starts where the next one starts, which Find sees as an empty range.
    for (size_t bucket = 0; bucket < (size_t(1) << bits); ++bucket) {
      while (pos < t->size() && (bits == 0 ? 0 : (*t)[pos].key >> (64 - bits)) < bucket) ++pos;
      dir[bucket] = uint32_t(pos);
    }
  }
}

// Appends a section and frees the builder's copy of it (the block and the builder would
// otherwise hold the index twice).
template <typename T>
void Put(std::vector<char>& blob, Header& h, int s, std::vector<T>& v) {
  while (blob.size() % 8) blob.push_back(0);
  // Taken after the padding, so the offset is a multiple of 8.
  h.offset[s] = blob.size();
  h.size[s] = v.size() * sizeof(T);
  const char* p = reinterpret_cast<const char*>(v.data());
  blob.insert(blob.end(), p, p + h.size[s]);
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<T>().swap(v);
}

// Builds the block from the builder, which it empties.
std::shared_ptr<MatchIndex::Storage> Serialise(Builder& b, const std::string& content) {
  // Reserves room for the header, which can be written only at the end, when the offsets and sums
  // are known.
  std::vector<char> blob(sizeof(Header), 0);
  // One allocation: the sections' sizes, each padded to 8 bytes.
  auto bytes = [](const auto& v) { return v.size() * sizeof(v[0]) + 8; };
  // by_code is counted twice because places, which is made below, holds at most one entry per
  // object. Growing step by step would copy the block and hold two of it for a while.
  blob.reserve(sizeof(Header) + bytes(b.objects) + bytes(b.names) + bytes(b.types) +
               bytes(b.type_forms) + bytes(b.houses) + bytes(b.street_names) + bytes(b.word_keys) +
               bytes(b.street_keys) + bytes(b.fuzzy_keys) + b.pool.size() + 8 +
               2 * bytes(b.by_code) + bytes(b.dirs[0]) + bytes(b.dirs[1]) + bytes(b.dirs[2]));
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof(kMagic));
  h.version = kVersion;
  h.sections = kSections;
  // Collected before the objects are put away, as Put empties them. The numbers ascend, which
  // PlacesUnder needs for its search.
  std::vector<uint32_t> places;
  for (uint32_t i = 0; i < b.objects.size(); ++i)
    if (b.objects[i].level < 5) places.push_back(i);
  Put(blob, h, kObjects, b.objects);
  Put(blob, h, kNames, b.names);
  Put(blob, h, kTypes, b.types);
  Put(blob, h, kTypeForms, b.type_forms);
  Put(blob, h, kHouses, b.houses);
  Put(blob, h, kStreetNames, b.street_names);
  Put(blob, h, kWordKeys, b.word_keys);
  Put(blob, h, kStreetKeys, b.street_keys);
  Put(blob, h, kFuzzyKeys, b.fuzzy_keys);
  {
    // Put takes vectors, so the pool is copied into one and the string is freed before the block
    // grows by it.
    std::vector<char> pool(b.pool.begin(), b.pool.end());
    std::string().swap(b.pool);
    Put(blob, h, kPool, pool);
  }
  Put(blob, h, kByCode, b.by_code);
  Put(blob, h, kPlaces, places);
  Put(blob, h, kWordDir, b.dirs[0]);
  Put(blob, h, kStreetDir, b.dirs[1]);
  Put(blob, h, kFuzzyDir, b.dirs[2]);
  // A shorter checksum leaves zeros behind it, and none at all leaves the field zero. The
  // database's size and time stay 0 until SaveMatchIndex fills them in.
  std::memcpy(h.content, content.data(), std::min(content.size(), kContentLen));
  for (int sct = 0; sct < kSections; ++sct)
    h.sum[sct] = XXH3_64bits(blob.data() + h.offset[sct], h.size[sct]);
  // Comes after the section sums, which it covers.
  h.header_sum = HeaderSum(h);
  std::memcpy(blob.data(), &h, sizeof(h));
  auto st = std::make_shared<MatchIndex::Storage>();
  st->owned = std::move(blob);
  return st;
}

// The size and modification time of a file, the latter in nanoseconds. False when the file cannot
// be examined, with both outputs left alone.
bool FileStamp(const std::string& path, uint64_t& size, int64_t& mtime_ns) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = uint64_t(st.st_size);
  mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// The content checksum the database holds; "" when it has none.
std::string ContentOf(fb::Connection& conn) {
  try {
    // An fb::Fault goes on to the caller, while any other fb::Error counts as a database without a
    // checksum.
    return classifier::StoredContentChecksum(conn).value_or("");
  } catch (const fb::Fault&) { throw; } catch (const fb::Error&) {
    return {};
  }
}

// The layout of a block of `bytes` bytes read from a file: "" when its header and the
// place and checksum of every section are sound, else the fault (cp1251).
std::string CheckLayout(const char* base, size_t bytes) {
  // The tests build on each other: the length before the header is read, the header's sum before
  // its offsets are used, and the bounds of all sections before any of them is hashed.
  if (bytes < sizeof(Header)) return fmt::format("файл обрезан: {} байт, меньше заголовка", bytes);
  Header h;
  std::memcpy(&h, base, sizeof(h));
  if (std::memcmp(h.magic, kMagic, sizeof(kMagic)) != 0) return "это не файл индекса";
  if (HeaderSum(h) != h.header_sum) return "заголовок повреждён (контрольная сумма не сходится)";
  // Bytes per record of each section, in the order of enum Section.
  static const size_t kRecord[kSections] = {sizeof(ObjectRec),
                                            sizeof(NameRec),
                                            sizeof(TypeRec),
                                            sizeof(TypeFormRec),
                                            sizeof(HouseRec),
                                            4,
                                            sizeof(KeyRec),
                                            sizeof(KeyRec),
                                            sizeof(KeyRec),
                                            1,
                                            4,
                                            4,
                                            4,
                                            4,
                                            4};
  for (int s = 0; s < kSections; ++s) {
    const uint64_t off = h.offset[s], size = h.size[s];
    // Comparing size with bytes - off avoids off + size, which could overflow 64 bits; off > bytes
    // is tested first so that the subtraction cannot wrap.
    if (off < sizeof(Header) || off % 8 != 0 || off > bytes || size > bytes - off)
      return fmt::format(
          "раздел {} лежит вне файла ({} байт с {}, в файле {}): файл обрезан или "
          "повреждён",
          kSectionNames[s], size, off, bytes);
    // Attach divides the size by the record size and would silently drop a remainder.
    if (size % kRecord[s] != 0)
      return fmt::format("раздел {}: {} байт, не целое число записей", kSectionNames[s], size);
  }
  for (int s = 0; s < kSections; ++s)
    if (XXH3_64bits(base + h.offset[s], h.size[s]) != h.sum[s])
      return fmt::format("раздел {} повреждён (контрольная сумма не сходится)", kSectionNames[s]);
  return {};
}

// Notes are kept in cp1251 like the other texts here and become UTF-8 only on the way to stderr.
void WriteNote(const std::string& cp1251_line) {
  std::fprintf(stderr, "%s\n", Cp1251ToUtf8(cp1251_line).c_str());
  std::fflush(stderr);
}

}  // namespace

// The order matters. Former names and houses look up objects by code, type forms are given only to
// types numbered before them, and ClassifyTypes needs the complete list of types.
std::shared_ptr<const MatchIndex> BuildMatchIndex(fb::Connection& conn) {
  Builder b;
  ReadObjects(conn, b);
  ReadFormerNames(conn, b);
  ReadTypeForms(conn, b);
  ReadHouses(conn, b);
  ClassifyTypes(b);
  decltype(b.pooled)().swap(b.pooled);  // every text is in the pool now
  BuildKeys(b);
  auto index = std::make_shared<MatchIndex>();
  index->Attach(Serialise(b, ContentOf(conn)));
  return index;
}

std::string MatchCachePath(const std::string& database_file) { return database_file + ".match"; }

// Writes the block with the database's current size and time in the header. The data goes to a
// temporary file that is renamed only when complete, so a reader opens either the former file or
// the whole new one. On failure the temporary file is removed and MatchIndexError is thrown.
void SaveMatchIndex(const MatchIndex& index, const std::string& database_file,
                    const std::string& content_checksum) {
  const std::string path = MatchCachePath(database_file);
  const std::string label = Utf8ToCp1251Lossy(path);
  const char* block = index.Block();
  // Works on a copy, as the block in memory is shared and const.
  Header h;
  std::memcpy(&h, block, sizeof(h));
  if (!FileStamp(database_file, h.db_size, h.db_mtime_ns))
    throw MatchIndexError(Utf8ToCp1251Lossy(database_file) +
                          ": нельзя прочитать размер и время файла");
  // Without a checksum from the caller, the one Serialise put into the header stays. The field is
  // zeroed first so that nothing of a longer value remains behind a shorter one.
  if (!content_checksum.empty()) {
    std::memset(h.content, 0, kContentLen);
    std::memcpy(h.content, content_checksum.data(), std::min(content_checksum.size(), kContentLen));
  }
  h.header_sum = HeaderSum(h);
  // A file of this writer's own (several processes may rebuild the cache at once).
  std::string part = path + ".XXXXXX";
  int fd = ::mkstemp(part.data());
  if (fd < 0)
    throw MatchIndexError(label + ": нельзя создать файл рядом с ним: " + std::strerror(errno));
  ::fchmod(fd, 0644);
  // The header comes from the changed copy; the loop below writes the rest from the block,
  // starting right after it.
  bool ok = ::write(fd, &h, sizeof(h)) == ssize_t(sizeof(h));
  size_t done = sizeof(h);
  // write may take fewer bytes than it is offered, so the loop goes on from where it stopped.
  while (ok && done < index.Bytes()) {
    ssize_t n = ::write(fd, block + done, index.Bytes() - done);
    if (n <= 0)
      ok = false;
    else
      done += size_t(n);
  }
  // Kept at once, because fsync and close may set errno anew.
  const int err = ok ? 0 : errno;
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  std::error_code ec;
  if (!ok) {
    std::filesystem::remove(part, ec);
    throw MatchIndexError(label + ": нельзя записать файл" +
                          (err ? std::string(": ") + std::strerror(err) : ""));
  }
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    throw MatchIndexError(label + ": " + ec.message());
  }
}

// Maps the saved index and returns it only when it is sound and belongs to the present content of
// the database. Otherwise returns null and tells why in state; if the file cannot be opened, state
// stays as CacheState{} sets it.
std::shared_ptr<const MatchIndex> LoadMatchIndex(const std::string& database_file,
                                                 const std::string& content_checksum,
                                                 CacheState* state) {
  CacheState local;
  CacheState& out = state ? *state : local;
  out = CacheState{};
  auto fail = [&](CacheState::Kind kind, std::string detail) -> std::shared_ptr<const MatchIndex> {
    out.kind = kind;
    out.detail = std::move(detail);
    return nullptr;
  };
  const std::string path = MatchCachePath(database_file);
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return fail(CacheState::kDamaged, "нельзя прочитать файл");
  }
  const size_t bytes = size_t(st.st_size);
  if (bytes < sizeof(Header)) {
    ::close(fd);
    return fail(CacheState::kDamaged,
                fmt::format("файл обрезан: {} байт, меньше заголовка", bytes));
  }
  // The mapping stays valid after the descriptor is closed, and also after SaveMatchIndex renames
  // a new file over this one.
  void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return fail(CacheState::kDamaged, "нельзя отобразить файл в память");
  // From here on Storage owns the mapping, so each early return below unmaps it.
  auto storage = std::make_shared<MatchIndex::Storage>();
  storage->map = map;
  storage->map_size = bytes;
  const char* base = static_cast<const char*>(map);
  Header h;
  std::memcpy(&h, base, sizeof(h));
  // Tested before the layout: another format may place its fields and sums differently, and would
  // be reported as damaged instead of out of date.
  if (std::memcmp(h.magic, kMagic, sizeof(kMagic)) == 0 &&
      (h.version != kVersion || h.sections != kSections))
    return fail(CacheState::kStale,
                fmt::format("записан другой версией программы (формат {})", h.version));
  if (std::string fault = CheckLayout(base, bytes); !fault.empty())
    return fail(CacheState::kDamaged, std::move(fault));
  const std::string stamp(h.content, strnlen(h.content, kContentLen));
  // With a checksum on both sides it alone decides, so a copied database keeps its index although
  // its file time differs. If either side lacks one, the size and time of the database file must
  // both agree.
  if (!stamp.empty() && !content_checksum.empty()) {
    if (stamp != content_checksum)
      return fail(CacheState::kStale, "построен для другого содержимого базы");
  } else {
    uint64_t size = 0;
    int64_t mtime = 0;
    if (!FileStamp(database_file, size, mtime) || size != h.db_size || mtime != h.db_mtime_ns)
      return fail(CacheState::kStale, "база изменилась после его записи");
  }
  auto index = std::make_shared<MatchIndex>();
  if (std::string fault = index->Attach(std::move(storage), /*check=*/true); !fault.empty())
    return fail(CacheState::kDamaged, std::move(fault));
  out.kind = CacheState::kCurrent;
  return index;
}

// Makes an index from bytes in memory, with the same layout and record checks as a file but
// without comparing the database stamp. The bytes are copied, so the caller's may go afterwards.
// Null on a fault, which is told in fault when given.
std::shared_ptr<const MatchIndex> IndexFromBytes(std::string_view bytes, std::string* fault) {
  std::string local;
  std::string& why = fault ? *fault : local;
  auto storage = std::make_shared<MatchIndex::Storage>();
  storage->owned.assign(bytes.begin(), bytes.end());
  why = CheckLayout(storage->owned.data(), bytes.size());
  if (!why.empty()) return nullptr;
  auto index = std::make_shared<MatchIndex>();
  why = index->Attach(std::move(storage), /*check=*/true);
  if (!why.empty()) return nullptr;
  return index;
}

// Lists the sections as the header states them, without checking it; empty when the bytes are
// shorter than a header.
std::vector<SectionPlace> IndexSectionPlaces(std::string_view bytes) {
  std::vector<SectionPlace> out;
  if (bytes.size() < sizeof(Header)) return out;
  Header h;
  std::memcpy(&h, bytes.data(), sizeof(h));
  for (int s = 0; s < kSections; ++s) out.push_back({kSectionNames[s], h.offset[s], h.size[s]});
  return out;
}

// Computes all sums again for bytes that were changed. The new sums go into a copy of the header
// first, so if a section lies outside the bytes, the function returns with nothing altered.
void SealIndexBytes(std::string& bytes) {
  if (bytes.size() < sizeof(Header)) return;
  Header h;
  std::memcpy(&h, bytes.data(), sizeof(h));
  for (int s = 0; s < kSections; ++s) {
    if (h.offset[s] > bytes.size() || h.size[s] > bytes.size() - h.offset[s]) return;
    h.sum[s] = XXH3_64bits(bytes.data() + h.offset[s], h.size[s]);
  }
  h.header_sum = HeaderSum(h);
  std::memcpy(bytes.data(), &h, sizeof(h));
}

std::shared_ptr<const MatchIndex> OpenMatchIndex(fb::Connection& conn,
                                                 const std::string& database_file,
                                                 OpenedIndex* opened, IndexNote note) {
  OpenedIndex local;
  OpenedIndex& out = opened ? *opened : local;
  out = OpenedIndex{};
  // Without a file name there is nowhere to keep a cache, so the index is built in memory each
  // time.
  if (database_file.empty()) {
    out.built = true;
    return BuildMatchIndex(conn);
  }
  const std::string content = ContentOf(conn);
  // An index this process already checked is taken again while it is in use (sessions of
  // one process share it), as long as the file is the same and so is its database's stamp.
  struct Checked {
    // Weak, so the table does not keep an index alive: once the last user lets go, lock() gives
    // null and the file is loaded again.
    std::weak_ptr<const MatchIndex> index;
    std::string content;
    dev_t dev;
    ino_t ino;
    int64_t mtime_ns;
  };
  static std::mutex checked_lock;  // guards checked
  static std::unordered_map<std::string, Checked> checked;
  struct stat st {};
  // Taken before the file is loaded. If the file is replaced in between, the entry stored below
  // carries the older stamp, and the next call sees a difference and loads again.
  const bool has_file = ::stat(MatchCachePath(database_file).c_str(), &st) == 0;
  const int64_t mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if (has_file) {
    std::lock_guard<std::mutex> hold(checked_lock);
    auto it = checked.find(database_file);
    // An empty checksum never counts as a match, because the database's size and time must then be
    // compared, which LoadMatchIndex does.
    if (it != checked.end() && it->second.content == content && it->second.dev == st.st_dev &&
        it->second.ino == st.st_ino && it->second.mtime_ns == mtime_ns && !content.empty())
      if (auto index = it->second.index.lock()) {
        out.found.kind = CacheState::kCurrent;
        return index;
      }
  }
  // Loaded without holding the lock, so a slow load does not block other sessions. Two threads may
  // load the same file at once; the later entry then replaces the earlier.
  if (auto cached = LoadMatchIndex(database_file, content, &out.found)) {
    if (has_file) {
      std::lock_guard<std::mutex> hold(checked_lock);
      checked[database_file] = Checked{cached, content, st.st_dev, st.st_ino, mtime_ns};
    }
    return cached;
  }
  // out.found still tells why the file was not used, and the note below is worded from it.
  auto index = BuildMatchIndex(conn);
  out.built = true;
  const std::string label = Utf8ToCp1251Lossy(MatchCachePath(database_file));
  std::string why;
  switch (out.found.kind) {
    case CacheState::kMissing: why = "индекса сопоставления " + label + " нет"; break;
    case CacheState::kStale:
      why = "индекс сопоставления " + label + " устарел (" + out.found.detail + ")";
      break;
    default: why = "индекс сопоставления " + label + " повреждён (" + out.found.detail + ")"; break;
  }
  // A failed save is not fatal: the index in memory is complete and is returned, and only the note
  // changes.
  try {
    SaveMatchIndex(*index, database_file);
    out.saved = true;
    out.note = why + ": построен заново по базе и записан";
  } catch (const MatchIndexError& e) {
    out.note = why + ": построен по базе в памяти, но записать его нельзя (" + e.what() +
               "); пока так, каждый запуск строит его заново, а это несколько секунд";
  }
  // A first index written where there was none is no news; anything else is said.
  if (out.found.kind == CacheState::kMissing && out.saved)
    out.note.clear();
  else
    (note ? note : WriteNote)(out.note);
  return index;
}

// The file name as the server reports it, or "" when the query gives no row, which makes
// OpenMatchIndex build in memory.
std::string DatabaseFileOf(fb::Connection& conn) {
  fb::Query q(conn);
  q.SetSQL("SELECT MON$DATABASE_NAME FROM MON$DATABASE");
  return q.ExecuteFindsRow() ? q.Str(1) : std::string();
}

std::shared_ptr<const MatchIndex> OpenMatchIndex(fb::Connection& conn) {
  return OpenMatchIndex(conn, DatabaseFileOf(conn));
}

}  // namespace norvik::match
