// The lookup cache: bounded, emptied at every connection, and invisible in what the
// engines do. Every engine's output (text, codes, log, trace) on the classifier's own
// addresses and on typed variants of them is the same with the cache, without it, and with
// a cache so small that entries are dropped and answers cut short all the time.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "check/check_address.h"
#include "classifier/fb/query.h"
#include "classifier/lookup_cache.h"
#include "cli_runner.h"
#include "correct/correct.h"
#include "sample_db.h"
#include "test_check_util.h"
#include "text/text_routines.h"
#include "text/utf8_cp1251.h"
#include "wordindex/wordindex.h"

namespace norvik::test {
namespace {

// A session on the sample classifier with a lookup cache of budget bytes (0: none).
struct CacheSession {
  RecordingOperator op;
  Session s;
  explicit CacheSession(std::size_t budget, const std::string& tag)
      : s(op, (std::filesystem::temp_directory_path() /
               ("norvik-test-cache-" + tag + "-" + std::to_string(getpid()) + ".ini"))
                  .string()) {
    s.settings.DBName = SampleDbPath();
    s.preset = Credentials{"SYSDBA", ""};
    s.Cls().SetLookupCacheBudget(budget);
    s.ConnectDatabase();
  }
};

// Lower-cases the Cyrillic capitals of cp1251.
std::string Lower(std::string s) {
  for (char& c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0xC0 && u <= 0xDF) c = static_cast<char>(u + 32);
  }
  return s;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

// An address as operators type it, made from a classifier address text ("index,region
// SOCR,...,house,building,flat"): some parts dropped or reordered, types before names or
// written out, commas left out, a letter dropped or doubled, lower case, house words.
std::string Typed(const std::string& address, std::mt19937& rng) {
  std::vector<std::string> f = Split(address, ',');
  if (!f.empty() && f[0].empty()) f.erase(f.begin());  // the leading comma
  while (f.size() < 9) f.emplace_back();
  std::vector<std::string> parts;
  if (!f[0].empty() && rng() % 3 != 0) parts.push_back(f[0]);
  for (int level = 1; level <= 5; ++level) {
    std::string obj = f[level];
    if (obj.empty()) continue;
    if (level == 1 && rng() % 3 == 0) continue;  // the region left out
    std::size_t blank = obj.rfind(' ');
    std::string name = blank == std::string::npos ? obj : obj.substr(0, blank);
    std::string socr = blank == std::string::npos ? "" : obj.substr(blank + 1);
    switch (rng() % 6) {
      case 0:
        socr = socr == "УЛ" ? "УЛИЦА" : socr == "Г" ? "ГОРОД" : socr == "ОБЛ" ? "ОБЛАСТЬ" : socr;
        break;
      case 1: socr.clear(); break;
      default: break;
    }
    if (name.size() >= 6 && rng() % 5 == 0) {
      std::size_t at = 2 + rng() % (name.size() - 4);
      if (name[at] != ' ' && name[at] != '-') {
        if (rng() % 2)
          name.erase(at, 1);
        else
          name.insert(at, 1, name[at]);
      }
    }
    std::string text = socr.empty() ? name : rng() % 2 ? socr + " " + name : name + " " + socr;
    if (rng() % 4 == 0) text = Lower(text);
    parts.push_back(text);
  }
  if (!f[6].empty()) parts.push_back(rng() % 2 ? "Д. " + f[6] : f[6]);
  if (!f[7].empty()) parts.push_back("КОРП " + f[7]);
  if (!f[8].empty()) parts.push_back(rng() % 2 ? "КВ. " + f[8] : f[8]);
  if (parts.size() > 2 && rng() % 4 == 0) std::swap(parts[0], parts[1]);
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += rng() % 3 == 0 ? " " : ", ";
    out += p;
  }
  return UpperCyr(out);
}

// The classifier's own address of every object, then typed variants of them.
std::vector<std::string> Addresses(Session& s, std::size_t typed) {
  std::vector<std::string> own;
  for (const TKladrCodes& k : AllObjectCodes(s)) {
    TParsedAddress a;
    a.Codes = k;
    a.House = "5";
    own.push_back(s.Cls().GetAddressText(a));
  }
  std::vector<std::string> all = own;
  std::mt19937 rng(20261224u);
  for (std::size_t i = 0; i < typed && !own.empty(); ++i)
    all.push_back(Typed(own[rng() % own.size()], rng));
  return all;
}

// What one engine run leaves: the result, the codes, the log and the trace lines.
std::string Outcome(Session& s, RecordingOperator& op, const std::string& result) {
  std::ostringstream o;
  o << result << '|' << FormatKladrCode(s.FAddress.Codes);
  for (const std::string& line : s.Log().FLog) o << '|' << line;
  for (const std::string& line : op.memo) o << '#' << line;
  op.memo.clear();
  return o.str();
}

// Every engine over every address in one session, outcomes in order.
std::vector<std::string> RunEngines(CacheSession& cs, const std::vector<std::string>& texts) {
  Session& s = cs.s;
  s.Log().FLogEnabled = true;
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    out.push_back(Outcome(s, cs.op, std::to_string(CheckAddress(s, t))));
    out.push_back(Outcome(s, cs.op, CorrectAddress(s, t)));
    TParsedAddress empty;
    out.push_back(Outcome(s, cs.op, CorrectAddressInContext(s, empty, t)));
    TParsedAddress region;
    region.Codes.CODREG = 33;
    out.push_back(Outcome(s, cs.op, CorrectAddressInContext(s, region, t)));
    out.push_back(Outcome(s, cs.op, CorrectByWordIndex(s, t)));
    out.push_back(Outcome(s, cs.op, CorrectStreet(s, region, t)));
  }
  s.CloseQueries();
  return out;
}

TEST(LookupCache, EnginesGiveTheSameOutputWithAndWithoutTheCache) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  CacheSession off(0, "off"), on(64u << 20, "on"), tiny(48u << 10, "tiny");
  ASSERT_EQ(off.s.Cls().Cache(), nullptr);
  ASSERT_NE(on.s.Cls().Cache(), nullptr);
  const std::vector<std::string> texts = Addresses(off.s, 2500);
  ASSERT_GT(texts.size(), 3000u);
  const std::vector<std::string> want = RunEngines(off, texts);
  // The small one first: once the large one has read everything, the small one would find
  // each answer it cut short whole in what the sessions share and never read on itself.
  for (CacheSession* cs : {&tiny, &on}) {
    const std::vector<std::string> got = RunEngines(*cs, texts);
    ASSERT_EQ(got.size(), want.size());
    int differ = 0;
    for (std::size_t i = 0; i < got.size() && differ < 5; ++i)
      if (got[i] != want[i]) {
        ++differ;
        ADD_FAILURE() << "engine " << i % 6 << " on <" << U(texts[i / 6])
                      << ">\n  without: " << U(want[i]) << "\n  with:    " << U(got[i]);
      }
  }
  // The cache was used, and the small one was at its limit all the time.
  const LookupCache::Stats& big = on.s.Cls().Cache()->GetStats();
  const LookupCache::Stats& small = tiny.s.Cls().Cache()->GetStats();
  EXPECT_GT(big.hits, big.lookups / 2);
  EXPECT_EQ(big.evicted, 0u);
  EXPECT_GT(small.evicted, 1000u);
  EXPECT_GT(small.resumed, 0u);
  EXPECT_LE(small.peak_bytes, 48u << 10);
}

// An answer longer than an entry may hold is kept as far as it goes; a later caller reading
// on gets the rest from the database, in the same order.
TEST(LookupCache, ACutShortAnswerGoesOnInTheDatabase) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  CacheSession off(0, "off2"), tiny(32u << 10, "cut");  // an entry holds 512 bytes
  fb::Query most(off.s.Cls().Connection());
  most.SetSQL("select first 1 IDN, count(*) from CLADR2 group by IDN order by 2 desc");
  most.Execute();
  const int32_t idn = most.Int(1);
  ASSERT_GT(most.Int(2), 10);
  auto rows = [idn](Classifier& c) {
    std::string r;
    EXPECT_TRUE(c.FindCladrByName(idn));
    for (fb::Query& q = c.qCLADR(); !q.Eof(); q.Next())
      for (int k = 1; k <= 9; ++k) r += std::to_string(q.Int(k)) + (k == 9 ? ";" : ",");
    return r;
  };
  const std::string want = rows(off.s.Cls());
  EXPECT_EQ(rows(tiny.s.Cls()), want);  // kept as far as it fits while it is read
  EXPECT_EQ(rows(tiny.s.Cls()), want);  // those rows from memory, the rest from the database
  EXPECT_EQ(tiny.s.Cls().Cache()->GetStats().hits, 1u);
  EXPECT_EQ(tiny.s.Cls().Cache()->GetStats().resumed, 1u);
}

TEST(LookupCache, KeptRowsStayUnderTheBudgetAndTheLeastRecentGoFirst) {
  LookupCache cache(64u << 10);  // entries of at most 1 KB
  const unsigned char row[200] = {1, 2, 3};
  auto add = [&](const std::string& values) {
    auto e = cache.Add("select 1", values, sizeof row);
    EXPECT_TRUE(cache.Append(*e, row));
    e->complete = true;
  };
  for (int i = 0; i < 1000; ++i) add(std::to_string(i));
  EXPECT_LE(cache.GetStats().bytes, 64u << 10);
  EXPECT_GT(cache.GetStats().evicted, 0u);
  EXPECT_EQ(cache.Find("select 1", "0"), nullptr);  // used longest ago: gone
  ASSERT_NE(cache.Find("select 1", "999"), nullptr);  // the last: kept
  EXPECT_EQ(cache.Find("select 1", "999")->rows, 1u);
  EXPECT_EQ(cache.Find("select 2", "999"), nullptr);  // another statement, the same values
  // An entry stops growing at its limit and stays as far as it went.
  auto e = cache.Add("select 3", "", sizeof row);
  int appended = 0;
  while (appended < 100 && cache.Append(*e, row)) ++appended;
  EXPECT_LT(appended, 100);
  EXPECT_EQ(cache.Find("select 3", "")->rows, std::size_t(appended));
  cache.Clear();
  EXPECT_EQ(cache.GetStats().bytes, 0u);
  EXPECT_EQ(cache.Find("select 1", "999"), nullptr);
}

TEST(LookupCache, EmptiedAtEveryConnectionAndOffOnRequest) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  CacheSession cs(1u << 20, "reconnect");
  ASSERT_TRUE(cs.s.Cls().FindName("МУРОМ"));
  ASSERT_TRUE(cs.s.Cls().FindName("МУРОМ"));
  EXPECT_EQ(cs.s.Cls().Cache()->GetStats().hits, 1u);
  cs.s.Disconnect();
  EXPECT_EQ(cs.s.Cls().Cache(), nullptr);
  EXPECT_THROW(cs.s.Cls().qNAME(), fb::Error);
  cs.s.ConnectDatabase();
  ASSERT_TRUE(cs.s.Cls().FindName("МУРОМ"));
  EXPECT_EQ(cs.s.Cls().Cache()->GetStats().hits, 0u);
  cs.s.Disconnect();
  cs.s.Cls().SetLookupCacheBudget(0);
  cs.s.ConnectDatabase();
  EXPECT_EQ(cs.s.Cls().Cache(), nullptr);
  EXPECT_TRUE(cs.s.Cls().FindName("МУРОМ"));
}

// The switch of the command line: the same lines either way, and what the cache did.
TEST(LookupCache, CommandLineSwitches) {
  const std::string lines =
      U("Владимирская обл г Муром ул Советская д 5\n"
        "г Муром ул Советская д 7\nМУРОМ СОВЕТСКАЯ 9\n");
  CliRun with = RunCli({"--cache-stats", "correct", "-"}, lines);
  CliRun without = RunCli({"--no-cache", "--cache-stats", "correct", "-"}, lines);
  ASSERT_EQ(with.status, 0) << with.err;
  ASSERT_EQ(without.status, 0) << without.err;
  ASSERT_EQ(with.out.size(), 3u);
  EXPECT_EQ(with.out, without.out);
  EXPECT_NE(with.err.find(Cp1251ToUtf8("кэш поиска: обращений ")), std::string::npos) << with.err;
  EXPECT_NE(with.err.find(Cp1251ToUtf8(", из памяти ")), std::string::npos) << with.err;
  EXPECT_NE(without.err.find(Cp1251ToUtf8("кэш поиска: выключен")), std::string::npos)
      << without.err;
  // The environment variable turns it off as well.
  setenv("NORVIK_LOOKUP_CACHE", "off", 1);
  CliRun env = RunCli({"--cache-stats", "correct", "-"}, lines);
  unsetenv("NORVIK_LOOKUP_CACHE");
  EXPECT_EQ(env.out, with.out);
  EXPECT_NE(env.err.find(Cp1251ToUtf8("кэш поиска: выключен")), std::string::npos) << env.err;
}

}  // namespace
}  // namespace norvik::test

namespace norvik::test {
namespace {

// What one session has read is answered from memory for another session of the same
// database, with the same rows.
TEST(LookupCache, SessionsOfOneDatabaseShareWhatEachHasRead) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  CacheSession a(1u << 20, "share-a"), b(1u << 20, "share-b");
  auto answer = [](Classifier& c, const char* name) {
    std::string r;
    if (!c.FindName(name)) return r;
    for (fb::Query& q = c.qNAME(); !q.Eof(); q.Next()) r += q.Str(1) + ";";
    return r;
  };
  const std::string murom = answer(a.s.Cls(), "МУРОМ");
  ASSERT_FALSE(murom.empty());
  answer(a.s.Cls(), "КОВРОВ");  // a's next lookup publishes the answer it read whole
  EXPECT_EQ(answer(b.s.Cls(), "МУРОМ"), murom);
  const LookupCache::Stats& seen = b.s.Cls().Cache()->GetStats();
  EXPECT_GT(seen.shared_hits, 0u) << "answered as the other session read it";
  EXPECT_EQ(seen.shared_hits, seen.hits) << "b had read nothing itself";
  // An answer read only as far as its first row is shared as far as it went; the reader
  // reads on in the database.
  ASSERT_TRUE(a.s.Cls().FindName("КОВРОВ"));
  ASSERT_TRUE(a.s.Cls().FindName("ВЛАДИМИР"));  // a's query closed on its first row
  answer(a.s.Cls(), "МУРОМ");
  EXPECT_EQ(answer(b.s.Cls(), "ВЛАДИМИР"),
            answer(CacheSession(0, "share-off").s.Cls(), "ВЛАДИМИР"));
}

// Sessions on threads of their own, all reading and publishing at once, give what a
// session without the cache gives.
TEST(LookupCache, SessionsOnThreadsAtOnceGiveTheSameOutput) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  CacheSession off(0, "threads-off");
  const std::vector<std::string> texts = Addresses(off.s, 300);
  ASSERT_GT(texts.size(), 300u);
  const std::vector<std::string> want = RunEngines(off, texts);
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<CacheSession>> sessions;
  for (int i = 0; i < kThreads; ++i)
    sessions.push_back(std::make_unique<CacheSession>(i == kThreads - 1 ? (48u << 10) : (64u << 20),
                                                      "threads-" + std::to_string(i)));
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { got[i] = RunEngines(*sessions[i], texts); });
  for (std::thread& t : threads) t.join();
  uint64_t shared = 0;
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(got[i], want) << "session " << i;
    shared += sessions[i]->s.Cls().Cache()->GetStats().shared_hits;
  }
  EXPECT_GT(shared, 0u) << "the sessions used what the others had read";
}

}  // namespace
}  // namespace norvik::test

namespace norvik::test {
namespace {

// An answer one session read only in part and another read on in the database is then
// whole in what they share: neither a third session nor the first reads it again.
TEST(LookupCache, AnAnswerReadOnIsReadFromTheDatabaseOnce) {
  fb::UsePrivateConfig(NORVIK_BINARY_DIR "/firebird");
  CacheSession off(0, "once-off");
  fb::Query most(off.s.Cls().Connection());
  most.SetSQL("select first 1 IDN, count(*) from CLADR2 group by IDN order by 2 desc");
  most.Execute();
  const int32_t idn = most.Int(1);
  ASSERT_GT(most.Int(2), 10);
  auto rows = [idn](Classifier& c) {
    std::string r;
    EXPECT_TRUE(c.FindCladrByName(idn));
    for (fb::Query& q = c.qCLADR(); !q.Eof(); q.Next())
      for (int k = 1; k <= 9; ++k) r += std::to_string(q.Int(k)) + (k == 9 ? ";" : ",");
    return r;
  };
  const std::string want = rows(off.s.Cls());
  CacheSession a(1u << 20, "once-a"), b(1u << 20, "once-b"), c(1u << 20, "once-c");
  auto resumed = [](CacheSession& cs) { return cs.s.Cls().Cache()->GetStats().resumed; };
  ASSERT_TRUE(a.s.Cls().FindCladrByName(idn));  // a reads its first row only
  a.s.Cls().qCLADR().Close();
  ASSERT_TRUE(a.s.Cls().FindName("МУРОМ"));  // and publishes that much
  EXPECT_EQ(rows(b.s.Cls()), want);  // b: that row from memory, the rest from the database
  EXPECT_EQ(resumed(b), 1u);
  ASSERT_TRUE(b.s.Cls().FindName("МУРОМ"));  // b publishes the whole answer
  EXPECT_EQ(rows(c.s.Cls()), want);
  EXPECT_EQ(resumed(c), 0u) << "c read b's answer whole";
  EXPECT_GT(c.s.Cls().Cache()->GetStats().shared_hits, 0u);
  EXPECT_EQ(rows(a.s.Cls()), want);
  EXPECT_EQ(resumed(a), 0u) << "a went on in b's answer";
}

}  // namespace
}  // namespace norvik::test
