#include "session/session.h"

#include "text/kladr_types.h"

namespace norvik {

Session::Session(Operator& op, std::string ini_path)
    : op_(&op), ini_path_(ini_path.empty() ? GetExeDir() + "zuviduv.ini" : std::move(ini_path)) {
  std::string warning;
  preset = LoadCredentials(&warning);
  if (!warning.empty()) op_->Message(warning);
  settings.UserName = preset.user.substr(0, kUserNameWidth);
  settings.DBFName = GetExeDir() + "*.dbf";
  FAddress = TParsedAddress{};
  LoadSettings(ini_path_, settings);
  file.fedtDBF = settings.DBFName;
}

Session::~Session() {
  try {
    SaveSettings();
  } catch (const std::exception& e) {
    op_->Message(e.what());
  }
}

void Session::SaveSettings() {
  if (!file.fedtDBF.empty()) settings.DBFName = file.fedtDBF;
  Settings written = settings;
  if (stored_db_name_) written.DBName = *stored_db_name_;
  norvik::SaveSettings(ini_path_, written);
}

void Session::UseDatabaseForThisSession(const std::string& name) {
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
  params_.database = settings.DBName;
  std::string silent_error;
  try {
    cls_.Open(params_);
    silent_connected_ = true;
  } catch (const fb::Error& e) {
    silent_error = e.what();
    op_->Message("Ошибка при подключении к ");
  }
  if (!cls_.IsConnected()) {
    // The prompted attempt: the operator's account, role and the password asked for now.
    fb::ConnectParams p;
    p.database = settings.DBName;
    p.user = settings.UserName;
    p.role = settings.UserRole;
    auto password = op_->AskPassword(settings.DBName, settings.UserName);
    if (!password)
      throw fb::Error("connection cancelled: no password given (the first attempt: " +
                      silent_error + ")");
    p.password = *password;
    params_ = p;
    params_.password.clear();  // never kept: the next silent attempt goes without it
    params_replaced_ = true;
    cls_.Open(p);
  }
  if (cls_.Connection().DatabaseName() != settings.DBName) {
    settings.DBName = cls_.Connection().DatabaseName().substr(0, kDBNameWidth);
    SaveSettings();
  }
  cls_.ReadTypeIds();
}

}  // namespace norvik
