// The match engine's speed on one core: maps (or builds) the index of a database, reads
// addresses (UTF-8, one a line), matches them all ROUNDS times on one thread and prints the
// time to open the index, addresses per second of processor time and the peak memory; then
// how the time spreads over the addresses (processor time of each in one more round: the
// median, the 90th percentile, the share of the slowest tenth) and the slowest five.
//
//   bench_match_speed DATABASE ADDRESSES.txt [ROUNDS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "classifier/fb/connection.h"
#include "match/match.h"
#include "text/utf8_cp1251.h"

using namespace norvik;

namespace {

// Processor time of this thread, in seconds.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_match_speed DATABASE ADDRESSES.txt [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  fb::UsePrivateConfig(NORVIK_BENCH_FIREBIRD_DIR);
  std::vector<std::string> lines;
  {
    std::ifstream in(argv[2]);
    for (std::string l; std::getline(in, l);)
      if (auto cp = Utf8ToCp1251(l)) lines.push_back(*cp);
  }
  const auto t0 = std::chrono::steady_clock::now();
  fb::Connection conn;
  fb::ConnectParams p;
  p.database = argv[1];
  p.user = "SYSDBA";
  conn.Open(p);
  conn.StartReadTransaction();
  auto index = match::OpenMatchIndex(conn);
  const double open_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  long zero = 0;
  const std::clock_t c0 = std::clock();
  for (int r = 0; r < rounds; ++r)
    for (const std::string& l : lines) zero += match::MatchAddress(*index, l).mark == 0;
  const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
  // One more round, each address timed on its own.
  std::vector<std::pair<double, size_t>> each;  // (microseconds, line)
  each.reserve(lines.size());
  double total = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const double a = ThreadSeconds();
    zero += match::MatchAddress(*index, lines[i]).mark == 0;
    const double us = (ThreadSeconds() - a) * 1e6;
    each.emplace_back(us, i);
    total += us;
  }
  std::sort(each.begin(), each.end(), std::greater<>());
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "index %zu bytes, opened in %.3f s; %zu addresses x %d: %.0f addresses/s of "
      "processor time; marked 0: %.1f %%; peak memory %ld MB\n",
      index->Bytes(), open_s, lines.size(), rounds, double(lines.size()) * rounds / cpu,
      100.0 * zero / (double(lines.size()) * (rounds + 1)), ru.ru_maxrss / 1024);
  if (!each.empty()) {
    double slowest_tenth = 0;
    for (size_t i = 0; i < (each.size() + 9) / 10; ++i) slowest_tenth += each[i].first;
    std::printf(
        "per address: median %.0f us, 90th percentile %.0f us, slowest %.0f us; the slowest "
        "tenth takes %.0f %% of the time\n",
        each[each.size() / 2].first, each[each.size() / 10].first, each.front().first,
        total > 0 ? 100.0 * slowest_tenth / total : 0.0);
    for (size_t i = 0; i < each.size() && i < 5; ++i)
      std::printf("  %.0f us  %s\n", each[i].first, Cp1251ToUtf8(lines[each[i].second]).c_str());
  }
  return 0;
}
