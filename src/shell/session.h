// The session: everything one operator's work keeps between actions. The window, the
// command-line tool and each test own one; two sessions share nothing.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "batch/dbf/dbf_table.h"
#include "batch/file_settings.h"
#include "classifier/classifier.h"
#include "shell/credentials.h"
#include "shell/operator.h"
#include "shell/operator_log.h"
#include "shell/settings.h"
#include "text/kladr_types.h"
#include "text/word_list.h"

namespace norvik {

class Session {
 public:
  // op: the operator this session talks to; must outlive the session.
  // ini_path: the settings file; empty = GetExeDir() + "zuviduv.ini".
  explicit Session(Operator& op, std::string ini_path = {});
  ~Session();

  Operator& Op() { return op_; }
  Classifier& Cls() { return cls_; }
  OperatorLog& Log() { return log_; }

  // Settings: loaded at construction (defaults where keys are missing).
  Settings settings;
  const std::string& IniPath() const { return ini_path_; }
  void SaveSettings();

  // Connects when not connected: the silent attempt with the preset account, then on
  // failure the message "Ошибка при подключении к " and the prompted attempt (the
  // operator is asked for the password). Re-reads FRegionSocrId and FDistrictSocrId.
  // Throws fb::Error when the prompted attempt fails or is cancelled.
  void ConnectDatabase();
  // Closes the lookup queries (end of every classifier action).
  void CloseQueries() { cls_.CloseQueries(); }
  // Closes the connection.
  void Disconnect() { cls_.Close(); }
  bool Connected() const { return cls_.IsConnected(); }
  // True when the last successful connection was the silent one (the indicator).
  bool SilentlyConnected() const { return silent_connected_; }

  // Preset account; replace before connecting to override the deployment's (tests).
  Credentials preset;

  // --- The one table of the runs and the field roles and options of the page "Файл".
  dbf::Table tblDBF;
  batch::FileSettings file;

  // --- Shared engine state.
  TWordList FWords;
  TParsedAddress FAddress;
  bool FStop = false;
  bool FTraceToMemo = true;

  // --- Engines (defined in check/ and correct/).
  // Checks a comma-separated address; returns the error count, leaves FAddress and the log.
  int CheckAddress(std::string_view text);
  // Rebuilds a free-text address; leaves FWords, FAddress and the log. Lookup faults
  // propagate after the result has been written into FWords/FAddress.
  std::string CorrectAddress(std::string_view text);
  // The same within known codes: context is used and filled in place.
  std::string CorrectAddressInContext(TParsedAddress& context, std::string_view text);
  // Recognises the objects of a free-text address through the classifier's word index;
  // returns their comma-separated text. Leaves FWords and the log; trace lines go to the
  // report memo while FTraceToMemo is set. Defined in wordindex/.
  std::string CorrectByWordIndex(std::string_view text);
  // Recognises a street within the codes of context (a copy); returns the comma-separated
  // text of the objects recognised. Leaves FWords and the log, not FAddress.
  std::string CorrectStreet(TParsedAddress context, std::string_view text);

 private:
  Operator& op_;
  std::string ini_path_;
  Classifier cls_;
  OperatorLog log_;
  bool silent_connected_ = false;
  // Parameters of the next silent attempt: the preset ones until a prompted attempt
  // has replaced them.
  bool params_replaced_ = false;
  fb::ConnectParams params_;
};

// Number of leading levels, from CODREG on, in which a and b agree (0..5).
int CountEqualCodes(const TKladrCodes& a, const TKladrCodes& b);

}  // namespace norvik
