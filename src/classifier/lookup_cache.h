// The lookups' memory: the rows each lookup query gave, kept per session and keyed by the
// statement and its values, so that a lookup repeated during a run is answered without
// the database. The classifier does not change while a session reads it (the importer
// leaves it read-only), so a kept answer stays true; the cache is emptied whenever the
// session connects or disconnects.
//
// Bounded: the rows, keys and bookkeeping of all entries stay under a budget of bytes;
// the entries used longest ago go first. An answer of more rows than an entry may hold is
// kept only as far as it fits and the rest comes from the database when a caller reads on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "classifier/fb/query.h"

namespace norvik {

class LookupCache : public fb::RowStore {
 public:
  // What the cache did since it was made or cleared.
  struct Stats {
    uint64_t lookups = 0;    // executions of a statement whose rows may be kept
    uint64_t hits = 0;       // of them, answered from memory
    uint64_t resumed = 0;    // answers from memory that had to go on in the database
    uint64_t evicted = 0;    // entries dropped for the budget
    std::size_t entries = 0;
    std::size_t bytes = 0;   // held now
    std::size_t peak_bytes = 0;
  };

  // budget: the bytes all entries may take together; one entry takes at most a 64th
  // (the rows beyond are not kept).
  explicit LookupCache(std::size_t budget_bytes);

  std::shared_ptr<Entry> Find(const std::string& sql, const std::string& values) override;
  std::shared_ptr<Entry> Add(const std::string& sql, const std::string& values,
                             std::size_t row_length) override;
  bool Append(Entry& e, const unsigned char* row) override;
  void Resumed() override { ++stats_.resumed; }

  // Drops every entry and zeroes the counts.
  void Clear();
  const Stats& GetStats() const { return stats_; }
  std::size_t Budget() const { return budget_; }

 private:
  struct Slot {
    std::shared_ptr<Entry> entry;
    std::list<const std::string*>::iterator lru;  // position in lru_
    std::size_t bytes = 0;                         // what the entry is counted for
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
};

// The budget of a new session's lookup cache in bytes; 0 turns the cache off. Starts as
// the environment variable NORVIK_LOOKUP_CACHE says ("off" or "0": off; a number: that
// many megabytes), else 64 MB.
std::size_t DefaultLookupCacheBudget();
// Sets it for the sessions made from now on (norvik-cli --no-cache).
void SetDefaultLookupCacheBudget(std::size_t bytes);

}  // namespace norvik
