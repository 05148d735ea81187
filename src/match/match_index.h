// The in-memory index of the classifier the match engine works on: every actual object and
// street with its codes, parent, type and postal indexes, the former names of renamed
// objects, the house lists, the written forms of the type words, and the sorted key tables
// the engine finds names through.
//
// The index is one contiguous block of plain records (the layout of the cache file), so it
// is the same whether it was read from the classifier database (BuildMatchIndex, then
// owned in memory) or mapped from the cache the import writes beside the database
// (LoadMatchIndex). Once made it is never changed: any number of threads may query one
// index at once through its const members.
//
// Name keys: a name is split into words (letters and digits; "-" and blanks separate).
// Every word is indexed under each of its stems (WordStems: the word without a case or
// adjective ending, and the word itself), so that a genitive or other case form of a name
// finds it. Names of levels 1..4 are keyed by the stem alone; streets by their parent
// object and the stem. Words of 4 letters or more of levels 1..4 are also keyed by each
// single-letter deletion of the word (fuzzy keys), which finds a name typed with a letter
// wrong, missing, doubled or swapped.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace norvik::fb {
class Connection;
}

namespace norvik::match {

// One actual object or street.
struct ObjectRec {
  int32_t code[5];  // CODREG .. CODSTREET
  int32_t parent;  // the nearest existing object above, -1 for none
  uint32_t name;  // its current name (NameRec index)
  uint16_t type;  // TypeRec index
  uint8_t level;  // 1 region .. 5 street
  uint8_t status;  // KLADR STATUS (1, 2, 3: district or region centre)
  int32_t index;  // own postal index, or the nearest ancestor's; 0 none
  int32_t idx_min;  // range of postal indexes served by it and what lies under it
  int32_t idx_max;
  uint32_t streets_first;  // its streets' names (current and former): street_names[]
  uint32_t streets_count;
  uint32_t houses_first;  // its house lists: houses[]
  uint32_t houses_count;
};

// A name of an object: the current one, or a former one (of a renamed object).
struct NameRec {
  uint32_t object;  // ObjectRec index
  uint32_t text;  // offset into the text pool; upper case, Ё written Е
  uint16_t len;
  uint16_t type;  // TypeRec index the name was written with
  uint8_t former;  // 1: a former name
  uint8_t pad[3];
};

// A standard type abbreviation ("УЛ", "Г", "Р-Н").
struct TypeRec {
  uint32_t text;
  uint16_t len;
  uint8_t levels;  // bit L: objects of level L have it
  uint8_t kind;  // TypeKind
};

// What a type stands for, as far as the engine cares.
enum TypeKind : uint8_t {
  kKindOther = 0,
  kKindRegion = 1,  // ОБЛ, КРАЙ, РЕСП, АО, Г (of a region) ...
  kKindDistrict = 2,  // Р-Н, У
  kKindCity = 3,  // Г
  kKindSettlement = 4,  // П, С, Д, ПГТ, РП, СТ-ЦА, Х ...
  kKindStreet = 5,  // every type of level 5
};

// A written form of a type word ("УЛИЦА", "ПР-Т", "П Г Т") and the type it stands for.
struct TypeFormRec {
  uint32_t text;  // words joined by one blank
  uint16_t len;
  uint16_t type;
};

// A house list of DOMA.DBF.
struct HouseRec {
  uint32_t text;  // "Н(1-35)", "1,3,5А,7К1"
  uint16_t len;
  uint16_t korp_len;
  uint32_t korp;
  int32_t index;  // postal index of the row, 0 none
};

// A key table entry: a key and the name it leads to. Tables are sorted by key, then region.
struct KeyRec {
  uint64_t key;
  uint32_t name;  // NameRec index
  uint16_t word;  // position of the word in the name (0-based) | the object's level << 8
  uint16_t region;  // CODREG of the name's object
};

// The key tables.
enum class Keys { kWord, kStreet, kFuzzy };

class MatchIndex {
 public:
  MatchIndex();
  ~MatchIndex();
  MatchIndex(const MatchIndex&) = delete;
  MatchIndex& operator=(const MatchIndex&) = delete;

  std::span<const ObjectRec> objects;
  std::span<const NameRec> names;
  std::span<const TypeRec> types;
  std::span<const TypeFormRec> type_forms;
  std::span<const HouseRec> houses;
  std::span<const uint32_t> street_names;  // NameRec indexes grouped by parent object
  std::span<const KeyRec> word_keys;  // stems of names of levels 1..4
  std::span<const KeyRec> street_keys;  // parent object and stem of street names
  std::span<const KeyRec> fuzzy_keys;  // deletions of words of levels 1..4
  std::span<const uint32_t> places;  // objects of levels 1..4 in code order

  std::string_view Text(uint32_t offset, uint16_t len) const {
    return std::string_view(pool_ + offset, len);
  }
  std::string_view NameText(uint32_t name) const { return Text(names[name].text, names[name].len); }
  std::string_view TypeText(uint32_t type) const { return Text(types[type].text, types[type].len); }
  // The entries of a key table with this key (of this region, when region is not 0).
  std::span<const KeyRec> Find(Keys table, uint64_t key, int32_t region = 0) const;
  // Asks the memory ahead for what Find(table, key) reads: stage 0 its directory entry,
  // stage 1 (once that entry is near) the first key records. For loops over many keys.
  void Prefetch(Keys table, uint64_t key, int stage) const;
  // The places (levels 1..4) under an object: a range of places[].
  std::span<const uint32_t> PlacesUnder(uint32_t object) const;
  // The object with these five codes; -1 when none.
  int32_t ObjectByCodes(const int32_t code[5]) const;

  // The types a written type form stands for ("УЛИЦА" -> УЛ); nullptr when it is none.
  // form: its words joined by one blank.
  const std::vector<uint16_t>* TypesOfForm(std::string_view form) const;
  // The most words a type form has.
  int MaxFormWords() const { return max_form_words_; }

  // A number no other index of this process has (made before or after): what a thread
  // keeps of one index for the next address is told apart from another's by it, where an
  // address in memory may be taken again by a later index.
  uint64_t Serial() const { return serial_; }

  // Size of the block in bytes (the cache file's size).
  size_t Bytes() const { return bytes_; }
  // The block itself: a header, then the sections.
  const char* Block() const { return block_; }

  // Internal: the block, owned or mapped, and its attachment. The sections' places must
  // lie inside the block (LoadMatchIndex checks them first). With check, every reference
  // a record holds is bounded before anything follows one (CheckIndexRecords): the
  // fault in Russian, or "" when the index is sound; a faulty index must not be used.
  struct Storage;
  std::string Attach(std::shared_ptr<Storage> storage, bool check = false);
  // Size of the text pool in bytes.
  size_t PoolBytes() const { return pool_bytes_; }

 private:
  friend std::string CheckIndexRecords(const MatchIndex& index);
  void ReadForms();
  uint64_t serial_ = 0;
  std::shared_ptr<Storage> storage_;
  const char* pool_ = nullptr;
  size_t pool_bytes_ = 0;
  const char* block_ = nullptr;
  size_t bytes_ = 0;
  std::span<const uint32_t> by_code_;  // ObjectRec indexes sorted by codes
  bool objects_in_code_order_ = false;  // by_code_ is 0, 1, 2 ... (as the import writes it)
  // Per key table: the first entry of each bucket of keys (by their top bits).
  std::span<const uint32_t> dir_[3];
  int dir_shift_[3] = {64, 64, 64};
  std::unordered_map<std::string, std::vector<uint16_t>> forms_;
  int max_form_words_ = 1;
};

// The failure of building, saving or loading an index (message names the file).
struct MatchIndexError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the classifier through an open connection (in its read transaction) and builds the
// index, stamped with the content checksum the importer stored in the database (none for
// a database without one). Throws fb::Error on a database fault.
std::shared_ptr<const MatchIndex> BuildMatchIndex(fb::Connection& conn);

// The cache file of a database file: the same path with ".match" added.
std::string MatchCachePath(const std::string& database_file);

// Writes the index as the cache of database_file: into a file of its own beside it, made
// durable, then renamed over the cache, so that a reader finds the old file or the new one
// whole. Stamped with the content checksum of the database the index was built from and,
// for a database without one, the database file's size and modification time. Throws
// MatchIndexError (message names the file). content_checksum, when given, is the stamp
// instead (for an index built before the database had its checksum: its importer's).
void SaveMatchIndex(const MatchIndex& index, const std::string& database_file,
                    const std::string& content_checksum = {});

// What LoadMatchIndex found.
struct CacheState {
  enum Kind {
    kMissing,  // no cache file
    kCurrent,  // sound and written for this database: mapped
    kStale,  // sound, written for another state of the database (or another layout)
    kDamaged,  // cut short, or its header, a section or a record fails its check
  } kind = kMissing;
  std::string detail;  // for kStale and kDamaged: what, in Russian (cp1251)
};

// Maps the cache of database_file when it is sound and current; else nullptr. Sound: the
// header, the place and checksum of every section, and every reference a record holds
// (checked once here, over the whole file; the mapped index is then used as it is).
// Current: its stamp is content_checksum (the one the database holds) when both the cache
// and the caller have one, else the database file's size and time.
std::shared_ptr<const MatchIndex> LoadMatchIndex(const std::string& database_file,
                                                 const std::string& content_checksum = {},
                                                 CacheState* state = nullptr);

// Where OpenMatchIndex's index came from, and what the user is told of it.
struct OpenedIndex {
  CacheState found;  // what the cache was
  bool built = false;  // built from the database (the cache was not current or not sound)
  bool saved = false;  // and written back beside the database
  std::string note;  // the one line said about it, in Russian (cp1251); "" when mapped
};

// Receives OpenMatchIndex's note (cp1251). The default writes it to standard error.
using IndexNote = void (*)(const std::string& cp1251_line);

// The index of the classifier behind conn: the cache beside the database file when it is
// sound and current; else built from the database and written back as the cache where the
// folder allows it (a damaged or out-of-date cache is replaced). A rebuilt index is said
// once, naming the file and why: rebuilt and saved, or why it cannot be saved, so that
// every run builds it again (a missing one written for the first time is not said).
// A cache this process mapped and checked is taken again while it is still in use, without
// a second check (the same file, the same stamp of the database). database_file: the file the
// connection opened.
std::shared_ptr<const MatchIndex> OpenMatchIndex(fb::Connection& conn,
                                                 const std::string& database_file,
                                                 OpenedIndex* opened = nullptr,
                                                 IndexNote note = nullptr);

// The file of the database behind conn, as the engine names it (an absolute path).
std::string DatabaseFileOf(fb::Connection& conn);

// OpenMatchIndex for the database file behind conn.
std::shared_ptr<const MatchIndex> OpenMatchIndex(fb::Connection& conn);

}  // namespace norvik::match
