#include "cli/cli_env.h"

#include <cstdio>

namespace norvik::cli {

Session& CliEnv::GetSession() {
  if (!session_) {
    // Every session of this call, workers' included, goes without the lookup cache.
    if (no_cache) SetDefaultLookupCacheBudget(0);
    session_ = std::make_unique<Session>(op);
    if (!db_override.empty()) session_->UseDatabaseForThisSession(ToCp1251(db_override));
  }
  return *session_;
}

void CliEnv::PrintCacheStats() const {
  const LookupCache* cache = session_ ? session_->Cls().Cache() : nullptr;
  if (!cache) {
    std::fprintf(stderr, "lookup cache: off\n");
    return;
  }
  const LookupCache::Stats& st = cache->GetStats();
  std::fprintf(stderr,
               "lookup cache: %llu lookups, %llu from memory (%.1f %%), %llu went on in the "
               "database; %zu entries, %.1f MB held, %.1f MB at most, %llu dropped; budget "
               "%.0f MB\n",
               (unsigned long long)st.lookups, (unsigned long long)st.hits,
               st.lookups ? 100.0 * double(st.hits) / double(st.lookups) : 0.0,
               (unsigned long long)st.resumed, st.entries, double(st.bytes) / 1048576.0,
               double(st.peak_bytes) / 1048576.0, (unsigned long long)st.evicted,
               double(cache->Budget()) / 1048576.0);
}

}  // namespace norvik::cli
