/*
 * Attaches to a Firebird database, runs statements on it and keeps the attachment's objects in a
 * state that can be torn down. Engine calls that can fail go through Call, which turns an engine
 * error into Error; where Guard wraps them too, a fault also drops the attachment through Failed
 * and Abandon. Connection::Impl holds the attachment, read transaction, statement cache and
 * registered queries, which are taken down in the order queries, statements, transaction,
 * attachment. Apart from Cancel, a connection belongs to one thread.
 */
#include "classifier/fb/connection.h"

#include <ibase.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include "classifier/fb/fb_api.h"
#include "classifier/fb/lock_folder.h"
#include "classifier/fb/query.h"
#include "text/utf8_cp1251.h"

namespace norvik::fb {

using namespace Firebird;

IMaster* Master() {
  static IMaster* master = fb_get_master_interface();
  return master;
}

// An empty dir returns before done is set, so a later call that names a folder still takes effect.
// A FIREBIRD variable already in the environment wins over dir.
void UsePrivateConfig(const std::string& dir) {
  static bool done = false;
  if (done || dir.empty()) return;
  done = true;
  if (!std::getenv("FIREBIRD")) setenv("FIREBIRD", dir.c_str(), 1);
}

// The null checks cover a statement whose preparation threw before its metadata was read.
// Abandoned statements never get here, because their owning pointers have been released.
PreparedStatement::~PreparedStatement() {
  if (in_meta) in_meta->release();
  if (out_meta) out_meta->release();
  if (stmt) stmt->release();  // frees the statement handle
}

struct Connection::Impl {
  // Changed only under att_m, which Cancel holds while it calls the attachment from
  // another thread; every other use is the owning thread's.
  IAttachment* att = nullptr;
  std::mutex att_m;
  void SetAttachment(IAttachment* a) {
    std::lock_guard<std::mutex> hold(att_m);
    att = a;
  }
  // Leaves att null and hands the pointer to the caller, who must release it or keep it. Once this
  // returns, Cancel has either finished with the attachment or will find none.
  IAttachment* TakeAttachment() {
    std::lock_guard<std::mutex> hold(att_m);
    return std::exchange(att, nullptr);
  }
  std::unique_ptr<Transaction> read_tra;
  // Statement cache: every statement ever prepared on this attachment, by SQL text.
  std::map<std::string, std::vector<std::unique_ptr<PreparedStatement>>> cache;
  // Queries made on this connection; told before the attachment goes away.
  std::set<Query*> queries;
  void ForgetQueries() {
    for (Query* q : queries) q->Forget();
  }
  // What a dropped attachment leaves: kept reachable and never released, since releasing
  // them calls into an engine that has failed.
  // Keeps p (threads with attachments of their own drop them at once).
  static void KeepAbandoned(void* p) {
    // The mutex is allocated and never freed as well, so a connection dropped while static objects
    // are being destroyed still finds both.
    static auto* lock = new std::mutex;
    static auto* kept = new std::vector<void*>;  // never destroyed: reachable to the end
    std::lock_guard<std::mutex> hold(*lock);
    kept->push_back(p);
  }
};

void Connection::Register(Query* q) { impl_->queries.insert(q); }
void Connection::Unregister(Query* q) { impl_->queries.erase(q); }

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() { Close(); }

namespace {

// An optional setting is written only when given: forced_writes unset leaves the database's own
// mode, true writes 1 and false writes 0. Page size and database character set go in only for a
// new database.
std::vector<unsigned char> BuildDpb(const ConnectParams& p, bool create) {
  IXpbBuilder* dpb = Call([&](ThrowStatusWrapper* s) {
    return Master()->getUtilInterface()->getXpbBuilder(s, IXpbBuilder::DPB, nullptr, 0);
  });
  Call([&](ThrowStatusWrapper* s) {
    dpb->insertString(s, isc_dpb_user_name, p.user.c_str());
    if (!p.password.empty()) dpb->insertString(s, isc_dpb_password, p.password.c_str());
    if (!p.role.empty()) dpb->insertString(s, isc_dpb_sql_role_name, p.role.c_str());
    dpb->insertString(s, isc_dpb_lc_ctype, p.charset.c_str());
    dpb->insertInt(s, isc_dpb_sql_dialect, 3);
    dpb->insertInt(s, isc_dpb_utf8_filename, 1);
    if (p.forced_writes) dpb->insertInt(s, isc_dpb_force_write, *p.forced_writes ? 1 : 0);
    if (p.read_only) dpb->insertInt(s, isc_dpb_set_db_readonly, *p.read_only ? 1 : 0);
    if (p.cache_pages > 0) dpb->insertInt(s, isc_dpb_num_buffers, p.cache_pages);
    if (create) {
      if (p.page_size > 0) dpb->insertInt(s, isc_dpb_page_size, p.page_size);
      dpb->insertString(s, isc_dpb_set_db_charset, p.charset.c_str());
    }
  });
  // The bytes are copied because the buffer belongs to the builder, which is disposed of next.
  std::vector<unsigned char> out = Call([&](ThrowStatusWrapper* s) {
    const unsigned char* b = dpb->getBuffer(s);
    return std::vector<unsigned char>(b, b + dpb->getBufferLength(s));
  });
  dpb->dispose();
  return out;
}

}  // namespace

// Closing first also clears an earlier fault. The attach call is not under Guard, as there is no
// attachment to drop yet: a failure leaves as a plain Error, with IsOpen false and database_ still
// holding the earlier name.
void Connection::Open(const ConnectParams& params) {
  Close();
  PrepareEngine(params.database, false);
  auto dpb = BuildDpb(params, false);
  IProvider* prov = Master()->getDispatcher();
  try {
    impl_->SetAttachment(Call([&](ThrowStatusWrapper* s) {
      return prov->attachDatabase(s, params.database.c_str(), dpb.size(), dpb.data());
    }));
  } catch (...) {
    prov->release();
    throw;
  }
  prov->release();
  database_ = params.database;
}

void Connection::CreateDatabase(const ConnectParams& params) {
  Close();
  PrepareEngine(params.database, true);
  auto dpb = BuildDpb(params, true);
  IProvider* prov = Master()->getDispatcher();
  try {
    impl_->SetAttachment(Call([&](ThrowStatusWrapper* s) {
      return prov->createDatabase(s, params.database.c_str(), dpb.size(), dpb.data());
    }));
  } catch (...) {
    prov->release();
    throw;
  }
  prov->release();
  database_ = params.database;
}

// After Abandon the attachment is already null, so clearing the stored fault is all that is left
// to do.
void Connection::Close() {
  broken_.reset();
  if (!impl_->att) return;
  impl_->ForgetQueries();
  impl_->cache.clear();  // statements first: they belong to the attachment
  impl_->read_tra.reset();
  // The read transaction's rollback may be what finds the server gone; the attachment is
  // dropped then (Abandon), and there is nothing left to detach.
  IAttachment* att = impl_->TakeAttachment();
  // The fault which that rollback recorded is cleared again, so a closed connection does not go on
  // throwing it.
  if (!att) {
    broken_.reset();
    return;
  }
  try {
    Call([&](ThrowStatusWrapper* s) { att->detach(s); });
  } catch (const Error&) {
    // A lost connection cannot be detached cleanly; the handle is released below anyway.
  }
  att->release();
}

void Connection::DropDatabase() {
  if (!impl_->att) return;
  impl_->ForgetQueries();
  impl_->cache.clear();
  impl_->read_tra.reset();
  // The rollback just above may have dropped the attachment; without this check the next line
  // would call through a null pointer.
  ThrowIfBroken();
  Call([&](ThrowStatusWrapper* s) { impl_->att->dropDatabase(s); });
  impl_->TakeAttachment()->release();
}

// The lock is held through the engine call, so the owning thread cannot take the attachment away
// meanwhile. Guard must not be used here: Abandon would lock the same mutex again and change state
// that belongs to the owning thread.
void Connection::Cancel() {
  std::lock_guard<std::mutex> hold(impl_->att_m);
  if (!impl_->att) return;
  try {
    Call([&](ThrowStatusWrapper* s) { impl_->att->cancelOperation(s, fb_cancel_raise); });
  } catch (const Error&) {
    // Nothing was running, or the attachment is going: nothing to cancel.
  }
}

// The first fault is kept and later ones do not replace it. It is recorded before anything else
// because Transaction::Rollback relies on Broken to skip the engine. Statements are released from
// their owning pointers and the read transaction is forgotten, so that no destructor calls the
// engine.
void Connection::Abandon(const Fault& fault) {
  if (!broken_) broken_ = std::make_unique<Fault>(fault);
  if (!impl_->att) return;
  for (Query* q : impl_->queries) q->Abandon();
  for (auto& [sql, list] : impl_->cache)
    for (auto& st : list) Impl::KeepAbandoned(st.release());
  impl_->cache.clear();
  if (impl_->read_tra) impl_->read_tra->Forget();
  impl_->read_tra.reset();
  Impl::KeepAbandoned(impl_->TakeAttachment());
}

void Connection::ThrowIfBroken() const {
  if (broken_) throw *broken_;
}

// Guard lets a Fault pass before it gets here, so rethrowing e as an Error loses no kind.
void Connection::Failed(const Error& e) {
  // Every query closes its cursor before it opens one again and never shares its
  // statement: "reopen an open cursor" is the client's state gone wrong, as when a server
  // goes away in the middle of a fetch.
  if (e.Has(isc_dsql_cursor_open_err)) FailedAs(e);
  std::unique_ptr<Fault> fault = AsFault(e);
  if (!fault) throw e;
  Abandon(*fault);
  throw *fault;
}

bool Connection::DropIfFault(const Error& e) {
  std::unique_ptr<Fault> fault = AsFault(e);
  if (fault) Abandon(*fault);
  return fault != nullptr;
}

void Connection::FailedAs(const Error& e) {
  std::unique_ptr<Fault> fault = MakeFault(
      LocalDatabaseFile(database_).empty() ? Fault::Kind::kConnectionLost : Fault::Kind::kEngine,
      e);
  Abandon(*fault);
  throw *fault;
}

std::unique_ptr<Fault> Connection::AsFault(const Error& e) const {
  Fault::Kind kind;
  if (!IsFault(e, &kind)) return nullptr;
  return MakeFault(kind, e);
}

// The name is converted to cp1251 to match the rest of the message, and stays as it is when it
// cannot be converted. Passing e as the cause keeps its engine codes and system error number in
// the Fault.
std::unique_ptr<Fault> Connection::MakeFault(Fault::Kind kind, const Error& e) const {
  std::string name = Utf8ToCp1251(database_).value_or(database_);
  std::string text;
  switch (kind) {
    case Fault::Kind::kDamaged: text = "база данных " + name + " повреждена: "; break;
    case Fault::Kind::kEngine:
      text = "сбой сервера базы данных на " + name + " (база может быть повреждена): ";
      break;
    case Fault::Kind::kSystemCall:
      text = "ошибка системы при работе с базой данных " + name + ": ";
      break;
    case Fault::Kind::kConnectionLost: text = "связь с базой данных " + name + " потеряна: "; break;
  }
  return std::make_unique<Fault>(kind, text + e.what(), e);
}

bool Connection::IsOpen() const { return impl_->att != nullptr; }
void* Connection::AttachmentHandle() { return impl_->att; }

void Connection::StartReadTransaction() {
  // The old transaction is rolled back before the new one starts. If starting fails, none is left
  // and ReadTransaction throws.
  impl_->read_tra.reset();
  impl_->read_tra = std::make_unique<Transaction>(*this, Transaction::Kind::kRead);
}

Transaction& Connection::ReadTransaction() {
  ThrowIfBroken();
  if (!impl_->read_tra) throw Error("нет транзакции чтения: база данных не подключена");
  return *impl_->read_tra;
}

// If the statement fails, the destructor of tra rolls back. The trace comes after the commit, so
// its time includes the commit and a failed statement is not traced.
void Connection::ExecuteImmediate(const std::string& sql) {
  ThrowIfBroken();
  if (!impl_->att) throw Error("база данных не подключена");
  Transaction tra(*this, Transaction::Kind::kWrite);
  auto start = std::chrono::steady_clock::now();
  Guard([&] {
    Call([&](ThrowStatusWrapper* s) {
      impl_->att->execute(s, static_cast<ITransaction*>(tra.handle()), 0, sql.c_str(), 3, nullptr,
                          nullptr, nullptr, nullptr);
    });
  });
  tra.Commit();
  if (trace_)
    trace_(sql, std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start));
}

namespace {

bool IsText(unsigned t) { return t == SQL_TEXT || t == SQL_VARYING; }
// A scaled number is stored as an integer too: NUMERIC(9,2) is SQL_LONG with scale -2. It is not
// counted here, so Acquire binds it as text and its fraction survives.
bool IsExactInt(unsigned t, int scale) {
  return (t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64) && scale == 0;
}
// Room for a text parameter: comparisons with longer columns, LIKE patterns, console SQL.
constexpr unsigned kTextParamLength = 1024;

std::vector<Slot> Describe(IMessageMetadata* m) {
  std::vector<Slot> slots;
  Call([&](ThrowStatusWrapper* s) {
    unsigned n = m->getCount(s);
    for (unsigned i = 0; i < n; ++i) {
      Slot sl;
      const char* alias = m->getAlias(s, i);
      // A column without an alias falls back to its field name.
      sl.name = alias && *alias ? alias : m->getField(s, i);
      sl.type = m->getType(s, i);
      sl.sub_type = m->getSubType(s, i);
      sl.scale = m->getScale(s, i);
      sl.length = m->getLength(s, i);
      sl.charset = m->getCharSet(s, i);
      sl.offset = m->getOffset(s, i);
      sl.null_offset = m->getNullOffset(s, i);
      slots.push_back(sl);
    }
  });
  return slots;
}

}  // namespace

// The cache is keyed by the exact SQL text. If the same text is acquired twice without a Release,
// the first statement is busy, a second is prepared, and both are reused later. Pointers handed
// out stay valid when the list grows, since it holds owning pointers. A new statement joins the
// list only when fully described.
PreparedStatement* Connection::Acquire(const std::string& sql, Transaction& transaction) {
  // Tested before att, because a dropped attachment is null too and would otherwise be reported as
  // merely not connected.
  ThrowIfBroken();
  if (!impl_->att) throw Error("база данных не подключена");
  auto& list = impl_->cache[sql];
  for (auto& p : list)
    if (!p->busy) {
      p->busy = true;
      return p.get();
    }
  auto p = std::make_unique<PreparedStatement>();
  p->sql = sql;
  ITransaction* tra = static_cast<ITransaction*>(transaction.handle());
  p->stmt = Guard([&] {
    return Call([&](ThrowStatusWrapper* s) {
      return impl_->att->prepare(s, tra, 0, sql.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA);
    });
  });
  Guard([&] {
    Call([&](ThrowStatusWrapper* s) {
      p->type = p->stmt->getType(s);
      p->has_cursor = (p->stmt->getFlags(s) & IStatement::FLAG_HAS_CURSOR) != 0;
      IMessageMetadata* in = p->stmt->getInputMetadata(s);
      unsigned n = in->getCount(s);
      if (n > 0) {
        // Parameters are bound as text or as 64-bit integers; the engine converts them to
        // the parameter's own type.
        IMetadataBuilder* b = in->getBuilder(s);
        for (unsigned i = 0; i < n; ++i) {
          unsigned t = in->getType(s, i);
          if (IsExactInt(t, in->getScale(s, i))) {
            b->setType(s, i, SQL_INT64);
            b->setLength(s, i, sizeof(int64_t));
            b->setScale(s, i, 0);
          } else {
            unsigned cs = IsText(t) ? in->getCharSet(s, i) : 0;
            b->setType(s, i, SQL_VARYING);
            // A text parameter described with 40 bytes gets 1024, one with 2000 keeps 2000, and a
            // date, which has no text length, gets 1024.
            b->setLength(s, i, std::max(kTextParamLength, IsText(t) ? in->getLength(s, i) : 0u));
            b->setCharSet(s, i, cs);
            b->setScale(s, i, 0);
          }
        }
        p->in_meta = b->getMetadata(s);
        b->release();
        in->release();
      } else {
        // With no parameters the engine's own layout is kept instead of released, so in_meta is
        // owned by the statement in both cases.
        p->in_meta = in;
      }
      // Read from the coerced layout: changing types and lengths moves the offsets, so the
      // engine's original sizes would not fit the buffer.
      p->in_length = p->in_meta->getMessageLength(s);
      p->out_meta = p->stmt->getOutputMetadata(s);
      p->out_length = p->out_meta->getMessageLength(s);
    });
  });
  p->in = Describe(p->in_meta);
  p->out = Describe(p->out_meta);
  p->busy = true;
  list.push_back(std::move(p));
  return list.back().get();
}

void Connection::Release(PreparedStatement* st) {
  if (st) st->busy = false;
}

// After Abandon the cache is empty, so st is not found and nothing happens. When the last
// statement of a text is taken out, an empty list stays behind and Acquire prepares a new one.
void Connection::Discard(PreparedStatement* st) {
  if (!st) return;
  auto it = impl_->cache.find(st->sql);
  if (it == impl_->cache.end()) return;
  auto& list = it->second;
  for (auto p = list.begin(); p != list.end(); ++p)
    if (p->get() == st) {
      Impl::KeepAbandoned(p->release());
      list.erase(p);
      return;
    }
}

// --- Transaction

Transaction::Transaction(Connection& conn, Kind kind) : conn_(conn) {
  conn.ThrowIfBroken();
  if (!conn.impl().att) throw Error("база данных не подключена");
  std::vector<unsigned char> tpb;
  if (kind == Kind::kRead)
    tpb = {isc_tpb_version3, isc_tpb_read, isc_tpb_nowait, isc_tpb_read_committed,
           isc_tpb_rec_version};
  else
    tpb = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed,
           isc_tpb_rec_version};
  // If this throws, the object was never constructed and its destructor does not run. With nowait,
  // a lock conflict is reported at once instead of waiting.
  tra_ = conn.Guard([&] {
    return Call([&](ThrowStatusWrapper* s) {
      return conn.impl().att->startTransaction(s, tpb.size(), tpb.data());
    });
  });
}

// Nothing may leave a destructor. A Fault is an Error and is swallowed too, but the connection has
// recorded it and throws it at the next use.
Transaction::~Transaction() {
  if (tra_) {
    try {
      Rollback();
    } catch (const Error&) {}
  }
}

// tra_ is cleared only after success, so a failed commit is still rolled back by the destructor.
void Transaction::Commit() {
  if (!tra_) return;
  conn_.ThrowIfBroken();
  auto* t = static_cast<ITransaction*>(tra_);
  conn_.Guard([&] { Call([&](ThrowStatusWrapper* s) { t->commit(s); }); });
  tra_ = nullptr;  // commit releases the interface
}

void Transaction::CommitRetaining() {
  if (!tra_) return;
  conn_.ThrowIfBroken();
  auto* t = static_cast<ITransaction*>(tra_);
  conn_.Guard([&] { Call([&](ThrowStatusWrapper* s) { t->commitRetaining(s); }); });
}

// tra_ is cleared first, so a failed rollback is not tried again by the destructor.
void Transaction::Rollback() {
  if (!tra_) return;
  auto* t = static_cast<ITransaction*>(tra_);
  tra_ = nullptr;
  // Abandon forgets only the read transaction; any other one learns here that its attachment is
  // gone.
  if (conn_.Broken()) return;  // the attachment and its transactions are gone
  try {
    conn_.Guard([&] { Call([&](ThrowStatusWrapper* s) { t->rollback(s); }); });
  } catch (const Fault&) {
    throw;  // dropped with the attachment: not released
  } catch (...) {
    // A rollback that failed has not released the interface, so it is released here.
    t->release();
    throw;
  }
}

bool Transaction::Active() const { return tra_ != nullptr; }
void* Transaction::handle() {
  conn_.ThrowIfBroken();
  if (!tra_) throw Error("транзакция не активна");
  return tra_;
}

}  // namespace norvik::fb
