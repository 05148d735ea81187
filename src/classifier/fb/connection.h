// A Firebird attachment through the client library's OO API.
//
// A plain path opens a local database file with the embedded engine; "host:path" or
// "host:alias" goes to a server. Text travels as cp1251 (lc_ctype WIN1251).
// Nothing above this layer sees Firebird types.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classifier/fb/error.h"

namespace norvik::fb {

// Points the engine at a private configuration folder (firebird.conf with Classic server
// mode, databases.conf with the CLADR alias, intl/) and a private lock folder, unless the
// environment already names them. Must run before the first attachment; later calls do
// nothing, and so does an empty dir.
void UsePrivateConfig(const std::string& dir = {});

struct ConnectParams {
  std::string database;   // file path, alias, host:path or host:alias
  std::string user;       // user_name
  std::string password;   // never logged; may be empty (embedded access checks none)
  std::string role;       // sql_role_name; omitted when empty
  std::string charset = "WIN1251";
  int page_size = 0;      // CreateDatabase only; 0 = engine default
  // Forced (synchronous) writes: set on the database when given, at creation or at an
  // attachment by its owner; false speeds up a bulk load.
  std::optional<bool> forced_writes;
  // Read-only mode: set on the database when given, at an attachment by its owner that is
  // the database's only one (the engine refuses it otherwise). A read-only database is
  // never written: no transaction start, no reader ever changes a page.
  std::optional<bool> read_only;
};

class PreparedStatement;  // an IStatement with its message layouts (connection.cpp)
class Transaction;

// Called after every statement execution: SQL text and the time from execute to first
// row (or completion). Used by the SQL monitor.
using TraceFn = std::function<void(const std::string& sql, std::chrono::microseconds)>;

class Connection {
 public:
  Connection();
  ~Connection();  // closes
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Attaches. Throws Error with the client's message; the connection stays closed then.
  void Open(const ConnectParams& params);
  // Creates a new database and attaches to it. Throws Error (e.g. when the file exists).
  void CreateDatabase(const ConnectParams& params);
  // Detaches; statements and transactions of this connection are released. Never throws.
  void Close();
  // Detaches and deletes the database file (used to drop a half-built database).
  void DropDatabase();
  bool IsOpen() const;
  const std::string& DatabaseName() const { return database_; }

  // The read transaction: read only, read committed, record versions, no wait.
  // Started by StartReadTransaction (the caller does so right after Open); queries that
  // are given no transaction run in it.
  void StartReadTransaction();
  Transaction& ReadTransaction();

  // Executes one statement with no parameters and no result in its own write
  // transaction, committed at once (DDL, importer). Throws Error.
  void ExecuteImmediate(const std::string& sql);

  void SetTrace(TraceFn fn) { trace_ = std::move(fn); }
  const TraceFn& Trace() const { return trace_; }

  // Implementation handles for Query and Transaction.
  struct Impl;
  Impl& impl() { return *impl_; }

  // Statement cache: a prepared statement for sql (prepared in tra) that no open cursor is using,
  // prepared at most once per SQL text and kept for the life of the attachment (a second
  // one is prepared only while the first is busy). Release gives it back.
  PreparedStatement* Acquire(const std::string& sql, Transaction& tra);
  void Release(PreparedStatement* st);
  void* AttachmentHandle();  // Firebird::IAttachment*, nullptr when closed
  void Register(class Query* q);
  void Unregister(class Query* q);

 private:
  std::unique_ptr<Impl> impl_;
  std::string database_;
  TraceFn trace_;
};

// A transaction of a connection; rolled back on destruction unless committed.
class Transaction {
 public:
  enum class Kind { kRead, kWrite };
  Transaction(Connection& conn, Kind kind);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();
  // Commits and starts again in the same transaction context (bulk loads).
  void CommitRetaining();
  void Rollback();
  bool Active() const;
  void* handle();  // Firebird::ITransaction*
 private:
  Connection& conn_;
  void* tra_ = nullptr;
};

}  // namespace norvik::fb
