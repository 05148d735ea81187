#include "cli/cli_env.h"

#include <cstdio>

namespace norvik::cli {

Session& CliEnv::GetSession() {
  // no_cache and db_override are read only while no session exists, so they must be set before the
  // first call.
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
    std::fprintf(stderr, "%s", ToUtf8("кэш поиска: выключен\n").c_str());
    return;
  }
  const LookupCache::Stats& st = cache->GetStats();
  // The figures go into the cp1251 text, the whole line is written in UTF-8.
  char line[512];
  std::snprintf(line, sizeof line,
                "кэш поиска: обращений %llu, из памяти %llu (%.1f %%), продолжено в базе "
                "данных %llu; записей %zu, занято %.1f МБ, не более %.1f МБ, вытеснено %llu; "
                "предел %.0f МБ\n",
                (unsigned long long)st.lookups, (unsigned long long)st.hits,
                st.lookups ? 100.0 * double(st.hits) / double(st.lookups) : 0.0,
                (unsigned long long)st.resumed, st.entries, double(st.bytes) / 1048576.0,
                double(st.peak_bytes) / 1048576.0, (unsigned long long)st.evicted,
                double(cache->Budget()) / 1048576.0);
  std::fprintf(stderr, "%s", ToUtf8(line).c_str());
}

}  // namespace norvik::cli
