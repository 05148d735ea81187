// Internal to the Firebird layer: the OO API objects behind Connection and Query.
#pragma once
#include <firebird/Interface.h>

#include <string>
#include <vector>

#include "classifier/fb/error.h"

namespace norvik::fb {

Firebird::IMaster* Master();

// The engine's error codes and the system error number of a status vector.
void ParseStatus(const Firebird::IStatus* status, std::vector<long>& codes, int& os_errno);

// The status object of the calling thread, made once and cleared for each call: a status
// made and disposed of for every call goes through the client's process-wide memory pool,
// and threads working on their own attachments would queue on its lock. (Kept for the
// thread's life; one small object a thread.)
inline Firebird::IStatus* ThreadStatus() {
  thread_local Firebird::IStatus* status = Master()->getStatus();
  status->init();
  return status;
}

// Runs f(&status) with a throwing status wrapper; an engine error becomes fb::Error with
// the client's formatted message, its error codes and the system's error number.
template <class F>
auto Call(F&& f) {
  Firebird::ThrowStatusWrapper status(ThreadStatus());
  try {
    return f(&status);
  } catch (const Firebird::FbException& e) {
    char buf[1024];
    Master()->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
    std::vector<long> codes;
    int os_errno = 0;
    ParseStatus(e.getStatus(), codes, os_errno);
    throw Error(buf, std::move(codes), os_errno);
  }
}

// One field of a message (input parameters or output columns).
struct Slot {
  std::string name;  // column alias, upper case as the engine gives it
  unsigned type = 0;
  int sub_type = 0;
  int scale = 0;
  unsigned length = 0;
  unsigned charset = 0;
  unsigned offset = 0;
  unsigned null_offset = 0;
};

// A prepared statement with its message layouts. Owned by the connection's cache.
class PreparedStatement {
 public:
  std::string sql;
  Firebird::IStatement* stmt = nullptr;
  Firebird::IMessageMetadata* in_meta = nullptr;  // coerced: texts VARYING, integers INT64
  Firebird::IMessageMetadata* out_meta = nullptr;
  unsigned in_length = 0, out_length = 0;
  unsigned type = 0;  // isc_info_sql_stmt_*
  bool has_cursor = false;
  std::vector<Slot> in, out;
  bool busy = false;
  ~PreparedStatement();
};

}  // namespace norvik::fb
