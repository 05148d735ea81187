/*
 * Turns a failed attachment into a message for the operator, and tests a local database file
 * before any attachment is tried. Error codes are matched from the specific to the general, and
 * the first match gives the reason. The texts are put together in cp1251, so file system paths,
 * held in UTF-8, are converted on the way in.
 */
#include "session/connect_failure.h"

#include <ibase.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "classifier/fb/lock_folder.h"
#include "dbf/system_reason.h"
#include "text/utf8_cp1251.h"

namespace norvik {

namespace {

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

std::string SystemReason(int err) { return dbf::SystemReason(err); }

}  // namespace

ConnectFailure DescribeConnectFailure(const fb::Error& e, const std::string& name) {
  ConnectFailure f;
  const std::string what = e.what();
  // In cp1251 to be looked up in the error's text and joined to the reason; a path that cannot be
  // converted is used unchanged.
  const std::string lock = Utf8ToCp1251(fb::LockFolder()).value_or(fb::LockFolder());
  if (e.Has(isc_login) || e.Has(isc_login_error)) {
    f.login_refused = true;
    f.reason = "в подключении отказано (неверное имя или пароль)";
  } else if (e.Has(isc_lock_dir_access) ||
             (e.Has(isc_sys_request) && !lock.empty() && what.find(lock) != std::string::npos)) {
    f.reason = "папка блокировок " + lock + " недоступна";
    if (e.OsErrno()) f.reason += " (" + SystemReason(e.OsErrno()) + ")";
  } else if (e.Has(isc_network_error) || e.Has(isc_net_connect_err) || e.Has(isc_net_lookup_err)) {
    f.reason = "сервер недоступен";
  } else if (e.Has(isc_io_error) && e.OsErrno() == ENOENT) {
    f.reason = "файла базы данных нет";
  } else if (e.Has(isc_io_error) && (e.OsErrno() == EACCES || e.OsErrno() == EPERM)) {
    // ENOENT, EACCES and EPERM are picked out first; any other errno falls to the next case, which
    // prints the system's own reason.
    f.reason = "нет прав на открытие файла базы данных";
  } else if (e.Has(isc_io_error) || e.Has(isc_sys_request)) {
    f.reason = "ошибка системы (" + SystemReason(e.OsErrno()) + ")";
  } else if (e.Has(isc_no_priv)) {
    f.reason =
        "нет нужных прав доступа (файл базы, открываемый на запись, должен быть доступен вам на "
        "запись)";
  } else if (fb::IsFault(e)) {
    f.reason = "база данных повреждена или это не база Firebird";
  } else {
    f.reason = "сервер базы данных отказал";
  }
  f.text = "не удается подключиться к базе данных " + name + ": " + f.reason + " (" +
           FirstLine(what) + ")";
  return f;
}

void CheckDatabaseFile(const std::string& name) {
  const std::string file = fb::LocalDatabaseFile(Cp1251ToUtf8(name));
  // An empty result means the name is no local file, so there is nothing to test here.
  if (file.empty() || access(file.c_str(), R_OK) == 0) return;
  // Saved at once, since the calls that build the message may change errno.
  const int err = errno;
  throw fb::Error("не удается подключиться к базе данных " + name + ": " +
                      Utf8ToCp1251(file).value_or(name) + ": " + SystemReason(err),
                  {}, err);
}

}  // namespace norvik
