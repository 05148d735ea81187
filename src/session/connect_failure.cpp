/*
 * Sorts a failed attachment into one reason by testing the error's codes in a fixed order, then
 * wraps that reason with the database name and the first line of the client's text. A separate
 * check probes a local database file with access() and, on failure, throws an fb::Error carrying
 * the saved errno.
 */
#include "session/connect_failure.h"

#include <ibase.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "classifier/fb/lock_folder.h"
#include "text/utf8_cp1251.h"

namespace norvik {

namespace {

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

std::string SystemReason(int err) { return err ? std::string(std::strerror(err)) : "unknown"; }

}  // namespace

ConnectFailure DescribeConnectFailure(const fb::Error& e, const std::string& name) {
  ConnectFailure f;
  const std::string what = e.what();
  // Converted to cp1251 for the search in the client's text and for the message; a path that
  // cannot be converted is used as it stands.
  const std::string lock = Utf8ToCp1251(fb::LockFolder()).value_or(fb::LockFolder());
  // The first match wins, so narrow cases must stay above broad ones: isc_sys_request naming the
  // lock folder would otherwise end as "a system call failed", and so would isc_io_error with
  // ENOENT.
  if (e.Has(isc_login) || e.Has(isc_login_error)) {
    f.login_refused = true;
    f.reason = "the login was refused";
  } else if (e.Has(isc_lock_dir_access) ||
             (e.Has(isc_sys_request) && !lock.empty() && what.find(lock) != std::string::npos)) {
    f.reason = "the lock folder " + lock + " cannot be used";
    if (e.OsErrno()) f.reason += " (" + SystemReason(e.OsErrno()) + ")";
  } else if (e.Has(isc_network_error) || e.Has(isc_net_connect_err) ||
             e.Has(isc_net_lookup_err)) {
    f.reason = "the server cannot be reached";
  } else if (e.Has(isc_io_error) && e.OsErrno() == ENOENT) {
    f.reason = "the database file does not exist";
  } else if (e.Has(isc_io_error) && (e.OsErrno() == EACCES || e.OsErrno() == EPERM)) {
    f.reason = "no permission to open the database file";
  } else if (e.Has(isc_io_error) || e.Has(isc_sys_request)) {
    f.reason = "a system call failed (" + SystemReason(e.OsErrno()) + ")";
  } else if (e.Has(isc_no_priv)) {
    f.reason = "no permission for the access it needs (a writable database must be writable by you)";
  } else if (fb::IsFault(e)) {
    f.reason = "the database is damaged or is no Firebird database";
  } else {
    f.reason = "the database engine refused it";
  }
  f.text = "cannot connect to the database " + name + ": " + f.reason + " (" +
           FirstLine(what) + ")";
  return f;
}

void CheckDatabaseFile(const std::string& name) {
  const std::string file = fb::LocalDatabaseFile(Cp1251ToUtf8(name));
  if (file.empty() || access(file.c_str(), R_OK) == 0) return;
  // Copied at once, since building the message below may change errno.
  const int err = errno;
  throw fb::Error("cannot connect to the database " + name + ": " +
                      Utf8ToCp1251(file).value_or(name) + ": " + SystemReason(err),
                  {}, err);
}

}  // namespace norvik
