/*
 * Carries a session from loading its settings and account, through connecting the classifier, to
 * writing the settings back at destruction. Connecting first tries without asking and turns to the
 * operator for a password only when the login is refused. The database name in settings serves
 * both the connection and the saved file, unless a session-only name stands in for it.
 */
#include "session/session.h"

#include "session/connect_failure.h"
#include "session/crash_guard.h"
#include "text/kladr_types.h"
#include "text/utf8_cp1251.h"

namespace norvik {

Session::Session(Operator& op, std::string ini_path)
    : op_(&op), ini_path_(ini_path.empty() ? GetExeDir() + "zuviduv.ini" : std::move(ini_path)) {
  std::string warning;
  preset = LoadCredentials(&warning);
  if (!warning.empty()) op_->Message(warning);
  // Defaults go in before LoadSettings, which leaves a field as it is when its key is missing.
  settings.UserName = preset.user.substr(0, kUserNameWidth);
  settings.DBFName = GetExeDir() + "*.dbf";
  FAddress = TParsedAddress{};
  LoadSettings(ini_path_, settings);
  file.fedtDBF = settings.DBFName;
}

Session::~Session() {
  if (!write_settings_at_end_) return;
  try {
    SaveSettings();
  } catch (const std::exception& e) { op_->Message(e.what()); }
}

void Session::SaveSettings() {
  if (!file.fedtDBF.empty()) settings.DBFName = file.fedtDBF;
  Settings written = settings;
  if (stored_db_name_) written.DBName = *stored_db_name_;
  norvik::SaveSettings(ini_path_, written);
}

void Session::UseDatabaseForThisSession(const std::string& name) {
  // Only the first call records the file's name: with DB stored, overriding by A and then B still
  // saves DB.
  if (!stored_db_name_) stored_db_name_ = settings.DBName;
  settings.DBName = name.substr(0, kDBNameWidth);
}

void Session::ConnectDatabase() {
  if (cls_.IsConnected()) return;
  silent_connected_ = false;
  if (!params_replaced_) {
    params_ = fb::ConnectParams{};
    params_.user = preset.user;
    params_.password = preset.password;
  }
  const std::string& name = settings.DBName;  // cp1251, as the operator typed it
  params_.database = Cp1251ToUtf8(name);  // the engine takes UTF-8 file names
  CheckDatabaseFile(name);
  NoteDatabase(name);  // named by the watcher if the engine crashes on it
  try {
    cls_.Open(params_);
    silent_connected_ = true;
  } catch (const fb::Error& e) {
    ConnectFailure failure = DescribeConnectFailure(e, name);
    if (!failure.login_refused) throw fb::Error(failure.text, e.Codes(), e.OsErrno());
    op_->Message("Ошибка при подключении к " + name + ": " + failure.reason);
  }
  if (!cls_.IsConnected()) {
    // The prompted attempt: the operator's account, role and the password asked for now.
    fb::ConnectParams p;
    p.database = params_.database;
    p.user = settings.UserName;
    p.role = settings.UserRole;
    auto password = op_->AskPassword(name, settings.UserName);
    if (!password)
      throw fb::Error("не удается подключиться к базе данных " + name +
                      ": в подключении отказано, а пароль не введен");
    p.password = *password;
    // Stored before the open, so even a failed prompted attempt makes the next silent one use this
    // account and role instead of the preset.
    params_ = p;
    params_.password.clear();  // never kept: the next silent attempt goes without it
    params_replaced_ = true;
    try {
      cls_.Open(p);
    } catch (const fb::Error& e) {
      throw fb::Error(DescribeConnectFailure(e, name).text, e.Codes(), e.OsErrno());
    }
  }
  // When the connection reports another name, that name is adopted, cut to 127 bytes; one that
  // does not convert to cp1251 leaves the old name.
  if (cls_.Connection().DatabaseName() != params_.database) {
    settings.DBName = Utf8ToCp1251(cls_.Connection().DatabaseName())
                          .value_or(settings.DBName)
                          .substr(0, kDBNameWidth);
    SaveSettings();
  }
  cls_.ReadTypeIds();
}

}  // namespace norvik
