#include "classifier/fb/connection.h"

#include <ibase.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "classifier/fb/query.h"

#include "classifier/fb/fb_api.h"

namespace norvik::fb {

using namespace Firebird;

IMaster* Master() {
  static IMaster* master = fb_get_master_interface();
  return master;
}

void UsePrivateConfig(const std::string& dir) {
  static bool done = false;
  if (done || dir.empty()) return;
  done = true;
  if (!std::getenv("FIREBIRD")) setenv("FIREBIRD", dir.c_str(), 1);
  if (!std::getenv("FIREBIRD_LOCK")) {
    std::string lock = std::string(std::getenv("FIREBIRD")) + "/lock";
    std::error_code ec;
    std::filesystem::create_directories(lock, ec);
    setenv("FIREBIRD_LOCK", lock.c_str(), 1);
  }
}

PreparedStatement::~PreparedStatement() {
  if (in_meta) in_meta->release();
  if (out_meta) out_meta->release();
  if (stmt) stmt->release();  // frees the statement handle
}

struct Connection::Impl {
  IAttachment* att = nullptr;
  std::unique_ptr<Transaction> read_tra;
  // Statement cache: every statement ever prepared on this attachment, by SQL text.
  std::map<std::string, std::vector<std::unique_ptr<PreparedStatement>>> cache;
  // Queries made on this connection; told before the attachment goes away.
  std::set<Query*> queries;
  void ForgetQueries() {
    for (Query* q : queries) q->Forget();
  }
};

void Connection::Register(Query* q) { impl_->queries.insert(q); }
void Connection::Unregister(Query* q) { impl_->queries.erase(q); }

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() { Close(); }

namespace {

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
    if (p.forced_writes) dpb->insertInt(s, isc_dpb_force_write, *p.forced_writes ? 1 : 0);
    if (p.read_only) dpb->insertInt(s, isc_dpb_set_db_readonly, *p.read_only ? 1 : 0);
    if (create) {
      if (p.page_size > 0) dpb->insertInt(s, isc_dpb_page_size, p.page_size);
      dpb->insertString(s, isc_dpb_set_db_charset, p.charset.c_str());
    }
  });
  std::vector<unsigned char> out = Call([&](ThrowStatusWrapper* s) {
    const unsigned char* b = dpb->getBuffer(s);
    return std::vector<unsigned char>(b, b + dpb->getBufferLength(s));
  });
  dpb->dispose();
  return out;
}

}  // namespace

void Connection::Open(const ConnectParams& params) {
  Close();
  auto dpb = BuildDpb(params, false);
  IProvider* prov = Master()->getDispatcher();
  try {
    impl_->att = Call([&](ThrowStatusWrapper* s) {
      return prov->attachDatabase(s, params.database.c_str(), dpb.size(), dpb.data());
    });
  } catch (...) {
    prov->release();
    throw;
  }
  prov->release();
  database_ = params.database;
}

void Connection::CreateDatabase(const ConnectParams& params) {
  Close();
  auto dpb = BuildDpb(params, true);
  IProvider* prov = Master()->getDispatcher();
  try {
    impl_->att = Call([&](ThrowStatusWrapper* s) {
      return prov->createDatabase(s, params.database.c_str(), dpb.size(), dpb.data());
    });
  } catch (...) {
    prov->release();
    throw;
  }
  prov->release();
  database_ = params.database;
}

void Connection::Close() {
  if (!impl_->att) return;
  impl_->ForgetQueries();
  impl_->cache.clear();  // statements first: they belong to the attachment
  impl_->read_tra.reset();
  try {
    Call([&](ThrowStatusWrapper* s) { impl_->att->detach(s); });
  } catch (const Error&) {
    // A lost connection cannot be detached cleanly; the handle is released below anyway.
  }
  impl_->att->release();
  impl_->att = nullptr;
}

void Connection::DropDatabase() {
  if (!impl_->att) return;
  impl_->ForgetQueries();
  impl_->cache.clear();
  impl_->read_tra.reset();
  Call([&](ThrowStatusWrapper* s) { impl_->att->dropDatabase(s); });
  impl_->att->release();
  impl_->att = nullptr;
}

bool Connection::IsOpen() const { return impl_->att != nullptr; }
void* Connection::AttachmentHandle() { return impl_->att; }

void Connection::StartReadTransaction() {
  impl_->read_tra.reset();
  impl_->read_tra = std::make_unique<Transaction>(*this, Transaction::Kind::kRead);
}

Transaction& Connection::ReadTransaction() {
  if (!impl_->read_tra) throw Error("no read transaction: the database is not connected");
  return *impl_->read_tra;
}

void Connection::ExecuteImmediate(const std::string& sql) {
  if (!impl_->att) throw Error("the database is not connected");
  Transaction tra(*this, Transaction::Kind::kWrite);
  auto start = std::chrono::steady_clock::now();
  Call([&](ThrowStatusWrapper* s) {
    impl_->att->execute(s, static_cast<ITransaction*>(tra.handle()), 0, sql.c_str(), 3,
                        nullptr, nullptr, nullptr, nullptr);
  });
  tra.Commit();
  if (trace_)
    trace_(sql, std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start));
}

namespace {

bool IsText(unsigned t) { return t == SQL_TEXT || t == SQL_VARYING; }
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

PreparedStatement* Connection::Acquire(const std::string& sql, Transaction& transaction) {
  if (!impl_->att) throw Error("the database is not connected");
  auto& list = impl_->cache[sql];
  for (auto& p : list)
    if (!p->busy) {
      p->busy = true;
      return p.get();
    }
  auto p = std::make_unique<PreparedStatement>();
  p->sql = sql;
  ITransaction* tra = static_cast<ITransaction*>(transaction.handle());
  p->stmt = Call([&](ThrowStatusWrapper* s) {
    return impl_->att->prepare(s, tra, 0, sql.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA);
  });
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
          b->setLength(s, i, std::max(kTextParamLength, IsText(t) ? in->getLength(s, i) : 0u));
          b->setCharSet(s, i, cs);
          b->setScale(s, i, 0);
        }
      }
      p->in_meta = b->getMetadata(s);
      b->release();
      in->release();
    } else {
      p->in_meta = in;
    }
    p->in_length = p->in_meta->getMessageLength(s);
    p->out_meta = p->stmt->getOutputMetadata(s);
    p->out_length = p->out_meta->getMessageLength(s);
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

// --- Transaction

Transaction::Transaction(Connection& conn, Kind kind) : conn_(conn) {
  if (!conn.impl().att) throw Error("the database is not connected");
  std::vector<unsigned char> tpb;
  if (kind == Kind::kRead)
    tpb = {isc_tpb_version3, isc_tpb_read, isc_tpb_nowait, isc_tpb_read_committed,
           isc_tpb_rec_version};
  else
    tpb = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed,
           isc_tpb_rec_version};
  tra_ = Call([&](ThrowStatusWrapper* s) {
    return conn.impl().att->startTransaction(s, tpb.size(), tpb.data());
  });
}

Transaction::~Transaction() {
  if (tra_) {
    try {
      Rollback();
    } catch (const Error&) {
    }
  }
}

void Transaction::Commit() {
  if (!tra_) return;
  auto* t = static_cast<ITransaction*>(tra_);
  Call([&](ThrowStatusWrapper* s) { t->commit(s); });
  tra_ = nullptr;  // commit releases the interface
}

void Transaction::CommitRetaining() {
  if (!tra_) return;
  auto* t = static_cast<ITransaction*>(tra_);
  Call([&](ThrowStatusWrapper* s) { t->commitRetaining(s); });
}

void Transaction::Rollback() {
  if (!tra_) return;
  auto* t = static_cast<ITransaction*>(tra_);
  tra_ = nullptr;
  try {
    Call([&](ThrowStatusWrapper* s) { t->rollback(s); });
  } catch (...) {
    t->release();
    throw;
  }
}

bool Transaction::Active() const { return tra_ != nullptr; }
void* Transaction::handle() {
  if (!tra_) throw Error("the transaction is not active");
  return tra_;
}

}  // namespace norvik::fb
