// A Firebird attachment through the client library's OO API.
//
// A plain path opens a local database file with the embedded engine; "host:path" or
// "host:alias" goes to a server. Database names are given as the file system spells them
// (UTF-8) and passed to the engine as UTF-8 file names, so any path opens. Text travels
// as cp1251 (lc_ctype WIN1251). Nothing above this layer sees Firebird types.
//
// A Fault (error.h) on any call drops the attachment without another engine call: its
// statements, cursors and transactions are forgotten, never released, and every later use
// of the connection throws the same Fault until Close or Open.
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
// mode, databases.conf with the CLADR alias, intl/), unless the environment already names
// one. The lock folder is chosen at the first attachment (lock_folder.h). Must run before
// the first attachment; later calls do nothing, and so does an empty dir.
void UsePrivateConfig(const std::string& dir = {});

struct ConnectParams {
  std::string database;  // file path, alias, host:path or host:alias
  std::string user;  // user_name
  std::string password;  // never logged; may be empty (embedded access checks none)
  std::string role;  // sql_role_name; omitted when empty
  std::string charset = "WIN1251";
  int page_size = 0;  // CreateDatabase only; 0 = engine default
  // Forced (synchronous) writes: set on the database when given, at creation or at an
  // attachment by its owner; false speeds up a bulk load.
  std::optional<bool> forced_writes;
  // Read-only mode: set on the database when given, at an attachment by its owner that is
  // the database's only one (the engine refuses it otherwise). A read-only database is
  // never written: no transaction start, no reader ever changes a page.
  std::optional<bool> read_only;
  // Page cache of this attachment, in pages; 0 = the configuration's (DefaultDbCachePages).
  int cache_pages = 0;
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
  // Drops the attachment after a fault without calling the engine again (its objects are
  // kept unreleased); later uses throw fault. Never throws.
  void Abandon(const Fault& fault);
  // The fault that dropped the attachment, or nullptr.
  const Fault* Broken() const { return broken_.get(); }
  // Runs f(); an Error it throws that is a fault (IsFault) drops the attachment and
  // leaves as a Fault naming the database; any other Error leaves as it came.
  template <class F>
  auto Guard(F&& f) -> decltype(f()) {
    try {
      return f();
    } catch (const Fault&) { throw; } catch (const Error& e) {
      Failed(e);
    }
  }
  // Throws the Fault that dropped the attachment, if any.
  void ThrowIfBroken() const;
  // Drops the attachment for e, which the caller knows leaves it unusable though it is no
  // fault by its codes, and throws it as a Fault: a lost connection for a server's
  // database, an engine failure for a local file.
  [[noreturn]] void FailedAs(const Error& e);
  // When e is a fault (IsFault): drops the attachment and returns true. For calls that
  // must not throw (closing a cursor).
  bool DropIfFault(const Error& e);
  // Creates a new database and attaches to it. Throws Error (e.g. when the file exists).
  void CreateDatabase(const ConnectParams& params);
  // Detaches; statements and transactions of this connection are released. Never throws.
  void Close();
  // Detaches and deletes the database file (used to drop a half-built database).
  void DropDatabase();
  // From any thread: asks the engine to stop the statement running on this attachment now;
  // that call then fails with the engine's "operation was cancelled" (no fault: the
  // attachment stays). Does nothing when closed or when nothing runs. Never throws.
  void Cancel();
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
  // Takes st out of the cache for good (its cursor could not be closed, so its state is
  // unknown); it is kept unreleased. The next use of its SQL prepares it anew.
  void Discard(PreparedStatement* st);
  void* AttachmentHandle();  // Firebird::IAttachment*, nullptr when closed
  void Register(class Query* q);
  void Unregister(class Query* q);

 private:
  [[noreturn]] void Failed(const Error& e);
  // The Fault that e is, naming the database, or nullptr when e is no fault.
  std::unique_ptr<Fault> AsFault(const Error& e) const;
  std::unique_ptr<Fault> MakeFault(Fault::Kind kind, const Error& e) const;
  std::unique_ptr<Impl> impl_;
  std::string database_;
  TraceFn trace_;
  std::unique_ptr<Fault> broken_;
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
  // Forgets the transaction without an engine call (its attachment was dropped).
  void Forget() { tra_ = nullptr; }

 private:
  Connection& conn_;
  void* tra_ = nullptr;
};

}  // namespace norvik::fb
