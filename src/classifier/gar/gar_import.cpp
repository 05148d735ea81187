/*
 * Turns address register XML into KLADR-layout DBF tables, which ImportKladr loads into the
 * database along with the register's own ids. ImportGar picks the region folders and creates a
 * staging folder; one GarReader reads the dictionaries, and the parameter types it learns go to a
 * fresh reader for each region. Those readers work on several threads, hold a region in memory,
 * give its objects codes and fill a RegionOutput. The calling thread alone writes the outputs to
 * Staging, in region order, so the tables and the counts need no lock. Staging must be closed
 * before ImportKladr reads it.
 */
#include "classifier/gar/gar_import.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
#include "classifier/gar/kladr_code.h"
#include "classifier/gar/register_xml.h"
#include "classifier/import/sample_dbf.h"
#include "classifier/import/type_words.h"
#include "dbf/dbf_table.h"
#include "text/utf8_cp1251.h"

namespace norvik::classifier {

namespace fs = std::filesystem;
using gar::ReadRegisterFile;
using gar::RegisterRow;

namespace {

// Widths are in bytes, which are also characters, since the text is cp1251 by the time it is cut.
constexpr size_t kNameWidth = 40;
constexpr size_t kSocrWidth = 10;
constexpr size_t kKorpWidth = 10;
constexpr size_t kListWidth = 40;
// The highest number at each position, region to street. CodeText and CodeKey give the positions
// 2, 3, 3, 3 and 4 digits, so a greater number would spill into its neighbour.
constexpr std::array<int32_t, 5> kCodeMax = {99, 999, 999, 999, 9999};

using Codes = std::array<int32_t, 5>;

// Packs the five codes into one number, each in its own decimal digits: {33, 1, 2, 3, 4} becomes
// 330010020030004. Sorting by the key therefore sorts by region first and street last, and equal
// keys mean equal codes.
uint64_t CodeKey(const Codes& c) {
  return (((uint64_t(c[0]) * 1000 + uint64_t(c[1])) * 1000 + uint64_t(c[2])) * 1000 +
          uint64_t(c[3])) *
             10000 +
         uint64_t(c[4]);
}

// Zeros between codes do not matter: {33, 0, 5, 0, 0} gives 2, a town directly under the region.
int Deepest(const Codes& c) {  // 0-based position of the deepest code above 0; -1 none
  for (int i = 4; i >= 0; --i)
    if (c[i] > 0) return i;
  return -1;
}

// The KLADR position (0 region .. 4 street) of a register level; -1 for levels that are
// no address objects of the tree (land plots, buildings, premises and unknown ones).
int PositionOfLevel(int level) {
  switch (level) {
    case 1: return 0;  // subject of the federation
    case 2:
    case 3: return 1;  // administrative / municipal district
    case 4:
    case 5: return 2;  // settlement, town
    case 6:
    case 7:
      return 3;  // locality, planning structure element (a garden
                 // partnership, a quarter: KLADR's localities with streets)
    case 8: return 4;  // street
    default: return -1;
  }
}

// KLADR level (SOCRBASE LEVEL) of a register level of the type dictionary.
int KladrLevelOf(int level) {
  // Positions count from 0 and KLADR levels from 1, so register levels 6 and 7 (position 3) both
  // give 4. Levels from 9 up share 6, and 0 tells the caller to skip the type.
  const int p = PositionOfLevel(level);
  if (p >= 0) return p + 1;
  return level >= 9 ? 6 : 0;
}

std::string Cp(std::string_view utf8) { return Utf8ToCp1251Lossy(utf8); }

// Cuts by bytes, so it has to run after the conversion to cp1251; in UTF-8 it could split a
// letter.
std::string Fit(std::string s, size_t width) {
  if (s.size() > width) s.resize(width);
  return s;
}

// Accepts plain digits only. Empty text, a sign, a space or a value above 2^53 gives -1, so
// callers can test for a positive number instead of handling errors.
int64_t ToInt(std::string_view s) {
  int64_t v = 0;
  if (s.empty()) return -1;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    // Checked after each digit, so v is still far from the int64_t limit when the next
    // multiplication comes.
    if (v > (int64_t(1) << 53)) return -1;
  }
  return v;
}

bool IsTrue(std::string_view s) { return s == "1" || s == "true" || s == "True"; }

// The day is taken in UTC and written as year-month-day, a form in which comparing text compares
// dates; InForce relies on that.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The one file of dir whose name starts with prefix followed by a digit (the date), so
// that AS_ADDR_OBJ_ does not take AS_ADDR_OBJ_PARAMS_; "" when none.
std::string FindRegisterFile(const fs::path& dir, std::string_view prefix) {
  std::error_code ec;
  std::vector<std::string> found;
  // A folder that cannot be opened sets ec and gives no entries, so the result is the same "" as
  // for a missing file.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    std::string upper = name;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    // Names are compared in upper case, so the prefix must be passed in upper case. The size test
    // comes first because it makes reading the character after the prefix valid.
    if (upper.size() > prefix.size() && upper.compare(0, prefix.size(), prefix) == 0 &&
        upper[prefix.size()] >= '0' && upper[prefix.size()] <= '9' && upper.ends_with(".XML"))
      found.push_back(e.path().string());
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.back();  // the latest date
}

// A parameter in force today, of the kinds the classifier keeps.
enum class Param { kNone, kCode, kOkato, kOktmo, kIndex };

// Maps the register's numeric parameter types to the kinds kept here. An unknown id gives kNone,
// which ReadParams skips.
struct ParamTypes {
  std::unordered_map<int64_t, Param> by_id;
  Param Of(int64_t id) const {
    auto it = by_id.find(id);
    return it == by_id.end() ? Param::kNone : it->second;
  }
};

struct Values {
  std::string code, okato, oktmo;  // cp1251 digits
  // 0 means no postal index.
  int32_t index = 0;
};

// An address object while its region is in memory. The parent is an objectid, 0 until a hierarchy
// row gives one, and codes mean something only once placed is true.
struct Object {
  int64_t objectid = 0;
  int64_t parent = 0;
  std::string guid, name, socr;  // cp1251
  int level = 0;
  Values v;
  Codes codes{};
  bool placed = false;
};

struct House {
  int64_t objectid = 0;
  int64_t parent = 0;
  std::string guid, num, korp;  // cp1251, upper case
  Values v;
};

// A row that is active but no longer actual: an earlier name of an object, matched to it by
// objectid in WriteRegion.
struct FormerVersion {
  int64_t objectid;
  std::string name, socr;
};

// Ticks of one file's reading, as "region 33: AS_HOUSES" done of total bytes (in KB).
class FileTicker {
 public:
  FileTicker(const ImportProgress& p, std::string stage) : p_(p), stage_(std::move(stage)) {}
  // The returned function holds this ticker's address, so the ticker must outlive the reading. A
  // temporary in the call's argument list does, since it lives until the full expression ends.
  gar::FileProgress Fn() {
    return [this](int64_t done, int64_t total) {
      if (p_) p_(stage_, done >> 10, total >> 10);
    };
  }

 private:
  const ImportProgress& p_;
  std::string stage_;
};

// The KLADR-layout tables the KLADR importer reads, and the register's ids beside them.
class Staging {
 public:
  explicit Staging(const fs::path& dir) : dir_(dir) {
    const auto& layouts = KladrLayouts();
    auto make = [&](dbf::Table& t, const char* file) {
      // A file name that no layout carries would leave the table uncreated, so the names passed
      // below have to match those of KladrLayouts.
      for (const KladrTableLayout& l : layouts)
        if (l.dbf_file == file)
          t.Create((dir / file).string(), l.fields, dbf::CodePage::k1251, /*overwrite=*/true);
    };
    make(socrbase, "SOCRBASE.DBF");
    make(kladr, "KLADR.DBF");
    make(street, "STREET.DBF");
    make(doma, "DOMA.DBF");
    ids.open(dir / "gar_ids.tsv", std::ios::binary | std::ios::trunc);
    if (!ids)
      throw ImportError(fmt::format("{}: файл не создаётся", Cp((dir / "gar_ids.tsv").string())));
  }
  // Ends the writing of all five files; ImportGar calls it before anything reads them.
  void Close() {
    socrbase.Close();
    kladr.Close();
    street.Close();
    doma.Close();
    ids.close();
  }
  fs::path IdsPath() const { return dir_ / "gar_ids.tsv"; }

  dbf::Table socrbase, kladr, street, doma;
  std::ofstream ids;

 private:
  fs::path dir_;
};

// A record of a KLADR-layout table: field name and value (cp1251).
using DbfRow = std::vector<std::pair<const char*, std::string>>;

// Fields that a row leaves out are not set here, as with the index and OCATD of former names.
void Put(dbf::Table& t, const DbfRow& values) {
  t.Append();
  for (const auto& [field, value] : values) t.FieldByName(field).SetString(value);
  t.Post();
}

void Put(std::vector<DbfRow>& rows, DbfRow values) { rows.push_back(std::move(values)); }

// What a region gives: the records of KLADR.DBF, STREET.DBF and DOMA.DBF, the lines of
// gar_ids.tsv and the counts. Regions are read in parallel and written in their order.
struct RegionOutput {
  std::vector<DbfRow> kladr, street, doma;
  std::string ids;
  GarImportCounts counts;
};

// The kladr part of the counts is not summed here; ImportGar sets it from the importer's result at
// the end.
void AddCounts(GarImportCounts& a, const GarImportCounts& b) {
  a.regions += b.regions;
  a.objects += b.objects;
  a.objects_with_code += b.objects_with_code;
  a.houses += b.houses;
  a.not_actual += b.not_actual;
  a.orphans += b.orphans;
  a.former_names += b.former_names;
}

// A street code has 17 digits and the others 13, both ending in the actuality mark 00: {33, 1, 2,
// 3, 4} gives 33001002003000400 for a street and 3300100200300 otherwise.
std::string CodeText(const Codes& c, bool street) {
  if (street) return fmt::format("{:02}{:03}{:03}{:03}{:04}00", c[0], c[1], c[2], c[3], c[4]);
  return fmt::format("{:02}{:03}{:03}{:03}00", c[0], c[1], c[2], c[3]);
}

// Reads the dictionaries (once), or one region (one reader a region, any thread).
class GarReader {
 public:
  GarReader(const ImportProgress& progress, std::string today, ParamTypes params = {})
      : progress_(progress), today_(std::move(today)), params_(std::move(params)) {}

  // Writes SOCRBASE.DBF and learns the parameter types.
  void ReadDictionaries(const fs::path& top, dbf::Table& socrbase);
  const ParamTypes& Params() const { return params_; }
  // The region's output (the reader is spent afterwards).
  RegionOutput ReadRegion(const fs::path& dir, const std::string& region);

 private:
  // Returns "" only for a file that is not required; a missing required file ends the import.
  std::string Need(const fs::path& dir, std::string_view prefix, bool required) {
    std::string p = FindRegisterFile(dir, prefix);
    if (p.empty() && required)
      throw ImportError(fmt::format("{}: нет файла {}*.XML", Cp(dir.string()), prefix));
    return p;
  }
  // The start day counts and the end day does not: a row ending today is already out of force. An
  // empty date leaves that side open.
  bool InForce(const RegisterRow& r) const {
    std::string_view start = r.Get("STARTDATE"), end = r.Get("ENDDATE");
    return (start.empty() || start <= today_) && (end.empty() || end > today_);
  }
  void ReadParams(const std::string& path, const std::string& stage,
                  const std::function<Values*(int64_t)>& of);
  void Place(std::vector<Object>& objects, const std::string& region);
  void WriteRegion(std::vector<Object>& objects, std::vector<House>& houses,
                   std::vector<FormerVersion>& former);

  const ImportProgress& progress_;
  std::string today_;
  ParamTypes params_;
  RegionOutput out_;
  // CLADR2 codes given out in the region (every code of a region starts with its number).
  std::set<uint64_t> taken_;
};

void GarReader::ReadDictionaries(const fs::path& top, dbf::Table& socrbase) {
  const std::string types = Need(top, "AS_ADDR_OBJ_TYPES_", true);
  const std::string levels = Need(top, "AS_OBJECT_LEVELS_", true);
  const std::string house_types = Need(top, "AS_HOUSE_TYPES_", true);
  const std::string param_types = Need(top, "AS_PARAM_TYPES_", true);

  // SOCRBASE: the active types in the dictionary's order (the KLADR importer numbers the
  // types in that order).
  std::set<std::pair<int, std::string>> seen;
  int64_t n = ReadRegisterFile(
      types, "ADDRESSOBJECTTYPES", "ADDRESSOBJECTTYPE",
      [&](const RegisterRow& r) {
        const std::string_view active = r.Get("ISACTIVE");
        if (!active.empty() && !IsTrue(active)) return;
        const int level = KladrLevelOf(int(ToInt(r.Get("LEVEL"))));
        std::string socr = Fit(Cp(r.Get("SHORTNAME")), kSocrWidth);
        if (level == 0 || socr.empty()) return;
        // Several register levels fall on one KLADR level, so the same short name can come twice:
        // levels 5 and 4 both give 3. Only the first is written.
        if (!seen.emplace(level, NormalizeName(socr)).second) return;
        Put(socrbase, {{"LEVEL", std::to_string(level)},
                       {"SCNAME", socr},
                       {"SOCRNAME", Fit(Cp(r.Get("NAME")), 29)}});
      },
      FileTicker(progress_, "словарь типов объектов").Fn());
  if (seen.empty())
    throw ImportError(fmt::format("{}: в словаре нет ни одного типа объектов", Cp(types)));
  (void)n;
  // The rows of these two dictionaries are read and dropped; nothing later depends on them.
  ReadRegisterFile(levels, "OBJECTLEVELS", "OBJECTLEVEL", [](const RegisterRow&) {}, {});
  ReadRegisterFile(house_types, "HOUSETYPES", "HOUSETYPE", [](const RegisterRow&) {}, {});
  ReadRegisterFile(param_types, "PARAMTYPES", "PARAMTYPE",
                   [&](const RegisterRow& r) {
                     std::string code(r.Get("CODE"));
                     // The codes are compared in upper case because the register may write them in
                     // mixed case, such as PostIndex.
                     for (char& c : code)
                       if (c >= 'a' && c <= 'z') c = char(c - 32);
                     Param p = code == "CODE"        ? Param::kCode
                               : code == "OKATO"     ? Param::kOkato
                               : code == "OKTMO"     ? Param::kOktmo
                               : code == "POSTINDEX" ? Param::kIndex
                                                     : Param::kNone;
                     if (p != Param::kNone) params_.by_id[ToInt(r.Get("ID"))] = p;
                   },
                   {});
  // Fewer than four ids means that at least one of the four kinds is absent, and the regions would
  // then silently lose that value.
  if (params_.by_id.size() < 4)
    throw ImportError(fmt::format(
        "{}: в словаре параметров нет кодов CODE, OKATO, OKTMO и PostIndex", Cp(param_types)));
}

// Stores the parameters in force into the Values that the callback finds for an object id. A null
// from the callback means the object was not kept, and the row is skipped. When several rows of
// one kind are in force, the last one read wins.
void GarReader::ReadParams(const std::string& path, const std::string& stage,
                           const std::function<Values*(int64_t)>& of) {
  ReadRegisterFile(
      path, "PARAMS", "PARAM",
      [&](const RegisterRow& r) {
        const Param p = params_.Of(ToInt(r.Get("TYPEID")));
        if (p == Param::kNone || !InForce(r)) return;
        Values* v = of(ToInt(r.Get("OBJECTID")));
        if (!v) return;
        std::string value = Cp(r.Get("VALUE"));
        switch (p) {
          case Param::kCode: v->code = Fit(value, 17); break;
          case Param::kOkato: v->okato = Fit(value, 11); break;
          case Param::kOktmo: v->oktmo = Fit(value, 11); break;
          case Param::kIndex: {
            const int64_t i = ToInt(value);
            // An index is taken only with exactly six digits and a value above 0; otherwise the
            // earlier value stays.
            if (value.size() == 6 && i > 0) v->index = int32_t(i);
            break;
          }
          case Param::kNone: break;
        }
      },
      FileTicker(progress_, stage).Fn());
}

// Gives every object its codes: the ones of its CODE parameter when they lie under its
// parent's and are free, else the next free number at the position of its level under
// the parent. Parents first.
void GarReader::Place(std::vector<Object>& objects, const std::string& region) {
  std::unordered_map<int64_t, uint32_t> at;
  at.reserve(objects.size());
  for (uint32_t i = 0; i < objects.size(); ++i) at.emplace(objects[i].objectid, i);
  std::vector<int> depth(objects.size(), -1);
  // Depth is the number of known ancestors; a parent that is 0 or not in this region ends the
  // chain at 0. Results are kept in depth, so a shared ancestor is worked out once.
  std::function<int(uint32_t, int)> depth_of = [&](uint32_t i, int guard) -> int {
    if (depth[i] >= 0) return depth[i];
    // The mark is so large that each object whose chain leads into the loop gets at least 1 << 20
    // too. The first pass skips those, so they reach neither pass and the walk up the parents in
    // the second pass ends.
    if (guard > 16) return depth[i] = 1 << 20;  // a loop in the hierarchy
    const Object& o = objects[i];
    auto p = o.parent ? at.find(o.parent) : at.end();
    int d = p == at.end() ? 0 : depth_of(p->second, guard + 1) + 1;
    return depth[i] = d;
  };
  std::vector<uint32_t> order(objects.size());
  for (uint32_t i = 0; i < objects.size(); ++i) {
    order[i] = i;
    depth_of(i, 0);
  }
  // A parent has a smaller depth than its children and so is handled first; equal depths keep the
  // order of reading.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return depth[a] < depth[b]; });
  const int region_code = int(ToInt(region));
  std::map<std::pair<uint64_t, int>, int32_t> next;  // (parent codes, position) -> number
  auto parent_of = [&](const Object& o) -> const Object* {
    auto p = o.parent ? at.find(o.parent) : at.end();
    return p == at.end() ? nullptr : &objects[p->second];
  };
  // First the objects whose CODE fits, so that numbers given out later avoid theirs.
  std::vector<uint32_t> rest;
  for (uint32_t i : order) {
    Object& o = objects[i];
    if (depth[i] >= (1 << 20)) continue;
    const Object* p = parent_of(o);
    std::optional<Codes> c = ParseKladrCode(o.v.code);
    bool fits = c && (*c)[0] == region_code;
    if (fits && p) {
      // A parent that waits for the second pass is not placed yet, so its children wait as well
      // and are numbered under the code it gets there.
      if (!p->placed) fits = false;
      const int pd = p->placed ? Deepest(p->codes) : -1;
      const int cd = Deepest(*c);
      // The code must repeat the parent's down to the parent's deepest position and then go
      // deeper. Under {33, 1, 0, 0, 0} the code {33, 1, 0, 7, 0} fits, while {33, 2, 0, 7, 0} and
      // {33, 1, 0, 0, 0} do not.
      for (int k = 0; fits && k <= pd; ++k)
        if ((*c)[k] != p->codes[k]) fits = false;
      if (fits && cd <= pd) fits = false;
    } else if (fits && o.level != 1) {
      fits = false;
    }
    // This test has to be last, because the insertion reserves the code; a later refusal would
    // leave it taken by no object.
    if (fits && !taken_.insert(CodeKey(*c)).second) fits = false;
    if (!fits) {
      rest.push_back(i);
      continue;
    }
    o.codes = *c;
    o.placed = true;
    const int cd = Deepest(o.codes);
    // Clearing the deepest code gives the key the second pass looks up. With {33, 4, 0, 0, 0} the
    // entry for {33, 0, 0, 0, 0} at position 1 becomes at least 4, so the next district without a
    // code tries 5.
    Codes up = o.codes;
    up[cd] = 0;
    int32_t& n = next[{CodeKey(up), cd}];
    n = std::max(n, o.codes[cd]);
  }
  // The order by depth still holds in rest, so a parent has had its turn before its children.
  for (uint32_t i : rest) {
    Object& o = objects[i];
    int pos = PositionOfLevel(o.level);
    if (pos < 0) continue;
    Codes c{};
    const Object* p = parent_of(o);
    if (o.level == 1 || (!p && pos == 0)) {
      // The region's number takes two digits of the code, so a folder number outside 1 to 99
      // leaves the region object unplaced.
      if (region_code <= 0 || region_code > 99) continue;
      c[0] = region_code;
      pos = 0;
    } else {
      // Under a street (a street of a planning element placed at street level) there is no
      // position left: the object goes under the nearest object above that has one.
      const Object* anchor = p;
      while (anchor && anchor->placed && Deepest(anchor->codes) >= 4) anchor = parent_of(*anchor);
      // Without a placed object above there is nothing to number under. An object that fails here
      // fails its descendants too, and each of them is counted.
      if (!anchor || !anchor->placed) {
        ++out_.counts.orphans;
        continue;
      }
      c = anchor->codes;
      // An object goes at least one position below its anchor. A locality (position 3) under
      // another locality moves to position 4, while a town (2) directly under a district (1) stays
      // at 2. The anchor is above street position here, so pos is at most 4.
      pos = std::max(pos, Deepest(c) + 1);
    }
    if (pos > 0) {
      // The reference keeps the counter in the map, so the next object under the same parent goes
      // on from this number.
      int32_t& n = next[{CodeKey(c), pos}];
      do {
        ++n;
        c[pos] = n;
      } while (n <= kCodeMax[pos] && taken_.count(CodeKey(c)));
      // The numbers at this position have run out, for instance past 999 localities under one
      // parent, and the object is left without a code.
      if (n > kCodeMax[pos]) {
        ++out_.counts.orphans;
        continue;
      }
    } else if (taken_.count(CodeKey(c))) {
      continue;  // a second region object: the first one keeps the code
    }
    taken_.insert(CodeKey(c));
    o.codes = c;
    o.placed = true;
  }
}

// Appends one line of 14 fields separated by tabs, which LoadIds reads back by position. Objects
// (kind O) leave the last two fields empty but still write them, because LoadIds refuses a line
// with another count.
void WriteIds(std::string& f, char kind, const Codes& c, int64_t objectid, const std::string& guid,
              const Values& v, const std::string& num = {}, const std::string& korp = {}) {
  fmt::format_to(std::back_inserter(f), "{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n",
                 kind, c[0], c[1], c[2], c[3], c[4], objectid, guid, v.code, v.okato, v.oktmo,
                 v.index, num, korp);
}

// Turns the placed objects, former names and houses into rows of out_. It has to run after Place,
// since it looks only at objects that have codes.
void GarReader::WriteRegion(std::vector<Object>& objects, std::vector<House>& houses,
                            std::vector<FormerVersion>& former) {
  std::unordered_map<int64_t, uint32_t> at;
  at.reserve(objects.size());
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < objects.size(); ++i) {
    if (!objects[i].placed) continue;
    // Holds only placed objects, so a lookup that fails below means the object has no code to
    // write under.
    at.emplace(objects[i].objectid, i);
    order.push_back(i);
  }
  // Key order puts an object before those beneath it, as zeros in the deeper positions sort first.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return CodeKey(objects[a].codes) < CodeKey(objects[b].codes);
  });
  for (uint32_t i : order) {
    const Object& o = objects[i];
    const bool street = o.codes[4] > 0;
    std::string index = o.v.index > 0 ? fmt::format("{:06}", o.v.index) : std::string();
    Put(street ? out_.street : out_.kladr, {{"NAME", Fit(o.name, kNameWidth)},
                                            {"SOCR", Fit(o.socr, kSocrWidth)},
                                            {"CODE", CodeText(o.codes, street)},
                                            {"INDEX", index},
                                            {"OCATD", Fit(o.v.okato, 11)}});
    WriteIds(out_.ids, 'O', o.codes, o.objectid, o.guid, o.v);
    ++out_.counts.objects;
    // Counts the objects whose register code can be read, even if Place gave them a different one.
    if (ParseKladrCode(o.v.code)) ++out_.counts.objects_with_code;
  }
  // Former names: a historical row renamed in place (actuality 01) of the object.
  for (const FormerVersion& f : former) {
    auto it = at.find(f.objectid);
    if (it == at.end()) continue;
    const Object& o = objects[it->second];
    // Names that differ only in what NormalizeName evens out are not a renaming and give no row.
    if (NormalizeName(f.name) == NormalizeName(o.name)) continue;
    const bool street = o.codes[4] > 0;
    std::string code = CodeText(o.codes, street);
    // The former name keeps the object's present code; only the last two digits change, so
    // 3300100200300 becomes 3300100200301.
    code.replace(code.size() - 2, 2, "01");
    Put(street ? out_.street : out_.kladr,
        {{"NAME", Fit(f.name, kNameWidth)},
         {"SOCR", Fit(f.socr.empty() ? o.socr : f.socr, kSocrWidth)},
         {"CODE", code}});
    ++out_.counts.former_names;
  }
  // Houses: the house lists of each object, as KLADR's DOMA writes them: numbers without
  // a building joined by commas (at most 40 characters a row) per postal index, a house
  // with a building in a row of its own.
  std::vector<uint32_t> hs;
  for (uint32_t i = 0; i < houses.size(); ++i) {
    auto p = at.find(houses[i].parent);
    // A house that no hierarchy row reached has parent 0, which is never in the map, and so counts
    // as an orphan too.
    if (p == at.end()) {
      ++out_.counts.orphans;
      continue;
    }
    hs.push_back(i);
  }
  // The lookup with [] adds nothing to the map, because hs holds only houses whose parent was
  // found there.
  auto codes_of = [&](const House& h) -> const Codes& { return objects[at[h.parent]].codes; };
  // Brings the houses of one object together, and within it those of one postal index, since a
  // list is closed whenever either changes.
  std::stable_sort(hs.begin(), hs.end(), [&](uint32_t a, uint32_t b) {
    const uint64_t ka = CodeKey(codes_of(houses[a])), kb = CodeKey(codes_of(houses[b]));
    if (ka != kb) return ka < kb;
    return houses[a].v.index < houses[b].v.index;
  });
  // No code key reaches this value, so the first house always starts a new object.
  uint64_t row_key = ~uint64_t{0};
  int row_no = 0;
  std::string list;
  Codes list_codes{};
  int32_t list_index = 0;
  std::string list_okato;
  auto doma_row = [&](const Codes& c, const std::string& name, const std::string& korp,
                      int32_t index, const std::string& okato) {
    // The row number has four digits in the code, so an object's rows after 9999 are not written;
    // its houses still have their lines in the ids.
    if (++row_no > 9999) return;
    std::string code =
        fmt::format("{:02}{:03}{:03}{:03}{:04}{:04}", c[0], c[1], c[2], c[3], c[4], row_no);
    Put(out_.doma, {{"NAME", name},
                    {"KORP", korp},
                    {"SOCR", "ДОМ"},
                    {"CODE", code},
                    {"INDEX", index > 0 ? fmt::format("{:06}", index) : std::string()},
                    {"OCATD", okato}});
  };
  // Writes the open list, if there is one, under the codes, index and OKATO remembered when it was
  // begun.
  auto flush = [&] {
    if (!list.empty()) doma_row(list_codes, list, "", list_index, list_okato);
    list.clear();
  };
  for (uint32_t i : hs) {
    const House& h = houses[i];
    const Codes& c = codes_of(h);
    const uint64_t key = CodeKey(c);
    if (key != row_key) {
      // The open list belongs to the previous object, so it has to be written before row_no starts
      // again from 0.
      flush();
      row_key = key;
      row_no = 0;
    }
    // Each house gets its own line here, with its own parameters, even when DOMA joins it with
    // others in one row.
    WriteIds(out_.ids, 'H', c, h.objectid, h.guid, h.v, h.num, h.korp);
    ++out_.counts.houses;
    // A number that contains a comma would look like two houses inside a list, so it gets its own
    // row as well. The open list is not closed by this and goes on with the next plain number.
    if (!h.korp.empty() || h.num.find(',') != std::string::npos) {
      doma_row(c, Fit(h.num, kListWidth), Fit(h.korp, kKorpWidth), h.v.index, h.v.okato);
      continue;
    }
    // The 1 is for the comma: a list of 37 characters still takes "12" (40 in all), but "12А"
    // would make 41 and starts a new row.
    if (!list.empty() && (list_index != h.v.index || list.size() + 1 + h.num.size() > kListWidth))
      flush();
    if (list.empty()) {
      list_codes = c;
      list_index = h.v.index;
      // The row carries the OKATO of its first house; a different OKATO does not split the list.
      list_okato = Fit(h.v.okato, 11);
      list = Fit(h.num, kListWidth);
    } else {
      list += ",";
      list += h.num;
    }
  }
  // The last list has no later house to close it.
  flush();
}

// The order of reading matters: objects and houses come first, because hierarchy and parameter
// rows are kept only for ids already known. Codes are then given out from parents and CODE values,
// and the rows are written last.
RegionOutput GarReader::ReadRegion(const fs::path& dir, const std::string& region) {
  const std::string label = "регион " + region + ": ";
  const std::string addr_obj = Need(dir, "AS_ADDR_OBJ_", true);
  const std::string hierarchy = Need(dir, "AS_ADM_HIERARCHY_", true);
  const std::string obj_params = Need(dir, "AS_ADDR_OBJ_PARAMS_", false);
  const std::string house_file = Need(dir, "AS_HOUSES_", false);
  const std::string house_params = Need(dir, "AS_HOUSES_PARAMS_", false);

  std::vector<Object> objects;
  std::vector<FormerVersion> former;
  // Holds positions rather than pointers, because the vector moves its elements as it grows.
  std::unordered_map<int64_t, uint32_t> obj_at;
  ReadRegisterFile(
      addr_obj, "ADDRESSOBJECTS", "OBJECT",
      [&](const RegisterRow& r) {
        const int64_t id = ToInt(r.Get("OBJECTID"));
        if (id <= 0) return;
        const bool actual = IsTrue(r.Get("ISACTUAL")), active = IsTrue(r.Get("ISACTIVE"));
        if (!actual || !active) {
          ++out_.counts.not_actual;
          // Only a row that is still active though not actual is kept as a former name; an
          // inactive one is just counted.
          if (active) former.push_back({id, Cp(r.Get("NAME")), Cp(r.Get("TYPENAME"))});
          return;
        }
        // The first actual row of an object wins.
        if (obj_at.count(id)) return;
        Object o;
        o.objectid = id;
        o.guid = std::string(r.Get("OBJECTGUID"));
        o.name = Cp(r.Get("NAME"));
        o.socr = Cp(r.Get("TYPENAME"));
        o.level = int(ToInt(r.Get("LEVEL")));
        if (PositionOfLevel(o.level) < 0 || o.name.empty() || o.socr.empty() || o.guid.size() != 36)
          return;
        // The position is taken before the push and after the checks, so a rejected row leaves no
        // entry pointing at another object.
        obj_at.emplace(id, uint32_t(objects.size()));
        objects.push_back(std::move(o));
      },
      FileTicker(progress_, label + "объекты").Fn());

  std::vector<House> houses;
  std::unordered_map<int64_t, uint32_t> house_at;
  if (!house_file.empty())
    ReadRegisterFile(
        house_file, "HOUSES", "HOUSE",
        [&](const RegisterRow& r) {
          const int64_t id = ToInt(r.Get("OBJECTID"));
          if (id <= 0) return;
          if (!IsTrue(r.Get("ISACTUAL")) || !IsTrue(r.Get("ISACTIVE"))) {
            ++out_.counts.not_actual;
            return;
          }
          House h;
          h.objectid = id;
          h.guid = std::string(r.Get("OBJECTGUID"));
          h.num = NormalizeName(Cp(r.Get("HOUSENUM")));
          std::string korp = NormalizeName(Cp(r.Get("ADDNUM1")));
          std::string building = NormalizeName(Cp(r.Get("ADDNUM2")));
          // Joins the two additional numbers: "1" and "2" give "1С2", while "2" alone stays "2".
          if (!building.empty()) korp += (korp.empty() ? "" : "С") + building;
          h.korp = Fit(korp, kKorpWidth);
          if (h.num.empty() || h.guid.size() != 36 || house_at.count(id)) return;
          house_at.emplace(id, uint32_t(houses.size()));
          houses.push_back(std::move(h));
        },
        FileTicker(progress_, label + "дома").Fn());

  ReadRegisterFile(
      hierarchy, "ITEMS", "ITEM",
      [&](const RegisterRow& r) {
        // Rows that are out of force would bring back an earlier parent. If more than one is in
        // force, the last one read decides.
        if (!IsTrue(r.Get("ISACTIVE")) || !InForce(r)) return;
        const int64_t id = ToInt(r.Get("OBJECTID"));
        const int64_t parent = ToInt(r.Get("PARENTOBJID"));
        if (auto o = obj_at.find(id); o != obj_at.end()) {
          objects[o->second].parent = parent;
        } else if (auto h = house_at.find(id); h != house_at.end()) {
          houses[h->second].parent = parent;
        }
      },
      FileTicker(progress_, label + "иерархия").Fn());

  if (!obj_params.empty())
    ReadParams(obj_params, label + "параметры объектов", [&](int64_t id) -> Values* {
      auto it = obj_at.find(id);
      return it == obj_at.end() ? nullptr : &objects[it->second].v;
    });
  if (!house_params.empty())
    ReadParams(house_params, label + "параметры домов", [&](int64_t id) -> Values* {
      auto it = house_at.find(id);
      return it == house_at.end() ? nullptr : &houses[it->second].v;
    });
  // The two indexes are no longer needed; emptying them first lowers the memory used while the
  // region is placed and written.
  obj_at = {};
  house_at = {};
  Place(objects, region);
  WriteRegion(objects, houses, former);
  ++out_.counts.regions;
  // Moves the result out, which is why a reader cannot be used for a second region.
  return std::move(out_);
}

// Loads gar_ids.tsv into CLGAROBJ and CLGARHOUSE.
void LoadIds(const fs::path& path, fb::Connection& conn, fb::Transaction& tra,
             const ImportProgress& progress) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImportError(fmt::format("{}: файл не читается", Cp(path.string())));
  fb::Query qo(conn, &tra), qh(conn, &tra);
  qo.SetSQL(
      "INSERT INTO CLGAROBJ (CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET, OBJECTID, "
      "OBJECTGUID, KLADRCODE, OKATO, OKTMO, POSTINDEX) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  qh.SetSQL(
      "INSERT INTO CLGARHOUSE (CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET, OBJECTID, "
      "OBJECTGUID, HOUSENUM, KORP, OKATO, OKTMO, POSTINDEX) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  std::string line;
  std::vector<std::string_view> f;
  int64_t n = 0;
  // An empty field goes into the database as NULL rather than as an empty string.
  auto text = [](fb::Query& q, int pos, std::string_view v) {
    if (v.empty())
      q.SetParamNull(pos);
    else
      q.SetParam(pos, v);
  };
  while (std::getline(in, line)) {
    // The fields are views into line and hold only until the next getline, so the row is executed
    // within the same turn.
    f.clear();
    size_t from = 0;
    for (;;) {
      size_t tab = line.find('\t', from);
      // After the last tab the length is npos, which takes the rest of the line. An empty last
      // field is still counted, as the 14 fields of an object line require.
      f.push_back(std::string_view(line).substr(from, tab == std::string::npos ? tab : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    // n counts the rows already stored, so the damaged line is number n + 1.
    if (f.size() != 14)
      throw ImportError(fmt::format("{}: строка {} повреждена", Cp(path.string()), n + 1));
    const bool house = f[0] == "H";
    fb::Query& q = house ? qh : qo;
    for (int k = 0; k < 5; ++k) q.SetParam(1 + k, ToInt(f[1 + k]));
    q.SetParam(6, ToInt(f[6]));
    q.SetParam(7, f[7]);
    // The first seven parameters are the same in both statements. From the eighth on, a house has
    // its number and building where an object has its KLADR code, so the position is counted
    // along.
    int pos = 8;
    if (house) {
      q.SetParam(pos++, f[12]);
      q.SetParam(pos++, f[13]);
    } else {
      text(q, pos++, f[8]);
    }
    text(q, pos++, f[9]);
    text(q, pos++, f[10]);
    const int64_t index = ToInt(f[11]);
    if (index > 0)
      q.SetParam(pos, index);
    else
      q.SetParamNull(pos);
    q.Execute();
    // Committing every 50000 rows keeps the transaction from growing with the whole register; the
    // retaining form lets the same transaction and queries go on. Rows committed so far stay if a
    // later line fails.
    if (++n % 50000 == 0) {
      tra.CommitRetaining();
      if (progress) progress("запись идентификаторов реестра", n, 0);
    }
  }
  if (progress) progress("запись идентификаторов реестра", n, n);
}

// Reads the regions on a few threads, at most a few regions ahead of the one written, and
// hands each region's output to write in the order of regions, on this thread. The first
// failure (in the order of regions) is thrown once the threads have ended.
void ReadRegions(const std::vector<std::pair<std::string, fs::path>>& regions,
                 const std::string& today, const ParamTypes& params, const ImportProgress& progress,
                 const std::function<void(RegionOutput&)>& write) {
  static const ImportProgress kQuiet;  // the threads report nothing themselves
  const size_t n = regions.size();
  // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
  const size_t threads =
      std::max<size_t>(1, std::min<size_t>({4, n, std::thread::hardware_concurrency()}));
  // Limits how many finished regions wait in memory. With 4 threads it is 6: while region 0 is not
  // yet written, regions 0 to 5 may be started and region 6 waits.
  const size_t ahead = threads + 2;
  // Guarded by mu: next, written, stop, results, failures.
  std::mutex mu;
  std::condition_variable cv;
  size_t next = 0, written = 0;
  bool stop = false;
  std::vector<std::optional<RegionOutput>> results(n);
  std::vector<std::exception_ptr> failures(n);
  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::unique_lock lock(mu);
        // A worker sleeps while it is too far ahead and wakes when a region has been written, when
        // the regions run out or when the work is stopped.
        cv.wait(lock, [&] { return stop || next >= n || next < written + ahead; });
        if (stop || next >= n) return;
        // Regions are taken strictly in order, so when one fails, all before it have been taken
        // already and will still deliver. The writing loop therefore reaches the first failure
        // without waiting for a region nobody reads.
        i = next++;
      }
      std::optional<RegionOutput> out;
      std::exception_ptr failure;
      try {
        // A new reader for each region, with its own output and codes, so the threads share only
        // the read-only parameter types and date.
        GarReader reader(kQuiet, today, params);
        out = reader.ReadRegion(regions[i].second, regions[i].first);
      } catch (...) { failure = std::current_exception(); }
      {
        std::lock_guard lock(mu);
        results[i] = std::move(out);
        failures[i] = failure;
        if (failure) stop = true;
      }
      cv.notify_all();
    }
  };
  std::vector<std::thread> pool;
  // Joins the threads on every way out, including an exception from write, since destroying a
  // thread that can still be joined ends the program. It sets stop first, or workers waiting for
  // room would never wake. Being declared before the threads start, it also covers a failure while
  // starting them.
  struct Joiner {
    std::vector<std::thread>& pool;
    std::mutex& mu;
    std::condition_variable& cv;
    bool& stop;
    ~Joiner() {
      {
        std::lock_guard lock(mu);
        stop = true;
      }
      cv.notify_all();
      for (std::thread& t : pool) t.join();
    }
  } joiner{pool, mu, cv, stop};
  for (size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  for (size_t i = 0; i < n; ++i) {
    std::optional<RegionOutput> out;
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return results[i].has_value() || failures[i] != nullptr; });
      if (failures[i]) std::rethrow_exception(failures[i]);
      out = std::move(results[i]);
      // Frees the region's rows as soon as they are taken over.
      results[i].reset();
    }
    // Done without the lock, so that the workers can go on while the region is written.
    write(*out);
    {
      std::lock_guard lock(mu);
      // Moves the window on only after the region is written, so the limit also holds when writing
      // is slower than reading.
      written = i + 1;
    }
    cv.notify_all();
    if (progress) progress("чтение регионов", int64_t(i + 1), int64_t(n));
  }
}

// Accepts names of one to three digits, which leaves out other folders beside the regions.
bool IsRegionFolder(const fs::path& p) {
  const std::string name = p.filename().string();
  return !name.empty() && name.size() <= 3 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

GarImportCounts ImportGar(const GarImportOptions& opt, const ImportProgress& progress) {
  std::error_code ec;
  const fs::path dir = opt.gar_dir;
  if (!fs::is_directory(dir, ec))
    throw ImportError(fmt::format("{}: нет такой папки", Cp(opt.gar_dir)));
  if (opt.out_path.empty()) throw ImportError("не указан файл базы данных");
  if (fs::exists(opt.out_path, ec) && !opt.force)
    throw ImportError(
        fmt::format("{} уже есть; чтобы заменить его, укажите --force", Cp(opt.out_path)));
  // GAR_DIR is the archive's top (dictionaries and region folders) or one region folder.
  fs::path top = dir;
  std::vector<std::pair<std::string, fs::path>> regions;
  // A folder with a region's name counts as a single region only if it lacks the dictionary of
  // object types; the dictionaries are then looked for in its parent.
  if (IsRegionFolder(fs::absolute(dir).lexically_normal()) &&
      FindRegisterFile(dir, "AS_ADDR_OBJ_TYPES_").empty()) {
    const fs::path abs = fs::absolute(dir).lexically_normal();
    top = abs.parent_path();
    regions.emplace_back(abs.filename().string(), abs);
  } else {
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.is_directory() && IsRegionFolder(e.path()))
        regions.emplace_back(e.path().filename().string(), e.path());
    // Directory order is unspecified; sorting fixes the order in which the regions are written.
    std::sort(regions.begin(), regions.end());
  }
  if (!opt.regions.empty()) {
    std::vector<std::pair<std::string, fs::path>> chosen;
    for (const std::string& want : opt.regions) {
      auto it = std::find_if(regions.begin(), regions.end(),
                             [&](const auto& r) { return ToInt(r.first) == ToInt(want); });
      if (it == regions.end())
        throw ImportError(fmt::format("{}: нет папки региона {}", Cp(opt.gar_dir), Cp(want)));
      chosen.push_back(*it);
    }
    regions = std::move(chosen);
  }
  if (regions.empty())
    throw ImportError(fmt::format("{}: нет папок регионов (01, 02 ... 99)", Cp(opt.gar_dir)));

  const fs::path out = fs::absolute(opt.out_path);
  // The staging folder stands beside the database under its name with .gar-part added. One left
  // from an earlier run is removed first, so no old tables mix in.
  const fs::path stage_dir = out.string() + ".gar-part";
  fs::remove_all(stage_dir, ec);
  fs::create_directories(stage_dir, ec);
  if (!fs::is_directory(stage_dir, ec))
    throw ImportError(fmt::format("{}: папка не создаётся", Cp(stage_dir.string())));
  // Removes the staging folder on success and failure alike. It is declared before Staging and
  // therefore acts after that has gone, and it ignores errors because a destructor must not throw.
  struct RemoveAfter {
    fs::path p;
    ~RemoveAfter() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } remove_after{stage_dir};

  GarImportCounts counts;
  {
    Staging staging(stage_dir);
    try {
      const std::string today = Today();
      GarReader dictionaries(progress, today);
      // Must come before ReadRegions, which receives the parameter types learned here.
      dictionaries.ReadDictionaries(top, staging.socrbase);
      ReadRegions(regions, today, dictionaries.Params(), progress, [&](RegionOutput& r) {
        for (const DbfRow& row : r.kladr) Put(staging.kladr, row);
        for (const DbfRow& row : r.street) Put(staging.street, row);
        for (const DbfRow& row : r.doma) Put(staging.doma, row);
        staging.ids << r.ids;
        // A stream does not throw by default when the disk is full, so its state is checked after
        // each region.
        if (!staging.ids)
          throw ImportError(fmt::format("{}: ошибка записи", Cp(staging.IdsPath().string())));
        AddCounts(counts, r.counts);
      });
    } catch (const dbf::Error& e) { throw ImportError(e.what()); }
    staging.Close();
  }
  ImportOptions kopt;
  kopt.kladr_dir = stage_dir.string();
  kopt.out_path = opt.out_path;
  kopt.force = opt.force;
  const fs::path ids = stage_dir / "gar_ids.tsv";
  // The function holds references to locals of ImportGar, which is fine because ImportKladr is
  // called below while they still exist.
  kopt.extra_rows = [&](fb::Connection& conn, fb::Transaction& tra) {
    LoadIds(ids, conn, tra, progress);
  };
  counts.kladr = ImportKladr(kopt, progress);
  return counts;
}

}  // namespace norvik::classifier
