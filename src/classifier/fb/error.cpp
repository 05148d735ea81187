/*
 * Reads engine status vectors and decides from their codes whether an attachment can still be
 * used. Call puts what ParseStatus finds into an Error, whose codes IsFault looks up in a fixed
 * table.
 */
#include "classifier/fb/error.h"

#include <ibase.h>

#include "classifier/fb/fb_api.h"

namespace norvik::fb {

// Entries are tag and value pairs, except isc_arg_cstring, which has three parts. For gds X,
// cstring 5 ptr, unix 2, end, codes gains X and os_errno becomes 2. The caller passes os_errno as
// 0; the first nonzero number is kept.
void ParseStatus(const Firebird::IStatus* status, std::vector<long>& codes, int& os_errno) {
  const intptr_t* v = status->getErrors();
  while (v && *v != isc_arg_end) {
    const intptr_t tag = *v++;
    const intptr_t value = *v++;
    if (tag == isc_arg_gds)
      codes.push_back(long(value));
    else if (tag == isc_arg_unix && os_errno == 0)
      os_errno = int(value);
    else if (tag == isc_arg_cstring)
      ++v;  // length, then the pointer
  }
}

// The first code of err found in the table decides: isc_io_error before isc_db_corrupt gives
// kSystemCall. Without a match, kind stays untouched.
bool IsFault(const Error& err, Fault::Kind* kind) {
  struct Entry {
    long code;
    Fault::Kind kind;
  };
  static const Entry kFaults[] = {
      {isc_db_corrupt, Fault::Kind::kDamaged},
      {isc_bad_checksum, Fault::Kind::kDamaged},
      {isc_badodsver, Fault::Kind::kDamaged},
      {isc_wrong_ods, Fault::Kind::kDamaged},
      {isc_bad_db_format, Fault::Kind::kDamaged},
      // A page whose flags say encrypted, in a database that never is.
      {isc_no_crypt_plugin, Fault::Kind::kDamaged},
      {isc_bug_check, Fault::Kind::kEngine},
      {isc_req_sync, Fault::Kind::kEngine},
      {isc_sys_request, Fault::Kind::kSystemCall},
      {isc_io_error, Fault::Kind::kSystemCall},
      {isc_network_error, Fault::Kind::kConnectionLost},
      {isc_net_read_err, Fault::Kind::kConnectionLost},
      {isc_net_write_err, Fault::Kind::kConnectionLost},
      {isc_lost_db_connection, Fault::Kind::kConnectionLost},
      {isc_conn_lost, Fault::Kind::kConnectionLost},
      {isc_att_shutdown, Fault::Kind::kConnectionLost},
      {isc_shutdown, Fault::Kind::kConnectionLost},
  };
  for (long c : err.Codes())
    for (const Entry& e : kFaults)
      if (c == e.code) {
        if (kind) *kind = e.kind;
        return true;
      }
  return false;
}

}  // namespace norvik::fb
