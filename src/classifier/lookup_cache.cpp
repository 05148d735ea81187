#include "classifier/lookup_cache.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace norvik {

namespace {

// Bookkeeping an entry costs beyond its key and rows: map and list nodes, the entry.
constexpr std::size_t kEntryOverhead = 192;

// "128" gives 128 << 20 bytes and "0" gives 0 like "off"; an unset, empty or partly numeric value
// such as "128M" falls back to 64 MB.
std::size_t BudgetFromEnvironment() {
  constexpr std::size_t kDefaultMegabytes = 64;
  const char* v = std::getenv("NORVIK_LOOKUP_CACHE");
  if (!v || !*v) return kDefaultMegabytes << 20;
  std::string_view s(v);
  if (s == "off" || s == "OFF" || s == "no") return 0;
  char* end = nullptr;
  unsigned long long mb = std::strtoull(v, &end, 10);
  if (end == v || *end != '\0') return kDefaultMegabytes << 20;
  return std::size_t(mb) << 20;
}

// The environment is read once, on first use. A later SetDefaultLookupCacheBudget replaces the
// value, but caches already constructed keep their own budget_.
std::size_t& DefaultBudget() {
  static std::size_t budget = BudgetFromEnvironment();
  return budget;
}

}  // namespace

std::size_t DefaultLookupCacheBudget() { return DefaultBudget(); }

void SetDefaultLookupCacheBudget(std::size_t bytes) { DefaultBudget() = bytes; }

LookupCache::LookupCache(std::size_t budget_bytes, std::size_t entry_limit)
    : budget_(budget_bytes), entry_limit_(entry_limit > 0 ? entry_limit : budget_bytes / 64) {}

// The key is a four-byte id of the SQL text followed by the values, so long texts are stored once.
// Ids count up from 0 and stay unique because sql_ids_ only grows until Clear.
std::string LookupCache::Key(const std::string& sql, const std::string& values) {
  auto it = sql_ids_.find(sql);
  if (it == sql_ids_.end()) it = sql_ids_.emplace(sql, uint32_t(sql_ids_.size())).first;
  std::string key(sizeof(uint32_t), '\0');
  std::memcpy(key.data(), &it->second, sizeof(uint32_t));
  key += values;
  return key;
}

std::shared_ptr<fb::RowStore::Entry> LookupCache::Lookup(const std::string& sql,
                                                         const std::string& values) {
  ++stats_.lookups;
  auto it = slots_.find(Key(sql, values));
  if (it == slots_.end() || (it->second.entry->rows == 0 && !it->second.entry->complete))
    return nullptr;
  ++stats_.hits;
  lru_.splice(lru_.begin(), lru_, it->second.lru);
  return it->second.entry;
}

std::shared_ptr<fb::RowStore::Entry> LookupCache::Peek(const std::string& sql,
                                                       const std::string& values) {
  auto it = slots_.find(Key(sql, values));
  return it == slots_.end() ? nullptr : it->second.entry;
}

std::shared_ptr<fb::RowStore::Entry> LookupCache::Find(const std::string& sql,
                                                       const std::string& values) {
  PublishPending();
  if (auto e = Lookup(sql, values)) return e;
  if (!shared_) return nullptr;
  std::shared_ptr<Entry> e = shared_->Find(sql, values);
  if (!e) return nullptr;
  if (!e->complete) e = OwnCopy(sql, values, *e);
  ++stats_.hits;
  ++stats_.shared_hits;
  Put(sql, values, e);
  return e;
}

std::shared_ptr<fb::RowStore::Entry> LookupCache::OwnCopy(const std::string& sql,
                                                          const std::string& values,
                                                          const Entry& e) {
  // A complete entry never changes; one cut short may be grown by the query it serves
  // (when it reads on in the database): that query gets a copy of its own, under this
  // cache's key, so that the rows it appends are kept here.
  auto copy = std::make_shared<Entry>(e);
  copy->key = Key(sql, values);
  copy->filling = false;
  return copy;
}

std::shared_ptr<fb::RowStore::Entry> LookupCache::Longer(const std::string& sql,
                                                         const std::string& values,
                                                         std::size_t served) {
  PublishPending();
  auto holds_more = [served](const Entry& e) { return e.complete || e.rows > served; };
  auto it = slots_.find(Key(sql, values));
  if (it != slots_.end() && holds_more(*it->second.entry)) {
    lru_.splice(lru_.begin(), lru_, it->second.lru);
    return it->second.entry;
  }
  if (!shared_) return nullptr;
  std::shared_ptr<Entry> e = shared_->Find(sql, values);
  if (!e || !holds_more(*e)) return nullptr;
  if (!e->complete) e = OwnCopy(sql, values, *e);
  Put(sql, values, e);
  return e;
}

void LookupCache::Resumed(const std::string& sql, const std::string& values,
                          const std::shared_ptr<Entry>& growing) {
  ++stats_.resumed;
  if (shared_ && growing) pending_.push_back({sql, values, growing});
}

void LookupCache::Put(const std::string& sql, const std::string& values, std::shared_ptr<Entry> e) {
  const std::size_t rows = e->rows * e->row_length;
  if (budget_ == 0 || rows > entry_limit_) return;
  const std::size_t bytes = kEntryOverhead + 2 * (sizeof(uint32_t) + values.size()) + rows;
  std::string key = Key(sql, values);
  auto old = slots_.find(key);
  if (old != slots_.end()) Drop(old);
  auto [it, added] = slots_.emplace(std::move(key), Slot{});
  (void)added;
  it->second.entry = std::move(e);  // its key is the cache's that filled it: never used here
  lru_.push_front(&it->first);
  it->second.lru = lru_.begin();
  stats_.entries = slots_.size();
  Charge(it->second, bytes);
  Trim();
}

void LookupCache::PublishPending() {
  if (pending_.empty()) return;
  std::erase_if(pending_, [&](Pending& p) {
    if (p.entry->filling) return false;  // a query is still appending to it
    if (p.entry->complete) {
      shared_->Publish(p.sql, p.values, std::move(p.entry));  // never changed again
    } else if (p.entry->rows > 0) {
      // Read as far as its query went: this session may grow it later (reading on in the
      // database), so the others get the rows as they are now.
      shared_->Publish(p.sql, p.values, std::make_shared<Entry>(*p.entry));
    }
    return true;
  });
}

std::shared_ptr<fb::RowStore::Entry> LookupCache::Add(const std::string& sql,
                                                      const std::string& values,
                                                      std::size_t row_length) {
  if (budget_ == 0) return nullptr;
  PublishPending();
  std::string key = Key(sql, values);
  auto old = slots_.find(key);
  if (old != slots_.end()) Drop(old);
  auto entry = std::make_shared<Entry>();
  entry->row_length = row_length;
  auto [it, added] = slots_.emplace(std::move(key), Slot{});
  (void)added;
  entry->key = it->first;
  it->second.entry = entry;
  lru_.push_front(&it->first);
  it->second.lru = lru_.begin();
  stats_.entries = slots_.size();
  Charge(it->second, kEntryOverhead + 2 * it->first.size());
  Trim();
  // The query fills it now: it is published at a later call, once complete.
  if (shared_) pending_.push_back({sql, values, entry});
  return entry;
}

bool LookupCache::Append(Entry& e, const unsigned char* row) {
  auto it = slots_.find(e.key);
  if (it == slots_.end() || it->second.entry.get() != &e) return false;  // dropped meanwhile
  const std::size_t now = it->second.bytes + e.row_length;
  if (now > entry_limit_) return false;  // kept as far as it goes
  e.bytes.insert(e.bytes.end(), row, row + e.row_length);
  ++e.rows;
  Charge(it->second, now);
  Trim();
  return true;
}

// Takes the slot's new total, not an increment.
void LookupCache::Charge(Slot& slot, std::size_t bytes) {
  stats_.bytes = stats_.bytes - slot.bytes + bytes;
  slot.bytes = bytes;
}

void LookupCache::Trim() {
  // The entry used last (the one just added or grown) is never the one dropped.
  while (stats_.bytes > budget_ && lru_.size() > 1) {
    Drop(slots_.find(*lru_.back()));
    ++stats_.evicted;
  }
  if (stats_.bytes > stats_.peak_bytes) stats_.peak_bytes = stats_.bytes;
}

void LookupCache::Drop(std::unordered_map<std::string, Slot>::iterator it) {
  stats_.bytes -= it->second.bytes;
  // The slot holds the list position, so the list node goes before the slot does.
  lru_.erase(it->second.lru);
  slots_.erase(it);
  stats_.entries = slots_.size();
}

void LookupCache::Clear() {
  slots_.clear();
  lru_.clear();
  sql_ids_.clear();
  pending_.clear();
  stats_ = Stats{};
}

std::shared_ptr<SharedLookupCache> SharedLookupCache::For(const std::string& database,
                                                          std::size_t budget_bytes) {
  // The shared caches by database, kept alive by the sessions that use them. (guarded by mu)
  static std::mutex mu;
  static std::unordered_map<std::string, std::weak_ptr<SharedLookupCache>> caches;
  std::lock_guard lk(mu);
  std::weak_ptr<SharedLookupCache>& held = caches[database];
  std::shared_ptr<SharedLookupCache> cache = held.lock();
  if (!cache) {
    std::erase_if(caches, [](const auto& c) { return c.second.expired(); });
    cache = std::make_shared<SharedLookupCache>(budget_bytes);
    caches[database] = cache;
  }
  return cache;
}

SharedLookupCache::SharedLookupCache(std::size_t budget_bytes) {
  for (std::size_t i = 0; i < kShards; ++i)
    shards_.push_back(std::make_unique<Shard>(budget_bytes / kShards, budget_bytes / 64));
}

SharedLookupCache::Shard& SharedLookupCache::ShardOf(const std::string& sql,
                                                     const std::string& values) {
  // The values vary far more than the statements: their hash, mixed with the statement's
  // length (cheaper than its hash and enough to spread one value over its statements).
  const std::size_t h = std::hash<std::string_view>{}(values) ^ (sql.size() * 0x9E3779B97F4A7C15u);
  return *shards_[(h ^ (h >> 29)) % kShards];
}

std::shared_ptr<fb::RowStore::Entry> SharedLookupCache::Find(const std::string& sql,
                                                             const std::string& values) {
  Shard& shard = ShardOf(sql, values);
  std::lock_guard lk(shard.mu);
  return shard.cache.Lookup(sql, values);
}

void SharedLookupCache::Publish(const std::string& sql, const std::string& values,
                                std::shared_ptr<fb::RowStore::Entry> e) {
  Shard& shard = ShardOf(sql, values);
  std::lock_guard lk(shard.mu);
  // Sessions that read on past the same answer publish it in turn: the longest stays.
  if (std::shared_ptr<fb::RowStore::Entry> held = shard.cache.Peek(sql, values);
      held && (held->complete || (!e->complete && held->rows >= e->rows)))
    return;
  shard.cache.Put(sql, values, std::move(e));
}

LookupCache::Stats SharedLookupCache::GetStats() const {
  LookupCache::Stats all;
  for (const auto& shard : shards_) {
    std::lock_guard lk(shard->mu);
    const LookupCache::Stats& st = shard->cache.GetStats();
    all.lookups += st.lookups;
    all.hits += st.hits;
    all.shared_hits += st.shared_hits;
    all.resumed += st.resumed;
    all.evicted += st.evicted;
    all.entries += st.entries;
    all.bytes += st.bytes;
    all.peak_bytes += st.peak_bytes;
  }
  return all;
}

}  // namespace norvik
