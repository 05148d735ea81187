/*
 * Hashes the rows of the user tables as one byte stream and keeps the digest as a CLINFO row.
 * CLINFO stays out of the stream, so storing the digest does not change the next result. Tables
 * and columns are read from the database itself, so new ones enter the sum without a change here.
 */
#include "classifier/content_checksum.h"

#include <xxhash.h>

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "classifier/fb/query.h"

namespace norvik::classifier {

namespace {

struct StateDeleter {
  void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

void Add(XXH3_state_t* st, const std::string& s) {
  XXH3_64bits_update(st, s.data(), s.size());
}

}  // namespace

std::string ComputeContentChecksum(fb::Connection& conn) {
  std::vector<std::string> tables;
  {
    fb::Query q(conn);
    q.SetSQL(
        "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
        "and RDB$VIEW_BLR is null and RDB$RELATION_NAME <> 'CLINFO' order by 1");
    q.Execute();
    for (; !q.Eof(); q.Next()) tables.push_back(q.Str(1));
  }
  std::unique_ptr<XXH3_state_t, StateDeleter> st(XXH3_createState());
  XXH3_64bits_reset(st.get());
  for (const std::string& table : tables) {
    fb::Query q(conn);
    q.SetSQL("select * from \"" + table + "\"");
    const int columns = q.OpensCursor() ? q.FieldCount() : 0;
    std::string order;
    // Three columns give " order by 1, 2, 3", so the stream does not depend on where the rows lie
    // in the file.
    for (int c = 1; c <= columns; ++c) order += (c > 1 ? ", " : " order by ") + std::to_string(c);
    q.SetSQL("select * from \"" + table + "\"" + order);
    q.Execute();
    Add(st.get(), "\x1D" + table);
    for (; !q.Eof(); q.Next()) {
      Add(st.get(), "\x1E");
      for (int c = 1; c <= columns; ++c) {
        // The leading bytes keep ("ab", "c") apart from ("a", "bc"). NULL is 1F 00 and an empty
        // text is 1F alone; the length 2 keeps the zero byte.
        Add(st.get(), q.IsNull(c) ? std::string("\x1F\x00", 2) : "\x1F" + q.Str(c));
      }
    }
  }
  return fmt::format("{:016x}", XXH3_64bits_digest(st.get()));
}

std::optional<std::string> StoredContentChecksum(fb::Connection& conn) {
  fb::Query q(conn);
  q.SetSQL("select VAL from CLINFO where NAME = ?NAME");
  try {
    q.SetParam("NAME", kContentChecksumKey);
    q.Execute();
  } catch (const fb::Fault&) {
    // Without this a damaged database would pass for one that has no checksum.
    throw;
  } catch (const fb::Error&) {
    return std::nullopt;  // no CLINFO
  }
  if (q.Eof()) return std::nullopt;
  return q.Str(1);
}

void StoreContentChecksum(fb::Connection& conn, const std::string& checksum) {
  fb::Transaction tra(conn, fb::Transaction::Kind::kWrite);
  fb::Query q(conn, &tra);
  // Matching on NAME makes a second call replace the value.
  q.SetSQL("update or insert into CLINFO (NAME, VAL) values (?NAME, ?VAL) matching (NAME)");
  q.SetParam("NAME", kContentChecksumKey);
  q.SetParam("VAL", checksum);
  q.Execute();
  q.Close();
  tra.Commit();
}

}  // namespace norvik::classifier
