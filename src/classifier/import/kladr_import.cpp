#include "classifier/import/kladr_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "classifier/content_checksum.h"
#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
#include "classifier/import/index_segments.h"
#include "classifier/import/schema_script.h"
#include "classifier/import/type_words.h"
#include "classifier/verify.h"
#include "dbf/dbf_table.h"
#include "text/text_bits.h"
#include "text/utf8_cp1251.h"
#include "text/word_list.h"

namespace norvik::classifier {

namespace fs = std::filesystem;

std::string FindFileNoCase(const std::string& dir, std::string_view name) {
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
  };
  const std::string want = upper(std::string(name));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (upper(entry.path().filename().string()) == want) return entry.path().string();
  }
  return {};
}

namespace {

constexpr int kImportCachePages = 1024;  // 16 MB of 16 KB pages per attachment
constexpr int kChecksumConnections = 3;  // tables read at once for the content checksum
constexpr size_t kNameWidth = 40;
constexpr size_t kSocrWidth = 10;
constexpr size_t kAbbrWidth = 15;
constexpr size_t kWordWidth = 28;
constexpr size_t kOkatoWidth = 11;

// One CLADR2 row while it is being built.
struct Row {
  int32_t idn = 0;
  int32_t ids = 0;
  std::array<int32_t, 5> code{};
  int32_t own_index = 0;  // INDEX of the object itself, 0 when empty
  int32_t idx_min = 0;  // range of everything at and under the object, 0..0 when none
  int32_t idx_max = 0;
  int32_t status = 0;
  int32_t indx = 0;
  int8_t lvl = 0;
  char okato[kOkatoWidth + 1] = {};
};

// A historical row (actuality not 00), kept for its name until ALTNAMES.DBF says what it
// became.
struct HistoricalRow {
  std::string code;  // the full CODE, actuality digits included
  std::string name;  // upper case, as CLNAME writes names
  std::string socr;
};

// A former name resolved to the actual object it belongs to now (CLALTNAME row).
struct FormerName {
  std::string name;
  std::string socr;
  std::array<int32_t, 5> code{};
};

// A house list of DOMA.DBF (CLHOUSE row).
struct HouseList {
  std::array<int32_t, 5> code{};
  std::string name;
  std::string korp;
  int32_t index = 0;
};

// A type abbreviation (CLSOCR row) with what the variants need to know about it.
struct SocrType {
  std::string socr;
  int32_t ids = 0;
  unsigned levels = 0;  // bit L set: SOCRBASE (or the data) uses it at level L
  std::vector<std::string> full_names;
  int64_t uses = 0;  // CLADR2 rows of this type
};

uint64_t CodeKey(const std::array<int32_t, 5>& c) {
  return (((uint64_t(c[0]) * 1000 + uint64_t(c[1])) * 1000 + uint64_t(c[2])) * 1000 +
          uint64_t(c[3])) *
             10000 +
         uint64_t(c[4]);
}

int32_t Digits(std::string_view s, size_t from, size_t len) {
  int32_t v = 0;
  for (size_t i = from; i < from + len; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// DBF character values are padded with spaces; only spaces are taken off.
std::string TrimSpaces(std::string_view s) { return std::string(Trim(s, " ")); }

// Calls the progress callback at most every `step` units and at the end of a stage.
class Ticker {
 public:
  Ticker(const ImportProgress& p, std::string stage, int64_t total, int64_t step = 20000)
      : p_(p), stage_(std::move(stage)), total_(total), step_(step) {
    if (p_) p_(stage_, 0, total_);
  }
  void Tick() {
    if (++done_ % step_ == 0 && p_) p_(stage_, done_, total_);
  }
  void Done() {
    if (p_) p_(stage_, total_ > 0 ? total_ : done_, total_ > 0 ? total_ : done_);
  }

 private:
  const ImportProgress& p_;
  std::string stage_;
  int64_t total_;
  int64_t step_;
  int64_t done_ = 0;
};

// The classifier read from the DBF files, before anything is written.
class KladrData {
 public:
  explicit KladrData(const ImportProgress& progress) : progress_(progress) {}

  void ReadSocrbase(const std::string& path);
  // KLADR.DBF (streets = false: CODE of 13 digits, STATUS) or STREET.DBF (17 digits).
  void ReadObjects(const std::string& path, bool streets);
  void ReadHouses(const std::string& path);
  // ALTNAMES.DBF: old code -> new code; resolves the historical rows into former names.
  void ReadAltnames(const std::string& path);
  // Historical rows renamed in place (actuality 01) that ALTNAMES.DBF did not name.
  void ResolveRenamedInPlace();
  // Postal index ranges and inherited indexes, once everything is read.
  void ComputeIndexes();
  // CLABBR: written form -> IDS.
  std::map<std::string, int32_t> Abbreviations() const;

  std::vector<Row> rows;
  std::vector<std::string> names;  // names[IDN - 1]
  std::vector<SocrType> types;  // types[IDS - 1]
  std::vector<HistoricalRow> historical;
  std::vector<FormerName> former_names;
  std::vector<HouseList> house_lists;
  ImportCounts counts;

 private:
  int32_t NameId(const std::string& name);
  int32_t TypeId(const std::string& socr, int level);
  // Index into rows of the nearest existing object above rows[i]; -1 when none.
  int64_t Parent(size_t i) const;

  const ImportProgress& progress_;
  std::unordered_map<std::string, int32_t> name_ids_;
  std::unordered_map<std::string, int32_t> type_ids_;
  std::unordered_map<uint64_t, uint32_t> by_code_;
  std::unordered_map<std::string, bool> resolved_;  // historical CODE -> has a former name
  // Adds the former name of historical row h when new_code names an actual object.
  void AddFormerName(const HistoricalRow& h, std::string_view new_code);
};

// Opens a DBF for reading; every failure becomes an ImportError naming the file.
void OpenDbf(dbf::Table& t, const std::string& path) {
  try {
    t.Open(path, dbf::CodePage::k866, /*read_only=*/true);
  } catch (const dbf::Error& e) { throw ImportError(e.what()); }
}

std::string FileLabel(const std::string& path) { return fs::path(path).filename().string(); }

void KladrData::ReadSocrbase(const std::string& path) {
  const std::string file = FileLabel(path);
  try {
    dbf::Table t;
    OpenDbf(t, path);
    dbf::Field f_level = t.FieldByName("LEVEL");
    dbf::Field f_scname = t.FieldByName("SCNAME");
    dbf::Field f_socrname = t.FieldByName("SOCRNAME");
    Ticker tick(progress_, "чтение " + file, t.RecordCount());
    std::string level_text, scname, socrname;
    for (t.First(); !t.Eof(); t.Next()) {
      f_level.ReadString(level_text);
      f_scname.ReadString(scname);
      f_socrname.ReadString(socrname);
      level_text = TrimSpaces(level_text);
      if (level_text.empty() || level_text.size() > 2 || !AllDigits(level_text))
        throw ImportError(fmt::format("{}, запись {}: LEVEL \"{}\" - не номер уровня", file,
                                      t.RecNo(), level_text));
      std::string socr = NormalizeName(scname).substr(0, kSocrWidth);
      if (socr.empty())
        throw ImportError(fmt::format("{}, запись {}: пустое SCNAME", file, t.RecNo()));
      int32_t ids = TypeId(socr, std::stoi(level_text));
      std::string full = NormalizeName(socrname);
      auto& fulls = types[ids - 1].full_names;
      if (!full.empty() && std::find(fulls.begin(), fulls.end(), full) == fulls.end())
        fulls.push_back(full);
      tick.Tick();
    }
    tick.Done();
  } catch (const dbf::Error& e) { throw ImportError(e.what()); }
  if (types.empty()) throw ImportError(file + ": в таблице нет ни одного сокращения");
}

int32_t KladrData::NameId(const std::string& name) {
  auto [it, added] = name_ids_.try_emplace(name, int32_t(names.size() + 1));
  if (added) names.push_back(name);
  return it->second;
}

int32_t KladrData::TypeId(const std::string& socr, int level) {
  auto [it, added] = type_ids_.try_emplace(socr, int32_t(types.size() + 1));
  if (added) types.push_back(SocrType{socr, it->second, 0, {}, 0});
  if (level >= 0 && level < 32) types[it->second - 1].levels |= 1u << level;
  return it->second;
}

void KladrData::ReadObjects(const std::string& path, bool streets) {
  const std::string file = FileLabel(path);
  const size_t code_len = streets ? 17 : 13;
  try {
    dbf::Table t;
    OpenDbf(t, path);
    dbf::Field f_name = t.FieldByName("NAME");
    dbf::Field f_socr = t.FieldByName("SOCR");
    dbf::Field f_code = t.FieldByName("CODE");
    dbf::Field f_index = t.FieldByName("INDEX");
    dbf::Field f_ocatd = t.FieldByName("OCATD");
    std::optional<dbf::Field> f_status;
    if (!streets) f_status = t.FieldByName("STATUS");
    Ticker tick(progress_, "чтение " + file, t.RecordCount());
    std::string name, socr, code, index, ocatd, status;
    for (t.First(); !t.Eof(); t.Next()) {
      tick.Tick();
      f_code.ReadString(code);
      code = TrimSpaces(code);
      if (code.size() != code_len || !AllDigits(code))
        throw ImportError(fmt::format("{}, запись {}: CODE \"{}\" - не код из {} цифр", file,
                                      t.RecNo(), code, code_len));
      if (code.compare(code_len - 2, 2, "00") != 0) {  // renamed, moved or abolished
        ++counts.historical;
        f_name.ReadString(name);
        f_socr.ReadString(socr);
        HistoricalRow h{code, NormalizeName(name).substr(0, kNameWidth),
                        NormalizeName(socr).substr(0, kSocrWidth)};
        if (!h.name.empty() && !h.socr.empty()) historical.push_back(std::move(h));
        continue;
      }
      Row row;
      row.code = {Digits(code, 0, 2), Digits(code, 2, 3), Digits(code, 5, 3), Digits(code, 8, 3),
                  streets ? Digits(code, 11, 4) : 0};
      for (int l = 0; l < 5; ++l)
        if (row.code[l] > 0) row.lvl = int8_t(l + 1);
      if (row.lvl == 0)
        throw ImportError(fmt::format("{}, запись {}: CODE \"{}\" не называет ни одного объекта",
                                      file, t.RecNo(), code));

      f_name.ReadString(name);
      std::string n = NormalizeName(name).substr(0, kNameWidth);
      if (n.empty()) throw ImportError(fmt::format("{}, запись {}: пустое NAME", file, t.RecNo()));
      f_socr.ReadString(socr);
      std::string s = NormalizeName(socr).substr(0, kSocrWidth);
      if (s.empty()) throw ImportError(fmt::format("{}, запись {}: пустое SOCR", file, t.RecNo()));
      f_index.ReadString(index);
      index = TrimSpaces(index);
      if (!index.empty() && (index.size() != 6 || !AllDigits(index)))
        throw ImportError(fmt::format("{}, запись {}: INDEX \"{}\" - не почтовый индекс", file,
                                      t.RecNo(), index));
      if (f_status) {
        f_status->ReadString(status);
        status = TrimSpaces(status);
        if (!status.empty() && (status.size() > 2 || !AllDigits(status)))
          throw ImportError(
              fmt::format("{}, запись {}: STATUS \"{}\" - не число", file, t.RecNo(), status));
        row.status = status.empty() ? 0 : std::stoi(status);
      }
      f_ocatd.ReadString(ocatd);
      ocatd = TrimSpaces(ocatd).substr(0, kOkatoWidth);
      std::memcpy(row.okato, ocatd.data(), ocatd.size());

      auto [it, added] = by_code_.try_emplace(CodeKey(row.code), uint32_t(rows.size()));
      if (!added) {
        ++counts.duplicates;
        continue;
      }
      row.idn = NameId(n);
      row.ids = TypeId(s, row.lvl);
      ++types[row.ids - 1].uses;
      row.own_index = index.empty() ? 0 : Digits(index, 0, 6);
      row.idx_min = row.idx_max = row.own_index;
      rows.push_back(row);
      ++(row.lvl == 5 ? counts.streets : counts.objects);
    }
    tick.Done();
  } catch (const dbf::Error& e) { throw ImportError(e.what()); }
}

void KladrData::ReadHouses(const std::string& path) {
  const std::string file = FileLabel(path);
  try {
    dbf::Table t;
    OpenDbf(t, path);
    dbf::Field f_code = t.FieldByName("CODE");
    dbf::Field f_index = t.FieldByName("INDEX");
    dbf::Field f_name = t.FieldByName("NAME");
    dbf::Field f_korp = t.FieldByName("KORP");
    Ticker tick(progress_, "чтение " + file, t.RecordCount());
    std::string code, index;
    for (t.First(); !t.Eof(); t.Next()) {
      tick.Tick();
      f_code.ReadString(code);
      code = TrimSpaces(code);
      if (code.size() != 19 || !AllDigits(code))
        throw ImportError(
            fmt::format("{}, запись {}: CODE \"{}\" - не код из 19 цифр", file, t.RecNo(), code));
      f_index.ReadString(index);
      index = TrimSpaces(index);
      if (!index.empty() && (index.size() != 6 || !AllDigits(index)))
        throw ImportError(fmt::format("{}, запись {}: INDEX \"{}\" - не почтовый индекс", file,
                                      t.RecNo(), index));
      // The house list hangs on the street (or, with street 0000, on the object) whose
      // code is the first 15 digits.
      std::array<int32_t, 5> c = {Digits(code, 0, 2), Digits(code, 2, 3), Digits(code, 5, 3),
                                  Digits(code, 8, 3), Digits(code, 11, 4)};
      auto it = by_code_.find(CodeKey(c));
      if (it == by_code_.end()) {
        ++counts.orphan_houses;
        continue;
      }
      ++counts.houses;
      {
        std::string hn, hk;
        f_name.ReadString(hn);
        f_korp.ReadString(hk);
        HouseList h{c, NormalizeName(hn).substr(0, kNameWidth),
                    NormalizeName(hk).substr(0, kSocrWidth),
                    index.empty() ? 0 : Digits(index, 0, 6)};
        if (!h.name.empty()) house_lists.push_back(std::move(h));
      }
      if (index.empty()) continue;
      Row& r = rows[it->second];
      int32_t v = Digits(index, 0, 6);
      if (r.idx_max == 0) {
        r.idx_min = r.idx_max = v;
      } else {
        r.idx_min = std::min(r.idx_min, v);
        r.idx_max = std::max(r.idx_max, v);
      }
    }
    tick.Done();
  } catch (const dbf::Error& e) { throw ImportError(e.what()); }
}

void KladrData::AddFormerName(const HistoricalRow& h, std::string_view new_code) {
  const size_t len = new_code.size();
  if ((len != 11 && len != 15) || !AllDigits(new_code)) return;
  std::array<int32_t, 5> c = {Digits(new_code, 0, 2), Digits(new_code, 2, 3),
                              Digits(new_code, 5, 3), Digits(new_code, 8, 3),
                              len == 15 ? Digits(new_code, 11, 4) : 0};
  auto it = by_code_.find(CodeKey(c));
  if (it == by_code_.end()) return;  // the new object is not actual either
  if (names[size_t(rows[it->second].idn) - 1] == h.name) return;  // the name did not change
  former_names.push_back(FormerName{h.name, h.socr, c});
  ++counts.former_names;
}

void KladrData::ReadAltnames(const std::string& path) {
  const std::string file = FileLabel(path);
  // OLDCODE names the historical row with or without its actuality digits.
  std::unordered_multimap<std::string, const HistoricalRow*> by_code;
  for (const HistoricalRow& h : historical) {
    by_code.emplace(h.code, &h);
    by_code.emplace(h.code.substr(0, h.code.size() - 2), &h);
  }
  try {
    dbf::Table t;
    OpenDbf(t, path);
    dbf::Field f_old = t.FieldByName("OLDCODE");
    dbf::Field f_new = t.FieldByName("NEWCODE");
    Ticker tick(progress_, "чтение " + file, t.RecordCount());
    std::string old_code, new_code;
    for (t.First(); !t.Eof(); t.Next()) {
      tick.Tick();
      f_old.ReadString(old_code);
      f_new.ReadString(new_code);
      old_code = Trim(old_code);
      new_code = Trim(new_code);
      if (new_code.size() < 2) continue;
      std::string_view key = old_code;
      if (!by_code.count(old_code) && old_code.size() >= 2 &&
          old_code.compare(old_code.size() - 2, 2, "00") == 0)
        key = std::string_view(old_code).substr(0, old_code.size() - 2);
      auto [b, e] = by_code.equal_range(std::string(key));
      for (auto it = b; it != e; ++it) {
        if (resolved_.count(it->second->code)) continue;
        resolved_[it->second->code] = true;
        // NEWCODE carries the actuality digits of the row it names.
        AddFormerName(*it->second, std::string_view(new_code).substr(0, new_code.size() - 2));
      }
    }
    tick.Done();
  } catch (const dbf::Error& e) { throw ImportError(e.what()); }
}

void KladrData::ResolveRenamedInPlace() {
  for (const HistoricalRow& h : historical) {
    if (resolved_.count(h.code) || h.code.compare(h.code.size() - 2, 2, "01") != 0) continue;
    AddFormerName(h, std::string_view(h.code).substr(0, h.code.size() - 2));
  }
}

int64_t KladrData::Parent(size_t i) const {
  const Row& r = rows[i];
  for (int l = r.lvl - 1; l >= 1; --l) {
    if (r.code[l - 1] == 0) continue;
    std::array<int32_t, 5> c{};
    for (int k = 0; k < l; ++k) c[k] = r.code[k];
    auto it = by_code_.find(CodeKey(c));
    if (it != by_code_.end()) return it->second;
  }
  return -1;
}

void KladrData::ComputeIndexes() {
  std::array<std::vector<uint32_t>, 6> by_level;
  for (size_t i = 0; i < rows.size(); ++i) by_level[rows[i].lvl].push_back(uint32_t(i));
  // Ranges grow upwards: every object takes in the range of what lies under it. Deeper
  // levels first, so a range is complete before it is passed on.
  for (int lvl = 5; lvl >= 2; --lvl)
    for (uint32_t i : by_level[lvl]) {
      const Row& r = rows[i];
      if (r.idx_max == 0) continue;
      int64_t p = Parent(i);
      if (p < 0) continue;
      Row& up = rows[size_t(p)];
      if (up.idx_max == 0) {
        up.idx_min = r.idx_min;
        up.idx_max = r.idx_max;
      } else {
        up.idx_min = std::min(up.idx_min, r.idx_min);
        up.idx_max = std::max(up.idx_max, r.idx_max);
      }
    }
  // The own index is inherited downwards by objects that have none.
  for (int lvl = 1; lvl <= 5; ++lvl)
    for (uint32_t i : by_level[lvl]) {
      Row& r = rows[i];
      if (r.own_index > 0) {
        r.indx = r.own_index;
      } else {
        int64_t p = Parent(i);
        r.indx = p < 0 ? 0 : rows[size_t(p)].indx;
      }
    }
}

// CLABBR. Every abbreviation of levels 1..5 stands for itself (house-level types such as
// "ДОМ" are left out: that word is reserved). Full names (SOCRNAME) and the hand-written
// variants that are no abbreviation themselves go to their type; a form that could stand
// for several types (no two full names coincide in the official list, but a variant may
// name two abbreviations) goes to the type with the most classifier rows, the one of the
// more common level, ties to the smaller IDS.
std::map<std::string, int32_t> KladrData::Abbreviations() const {
  constexpr unsigned kAddressLevels = 0x3E;  // bits 1..5
  std::map<std::string, int32_t> abbr;
  for (const SocrType& t : types)
    if (t.levels & kAddressLevels) abbr.emplace(t.socr, t.ids);
  std::map<std::string, std::vector<int32_t>> candidates;
  for (const SocrType& t : types) {
    if (!(t.levels & kAddressLevels)) continue;
    for (const std::string& f : t.full_names)
      if (f.size() <= kAbbrWidth) candidates[f].push_back(t.ids);
  }
  for (const TypeVariant& v : TypeVariants())
    for (const std::string& s : v.socr) {
      auto it = type_ids_.find(s);
      if (it != type_ids_.end() && (types[it->second - 1].levels & kAddressLevels))
        candidates[v.text].push_back(it->second);
    }
  for (const auto& [text, ids] : candidates) {
    if (abbr.count(text)) continue;
    int32_t best = ids.front();
    for (int32_t id : ids) {
      const SocrType& a = types[id - 1];
      const SocrType& b = types[best - 1];
      if (a.uses > b.uses || (a.uses == b.uses && id < best)) best = id;
    }
    abbr.emplace(text, best);
  }
  return abbr;
}

// Inserts rows with one prepared statement, committing every so many rows.
class Loader {
 public:
  Loader(fb::Connection& conn, fb::Transaction& tra, int commit_every)
      : conn_(conn), tra_(tra), commit_every_(commit_every) {}
  fb::Query& Insert(const std::string& sql) {
    queries_.push_back(std::make_unique<fb::Query>(conn_, &tra_));
    queries_.back()->SetSQL(sql);
    return *queries_.back();
  }
  void Execute(fb::Query& q) {
    q.Execute();
    if (++pending_ >= commit_every_) {
      tra_.CommitRetaining();
      pending_ = 0;
    }
  }

 private:
  fb::Connection& conn_;
  fb::Transaction& tra_;
  int commit_every_;
  int pending_ = 0;
  std::vector<std::unique_ptr<fb::Query>> queries_;
};

// The rows of one or more tables written by one connection in one transaction. Groups of
// tables load at once, each on a connection of its own; within a table the rows go in the
// order given here (CLADR2's order is the one its IDXMAX index keeps).
using LoadGroup = std::function<void(Loader&)>;

// CLSOCR, CLABBR, CLNAME, CLWORDS, WLIST.
void WriteTypesAndNames(KladrData& d, Loader& load, const ImportProgress& progress) {
  {  // CLSOCR, CLABBR
    fb::Query& q = load.Insert("INSERT INTO CLSOCR (SOCR, IDS) VALUES (?, ?)");
    for (const SocrType& t : d.types) {
      q.SetParam(1, t.socr);
      q.SetParam(2, int64_t{t.ids});
      load.Execute(q);
    }
    d.counts.types = int64_t(d.types.size());
    fb::Query& a = load.Insert("INSERT INTO CLABBR (SOCR, IDS) VALUES (?, ?)");
    for (const auto& [text, ids] : d.Abbreviations()) {
      a.SetParam(1, text);
      a.SetParam(2, int64_t{ids});
      load.Execute(a);
      ++d.counts.abbreviations;
    }
  }
  {  // CLNAME, CLWORDS, WLIST
    fb::Query& qn = load.Insert("INSERT INTO CLNAME (NAME, IDN) VALUES (?, ?)");
    fb::Query& qw = load.Insert("INSERT INTO CLWORDS (IDW, WRD) VALUES (?, ?)");
    fb::Query& ql = load.Insert("INSERT INTO WLIST (IDN, IDW) VALUES (?, ?)");
    std::unordered_map<std::string, int32_t> word_ids;
    auto add_word = [&](const std::string& w, int32_t id) {
      word_ids.emplace(w, id);
      qw.SetParam(1, int64_t{id});
      qw.SetParam(2, w);
      load.Execute(qw);
    };
    int32_t id = 1;
    for (const std::string& w : ReservedWords()) add_word(w, id++);
    int32_t next_word = kFirstNameWordId;
    TWordList list;
    std::vector<int32_t> of_name;
    Ticker tick(progress, "запись названий и слов", int64_t(d.names.size()));
    for (size_t i = 0; i < d.names.size(); ++i) {
      const int32_t idn = int32_t(i + 1);
      qn.SetParam(1, d.names[i]);
      qn.SetParam(2, int64_t{idn});
      load.Execute(qn);
      SplitWords(list, d.names[i]);
      of_name.clear();
      for (int p = 1; p <= list.Count; ++p) {
        const TWordItem& item = list[p];
        if (item.Kind != kKindWord && item.Kind != kKindNumber) continue;
        if (item.Len == 0 || item.Len > kWordWidth) continue;
        std::string w = item.Str();
        auto it = word_ids.find(w);
        int32_t idw;
        if (it != word_ids.end()) {
          idw = it->second;
        } else {
          idw = next_word++;
          add_word(w, idw);
        }
        if (std::find(of_name.begin(), of_name.end(), idw) != of_name.end()) continue;
        of_name.push_back(idw);
        ql.SetParam(1, int64_t{idn});
        ql.SetParam(2, int64_t{idw});
        load.Execute(ql);
      }
      tick.Tick();
    }
    tick.Done();
    d.counts.names = int64_t(d.names.size());
    d.counts.words = int64_t(word_ids.size());
  }
}

// The order CLADR2 is written in: the order of the postal index lookup, by IDXMAX, and
// among equal IDXMAX the narrower range (higher IDX) and then the deeper level first. The
// IDXMAX index keeps equal keys in the order the rows were written, so the lookup's first
// row is the most local object serving the index.
std::vector<uint32_t> LookupOrder(const KladrData& d) {
  std::vector<uint32_t> order(d.rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Row& x = d.rows[a];
    const Row& y = d.rows[b];
    if (x.idx_max != y.idx_max) return x.idx_max < y.idx_max;
    if (x.idx_min != y.idx_min) return x.idx_min > y.idx_min;
    return x.lvl > y.lvl;
  });
  return order;
}

void WriteObjects(const KladrData& d, const std::vector<uint32_t>& order, Loader& load,
                  const ImportProgress& progress) {
  fb::Query& q = load.Insert(
      "INSERT INTO CLADR2 (IDN, IDS, CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET, IDX, "
      "IDXMAX, STATUS, LVL, INDX) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Ticker tick(progress, "запись объектов и улиц", int64_t(d.rows.size()));
  for (uint32_t oi : order) {
    const Row& r = d.rows[oi];
    q.SetParam(1, int64_t{r.idn});
    q.SetParam(2, int64_t{r.ids});
    for (int k = 0; k < 5; ++k) q.SetParam(3 + k, int64_t{r.code[k]});
    q.SetParam(8, int64_t{r.idx_min});
    q.SetParam(9, int64_t{r.idx_max});
    q.SetParam(10, int64_t{r.status});
    q.SetParam(11, int64_t{r.lvl});
    q.SetParam(12, int64_t{r.indx});
    load.Execute(q);
    tick.Tick();
  }
  tick.Done();
}

// CLATD, in the order of CLADR2.
int64_t WriteOkato(const KladrData& d, const std::vector<uint32_t>& order, Loader& load) {
  fb::Query& qa = load.Insert(
      "INSERT INTO CLATD (CREGN, CDIST, CTOWN, CPNKT, CSTRT, CATD) VALUES (?, ?, ?, ?, ?, ?)");
  int64_t n = 0;
  for (uint32_t oi : order) {
    const Row& r = d.rows[oi];
    if (r.okato[0] == 0) continue;
    for (int k = 0; k < 5; ++k) qa.SetParam(1 + k, int64_t{r.code[k]});
    qa.SetParam(6, std::string_view(r.okato));
    load.Execute(qa);
    ++n;
  }
  return n;
}

// CLALTNAME, CLHOUSE, CLIDXSEG.
void WriteFormerNamesAndHouses(const KladrData& d, Loader& load, const ImportProgress& progress) {
  {  // CLALTNAME, CLHOUSE
    fb::Query& qf = load.Insert(
        "INSERT INTO CLALTNAME (NAME, SOCR, CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const FormerName& f : d.former_names) {
      qf.SetParam(1, f.name);
      qf.SetParam(2, f.socr);
      for (int k = 0; k < 5; ++k) qf.SetParam(3 + k, int64_t{f.code[k]});
      load.Execute(qf);
    }
    fb::Query& qh = load.Insert(
        "INSERT INTO CLHOUSE (CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET, NAME, KORP, INDX) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Ticker tick(progress, "запись списков домов", int64_t(d.house_lists.size()));
    for (const HouseList& h : d.house_lists) {
      for (int k = 0; k < 5; ++k) qh.SetParam(1 + k, int64_t{h.code[k]});
      qh.SetParam(6, h.name);
      qh.SetParam(7, h.korp);
      qh.SetParam(8, int64_t{h.index});
      load.Execute(qh);
      tick.Tick();
    }
    tick.Done();
  }

  {  // CLIDXSEG: the narrowest range serving each stretch of the postal index line.
    std::vector<std::pair<int32_t, int32_t>> ranges;
    ranges.reserve(d.rows.size());
    for (const Row& r : d.rows) ranges.emplace_back(r.idx_min, r.idx_max);
    fb::Query& q = load.Insert("INSERT INTO CLIDXSEG (LO, HI, IDXMAX) VALUES (?, ?, ?)");
    for (const classifier::IndexSegment& seg : classifier::PostalIndexSegments(std::move(ranges))) {
      q.SetParam(1, int64_t{seg.lo});
      q.SetParam(2, int64_t{seg.hi});
      q.SetParam(3, int64_t{seg.narrowest});
      load.Execute(q);
    }
  }
}

// Runs job(i, connection) for i in 0..n-1 at once, each on a thread and a connection of
// its own (the connections are opened here, one after the other, before any job starts).
// The first failure leaves once every job has ended.
void RunOnConnections(const fb::ConnectParams& params, size_t n,
                      const std::function<void(size_t, fb::Connection&)>& job) {
  std::vector<std::unique_ptr<fb::Connection>> conns;
  for (size_t i = 0; i < n; ++i) {
    conns.push_back(std::make_unique<fb::Connection>());
    conns.back()->Open(params);
  }
  std::vector<std::exception_ptr> failed(n);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      try {
        job(i, *conns[i]);
      } catch (...) { failed[i] = std::current_exception(); }
    });
  for (std::thread& t : threads) t.join();
  for (auto& c : conns) c->Close();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

// Runs the groups at once, each committing its own transaction (a failure: the caller
// drops the half-built database).
void RunGroups(const fb::ConnectParams& params, const std::vector<LoadGroup>& groups,
               int commit_every) {
  RunOnConnections(params, groups.size(), [&](size_t i, fb::Connection& conn) {
    fb::Transaction tra(conn, fb::Transaction::Kind::kWrite);
    {
      Loader load(conn, tra, std::max(1, commit_every));
      groups[i](load);
    }
    tra.Commit();
  });
}

void WriteData(const fb::ConnectParams& params, KladrData& d, const ImportOptions& opt,
               const ImportProgress& progress) {
  const std::vector<uint32_t> order = LookupOrder(d);
  int64_t okato = 0;
  RunGroups(params,
            {[&](Loader& l) { WriteTypesAndNames(d, l, progress); },
             [&](Loader& l) { WriteObjects(d, order, l, progress); },
             [&](Loader& l) { okato = WriteOkato(d, order, l); },
             [&](Loader& l) { WriteFormerNamesAndHouses(d, l, progress); }},
            opt.commit_every);
  d.counts.okato = okato;
  if (opt.extra_rows) {  // an importer built on this one adds its rows after the KLADR ones
    fb::Connection conn;
    conn.Open(params);
    {
      fb::Transaction tra(conn, fb::Transaction::Kind::kWrite);
      opt.extra_rows(conn, tra);
      tra.Commit();
    }
    conn.Close();
  }
}

// The table a statement of the after-load part works on ("... ON T (...)", "ALTER TABLE T
// ..."); "" for one that names none (SET STATISTICS INDEX).
std::string StatementTable(const std::string& sql) {
  std::string upper = sql;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  auto word_after = [&](const std::string& key) -> std::string {
    for (size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, at + 1)) {
      if (at > 0 && upper[at - 1] != ' ' && upper[at - 1] != '\n') continue;
      size_t b = at + key.size();
      size_t e = b;
      while (e < upper.size() &&
             (std::isalnum(uint8_t(upper[e])) || upper[e] == '_' || upper[e] == '$'))
        ++e;
      if (e > b) return upper.substr(b, e - b);
    }
    return {};
  };
  if (upper.find("SET STATISTICS") != std::string::npos) return {};
  std::string t = word_after("ALTER TABLE ");
  return t.empty() ? word_after("ON ") : t;
}

// The keys and indexes: those of the largest table spread over several connections, those
// of every other table on one more, all at once; then the statistics, in order.
void BuildIndexes(fb::Connection& conn, const fb::ConnectParams& params,
                  const std::vector<std::string>& statements, const ImportProgress& progress) {
  constexpr int kObjectLanes = 3;
  std::vector<std::vector<const std::string*>> lanes(kObjectLanes + 1);
  std::vector<const std::string*> last;
  int next = 0;
  for (const std::string& sql : statements) {
    const std::string table = StatementTable(sql);
    if (table.empty())
      last.push_back(&sql);
    else if (table == "CLADR2")
      lanes[size_t(next++ % kObjectLanes)].push_back(&sql);
    else
      lanes[kObjectLanes].push_back(&sql);
  }
  Ticker tick(progress, "построение индексов", int64_t(statements.size()), 1);
  std::mutex tick_lock;
  RunOnConnections(params, lanes.size(), [&](size_t i, fb::Connection& lane) {
    for (const std::string* sql : lanes[i]) {
      lane.ExecuteImmediate(*sql);
      std::lock_guard<std::mutex> hold(tick_lock);
      tick.Tick();
    }
  });
  for (const std::string* sql : last) {
    conn.ExecuteImmediate(*sql);
    tick.Tick();
  }
  tick.Done();
}

}  // namespace

static void SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0)
    throw ImportError(
        fmt::format("{}: не открывается для сброса на диск", Utf8ToCp1251Lossy(path)));
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0)
    throw ImportError(fmt::format("{}: не сбрасывается на диск", Utf8ToCp1251Lossy(path)));
}

ImportCounts ImportKladr(const ImportOptions& opt, const ImportProgress& progress) {
  std::error_code ec;
  if (!fs::is_directory(opt.kladr_dir, ec))
    throw ImportError(fmt::format("{}: нет такой папки", Utf8ToCp1251Lossy(opt.kladr_dir)));
  if (opt.out_path.empty()) throw ImportError("не задана база данных для вывода");
  if (fs::exists(opt.out_path, ec) && !opt.force)
    throw ImportError(fmt::format("{} уже есть; чтобы заменить, укажите --force",
                                  Utf8ToCp1251Lossy(opt.out_path)));

  auto need = [&](std::string_view name) {
    std::string p = FindFileNoCase(opt.kladr_dir, name);
    if (p.empty())
      throw ImportError(fmt::format("{}: файл не найден",
                                    Utf8ToCp1251Lossy((fs::path(opt.kladr_dir) / name).string())));
    return p;
  };
  const std::string socrbase = need("SOCRBASE.DBF");
  const std::string kladr = need("KLADR.DBF");
  const std::string street = need("STREET.DBF");
  const std::string doma = FindFileNoCase(opt.kladr_dir, "DOMA.DBF");

  // Everything is read and checked before the database exists.
  auto data = std::make_unique<KladrData>(progress);
  KladrData& d = *data;
  d.ReadSocrbase(socrbase);
  d.ReadObjects(kladr, false);
  d.ReadObjects(street, true);
  if (!doma.empty()) d.ReadHouses(doma);
  const std::string altnames = FindFileNoCase(opt.kladr_dir, "ALTNAMES.DBF");
  if (!altnames.empty()) d.ReadAltnames(altnames);
  d.ResolveRenamedInPlace();
  d.ComputeIndexes();

  const fs::path out = fs::absolute(opt.out_path);
  const fs::path part = out.string() + ".part";
  if (!out.parent_path().empty()) fs::create_directories(out.parent_path(), ec);
  fs::remove(part, ec);  // left over by an interrupted run

  // Stages run on several threads at once report through one lock.
  std::mutex progress_lock;
  const ImportProgress report = [&](std::string_view stage, int64_t done, int64_t total) {
    if (!progress) return;
    std::lock_guard<std::mutex> hold(progress_lock);
    progress(stage, done, total);
  };

  fb::Connection conn;
  fb::ConnectParams params;
  std::string checksum;
  ImportCounts counts;
  try {
    params.database = part.string();
    params.user = "SYSDBA";
    params.page_size = opt.page_size;
    params.forced_writes = false;
    // Several attachments work at once, each with a page cache of its own (Classic mode);
    // they read and write the tables in order, so a small cache serves them as well.
    params.cache_pages = kImportCachePages;
    conn.CreateDatabase(params);
    const SchemaScript& schema = Schema();
    for (const std::string& sql : schema.before_load) conn.ExecuteImmediate(sql);
    WriteData(params, d, opt, report);
    counts = d.counts;
    data.reset();  // what follows reads the database; its memory goes to the jobs below
    // With the rows in, three jobs that need only them run at once, each on a connection
    // of its own: the keys and indexes, the content checksum (which reads every table in
    // the order of all its columns, with or without the indexes) and the caller's own.
    std::exception_ptr checksum_failed, after_load_failed;
    std::thread sum_thread([&] {
      try {
        checksum = ComputeContentChecksum(params, kChecksumConnections);
      } catch (...) { checksum_failed = std::current_exception(); }
    });
    std::thread after_thread;
    if (opt.after_load)
      after_thread = std::thread([&] {
        try {
          opt.after_load(params);
        } catch (...) { after_load_failed = std::current_exception(); }
      });
    std::exception_ptr indexes_failed;
    try {
      BuildIndexes(conn, params, schema.after_load, report);
    } catch (...) { indexes_failed = std::current_exception(); }
    sum_thread.join();
    if (after_thread.joinable()) after_thread.join();
    for (const std::exception_ptr& e : {indexes_failed, checksum_failed, after_load_failed})
      if (e) std::rethrow_exception(e);
    StoreContentChecksum(conn, checksum);
    conn.Close();
    // The load ran without synchronous writes; the finished database gets them back and
    // reaches the disk before it takes its name. It is reference data, read-only from now
    // on: the processes that read it at once then never write a page (not even the header
    // at each transaction start), so none of them waits for another to write one.
    params.forced_writes = true;
    params.read_only = true;
    conn.Open(params);
    conn.Close();
    // The finished database is checked as a reader will find it: the engine's validation
    // and the checksum read back from the rows.
    fb::ConnectParams check;
    check.database = part.string();
    check.user = "SYSDBA";
    // The checksum was computed from these very rows a moment ago; the rows are read-only
    // now, so the check reads back the one stored and compares it.
    const VerifyReport verified = VerifyClassifier(check, {}, &checksum);
    if (!verified.Ok()) {
      std::string text;
      for (const std::string& l : verified.Lines(part.string())) text += "\n" + l;
      throw ImportError("только что построенная база не проходит проверку:" + text);
    }
    SyncFile(part.string());
    fs::rename(part, out);
  } catch (const std::exception& e) {
    try {
      if (conn.IsOpen()) conn.DropDatabase();
    } catch (...) {}
    conn.Close();
    fs::remove(part, ec);
    throw ImportError(fmt::format("построение {}: {}", Utf8ToCp1251Lossy(out.string()), e.what()));
  }
  counts.content_checksum = checksum;
  return counts;
}

}  // namespace norvik::classifier
