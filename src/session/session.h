// The session: everything one operator's work keeps between actions. The window, the
// command-line tool and each test own one; two sessions share nothing.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "classifier/classifier.h"
#include "dbf/dbf_table.h"
#include "session/credentials.h"
#include "session/file_settings.h"
#include "session/operator.h"
#include "session/operator_log.h"
#include "session/settings.h"
#include "text/kladr_types.h"
#include "text/word_list.h"

namespace norvik {

class Session {
 public:
  // op: the operator this session talks to; must outlive the session.
  // ini_path: the settings file; empty = GetExeDir() + "zuviduv.ini".
  explicit Session(Operator& op, std::string ini_path = {});
  // Writes the settings back (SaveSettings) unless told not to (WriteSettingsAtEnd); a
  // failure is told to the operator.
  ~Session();

  Operator& Op() { return *op_; }
  // Talks to op from now on (a front end's wrapper of the operator for one action) and
  // returns the operator it talked to before; op must outlive its use.
  Operator& ReplaceOperator(Operator& op) {
    Operator& before = *op_;
    op_ = &op;
    return before;
  }
  Classifier& Cls() { return cls_; }
  OperatorLog& Log() { return log_; }

  // Settings: loaded at construction (defaults where keys are missing).
  Settings settings;
  const std::string& IniPath() const { return ini_path_; }
  // Writes DBName and DBFName (the table box, file.fedtDBF) to the settings file; a
  // DBName given for this session only is not written. Throws std::runtime_error.
  void SaveSettings();
  // DBName := name for this session only (a command-line option): the settings file
  // keeps the name it holds.
  void UseDatabaseForThisSession(const std::string& name);
  // Whether destruction writes the settings back (on by default). A front end that writes
  // them itself when it ends, and a session that only borrows another's settings file (a
  // run's worker), turn it off.
  void WriteSettingsAtEnd(bool on) { write_settings_at_end_ = on; }

  // Connects when not connected: the silent attempt with the preset account. A local file
  // that is missing or unreadable, and any failure but a refused login, throws fb::Error
  // at once, naming the database and what failed (connect_failure.h). A refused login
  // gives the message "Ошибка при подключении к " + DBName + ": " + the reason, then the
  // prompted attempt (the operator is asked for the password), whose failure or cancel
  // throws fb::Error. Re-reads FRegionSocrId and FDistrictSocrId.
  void ConnectDatabase();
  // Closes the lookup queries (end of every classifier action).
  void CloseQueries() { cls_.CloseQueries(); }
  // Closes the connection; the indicator goes off.
  void Disconnect() {
    cls_.Close();
    silent_connected_ = false;
  }
  bool Connected() const { return cls_.IsConnected(); }
  // True when the last successful connection was the silent one (the indicator).
  bool SilentlyConnected() const { return silent_connected_; }

  // Preset account; replace before connecting to override the deployment's (tests).
  Credentials preset;

  // --- The one table of the runs and the field roles and options of the page "Файл".
  dbf::Table tblDBF;
  FileSettings file;

  // --- Shared engine state.
  TWordList FWords;
  TParsedAddress FAddress;
  bool FStop = false;
  bool FTraceToMemo = true;

 private:
  Operator* op_;
  std::string ini_path_;
  Classifier cls_;
  OperatorLog log_;
  bool silent_connected_ = false;
  bool write_settings_at_end_ = true;
  // The DBName of the settings file while UseDatabaseForThisSession holds another.
  std::optional<std::string> stored_db_name_;
  // Parameters of the next silent attempt: the preset ones until a prompted attempt
  // has replaced them.
  bool params_replaced_ = false;
  fb::ConnectParams params_;
};

// Number of leading levels, from CODREG on, in which a and b agree (0..5).
int CountEqualCodes(const TKladrCodes& a, const TKladrCodes& b);

}  // namespace norvik
