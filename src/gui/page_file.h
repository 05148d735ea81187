// The page "Файл": the table file, the field roles and options of the table runs, and the
// runs' buttons. The role and option widgets are bound to the session's file settings:
// every change goes there at once, so a run reads what the page shows (and "New" or
// "Заменять" changed during a run take effect at the next record). "Потоков:" sets the
// workers of the correcting and checking runs; it is read when a run starts.
#pragma once
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "gui/window_host.h"

class QCheckBox;
class QComboBox;
class QLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace norvik::gui {

class DebugPage;

class FilePage : public QWidget {
  Q_OBJECT
 public:
  // "Open DBF" opens the table through debug, which shows it.
  FilePage(WindowHost& host, DebugPage& debug, QWidget* parent);

  // A table was opened: its field names become the items of the source and region field
  // boxes (their texts kept).
  void OfferFields(const std::vector<std::string>& names);
  // "Потоков:", as the window's settings keep it.
  int Jobs() const;
  void SetJobs(int jobs);

 protected:
  // A double click on the region part box.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The parts of the page, top to bottom.
  QLayout* BuildTableRow();
  QWidget* BuildRoles();
  QWidget* BuildParts();
  QWidget* BuildOptions();
  QWidget* BuildRuns();
  // A field-name box, a field-name box with a list, an option: each bound to its setting.
  QLineEdit* Edit(QWidget* parent, const char16_t* name, std::string* target, const QString& hint);
  QComboBox* Combo(QWidget* parent, const char16_t* name, std::string* target,
                   const QStringList& items, const QString& hint);
  QCheckBox* Check(QWidget* parent, const char16_t* name, const QString& caption, bool* target,
                   const QString& hint);
  void BindText(QLineEdit* e, std::string* target);
  void BindText(QComboBox* c, std::string* target);
  void BindCheck(QCheckBox* c, bool* target);
  // Shows each bound widget of the page again from S().file.
  void ShowFileSettings();
  QPushButton* RunButton(QWidget* parent, const QString& name, const QString& caption,
                         const QString& hint, std::function<void()> run);
  void BrowseTable();

  WindowHost& host_;
  DebugPage& debug_;
  QLineEdit* fedtDBF = nullptr;
  QComboBox* edtFAdres = nullptr;
  QComboBox* edtFNewAdres = nullptr;
  QComboBox* cbxFREGN = nullptr;
  QSpinBox* spnJobs = nullptr;  // workers of the correcting and checking runs
  std::vector<std::function<void()>> file_refresh_;
};

}  // namespace norvik::gui
