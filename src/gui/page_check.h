// The page "Проверка": the version label, the sample-address box with the correction
// buttons (the Parts' engines and "Correct M", our own), the address box with "Check New".
// The check's report goes to the page "Отчет", the classifier's text to the check line.
#pragma once
#include <QWidget>

#include "batch/correct_commands.h"
#include "gui/window_host.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace norvik::gui {

class MatchView;
class ReportPage;
class RestorePage;

class CheckPage : public QWidget {
  Q_OBJECT
 public:
  // The correcting buttons read the codes of restore (and "Correct Cod" writes them back);
  // the check writes its report into report.
  CheckPage(WindowHost& host, RestorePage& restore, ReportPage& report, QWidget* parent);

  // "Check New" (on this page and on the bottom panel).
  void CheckNew();

 private:
  void Correct(batch::CorrectButton button);
  // "Correct M": the match engine's result into the address box, its report into the memo,
  // what it says of the result under the address box.
  void CorrectByMatch();

  WindowHost& host_;
  RestorePage& restore_;
  ReportPage& report_;
  QLabel* lblVersion = nullptr;
  QComboBox* edtBadAdres = nullptr;
  QLineEdit* edtAddress = nullptr;
  MatchView* match_ = nullptr;  // shown after "Correct M" until another button is used
};

}  // namespace norvik::gui
