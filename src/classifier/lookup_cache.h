// The lookups' memory: the rows each lookup query gave, kept per session and keyed by the
// statement and its values, so that a lookup repeated during a run is answered without
// the database. The classifier does not change while a session reads it (the importer
// leaves it read-only), so a kept answer stays true; the cache is emptied whenever the
// session connects or disconnects.
//
// Bounded: the rows, keys and bookkeeping of all entries stay under a budget of bytes;
// the entries used longest ago go first. An answer of more rows than an entry may hold is
// kept only as far as it fits and the rest comes from the database when a caller reads on.
//
// Shared: the sessions of one process that read the same database (a pool's workers) also
// share a SharedLookupCache: an answer one session has read whole is published there, and
// another session's miss is looked up there before the database, so a worker needs no
// warming of its own. A published entry never changes again: a complete one is shared as it
// is (no query appends to it), one cut short (its query stopped reading) is published as a
// copy of the rows it had and handed to each reader as a copy of its own (the reader's
// query may read on and append). Readers read it without a lock. A reader that reads past
// the rows of its copy first takes a longer answer another session has published since,
// and only then reads on in the database; what it then reads is published in turn, so a
// long answer is read from the database once, not once by every session.
//
// Threads: a LookupCache belongs to its session's thread (not thread-safe); a
// SharedLookupCache is thread-safe (its state guarded by its mutex).
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classifier/fb/query.h"

namespace norvik {

class SharedLookupCache;

class LookupCache : public fb::RowStore {
 public:
  // What the cache did since it was made or cleared.
  struct Stats {
    uint64_t lookups = 0;  // executions of a statement whose rows may be kept
    uint64_t hits = 0;  // of them, answered from memory
    uint64_t shared_hits = 0;  // of the hits, answers another session had published
    uint64_t resumed = 0;  // answers from memory that had to go on in the database
    uint64_t evicted = 0;  // entries dropped for the budget
    std::size_t entries = 0;
    std::size_t bytes = 0;  // held now
    std::size_t peak_bytes = 0;
  };

  // budget: the bytes all entries may take together; one entry takes at most a 64th
  // (the rows beyond are not kept), or entry_limit bytes when given.
  explicit LookupCache(std::size_t budget_bytes, std::size_t entry_limit = 0);
  // From now on misses are looked up in shared, and complete answers published there
  // (nullptr: this session's cache alone).
  void Share(std::shared_ptr<SharedLookupCache> shared) { shared_ = std::move(shared); }

  std::shared_ptr<Entry> Find(const std::string& sql, const std::string& values) override;
  std::shared_ptr<Entry> Add(const std::string& sql, const std::string& values,
                             std::size_t row_length) override;
  bool Append(Entry& e, const unsigned char* row) override;
  std::shared_ptr<Entry> Longer(const std::string& sql, const std::string& values,
                                std::size_t served) override;
  // An entry that grows again (a query read on past it) is published again once it is
  // complete or stops growing.
  void Resumed(const std::string& sql, const std::string& values,
               const std::shared_ptr<Entry>& growing) override;

  // Drops every entry and zeroes the counts.
  void Clear();
  const Stats& GetStats() const { return stats_; }
  std::size_t Budget() const { return budget_; }

  // Keeps a complete entry under sql and values (as read from a shared cache, or to be
  // shared): counted against the budget like any other.
  void Put(const std::string& sql, const std::string& values, std::shared_ptr<Entry> e);
  // The entry kept for sql and values, counted as a lookup; nullptr when none.
  std::shared_ptr<Entry> Lookup(const std::string& sql, const std::string& values);
  // The same, not counted and leaving the order of use as it is.
  std::shared_ptr<Entry> Peek(const std::string& sql, const std::string& values);

 private:
  struct Slot {
    std::shared_ptr<Entry> entry;
    std::list<const std::string*>::iterator lru;  // position in lru_
    std::size_t bytes = 0;  // what the entry is counted for
  };
  // The key of a statement and its values: a small number for the SQL text, then the values.
  std::string Key(const std::string& sql, const std::string& values);
  void Drop(std::unordered_map<std::string, Slot>::iterator it);
  void Charge(Slot& slot, std::size_t bytes);
  void Trim();

  std::size_t budget_;
  std::size_t entry_limit_;
  std::unordered_map<std::string, uint32_t> sql_ids_;
  std::unordered_map<std::string, Slot> slots_;
  std::list<const std::string*> lru_;  // keys of slots_, most recently used first
  Stats stats_;
  // Sharing: the entries added here and not yet complete, with their SQL text and values;
  // each is published when a later call finds it complete (the query that fills it runs on
  // this cache's thread), or forgotten once nobody fills it.
  struct Pending {
    std::string sql, values;
    std::shared_ptr<Entry> entry;
  };
  void PublishPending();
  std::shared_ptr<Entry> OwnCopy(const std::string& sql, const std::string& values, const Entry& e);
  std::shared_ptr<SharedLookupCache> shared_;
  std::vector<Pending> pending_;
};

// The answers the sessions of one database share. Thread-safe: the answers lie in shards
// by their statement and values, each under a mutex of its own, so that workers looking up
// at once seldom wait for each other.
class SharedLookupCache {
 public:
  // budget: of all shards together; one entry may take a 64th of it, as in a LookupCache.
  explicit SharedLookupCache(std::size_t budget_bytes);
  // The shared cache of a database (the name the connection reports), made when first
  // asked for and kept while any session holds it; budget: when it is made.
  static std::shared_ptr<SharedLookupCache> For(const std::string& database,
                                                std::size_t budget_bytes);
  // The entry published for sql and values (never changed again), or nullptr.
  std::shared_ptr<fb::RowStore::Entry> Find(const std::string& sql, const std::string& values);
  // Keeps e (never changed again) for sql and values, unless what is kept for them already
  // holds as many rows or all of them.
  void Publish(const std::string& sql, const std::string& values,
               std::shared_ptr<fb::RowStore::Entry> e);
  // The counts of all shards added up (the peak: the sum of the shards' peaks).
  LookupCache::Stats GetStats() const;

 private:
  static constexpr std::size_t kShards = 32;
  struct Shard {
    explicit Shard(std::size_t budget, std::size_t entry_limit) : cache(budget, entry_limit) {}
    mutable std::mutex mu;
    LookupCache cache;  // guarded by mu
  };
  Shard& ShardOf(const std::string& sql, const std::string& values);
  std::vector<std::unique_ptr<Shard>> shards_;  // kShards, made once
};

// The budget of a new session's lookup cache in bytes; 0 turns the cache off. Starts as
// the environment variable NORVIK_LOOKUP_CACHE says ("off" or "0": off; a number: that
// many megabytes), else 64 MB.
std::size_t DefaultLookupCacheBudget();
// Sets it for the sessions made from now on (norvik-cli --no-cache).
void SetDefaultLookupCacheBudget(std::size_t bytes);

}  // namespace norvik
