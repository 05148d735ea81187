// Speed of the classifier lookups whose plans depend on the importer's indexes, on an
// imported database:  bench_import_lookups DB.fdb [FIREBIRD_DIR]
// FIREBIRD_DIR defaults to the build's engine folder beside this program.
//
// For each query: the plan the engine chose and the time per call (mean, median, 99th
// percentile, maximum) over a fixed set of arguments: postal indexes that exist (taken
// from the database), postal indexes drawn uniformly from 100000..699999 (most name no
// object), and names and codes of existing objects.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "classifier/classifier.h"
#include "classifier/fb/connection.h"
#include "classifier/fb/query.h"
#include "session/settings.h"

using namespace norvik;
using Clock = std::chrono::steady_clock;

namespace {

// Sorts its own copy of the times, so the caller's order is left alone, and reads percentiles
// straight from the sorted positions without interpolation. The position is p times the count, cut
// to a whole number and capped at the last element: with 500 samples the median is us[250] and p99
// is us[495].
void Report(const char* label, fb::Query& q, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double v : us) sum += v;
  auto at = [&](double p) { return us[std::min(us.size() - 1, size_t(p * double(us.size())))]; };
  std::printf("%-44s n=%-5zu mean %8.1f us  median %8.1f  p99 %8.1f  max %8.1f\n", label, us.size(),
              sum / double(us.size()), at(0.5), at(0.99), us.back());
  // The plan is asked for after the timed calls, so fetching it adds nothing to the figures.
  std::printf("  %s\n", q.Plan().c_str());
}

// Times each argument separately, from binding to closing, and hands the samples to Report. Next
// is not called, so a lookup with many rows is not charged for walking all of them.
template <typename Arg>
void Run(const char* label, fb::Query& q, const std::vector<Arg>& args,
         const std::function<void(fb::Query&, const Arg&)>& bind) {
  std::vector<double> us;
  for (const Arg& a : args) {
    auto t0 = Clock::now();
    bind(q, a);
    q.Execute();
    bool found = !q.Eof();
    (void)found;
    // Closing falls inside the measured span and ends this result before the next argument is
    // bound.
    q.Close();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  Report(label, q, us);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DB.fdb [FIREBIRD_DIR]\n", argv[0]);
    return 2;
  }
  // The engine folder is set before the first connection is opened. No separator is added to the
  // default path, so it relies on GetExeDir ending with one.
  fb::UsePrivateConfig(argc > 2 ? std::string(argv[2]) : GetExeDir() + "firebird");
  try {
    fb::Connection conn;
    fb::ConnectParams p;
    p.database = argv[1];
    p.user = "SYSDBA";
    conn.Open(p);
    conn.StartReadTransaction();

    // A fixed seed makes repeated runs draw the same arguments, as long as the rows arrive in the
    // same order.
    std::mt19937 rng(12345);
    std::vector<int> real_indexes, random_indexes, typo_indexes;
    // c holds CODREG, CODDISTR, CODTOWN, CODPUNKT and CODSTREET in that order; the binders below
    // pick them by position.
    struct Obj {
      int idn, ids, c[5];
    };
    std::vector<Obj> objs;
    {
      fb::Query q(conn);
      q.SetSQL("SELECT IDX, IDN, IDS, CODREG, CODDISTR, CODTOWN, CODPUNKT, CODSTREET FROM CLADR2");
      q.Execute();
      std::vector<int> all;
      for (; !q.Eof(); q.Next()) {
        // Rows without a positive index still supply an object. An index shared by several rows is
        // added once for each, so common ones are likelier to be drawn.
        if (q.Int(1) > 0) all.push_back(q.Int(1));
        objs.push_back({q.Int(2), q.Int(3), {q.Int(4), q.Int(5), q.Int(6), q.Int(7), q.Int(8)}});
      }
      std::shuffle(all.begin(), all.end(), rng);
      // The minimum matters: resizing a shorter list to 500 would pad it with zeros.
      all.resize(std::min<size_t>(all.size(), 500));
      real_indexes = all;
      std::uniform_int_distribution<int> d(100000, 699999);
      for (int i = 0; i < 500; ++i) random_indexes.push_back(d(rng));
      // One digit of an index in use replaced by another: the usual typing error.
      std::uniform_int_distribution<int> pos(0, 5), digit(1, 9);
      for (int v : real_indexes) {
        int p10 = 1;
        for (int k = pos(rng); k > 0; --k) p10 *= 10;
        int old = (v / p10) % 10;
        // The step is 1 to 9, so modulo 10 it cannot land on the old digit. For 600123 with p10 =
        // 100, old is 1; a step of 9 gives nd = 0 and the result 600023.
        int nd = (old + digit(rng)) % 10;
        // Keeps a six-digit index at six digits: a leading 6 with a step of 4 would become 0, so 1
        // is used and 600123 turns into 100123.
        if (p10 == 100000 && nd == 0) nd = 1;
        typo_indexes.push_back(v + (nd - old) * p10);
      }
      // Shuffled before the cut, so the sample is drawn from the whole table and not from its
      // first rows.
      std::shuffle(objs.begin(), objs.end(), rng);
      objs.resize(std::min<size_t>(objs.size(), 2000));
    }
    std::printf("database %s\n", argv[1]);
    fb::Query q(conn);
    // Run deduces Arg from this parameter as well, which a bare lambda would not allow, hence the
    // std::function.
    auto bind_idx = std::function<void(fb::Query&, const int&)>(
        [](fb::Query& q, const int& v) { q.SetParam("IDX", int64_t{v}); });
    q.SetSQL("select * from CLADR2 WHERE ?IDX between IDX and IDXMAX order By IDXMAX");
    Run("FindCladrByIndex, indexes in use", q, real_indexes, bind_idx);
    Run("FindCladrByIndex, one digit wrong", q, typo_indexes, bind_idx);
    Run("FindCladrByIndex, random indexes", q, random_indexes, bind_idx);

    {  // The lookup itself: the walk starts at the narrowest range the index segments give.
      Classifier cls;
      cls.Open(p);
      for (auto [label, set] :
           {std::pair{"FindCladrByIndex (lookup), in use", &real_indexes},
            std::pair{"FindCladrByIndex (lookup), one digit wrong", &typo_indexes},
            std::pair{"FindCladrByIndex (lookup), random", &random_indexes}}) {
        std::vector<double> us;
        for (int v : *set) {
          auto t0 = Clock::now();
          cls.FindCladrByIndex(v);
          // Closed within the timing, as Run does, so these figures compare with the ones above.
          cls.qCLADR().Close();
          us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        Report(label, cls.qCLADR(), us);
      }
    }

    fb::Query qr(conn);
    // The value is written into the SQL text, so each timed call also includes setting a new
    // statement, unlike the parameter binders.
    auto bind_lit = [&](fb::Query& q, const int& v) {
      q.SetSQL("select CODREG from CLADR2 Where IDX<=" + std::to_string(v) + " AND " +
               std::to_string(v) + "<=IDXMAX ");
    };
    Run("region of an index, in use", qr, real_indexes,
        std::function<void(fb::Query&, const int&)>(bind_lit));
    Run("region of an index, random", qr, random_indexes,
        std::function<void(fb::Query&, const int&)>(bind_lit));

    fb::Query qt(conn);
    qt.SetSQL(
        "SELECT  c2.idn, c2.ids, c2.codreg, c2.coddistr, c2.codtown, c2.codpunkt, c2.codstreet, "
        "c2.idx, c2.idxmax, c2.status, c2.lvl FROM  cladr2 c2\n"
        "WHERE  C2.IDN =?IDN AND C2.CODREG =?CODREG AND C2.CODDISTR =?CODDISTR AND C2.CODTOWN "
        "=?CODTOWN");
    Run("FindTypeInContext (town)", qt, objs,
        std::function<void(fb::Query&, const Obj&)>([](fb::Query& q, const Obj& o) {
          q.SetParam("IDN", int64_t{o.idn});
          q.SetParam("CODREG", int64_t{o.c[0]});
          q.SetParam("CODDISTR", int64_t{o.c[1]});
          q.SetParam("CODTOWN", int64_t{o.c[2]});
        }));
    fb::Query qc(conn);
    qc.SetSQL(
        "SELECT  c2.idn, c2.ids, c2.codreg, c2.coddistr, c2.codtown, c2.codpunkt, c2.codstreet, "
        "c2.idx, c2.idxmax, c2.status, c2.lvl FROM  cladr2 c2\n"
        "WHERE  C2.IDN =?IDN AND C2.IDS =?IDS AND C2.CODREG =?CODREG");
    Run("FindCladrInRegion", qc, objs,
        std::function<void(fb::Query&, const Obj&)>([](fb::Query& q, const Obj& o) {
          q.SetParam("IDN", int64_t{o.idn});
          q.SetParam("IDS", int64_t{o.ids});
          q.SetParam("CODREG", int64_t{o.c[0]});
        }));
    fb::Query qa(conn);
    qa.SetSQL("select * from GET_ADDRESS2(?R, ?D, ?T, ?P, ?S, 0, '1', '', '')");
    Run("GET_ADDRESS2", qa, objs,
        std::function<void(fb::Query&, const Obj&)>([](fb::Query& q, const Obj& o) {
          q.SetParam("R", int64_t{o.c[0]});
          q.SetParam("D", int64_t{o.c[1]});
          q.SetParam("T", int64_t{o.c[2]});
          q.SetParam("P", int64_t{o.c[3]});
          q.SetParam("S", int64_t{o.c[4]});
        }));
    fb::Query qw(conn);
    qw.SetSQL(
        "SELECT Distinct L1.IDN FROM WLIST L1 inner join CLADR2 C on L1.IDN=C.IDN WHERE "
        "L1.IDW=?IDW\nand C.CODREG =?CODREG");
    std::vector<Obj> words = objs;
    Run("FindObjectByWord (region)", qw, words,
        std::function<void(fb::Query&, const Obj&)>([](fb::Query& q, const Obj& o) {
          // The word number is derived from the object's IDN, not looked up: 3127 gives 25 + 127 =
          // 152. The pair of word and region may therefore match nothing.
          q.SetParam("IDW", int64_t{25 + o.idn % 1000});
          q.SetParam("CODREG", int64_t{o.c[0]});
        }));
  } catch (const std::exception& e) {
    // An exception from opening or from any query ends the whole run; reports printed before it
    // stand.
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
