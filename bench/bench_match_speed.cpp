// The match engine's speed on one core: maps (or builds) the index of a database, reads
// addresses (UTF-8, one a line), matches them all ROUNDS times on one thread and prints the
// time to open the index, addresses per second of processor time and the peak memory.
//
//   bench_match_speed DATABASE ADDRESSES.txt [ROUNDS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "classifier/fb/connection.h"
#include "match/match.h"
#include "text/utf8_cp1251.h"

using namespace norvik;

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
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "index %zu bytes, opened in %.3f s; %zu addresses x %d: %.0f addresses/s of "
      "processor time; marked 0: %.1f %%; peak memory %ld MB\n",
      index->Bytes(), open_s, lines.size(), rounds, double(lines.size()) * rounds / cpu,
      100.0 * zero / (double(lines.size()) * rounds), ru.ru_maxrss / 1024);
  return 0;
}
