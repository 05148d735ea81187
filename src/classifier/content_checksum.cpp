/*
 * Computes a 64-bit XXH3 hash of the user tables' contents and keeps it as hex text in a CLINFO
 * row. The tables are listed by name, each is turned into a marked byte stream with its rows
 * sorted, and the streams go in list order into one hash state. The single-connection form hashes
 * while it reads; the other reads on several threads but hashes on the calling thread in the same
 * order, so equal bytes give equal text. A change to the table list, the sorting or the marker
 * bytes makes stored checksums stop matching.
 */
#include "classifier/content_checksum.h"

#include <xxhash.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "classifier/fb/query.h"

namespace norvik::classifier {

namespace {

struct StateDeleter {
  void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

// Passes the size explicitly, so the zero bytes that mark NULLs are hashed too.
void Add(XXH3_state_t* st, const std::string& s) { XXH3_64bits_update(st, s.data(), s.size()); }

}  // namespace

namespace {

// The user tables but CLINFO, by name.
std::vector<std::string> ChecksummedTables(fb::Connection& conn) {
  // CLINFO holds the stored checksum itself; including it would make storing a result change the
  // next one.
  std::vector<std::string> tables;
  fb::Query q(conn);
  q.SetSQL(
      "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
      "and RDB$VIEW_BLR is null and RDB$RELATION_NAME <> 'CLINFO' order by 1");
  q.Execute();
  for (; !q.Eof(); q.Next()) tables.push_back(q.Str(1));
  return tables;
}

// The bytes the checksum takes of a table, in pieces: out(bytes) is called with each piece
// of about a megabyte, in order, and with the rest at the end.
void TableBytes(fb::Connection& conn, const std::string& table,
                const std::function<void(std::string&)>& out) {
  fb::Query q(conn);
  // Prepared first without an order, just to learn the column count for the order by list.
  q.SetSQL("select * from \"" + table + "\"");
  const int columns = q.OpensCursor() ? q.FieldCount() : 0;
  std::string order;
  // Sorting by every column position ties the bytes to the values, not to the order in which the
  // server returns rows.
  for (int c = 1; c <= columns; ++c) order += (c > 1 ? ", " : " order by ") + std::to_string(c);
  q.SetSQL("select * from \"" + table + "\"" + order);
  q.Execute();
  std::string piece = "\x1D" + table;
  for (; !q.Eof(); q.Next()) {
    piece += '\x1E';
    for (int c = 1; c <= columns; ++c) {
      piece += '\x1F';
      // NULL gives a zero byte and an empty string gives nothing, so the two hash differently. A
      // row (5, NULL) becomes 1E 1F '5' 1F 00.
      if (q.IsNull(c))
        piece += '\0';
      else
        piece += q.Str(c);
    }
    // Tested after a whole row, so a piece may exceed 1048576 bytes. Where pieces are cut does not
    // affect the streaming hash.
    if (piece.size() >= (1u << 20)) {
      out(piece);
      piece.clear();
    }
  }
  out(piece);
}

}  // namespace

std::string ComputeContentChecksum(fb::Connection& conn) {
  std::unique_ptr<XXH3_state_t, StateDeleter> st(XXH3_createState());
  XXH3_64bits_reset(st.get());
  for (const std::string& table : ChecksummedTables(conn))
    TableBytes(conn, table, [&](std::string& piece) { Add(st.get(), piece); });
  return fmt::format("{:016x}", XXH3_64bits_digest(st.get()));
}

std::string ComputeContentChecksum(const fb::ConnectParams& params, int connections) {
  std::vector<std::string> tables;
  {
    fb::Connection conn;
    conn.Open(params);
    conn.StartReadTransaction();
    tables = ChecksummedTables(conn);
  }
  // One slot a table: the bytes read and not hashed yet. Workers take the tables in order,
  // each on its own connection; the hash takes the slots in order, a piece as it comes.
  struct Slot {
    std::string pending;
    bool done = false;
  };
  std::vector<Slot> slots(tables.size());
  std::mutex lock;
  std::condition_variable changed;
  size_t next = 0;
  bool stop = false;
  std::exception_ptr failed;
  // At least one worker and no more than there are tables: 8 connections for 3 tables give 3, and
  // 0 connections give 1.
  const size_t workers = std::max<size_t>(1, std::min<size_t>(size_t(connections), tables.size()));
  std::vector<std::unique_ptr<fb::Connection>> conns;
  for (size_t i = 0; i < workers; ++i) {
    conns.push_back(std::make_unique<fb::Connection>());
    conns.back()->Open(params);
    conns.back()->StartReadTransaction();
  }
  std::vector<std::thread> threads;
  for (size_t w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      try {
        while (true) {
          size_t t;
          {
            std::lock_guard<std::mutex> hold(lock);
            if (stop || next == tables.size()) return;
            t = next++;
          }
          TableBytes(*conns[w], tables[t], [&](std::string& piece) {
            std::lock_guard<std::mutex> hold(lock);
            slots[t].pending += piece;
            changed.notify_all();
          });
          std::lock_guard<std::mutex> hold(lock);
          slots[t].done = true;
          changed.notify_all();
        }
      } catch (...) {
        std::lock_guard<std::mutex> hold(lock);
        // The first failure is kept for the caller; other workers notice stop when they next ask
        // for a table.
        if (!failed) failed = std::current_exception();
        stop = true;
        changed.notify_all();
      }
    });
  std::unique_ptr<XXH3_state_t, StateDeleter> st(XXH3_createState());
  XXH3_64bits_reset(st.get());
  std::string piece;
  for (size_t t = 0; t < slots.size(); ++t) {
    while (true) {
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return stop || slots[t].done || !slots[t].pending.empty(); });
        if (stop) break;
        // The swap takes the bytes out under the lock, so hashing runs without holding up the
        // workers.
        piece.swap(slots[t].pending);
        slots[t].pending.clear();
        // done is set after the table's last append, so empty and done together mean it is
        // finished. If done comes with bytes pending, they are hashed first and the next pass ends
        // here.
        if (piece.empty() && slots[t].done) break;
      }
      Add(st.get(), piece);
      piece.clear();
    }
    if (stop) break;
  }
  // The threads use this function's locals by reference, so they are joined before the connections
  // close or the failure is rethrown.
  for (std::thread& th : threads) th.join();
  for (auto& c : conns) c->Close();
  if (failed) std::rethrow_exception(failed);
  return fmt::format("{:016x}", XXH3_64bits_digest(st.get()));
}

std::optional<std::string> StoredContentChecksum(fb::Connection& conn) {
  fb::Query q(conn);
  q.SetSQL("select VAL from CLINFO where NAME = ?NAME");
  try {
    q.SetParam("NAME", kContentChecksumKey);
    q.Execute();
  } catch (const fb::Fault&) { throw; } catch (const fb::Error&) {
    return std::nullopt;  // no CLINFO
  }
  if (q.Eof()) return std::nullopt;
  return q.Str(1);
}

void StoreContentChecksum(fb::Connection& conn, const std::string& checksum) {
  fb::Transaction tra(conn, fb::Transaction::Kind::kWrite);
  fb::Query q(conn, &tra);
  // Matching on NAME replaces an earlier checksum instead of adding a second row.
  q.SetSQL("update or insert into CLINFO (NAME, VAL) values (?NAME, ?VAL) matching (NAME)");
  q.SetParam("NAME", kContentChecksumKey);
  q.SetParam("VAL", checksum);
  q.Execute();
  q.Close();
  tra.Commit();
}

}  // namespace norvik::classifier
